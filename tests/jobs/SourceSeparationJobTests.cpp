/*
 * Runs stem separation jobs against a scripted backend and checks what their completion receives.
 * The fixture gives the backend to the processor and keeps a plain pointer to it for setting
 * answers and reading counts. A job calls the backend on the pool's thread, then its completion
 * stores the outcome on the message thread, so each test pumps messages until the outcome is
 * there. The status is 0 for success, 1 for cancelled, 3 for a failed or refused separation and 99
 * when there was no source.
 */
#include "audio/ProgressableMemoryAudioSource.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SourceSeparationJob.h"
#include "stems/SourceSeparationProcessor.h"
#include "support/BlockingJob.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace separation_job_tests
{
/** A backend that gives the stems it was told to, optionally holding until it is cancelled. */
class WaitingBackend : public SourceSeparation_Backend
{
public:
    std::vector<int> getSupportedStemCounts() override { return { 4 }; }
    int getStemCountForNames (const std::vector<std::string>&) override { return 4; }
    std::vector<std::string> getStemNames (int count) override { return stemnames::forCount (count); }
    std::vector<std::string> getDefaultStemNames() override { return getStemNames (4); }
    void setModelFile (const std::wstring&) override {}
    void setModelData (const void*, int) override {}
    bool reservedQuery() override { return false; }

    // Runs on the aborting side while Process may be waiting on the pool's thread. The count lets
    // a test require exactly one call, and the signal ends the wait.
    void cancel() override
    {
        ++cancels;
        cancelled.signal();
    }

    bool Process (const float* const*, int numSamples, StemBufferMap& stems, std::shared_ptr<ProgressMonitorTask>,
                  bool) override
    {
        ++calls;
        samples = numSamples;
        // Signalled before the wait, so a test can tell that the backend has really been entered
        // before it aborts.
        running.signal();
        // The wait is limited to 20 seconds, so a cancel that never comes makes the test fail
        // instead of hanging it.
        if (waitForCancel)
            cancelled.wait (20000);
        // Each stem holds two channels, so 4410 input samples give 8820 values.
        for (const auto& name : stemsToGive)
            stems[name] = std::make_shared<std::vector<float>> ((size_t) numSamples * 2, 0.25f);
        // The scripted answer is given even after a cancel. The job therefore has to notice the
        // abort itself and cannot rely on the backend reporting failure.
        return answer;
    }

    std::vector<std::string> stemsToGive { "Vocals", "Drums" };
    bool answer = true, waitForCancel = false;
    // Atomic because the pool's thread writes them while the test's thread reads them.
    std::atomic<int> calls { 0 }, cancels { 0 }, samples { 0 };
    // A signal given before the wait begins is not lost: the event stays set until a wait consumes
    // it.
    juce::WaitableEvent running, cancelled;
};

struct Outcome
{
    SourceSeparationProcessor* processor = nullptr;
    StemBufferMap stems;
    // No job reports -1, so an outcome that was never filled in cannot pass for a real status.
    int status = -1;
    bool onMessageThread = false;
};

class SeparationJob : public ::testing::Test
{
protected:
    SeparationJob()
    {
        // Ownership moves to the processor. The plain pointer stays valid only as long as the
        // processor keeps this backend.
        auto owned = std::make_unique<WaitingBackend>();
        backend = owned.get();
        processor.setBackend (std::move (owned));
    }

    static std::shared_ptr<ProgressableMemoryAudioSource> songAt (double rate, int numSamples)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        // A new buffer has undefined contents, so it is silenced explicitly.
        audio.clear();
        return std::make_shared<ProgressableMemoryAudioSource> (
            new ReferenceCountedBuffer ("song", rate, std::move (audio)), rate);
    }

    SourceSeparationJob::Completion completion()
    {
        // The completion refers to the fixture, and the job to its processor by pointer, so each
        // test has to wait for the outcome before it ends.
        return [this] (SourceSeparationProcessor* p, StemBufferMap stems, int status) {
            outcome = Outcome { p, std::move (stems), status, juce::MessageManager::existsAndIsCurrentThread() };
        };
    }

    bool waitForOutcome()
    {
        return lyrevale::test::pumpMessagesUntil ([this] { return outcome.has_value(); }, 20000);
    }

    ProgressMonitoredThreadPool pool { 1 };
    SourceSeparationProcessor processor;
    WaitingBackend* backend = nullptr;
    std::optional<Outcome> outcome;
    lyrevale::test::LogCapture log;
};
} // namespace separation_job_tests

using namespace separation_job_tests;

