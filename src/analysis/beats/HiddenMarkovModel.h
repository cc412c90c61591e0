#pragma once

#include "analysis/beats/BeatTransitionModel.h"
#include "analysis/beats/RNNBeatTrackingObservationModel.h"

#include <xtensor/xtensor.hpp>

#include <memory>

/** The beat tracker's hidden Markov model: transitions, observations and a uniform start. */
class HiddenMarkovModel
{
public:
    HiddenMarkovModel (std::shared_ptr<const BeatTransitionModel> transitions,
                       std::shared_ptr<const RNNBeatTrackingObservationModel> observations);

    std::shared_ptr<const BeatTransitionModel> transitionModel;
    std::shared_ptr<const RNNBeatTrackingObservationModel> observationModel;
    xt::xtensor<double, 1> initialDistribution;
};
