/*
 * Estimates a song's tuning in a job and turns the offset into a reference frequency. The launch
 * function moves the shared samples into the job, whose computeResults sets both output values
 * before it looks for an abort, so they are filled in whichever status it returns.
 */
#include "jobs/TuningEstimatorJob.h"

#include "analysis/dsp/TuningEstimation.h"

TuningEstimatorJob::TuningEstimatorJob (std::shared_ptr<const std::vector<double>> samplesToUse, int sampleRateToUse,
                                        Completion completionToCall)
    : JobWithCompletion (jobName, std::move (completionToCall), TuningEstimator::CallbackStatus::failed,
                         TuningEstimator::CallbackStatus::aborted)
    , samples (std::move (samplesToUse))
    , sampleRate (sampleRateToUse)
{
}

TuningEstimator::CallbackStatus TuningEstimatorJob::computeResults (double& referenceHz, double& offsetSemitones)
{
    // A null sample pointer is treated as an empty signal: null data with a count of 0.
    const auto* data = samples != nullptr ? samples->data() : nullptr;
    const auto count = samples != nullptr ? (std::int64_t) samples->size() : 0;
    const auto estimate = estimateTuning (data, count, sampleRate, TuningEstimateParams {});

    // The offset must be set first, as the frequency is derived from it; no estimate means 0.
    offsetSemitones = estimate.value_or (0.0);
    referenceHz = tuningOffsetToReferenceHz (offsetSemitones);

    // Tested first, so an aborted job without an estimate answers aborted, not failed.
    if (wasAborted())
        return TuningEstimator::CallbackStatus::aborted;

    return estimate.has_value() ? TuningEstimator::CallbackStatus::finished : TuningEstimator::CallbackStatus::failed;
}

std::shared_ptr<ProgressMonitorTask> RunTuningEstimatorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, double startTime,
                            double endTime, int option, bool runInBackground, TuningEstimatorJob::Completion completion)
{
    juce::ignoreUnused (startTime, endTime, option);
    return launchJob (std::make_unique<TuningEstimatorJob> (std::move (samples), sampleRate, std::move (completion)),
               runInBackground);
}
