/*
 * Turns a tempo state space into the list of allowed state changes with their probabilities. The
 * constructor collects the certain steps inside a beat, adds the tempo changes from
 * makeTempoChangeMatrix(), sorts them together by destination and packs them into compressed rows.
 * The packing works only on the sorted list.
 */
#include "analysis/beats/BeatTransitionModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace detail::beattransitions
{
struct Transition
{
    int32_t to;
    int32_t from;
    double probability;
};
} // namespace detail::beattransitions

// Entry (i, j) is exp (-lambda * |to / from - 1|) before its row is scaled to sum to 1. With
// lambda 100, going from 50 to 55 frames weighs exp (-10), about 0.000045, against 1 for an
// unchanged length.
xt::xtensor<double, 2> BeatTransitionModel::makeTempoChangeMatrix (const TempoStateSpace& space, double lambda)
{
    const auto n = (size_t) space.numIntervals;
    xt::xtensor<double, 2> matrix = xt::zeros<double> ({ n, n });

    for (size_t i = 0; i < n; ++i)
    {
        const double fromInterval = space.stateIntervals (space.lastStates (i));
        double rowSum = 0.0;

        for (size_t j = 0; j < n; ++j)
        {
            const double toInterval = space.stateIntervals (space.firstStates (j));
            auto p = std::exp (-(std::abs (toInterval / fromInterval - 1.0) * lambda));
            // Negligible weights become exact zeros, which the constructor then leaves out of the
            // sparse list.
            if (p <= std::numeric_limits<double>::epsilon())
                p = 0.0;
            matrix (i, j) = p;
            rowSum += p;
        }

        for (size_t j = 0; j < n; ++j)
            matrix (i, j) /= rowSum;
    }
    return matrix;
}

BeatTransitionModel::BeatTransitionModel (const TempoStateSpace& space, double lambda)
    : stateSpace (space)
    , transitionLambda (lambda)
{
    using detail::beattransitions::Transition;
    std::vector<Transition> transitions;
    transitions.reserve ((size_t) space.numStates + (size_t) space.numIntervals * (size_t) space.numIntervals);

    std::vector<bool> isFirstState ((size_t) space.numStates, false);
    for (int32_t b = 0; b < space.numIntervals; ++b)
        isFirstState[(size_t) space.firstStates (b)] = true;

    // State 0 must be a first state, or its predecessor here would be -1.
    for (int32_t s = 0; s < space.numStates; ++s)
        if (!isFirstState[(size_t) s])
            transitions.push_back ({ s, s - 1, 1.0 });

    const auto tempoChanges = makeTempoChangeMatrix (space, lambda);
    for (int32_t i = 0; i < space.numIntervals; ++i)
        for (int32_t j = 0; j < space.numIntervals; ++j)
            if (tempoChanges (i, j) != 0.0)
                transitions.push_back ({ space.firstStates (j), space.lastStates (i), tempoChanges (i, j) });

    // Stable, so the entries into one state stay in order of the block they come from.
    std::stable_sort (transitions.begin(), transitions.end(),
                      [] (const Transition& a, const Transition& b) { return a.to < b.to; });

    const auto numTransitions = transitions.size();
    pointers = xt::zeros<int32_t> ({ (size_t) space.numStates + 1 });
    prevStates = xt::xtensor<int32_t, 1>::from_shape ({ numTransitions });
    probabilities = xt::xtensor<double, 1>::from_shape ({ numTransitions });

    // Every state has at least one way in, so the distinct destinations are exactly the states.
    int32_t destination = -1;
    // Destinations 0, 0, 1, 2 give pointers 0, 2, 3, 4; the final 4 is written after the loop and
    // closes the last row.
    for (size_t k = 0; k < numTransitions; ++k)
    {
        while (destination < transitions[k].to)
            pointers (++destination) = (int32_t) k;
        prevStates (k) = transitions[k].from;
        probabilities (k) = transitions[k].probability;
    }
    while (destination < space.numStates)
        pointers (++destination) = (int32_t) numTransitions;

    // Finite throughout, because zero probabilities were never added.
    logProbabilities = xt::log (probabilities);
}
