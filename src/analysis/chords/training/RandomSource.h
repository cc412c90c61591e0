#pragma once

#include <cstdint>
#include <random>

/** The random numbers of the training package: a 32-bit Mersenne Twister seeded from the C library's
    `rand` (so std::srand makes a training run repeatable), a uniform draw in [0, 1) with 53 random bits and
    a standard normal deviate by the polar method. Not shared between threads: each solver, component and
    trainer owns one and draws from it on its own thread.
*/
class RandomSource
{
public:
    /** Seeds the engine with 5489, then reseeds it with the next value of std::rand. */
    RandomSource();

    /** Seeds the engine with the given value. */
    explicit RandomSource (uint32_t seed);

    /** low + (high - low) * u, u in [0, 1) made from two engine outputs; the bounds are 0 and 1. */
    double uniform();

    /** A standard normal deviate (mean 0, deviation 1); the second deviate of each pair is not kept. */
    double normal();

    std::mt19937& getEngine() noexcept { return engine; }

private:
    /** (b * 2^21 + floor (a / 2^11)) from two successive outputs a, b: 53 random bits. */
    double draw53Bits();

    std::mt19937 engine;
    double low = 0.0, high = 1.0;
    double normalMean = 0.0, normalDeviation = 1.0;
};
