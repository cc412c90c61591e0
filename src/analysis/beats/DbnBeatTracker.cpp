/*
 * Decodes beat activations into beat times. The constructor builds the state space and the models
 * that share it; process() then crops the quiet ends, runs the Viterbi decoder and reduces each
 * run of beat states in the path to one time.
 */
#include "analysis/beats/DbnBeatTracker.h"

#include <juce_core/juce_core.h>

#include <xtensor/xview.hpp>

#include <algorithm>

// The tempo limits swap places because a faster tempo means a shorter beat: at 86.13 frames per
// second, 215 BPM is about 24 frames and 55 BPM about 94. The models are built on the stateSpace
// member, so it must be declared before them.
DbnBeatTracker::DbnBeatTracker (double minimumBpm, double maximumBpm, int numTempi, double transitionLambda,
                                double observationLambda, bool correctPeaks, float activationThreshold,
                                double framesPerSecond, size_t backPointerBytes)
    : stateSpace (60.0 * framesPerSecond / maximumBpm, 60.0 * framesPerSecond / minimumBpm)
    , transitionModel (std::make_shared<BeatTransitionModel> (stateSpace, transitionLambda))
    , observationModel (std::make_shared<RNNBeatTrackingObservationModel> (stateSpace, observationLambda))
    , hmm (transitionModel, observationModel)
    , correct (correctPeaks)
    , threshold (activationThreshold)
    , minBpm (minimumBpm)
    , maxBpm (maximumBpm)
    , fps (framesPerSecond)
    , maxBackPointerBytes (backPointerBytes)
{
    jassert (numTempi == 0);
    juce::ignoreUnused (numTempi, correct, minBpm, maxBpm);
}

void DbnBeatTracker::process (xt::xtensor<float, 1>& activations, std::vector<double>& beats,
                              const std::function<bool()>& shouldStop, double* logProbabilityPerFrame) const
{
    beats.clear();
    if (logProbabilityPerFrame != nullptr)
        *logProbabilityPerFrame = 0.0;

    size_t first = 0;
    if (threshold != 0.0f)
    {
        const auto numFrames = activations.size();
        while (first < numFrames && activations (first) < threshold)
            ++first;

        size_t last = numFrames;
        while (last > first && activations (last - 1) < threshold)
            --last;

        // Nothing reaches the threshold: no beats, and the activations stay uncropped.
        if (last <= first)
            return;

        // From here on frame indices count from the crop, so first must be added back for times.
        activations = xt::xtensor<float, 1> (xt::view (activations, xt::range (first, last)));
    }

    const auto decoded = viterbiDecode (hmm, activations, ViterbiLimits { maxBackPointerBytes, shouldStop });
    const auto& path = decoded.path;
    const auto numFrames = path.size();
    if (numFrames == 0)
        return;
    if (logProbabilityPerFrame != nullptr)
        *logProbabilityPerFrame = decoded.logProbability / (double) numFrames;

    const auto& inBeat = observationModel->pointers;

    // Each run of frames spent in beat states is one beat, placed on its strongest activation (the
    // earliest of equal maxima).
    size_t t = 0;
    // Relies on the pointers being only 0 or 1; with another value t would never advance.
    while (t < numFrames)
    {
        if (inBeat (path (t)) == 0)
        {
            ++t;
            continue;
        }

        const auto left = t;
        while (t < numFrames && inBeat (path (t)) == 1)
            ++t;

        auto peak = left;
        for (auto k = left + 1; k < t; ++k)
            if (activations (k) > activations (peak))
                peak = k;

        // With first 100 and peak 72 at 86.13 frames per second, the beat lies at 172 / 86.13,
        // about 2.0 s.
        beats.push_back ((double) (peak + first) / fps);
    }
}
