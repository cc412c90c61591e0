#pragma once

#include "jobs/JobWithCompletion.h"

#include <memory>
#include <vector>

/** Statuses that the tuning job hands to its completion. */
struct TuningEstimator
{
    enum class CallbackStatus
    {
        finished = 0, // the estimate was made
        aborted = 1,  // the task was aborted (the estimate is delivered all the same) or the job never ran
        failed = 2,   // the signal gave no estimate; the values are the neutral 440 Hz and 0 semitones
    };
};

/** Measures how far a song is tuned from A4 = 440 Hz and hands the reference frequency (Hz) and the offset
    (semitones) to its completion on the message thread.

    The estimate always runs to its end; an abort only changes the status. A signal that gives no estimate
    (empty, or with nothing to count) is reported as failed with 440 Hz and 0, so that its failure value is
    never taken for a tuning half a semitone flat.
*/
class TuningEstimatorJob : public JobWithCompletion<TuningEstimator::CallbackStatus, double, double>
{
public:
    TuningEstimatorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, Completion completion);

    static constexpr const char* jobName = "Estimate Tuning";

protected:
    TuningEstimator::CallbackStatus computeResults (double& referenceHz, double& offsetSemitones) override;

private:
    const std::shared_ptr<const std::vector<double>> samples;
    const int sampleRate;
};

/** Starts the tuning job on the application's pool (runInBackground) or runs it here.
    Returns the job's task (none when it ran here or found no pool to queue on).

    samples: the song's mono analysis signal at sampleRate (the analysis rate, 11025 Hz). The time range and
    option are accepted for the analysis controller's call and do not change the estimate. The completion
    receives (reference frequency in Hz, offset in semitones, status). Message thread.
*/
std::shared_ptr<ProgressMonitorTask> RunTuningEstimatorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, double startTime,
                            double endTime, int option, bool runInBackground,
                            TuningEstimatorJob::Completion completion);
