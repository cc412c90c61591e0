#pragma once

#include "analysis/beats/TempoStateSpace.h"

#include <xtensor/xtensor.hpp>

#include <cstdint>

/** The tracker's state transitions as a sparse matrix in compressed rows keyed by destination:
    the transitions into state s are the entries pointers[s] .. pointers[s + 1] - 1.

    Inside a beat a state moves on to the next position with certainty; only at a beat boundary may
    the beat length change, with a penalty that grows exponentially with the relative change.
*/
class BeatTransitionModel
{
public:
    /** Keeps a reference to the state space, which must outlive the model. */
    BeatTransitionModel (const TempoStateSpace& stateSpace, double transitionLambda);

    xt::xtensor<int32_t, 1> pointers;
    xt::xtensor<int32_t, 1> prevStates;
    xt::xtensor<double, 1> probabilities;
    xt::xtensor<double, 1> logProbabilities;
    const TempoStateSpace& stateSpace;
    double transitionLambda;

    int32_t getNumTransitions() const noexcept { return (int32_t) prevStates.size(); }

    /** The tempo-change probabilities between blocks: row i (from block i) sums to 1. */
    static xt::xtensor<double, 2> makeTempoChangeMatrix (const TempoStateSpace& stateSpace, double transitionLambda);
};
