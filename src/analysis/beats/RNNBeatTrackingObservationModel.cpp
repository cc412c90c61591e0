#include "analysis/beats/RNNBeatTrackingObservationModel.h"

#include <cmath>
#include <limits>

RNNBeatTrackingObservationModel::RNNBeatTrackingObservationModel (const TempoStateSpace& space, double lambda)
    : observationLambda (lambda)
{
    pointers = xt::xtensor<int32_t, 1>::from_shape ({ (size_t) space.numStates });
    const double beatBorder = 1.0 / lambda;
    for (int32_t s = 0; s < space.numStates; ++s)
        pointers (s) = space.statePositions (s) < beatBorder ? 1 : 0;
}

xt::xtensor<double, 2> RNNBeatTrackingObservationModel::logDensities (const xt::xtensor<float, 1>& observations) const
{
    const auto numFrames = observations.size();
    auto densities = xt::xtensor<double, 2>::from_shape ({ numFrames, 2 });

    for (size_t t = 0; t < numFrames; ++t)
    {
        // An activation of exactly 0 or 1 (or not a number) would make one class impossible; a gap of
        // such frames longer than a beat would then leave no finite path and spoil the whole song's
        // decode, so the activation is kept just inside the open interval.
        constexpr float margin = std::numeric_limits<float>::epsilon() / 2;
        float a = observations (t);
        if (!(a > margin))
            a = margin;
        else if (a > 1.0f - margin)
            a = 1.0f - margin;

        densities (t, 0) = std::log ((1.0 - (double) a) / (observationLambda - 1.0));
        densities (t, 1) = (double) std::log (a);
    }
    return densities;
}
