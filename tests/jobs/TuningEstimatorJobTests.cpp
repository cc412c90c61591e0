/*
 * Feeds synthetic chords, silence and missing audio to the tuning estimator job and checks the
 * reference frequency, offset and status it reports. The job runs on a pool with one worker, and a
 * test pumps the message loop until the callback has stored its result. The context must know the
 * pool before a job is started.
 */
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/TuningEstimatorJob.h"
#include "support/BlockingJob.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace tuning_job_tests
{
using Status = TuningEstimator::CallbackStatus;

// The offset is in semitones from A4 at 440 Hz: a reference of 446 Hz is about 0.234.
struct Result
{
    double referenceHz = 0.0, offset = 0.0;
    Status status {};
    bool onMessageThread = false;
};

// Builds the chord from MIDI notes 57, 60 and 64, tuned to the given A4, so that the whole chord
// is off by the same interval. The sample rate and length match what the tests pass to the job.
std::shared_ptr<const std::vector<double>> makeChord (double a4Hz)
{
    std::vector<lyrevale::test::Partial> partials;
    for (const auto note : { 57, 60, 64 })
        for (const auto& p : lyrevale::test::makeHarmonicNote (lyrevale::test::midiNoteToHz (note, a4Hz), 5, 0.3))
            partials.push_back (p);
    return std::make_shared<const std::vector<double>> (lyrevale::test::makeTone (partials, 11025, 5.0));
}

class TuningJob : public ::testing::Test
{
protected:
    TuningJob() { context.jobPool = &pool; }

    // Returns nothing if no callback comes within 20 seconds. The sample pointer may be null,
    // which the job has to report as a failure.
    std::optional<Result> run (std::shared_ptr<const std::vector<double>> samples)
    {
        std::optional<Result> result;
        RunTuningEstimatorJob (
            std::move (samples), 11025, 0.0, 5.0, 0, true,
            [&result] (double hz, double offset, Status status) {
                // The thread is looked up inside the callback, since the test itself always runs
                // on the message thread.
                result = Result { hz, offset, status, juce::MessageManager::existsAndIsCurrentThread() };
            });
        lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 20000);
        return result;
    }

    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
};
} // namespace tuning_job_tests

using namespace tuning_job_tests;

TEST_F (TuningJob, DeliversTheReferenceFrequencyAndOffsetOnTheMessageThread)
{
    const auto result = run (makeChord (446.0));
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->onMessageThread);
    EXPECT_EQ (result->status, Status::finished);
    // The tolerance of 0.02 semitones is two cents.
    EXPECT_NEAR (result->offset, 12.0 * std::log2 (446.0 / 440.0), 0.02);
    // The factor is one twelfth. The expected frequency is computed from the estimated offset, not
    // from 446 Hz, so the two reported values must agree with each other exactly.
    EXPECT_DOUBLE_EQ (result->referenceHz, 440.0 * std::pow (2.0, result->offset * 0.08333333333333333));
}

TEST_F (TuningJob, SilenceIsInTuneButAMissingSignalIsAFailureNotFiftyCentsFlat)
{
    // Two seconds of zeros, although the job is asked for the range from 0 to 5 seconds.
    const auto silence = run (std::make_shared<const std::vector<double>> (11025 * 2, 0.0));
    ASSERT_TRUE (silence.has_value());
    EXPECT_EQ (silence->status, Status::finished);
    EXPECT_EQ (silence->referenceHz, 440.0);
    EXPECT_EQ (silence->offset, 0.0);

    // An empty vector and a null pointer both count as a missing signal. They yield the same 440
    // Hz and zero offset as silence, so the status is what tells them apart.
    for (auto samples : { std::make_shared<const std::vector<double>>(), std::shared_ptr<const std::vector<double>>() })
    {
        const auto result = run (samples);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->status, Status::failed);
        EXPECT_EQ (result->referenceHz, 440.0);
        EXPECT_EQ (result->offset, 0.0);
    }
}

TEST_F (TuningJob, AnAbortedTaskStillReceivesTheEstimate)
{
    juce::WaitableEvent release;
    // Holds the worker, so the estimate cannot begin before the abort has been requested.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);

    std::optional<Result> result;
    RunTuningEstimatorJob (makeChord (432.0), 11025, 0.0, 5.0, 0, true,
                           [&result] (double hz, double offset, Status status) {
                               result = Result { hz, offset, status, true };
                           });

    const auto tasks = pool.getTasks();
    // Asserted before indexing: the blocking job comes first and the estimator second.
    ASSERT_EQ (tasks.size(), 2u);
    EXPECT_EQ (tasks[1]->getName(), "Estimate Tuning");
    tasks[1]->requestAbort();
    release.signal();

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 20000));
    EXPECT_EQ (result->status, Status::aborted);
    // A chord tuned to 432 Hz lies about 0.318 semitones flat, and the abort must not lose that
    // value.
    EXPECT_NEAR (result->offset, 12.0 * std::log2 (432.0 / 440.0), 0.02);
    EXPECT_EQ (tasks[1]->getProgress(), 1.0);
}
