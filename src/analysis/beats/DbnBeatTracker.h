#pragma once

#include "analysis/beats/BeatTransitionModel.h"
#include "analysis/beats/HiddenMarkovModel.h"
#include "analysis/beats/RNNBeatTrackingObservationModel.h"
#include "analysis/beats/TempoStateSpace.h"
#include "analysis/beats/ViterbiDecoder.h"

#include <xtensor/xtensor.hpp>

#include <memory>
#include <vector>

/** Turns per-frame beat activations (values in [0, 1]) into beat times, with a dynamic Bayesian
    network over beat position and tempo decoded by Viterbi, and moves every decoded beat onto the
    strongest activation of its beat stretch.

    Built once and read-only afterwards: process() touches only its arguments, so one tracker may be
    used from several threads.
*/
class DbnBeatTracker
{
public:
    /** The back-pointer memory a decode may use by default; longer songs are decoded in segments. */
    static constexpr size_t defaultMaxBackPointerBytes = ViterbiLimits::defaultMaxBackPointerBytes;

    /** numTempi must be 0 (one tempo block per whole beat length in frames). fps is the frame rate
        of the activations. Peak correction is always applied, whatever `correct` says.
    */
    DbnBeatTracker (double minBpm, double maxBpm, int numTempi, double transitionLambda, double observationLambda,
                    bool correct, float threshold, double fps, size_t maxBackPointerBytes = defaultMaxBackPointerBytes);

    /** Clears beats and fills them with beat times in seconds, ascending. The activations are
        cropped in place to the stretch between the first and the last value at or above the
        threshold. shouldStop, when given, is asked once per frame; a stop gives no beats.
        logProbability, when given, receives the best path's log-probability per decoded frame (0
        when nothing was decoded), for comparing decodes of one stretch by trackers of other tempi.
    */
    void process (xt::xtensor<float, 1>& activations, std::vector<double>& beats,
                  const std::function<bool()>& shouldStop = {}, double* logProbabilityPerFrame = nullptr) const;

    const TempoStateSpace& getStateSpace() const noexcept { return stateSpace; }
    const BeatTransitionModel& getTransitionModel() const noexcept { return *transitionModel; }
    const RNNBeatTrackingObservationModel& getObservationModel() const noexcept { return *observationModel; }
    const HiddenMarkovModel& getHiddenMarkovModel() const noexcept { return hmm; }
    double getFramesPerSecond() const noexcept { return fps; }
    double getMinBpm() const noexcept { return minBpm; }
    double getMaxBpm() const noexcept { return maxBpm; }
    float getThreshold() const noexcept { return threshold; }

private:
    TempoStateSpace stateSpace;
    std::shared_ptr<const BeatTransitionModel> transitionModel;
    std::shared_ptr<const RNNBeatTrackingObservationModel> observationModel;
    HiddenMarkovModel hmm;
    bool correct = true;
    float threshold = 0.05f;
    double minBpm = 55.0;
    double maxBpm = 215.0;
    double fps = 0.0;
    size_t maxBackPointerBytes = defaultMaxBackPointerBytes;

    DbnBeatTracker (const DbnBeatTracker&) = delete;
    DbnBeatTracker& operator= (const DbnBeatTracker&) = delete;
};