TEST_F (SeparationJob, HandsTheStemsAndTheProcessorToTheMessageThread)
{
    RunSourceSeparationJob (songAt (44100.0, 4410), 4, "data", false, "model", 0, &processor, completion(), &pool);
    ASSERT_EQ (pool.getTasks().size(), 1u);
    EXPECT_EQ (pool.getTasks()[0]->getName(), "Separate Tracks");
    ASSERT_TRUE (waitForOutcome());

    EXPECT_EQ (outcome->status, 0);
    EXPECT_EQ (outcome->processor, &processor);
    EXPECT_TRUE (outcome->onMessageThread);
    EXPECT_EQ (outcome->stems.size(), 2u);
    EXPECT_EQ (outcome->stems.at ("Vocals")->size(), 8820u);
    EXPECT_TRUE (log.contains ("Stem separation completed..."));
}

TEST_F (SeparationJob, ReportsFailuresAndMissingInputByStatus)
{
    struct Case
    {
        const char* name;
        bool answer;
        std::vector<std::string> stems;
        double rate;
        bool withSource;
        int status, calls;
    };
    // Status 3 covers three causes, and the number of calls tells them apart: the backend ran once
    // when it failed or gave no stem, but was never reached for audio at the wrong rate.
    const Case cases[] = {
        { "success without a stem", true, {}, 44100.0, true, 3, 1 },
        { "backend failure", false, {}, 44100.0, true, 3, 1 },
        { "48 kHz song audio is refused", true, { "Vocals" }, 48000.0, true, 3, 0 },
        { "nothing to separate", true, { "Vocals" }, 44100.0, false, 99, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without the reset the wait would end at once on the outcome of the previous case.
        outcome.reset();
        log.clear();
        backend->calls = 0;
        backend->answer = c.answer;
        backend->stemsToGive = c.stems;
        if (c.withSource)
            RunSourceSeparationJob (songAt (c.rate, 1000), 4, "", false, "", 0, &processor, completion(), &pool);
        else
            RunSourceSeparationJobForFile (nullptr, 4, "", false, "", &processor, completion(), &pool);
        ASSERT_TRUE (waitForOutcome());
        EXPECT_EQ (outcome->status, c.status);
        EXPECT_EQ (backend->calls.load(), c.calls);
        if (c.rate == 48000.0)
        {
            EXPECT_TRUE (log.contains ("Expected 44100 Hz audio, got 48000 Hz"));
        }
    }
}

TEST_F (SeparationJob, AbortingThroughTheTaskCancelsTheBackendAndReportsCancelledEvenAfterSuccess)
{
    backend->waitForCancel = true;
    RunSourceSeparationJob (songAt (44100.0, 1000), 4, "", false, "", 0, &processor, completion(), &pool);
    const auto task = pool.getTasks().at (0);
    // Aborting sooner could catch the job in the queue, which also gives status 1 but would never
    // reach the backend's cancel.
    ASSERT_TRUE (backend->running.wait (20000));

    task->requestAbort();
    ASSERT_TRUE (waitForOutcome());
    // The backend still answered true and gave its stems, yet the abort takes precedence over that
    // success.
    EXPECT_EQ (outcome->status, 1);
    EXPECT_EQ (backend->cancels.load(), 1);
    // Once the job is over its abort handler is gone, so a late abort can no longer call into the
    // backend.
    EXPECT_FALSE (task->hasOnAbort());
    EXPECT_DOUBLE_EQ (task->getProgress(), 1.0);
}

TEST_F (SeparationJob, AFileIsDecodedBeforeItIsSeparated)
{
    juce::AudioBuffer<float> audio (2, 48000);
    audio.clear();
    juce::MemoryBlock wavBytes;
    {
        juce::WavAudioFormat wav;
        // The writer owns its stream and completes the WAV header when it is destroyed, so the
        // inner scope must close before the bytes are read.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (wavBytes, false), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 48000);
    }
    juce::WavAudioFormat wav;
    // The stream reads straight from the memory block without copying it, so the block must live
    // until the job has decoded the file.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (wavBytes, false), true));
    ASSERT_NE (reader, nullptr);

    RunSourceSeparationJobForFile (std::move (reader), 4, "", false, "", &processor, completion(), &pool);
    ASSERT_TRUE (waitForOutcome());
    EXPECT_EQ (outcome->status, 0);
    // One second at 48 kHz arrives as 44100 samples, so a file is resampled on the way, whereas
    // song audio handed over at 48 kHz is refused.
    EXPECT_EQ (backend->samples.load(), 44100);
}

TEST_F (SeparationJob, AJobStoppedBeforeItRanReportsCancelled)
{
    juce::WaitableEvent release;
    // The only thread is busy with the blocker, so the separation is still queued when the stop
    // arrives. Its completion must run all the same, or the caller would wait for ever.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    RunSourceSeparationJob (songAt (44100.0, 1000), 4, "", false, "", 0, &processor, completion(), &pool);
    pool.StopAllJobs ("Blocker");
    release.signal();
    ASSERT_TRUE (waitForOutcome());
    EXPECT_EQ (outcome->status, 1);
    EXPECT_EQ (backend->calls.load(), 0);
}
