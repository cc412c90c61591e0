/*
 * Holds both models by shared pointer and gives each of the numStates states the start probability
 * 1 / numStates, so the distribution sums to 1.
 */
#include "analysis/beats/HiddenMarkovModel.h"

HiddenMarkovModel::HiddenMarkovModel (std::shared_ptr<const BeatTransitionModel> transitions,
                                      std::shared_ptr<const RNNBeatTrackingObservationModel> observations)
    : transitionModel (std::move (transitions))
    , observationModel (std::move (observations))
{
    const auto numStates = transitionModel->stateSpace.numStates;
    initialDistribution = xt::xtensor<double, 1>::from_shape ({ (size_t) numStates });
    initialDistribution.fill (1.0 / numStates);
}
