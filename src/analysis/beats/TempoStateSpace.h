#pragma once

#include <xtensor/xtensor.hpp>

#include <cstdint>

/** The hidden states of the beat tracker: the position inside the current beat crossed with the
    beat's length in frames.

    States are numbered block after block, one block per beat length: block b holds the states
    firstStates[b] .. lastStates[b], and state firstStates[b] + k sits at position k / intervals[b].
*/
class TempoStateSpace
{
public:
    TempoStateSpace() = default;

    /** One block per whole beat length from minInterval to maxInterval (both rounded to the
        nearest frame count, halves away from zero), shortest first.
    */
    TempoStateSpace (double minInterval, double maxInterval);

    xt::xtensor<int32_t, 1> intervals;
    xt::xtensor<double, 1> statePositions;
    xt::xtensor<int32_t, 1> stateIntervals;
    xt::xtensor<int32_t, 1> firstStates;
    xt::xtensor<int32_t, 1> lastStates;
    int32_t numStates = 0;
    int32_t numIntervals = 0;
};
