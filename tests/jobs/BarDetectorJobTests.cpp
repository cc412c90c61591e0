// The beat detection job: default name, delivery of the shifted beats on the message thread,
// aborts, dropped jobs and failures of the network.
#include "analysis/beats/BeatActivationModel.h"
#include "document/Identifiers.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/BlockingJob.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace bar_detector_job_tests
{
using Status = BarDetectorTask::CallbackStatus;

struct Delivery
{
    juce::ValueTree tree;
    std::shared_ptr<std::vector<double>> beats;
    float value = -1.0f;
    Status status {};
    bool onMessageThread = false;
};

std::shared_ptr<const std::vector<double>> clicks (double seconds)
{
    return std::make_shared<const std::vector<double>> (lyrevale::test::makeClickTrack (120.0, 11025.0, seconds, 1.0));
}

class BarDetectorJobTest : public ::testing::Test
{
protected:
    BarDetectorJobTest() { context.jobPool = &pool; }

    /** Starts a job in the background; the delivery arrives in `delivery`. */
    void start (std::shared_ptr<const std::vector<double>> samples, int sampleRate, const std::string& name)
    {
        RunBarDetectorJob (
            std::move (samples), sampleRate, 0.0, 0.0, 0, true, name,
            [this] (juce::ValueTree tree, std::shared_ptr<std::vector<double>> beats, float value, Status status)
            {
                ASSERT_FALSE (delivery.has_value()) << "the completion ran twice";
                delivery = Delivery { tree, beats, value, status, juce::MessageManager::existsAndIsCurrentThread() };
            });
    }

    bool waitForDelivery()
    {
        return lyrevale::test::pumpMessagesUntil ([this] { return delivery.has_value(); }, 60000);
    }

    // Releases the blocked worker during a stop.
    juce::WaitableEvent stopRelease;

    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
    std::optional<Delivery> delivery;
};
} // namespace bar_detector_job_tests

using namespace bar_detector_job_tests;

TEST_F (BarDetectorJobTest, DeliversTheTrackedBeatsOneHopLaterOnTheMessageThread)
{
    const auto samples = clicks (8.0);
    start (samples, 11025, "");

    ASSERT_EQ (pool.getTasks().size(), 1u);
    EXPECT_EQ (pool.getTasks().front()->getName(), "Bars 1");

    ASSERT_TRUE (waitForDelivery());
    EXPECT_TRUE (delivery->onMessageThread);
    EXPECT_EQ (delivery->status, Status::finished);
    EXPECT_TRUE (delivery->tree.hasType (IDs::BeatTimings));
    EXPECT_EQ (delivery->tree.getNumChildren(), 0);
    EXPECT_EQ (delivery->value, 0.0f);

    // The tracker's own times, each moved by 128 / 11025 s: a beat at 1.0 s arrives at 1.011609977324263 s.
    BeatActivationModel model;
    model.loadEmbeddedModel();
    const auto tracked = model.computeBeats (std::vector<float> (samples->begin(), samples->end()), 11025.0);
    ASSERT_NE (tracked, nullptr);
    ASSERT_NE (delivery->beats, nullptr);
    ASSERT_EQ (delivery->beats->size(), tracked->size());
    ASSERT_EQ (tracked->size(), 14u);

    for (size_t i = 0; i < tracked->size(); ++i)
        EXPECT_EQ ((*delivery->beats)[i], (*tracked)[i] + 0.011609977324263039);

    // The tree holds the network's downbeat strength at each beat, and nothing else.
    EXPECT_EQ (delivery->tree.getNumProperties(), 1);
    const auto strengths = getDownbeatStrengths (delivery->tree);
    ASSERT_NE (strengths, nullptr);
    ASSERT_EQ (strengths->size(), tracked->size());
    for (const auto s : *strengths)
        EXPECT_TRUE (s >= 0.0f && s <= 1.0f) << s;

    EXPECT_DOUBLE_EQ (1.0 + BarDetectorJob::beatTimeOffsetSeconds, 1.011609977324263);
}

TEST_F (BarDetectorJobTest, ANamedJobKeepsItsNameAndSilenceGivesNoBeats)
{
    start (std::make_shared<const std::vector<double>> (11025 * 3, 0.0), 11025, "Bars 2");
    EXPECT_EQ (pool.getTasks().front()->getName(), "Bars 2");

    ASSERT_TRUE (waitForDelivery());
    EXPECT_EQ (delivery->status, Status::finished);
    ASSERT_NE (delivery->beats, nullptr);
    EXPECT_TRUE (delivery->beats->empty());
}

TEST_F (BarDetectorJobTest, AbortedAndDroppedJobsReportTheAbortedStatus)
{
    // Aborted while it waits in the queue: it runs, sees the abort and stops before the network.
    {
        juce::WaitableEvent release;
        pool.addJob (new lyrevale::test::BlockingJob (release), true);
        start (clicks (8.0), 11025, "");
        pool.getTasks()[1]->requestAbort();
        release.signal();

        ASSERT_TRUE (waitForDelivery());
        EXPECT_EQ (delivery->status, Status::aborted);
        EXPECT_EQ (delivery->beats, nullptr);
    }

    // Removed from the queue by a stop: the completion still hears of it.
    {
        delivery.reset();
        pool.addJob (new lyrevale::test::BlockingJob (stopRelease), true);
        start (clicks (8.0), 11025, "");

        // The stop waits for the blocker, so another thread lets it go once the stop has asked the
        // queued job to end; that thread is joined before the event it signals goes away.
        const auto queued = pool.getTasks().back();
        std::thread releaser (
            [this, queued]
            {
                while (!queued->isAborted())
                    std::this_thread::yield();
                stopRelease.signal();
            });
        pool.StopAllJobs ("");
        releaser.join();

        ASSERT_TRUE (waitForDelivery());
        EXPECT_EQ (delivery->status, Status::aborted);
        EXPECT_EQ (delivery->beats, nullptr);
    }

    // Aborted while it works: whatever it had reached, the status says aborted.
    {
        delivery.reset();
        start (clicks (120.0), 11025, "");
        const auto task = pool.getTasks().back();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&task] { return task->getProgress() != 0.0; }, 20000));
        task->requestAbort();

        ASSERT_TRUE (waitForDelivery());
        EXPECT_EQ (delivery->status, Status::aborted);
        EXPECT_EQ (task->getProgress(), 1.0);
    }
}

TEST_F (BarDetectorJobTest, ANetworkFailureIsReportedAsAFailureAndLogged)
{
    lyrevale::test::LogCapture log;
    start (clicks (4.0), 48000, "");

    ASSERT_TRUE (waitForDelivery());
    EXPECT_EQ (delivery->status, Status::failed);
    EXPECT_EQ (delivery->beats, nullptr);
    EXPECT_TRUE (log.contains ("Bars 1: Beat detection needs audio at 11025, 22050 or 44100 Hz, not 48000 Hz."))
        << log.getLines().joinIntoString ("\n");
}
