#pragma once

#include "transcription/AAudioToPitch.h"

#include <memory>
#include <string>

/** Activations for decoder tests, all zero until a test sets them. */
struct TestActivations
{
    TestActivations (int rows, int frames, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            results.activations[name] = std::make_shared<Block2d<float>> (rows, frames);
    }

    Block2d<float>& operator[] (const std::string& name) { return *results.activations.at (name); }

    /** Sets frames [from, to) of a row of an activation to a value. */
    void fill (const std::string& name, int row, int from, int to, float value)
    {
        for (int f = from; f < to; ++f)
            (*this)[name].at (row, f) = value;
    }

    AAudioToPitch::OutputResults results;
};
