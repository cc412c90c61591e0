#pragma once

#include "analysis/beats/TempoStateSpace.h"

#include <xtensor/xtensor.hpp>

#include <cstdint>

/** Scores the tracker's states against a beat activation with two classes: the first
    1 / observationLambda of every beat ("beat states") expect a high activation, all other states a
    low one.
*/
class RNNBeatTrackingObservationModel
{
public:
    RNNBeatTrackingObservationModel (const TempoStateSpace& stateSpace, double observationLambda);

    /** Per frame: column 0 the log density of a non-beat state, column 1 that of a beat state.
        Activations are first held inside (0, 1), so both densities stay finite.
    */
    xt::xtensor<double, 2> logDensities (const xt::xtensor<float, 1>& observations) const;

    /** 1 for beat states, 0 for the others: the column of logDensities() a state reads. */
    xt::xtensor<int32_t, 1> pointers;
    double observationLambda;
};
