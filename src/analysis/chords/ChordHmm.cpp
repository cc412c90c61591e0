/*
 * Fills the chord model's log probabilities, either evenly from one stay probability or from a
 * file. setUniform comes first, because it sets numStates, which resetInitial and
 * readTransitionMatrix rely on.
 */
#include "analysis/chords/ChordHmm.h"

#include "analysis/chords/ScoreMatrixFile.h"

#include <juce_core/juce_core.h>

#include <cmath>

void ChordHmm::setUniform (int n, double self)
{
    jassert (n >= 0);
    n = std::max (n, 0);

    numStates = n;
    if (n != 0)
        resetInitial();
    else
        logInitial.clear();

    selfTransition = self;
    logTransition.resize (n, n);

    // With one state there is nowhere else to go, whatever `self` says.
    const double stay = n == 1 ? 1.0 : self;
    // Each row sums to 1: 5 states with self 0.8 move with 0.2 / 4 = 0.05.
    const double move = n > 1 ? (1.0 - self) / (n - 1) : 0.0;

    std::fill (logTransition.data.begin(), logTransition.data.end(), move);
    for (int i = 0; i < n; ++i)
        logTransition.at (i, i) = stay;

    takeLog (logTransition.data);
}

void ChordHmm::resetInitial()
{
    logInitial.assign ((size_t) std::max (numStates, 0), std::log (1.0 / numStates + epsilon));
}

bool ChordHmm::readTransitionMatrix (const std::string& path)
{
    Block2d<double> matrix;
    // The file goes into a local matrix, so a rejected one leaves the model untouched.
    if (! readScoreMatrix (path, matrix) || matrix.rows != numStates || matrix.cols != numStates)
        return false;

    takeLog (matrix.data);
    logTransition = std::move (matrix);
    selfTransition = 0.0;
    return true;
}

void ChordHmm::takeLog (std::span<double> values) const
{
    // Epsilon turns a probability of 0 into about -708.4 instead of minus infinity. Apply this
    // once only, since logarithms are mostly negative and a second pass would give NaN.
    for (auto& v : values)
        v = std::log (v + epsilon);
}
