// The analysis signal made on the job pool when an analysis starts: the message thread goes on
// while it is made, gets the same signal as making it at once, and a song replaced meanwhile gets
// neither the signal nor the call.
#include "document/AnalysisSignalBuilder.h"
#include "document/AnalysisSignalFollower.h"
#include "document/AudioDataModel.h"
#include "jobs/AnalysisSignalJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/BlockingJob.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace analysis_signal_job_tests
{
/** A loaded stereo song of a few seconds: two tones, one per channel, at the given rate. */
ReferenceCountedBuffer::Ptr makeSong (double rate, double seconds)
{
    const auto length = (int) (rate * seconds);
    juce::AudioBuffer<float> samples (2, length);
    for (int i = 0; i < length; ++i)
    {
        samples.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
        samples.setSample (1, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * i / rate));
    }
    return new ReferenceCountedBuffer ("song", rate, std::move (samples));
}

class AnalysisSignalRequest : public ::testing::Test
{
protected:
    AnalysisSignalRequest() { context.jobPool = &pool; }

    void load (AudioDataModel& model, double rate)
    {
        model.sampleRate = rate;
        model.memorySource = std::make_shared<ProgressableMemoryAudioSource> (makeSong (rate, 4.0), rate);
    }

    /** Holds the pool's one worker, so that what is queued behind it waits for release. */
    void holdThePool() { pool.addJob (new lyrevale::test::BlockingJob (release), true); }

    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
    juce::WaitableEvent release;
};
} // namespace analysis_signal_job_tests

using namespace analysis_signal_job_tests;

TEST_F (AnalysisSignalRequest, TheMessageThreadGoesOnWhileThePoolMakesTheSameSignal)
{
    const auto rate = 44100.0;
    AudioDataModel audio;
    load (audio, rate);
    const auto expected = AnalysisSignalBuilder::fromBuffer (*audio.getInMemoryAudio(), rate);

    holdThePool();
    int calls = 0;
    bool onMessageThread = false;
    requestAnalysisSignal (audio,
                           [&]
                           {
                               ++calls;
                               onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                           });

    // The request came back with the worker held: the signal was not made on this thread.
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (audio.analysisSignal, nullptr);

    release.signal();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return calls > 0; }, 60000));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
    ASSERT_NE (audio.analysisSignal, nullptr);
    EXPECT_EQ (*audio.analysisSignal, *expected);

    // A signal that is there already answers at once and is not made again.
    const auto made = audio.analysisSignal;
    requestAnalysisSignal (audio, [&] { ++calls; });
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (audio.analysisSignal, made);
}

TEST_F (AnalysisSignalRequest, ASongReplacedOrGoneMeanwhileGetsNeitherTheSignalNorTheCall)
{
    AudioDataModel replaced, witness;
    auto gone = std::make_unique<AudioDataModel>();
    for (auto* model : { &replaced, &witness, gone.get() })
        load (*model, 44100.0);

    holdThePool();
    int replacedCalls = 0, goneCalls = 0;
    bool witnessReady = false;
    requestAnalysisSignal (replaced, [&] { ++replacedCalls; });
    requestAnalysisSignal (*gone, [&] { ++goneCalls; });
    // Queued last on the one worker: once its answer arrives, the two before it have answered too.
    requestAnalysisSignal (witness, [&] { witnessReady = true; });

    replaced.invalidatePendingLoads();
    gone.reset();
    release.signal();

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return witnessReady; }, 60000));
    EXPECT_EQ (replacedCalls, 0);
    EXPECT_EQ (goneCalls, 0);
    EXPECT_EQ (replaced.analysisSignal, nullptr);
    EXPECT_NE (witness.analysisSignal, nullptr);
}

TEST_F (AnalysisSignalRequest, ASignalMadeBesideTheSongsLoadAnswersAtOnce)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "song.wav";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (file, lyrevale::test::makeChannelSines (2, 44100.0, 44100 * 70), 44100.0)
                     .wasOk());

    struct Waiter final : public AudioDataModel::Listener
    {
        void onAudioFileFinishedLoading (AudioLoadStatus, std::shared_ptr<juce::PositionableAudioSource>, double) override
        {
            finished = true;
        }
        bool finished = false;
    } waiter;

    AudioDataModel audio;
    audio.addListener (&waiter);
    audio.LoadPrimaryAudio (file.getFullPathName(), true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return waiter.finished; }, 60000));
    audio.removeListener (&waiter);
    const auto follower = audio.analysisSignalFollower;
    ASSERT_NE (follower, nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return follower->isDone(); }, 60000));

    // The pool's one worker is held, yet the signal is there at once: the one made beside the load.
    holdThePool();
    int calls = 0;
    requestAnalysisSignal (audio, [&] { ++calls; });
    release.signal();
    EXPECT_EQ (calls, 1);
    ASSERT_NE (audio.analysisSignal, nullptr);
    EXPECT_EQ (audio.analysisSignal, follower->waitForSignal());
    EXPECT_TRUE (*audio.analysisSignal == *AnalysisSignalBuilder::fromBuffer (*audio.getInMemoryAudio(), 44100.0));
}
