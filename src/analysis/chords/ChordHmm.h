#pragma once

#include "analysis/dsp/Block2d.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/** The hidden Markov model that smooths the chord classifier's frame decisions: one state per
    chord label, log initial and log transition probabilities. Filled once, then only read.
*/
class ChordHmm
{
public:
    /** Added to every probability before its logarithm: the smallest positive normal double. */
    double epsilon = 2.2250738585072014e-308;

    std::vector<double> logInitial;

    /** Row = from-state, column = to-state. */
    Block2d<double> logTransition;

    /** The diagonal the uniform matrix was built from; 0 after a matrix was read from a file. */
    double selfTransition = 0.0;

    std::int32_t numStates = 0;

    /** A model of n states that stays with probability `self` and moves to each other state with
        (1 - self) / (n - 1); equal initial probabilities. A single state always stays (log 1). */
    void setUniform (int n, double self);

    /** logInitial becomes numStates entries of log (1 / numStates + epsilon). */
    void resetInitial();

    /** Reads a numStates x numStates transition matrix of probabilities from a score-matrix file
        and keeps their logarithms; selfTransition becomes 0, the initial probabilities stay. False,
        with the model unchanged, for a missing file, another record or another size; a matrix of
        other than doubles throws std::runtime_error. */
    bool readTransitionMatrix (const std::string& path);

    /** Replaces every value v by log (v + epsilon). */
    void takeLog (std::span<double> values) const;
};
