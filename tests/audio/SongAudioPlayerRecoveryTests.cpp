/*
 * Exercises how the player saves its position and play state when the output device is lost or
 * suspended, and how it restores them. Each test plays a sine through a rig whose hardware can be
 * unplugged, then calls the recovery timer's callback by hand, so no test waits for the real retry
 * delays. Once the device runs again the message loop must be pumped before the transport is
 * checked, because the restore arrives through it. Other tests cover the retry schedule, device
 * errors, suppressed recovery and a seek still pending at the loss.
 */
#include "audio/SongAudioPlayer.h"
#include "support/DspTestRig.h"
#include "support/LogCapture.h"
#include "support/SongPlayerRig.h"
#include "support/StandardStreamCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::makeStereoSine;
using lyrevale::test::pumpMessagesUntil;
using lyrevale::test::SongPlayerRig;

namespace
{
constexpr double rate = 44100.0;

/** What was heard when the processor stopped: its position less the device's latency. */
double heardPosition (SongPlayerRig& rig)
{
    // Divides frames by the song rate of 44100, so read position 88200 gives 2.0 s. Callers take
    // this before the outage, to have a value to compare the saved resume position with.
    return (double) rig.player->getDspProcessor().getNextReadPosition() / rate;
}

/** A song playing from `start` for a while. */
void playFrom (SongPlayerRig& rig, double start, int numBlocks)
{
    rig.transport.setPlayheadTime (start, nullptr, false);
    rig.play();
    // Twenty blocks are 10240 frames, about 0.23 s at 44100 Hz, so a start at 2.0 gives a position
    // that differs clearly from the start.
    rig.render (512 * numBlocks);
}

/** Runs recovery attempts (the timer's ticks) until the device runs again or `maxAttempts` were made. */
int runRecoveryUntilTheDeviceRuns (SongPlayerRig& rig, int maxAttempts)
{
    auto& timer = rig.player->getRecoveryTimer();
    int attempts = 0;
    // An inactive timer ends the loop at once, so a result of 0 means that recovery was not under
    // way.
    while (attempts < maxAttempts && timer.isActive())
    {
        timer.timerCallback();
        // Counted before the device is checked, so the attempt that succeeds is part of the
        // result: a device that opens at the first try gives 1.
        ++attempts;
        if (rig.player->isDeviceRunning())
            break;
    }
    return attempts;
}

/** The engine's report of the returned device, the transport's reaction and the player's restore
    come through the message loop.
*/
void letTheDeviceBeAnnounced (SongPlayerRig& rig, PlayState expected)
{
    // Running out of time here does not fail the test, so callers check the play state themselves
    // afterwards.
    pumpMessagesUntil ([&] { return rig.transport.audioDeviceAvailable && rig.transport.playState.get() == expected; },
                       2000);
    lyrevale::test::pumpMessages (20);
}
} // namespace

TEST (SongAudioPlayerRecovery, RetriesOnItsScheduleAndGivesUpAfterTwentySixAttempts)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 10.0));
    playFrom (rig, 2.0, 20);
    const auto heard = heardPosition (rig);

    // Starts before the unplugging, so the messages of the whole outage are captured.
    lyrevale::test::LogCapture log;
    rig.hardware.unplug ("Speakers");

    auto& timer = rig.player->getRecoveryTimer();
    EXPECT_FALSE (rig.player->isDeviceRunning());
    EXPECT_TRUE (timer.isActive());
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), SongAudioPlayer::firstRecoveryDelayMs);
    EXPECT_TRUE (rig.player->isRestorePending());
    EXPECT_TRUE (rig.player->getResumeWasPlaying());
    EXPECT_NEAR (rig.player->getResumePosition(), heard, 1.0e-6);

    juce::String actions, intervals;
    for (int attempt = 1; attempt <= SongAudioPlayer::maxRecoveryAttempts; ++attempt)
    {
        // The log keeps growing over the attempts, so each one is classified by which count rose
        // during its own callback. "L" is inferred from neither message having appeared.
        const auto restores = log.count ("Restoring audio device...");
        const auto fallbacks = log.count ("Falling back to default audio device...");

        timer.timerCallback();

        actions << (log.count ("Restoring audio device...") > restores                  ? "R"
                    : log.count ("Falling back to default audio device...") > fallbacks ? "D"
                                                                                        : "L");
        // Read after the callback, this is the wait before the next attempt. The expected list
        // therefore has 26 entries: five of 250, ten of 500, ten of 1000, and "-" once the timer
        // has stopped.
        intervals << (timer.isTimerRunning() ? juce::String (timer.getTimerInterval()) : juce::String ("-")) << " ";
        // The count climbs to 25 and is back at 0 after the 26th attempt, because giving up resets
        // it.
        EXPECT_EQ (timer.getAttempts(), attempt < SongAudioPlayer::maxRecoveryAttempts ? attempt : 0);
    }

    // The last device eight times, the saved device three times, the default once, then the last device again.
    EXPECT_EQ (actions, "LLLLLLLLRRRDLLLLLLLLLLLLLL");
    EXPECT_EQ (intervals.trim(), "250 250 250 250 250 500 500 500 500 500 500 500 500 500 500 "
                                 "1000 1000 1000 1000 1000 1000 1000 1000 1000 1000 -");
    EXPECT_TRUE (log.contains ("Audio device recovery failed after retries."));
    EXPECT_FALSE (timer.isActive());
    EXPECT_EQ (rig.transport.playState.get(), PlayState::noDevice);
    EXPECT_FALSE (rig.player->isRestorePending()) << "nothing is left to restore after giving up";

    // A device opened later by the user does not bring back the playhead of the outage: the song
    // stays where the user has put it since.
    rig.transport.setPlayheadTime (7.0, nullptr, false);
    rig.hardware.plugIn (SongPlayerRig::makeSpeakers());
    ASSERT_TRUE (rig.engine->openAudioDevice (nullptr));
    lyrevale::test::pumpMessages (50);
    EXPECT_NEAR (rig.transport.playheadTime.get(), 7.0, 1.0e-6);
}

TEST (SongAudioPlayerRecovery, AReturningDeviceResumesPlaybackWhereTheOldOneStopped)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 10.0));
    playFrom (rig, 3.0, 30);
    const auto heard = heardPosition (rig);

    rig.hardware.unplug ("Speakers");
    // All three attempts fail while the speakers are gone, and the timer must stay active for the
    // next call to go on from there.
    EXPECT_EQ (runRecoveryUntilTheDeviceRuns (rig, 3), 3);
    EXPECT_FALSE (rig.player->isDeviceRunning());

    rig.hardware.plugIn (SongPlayerRig::makeSpeakers());
    // The limit of 23 is what remains of the 26 attempts after the first three. Only one is
    // needed, since the device is back.
    EXPECT_EQ (runRecoveryUntilTheDeviceRuns (rig, 23), 1);
    EXPECT_TRUE (rig.player->isDeviceRunning());
    EXPECT_FALSE (rig.player->getRecoveryTimer().isActive());
    EXPECT_FALSE (rig.player->isRestorePending());

    letTheDeviceBeAnnounced (rig, PlayState::playing);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::playing);
    EXPECT_NEAR (rig.transport.playheadTime.get(), heard, 1.0e-6);

    // Playback goes on from there, audibly.
    const auto output = rig.render (512 * 40);
    // Measures only the second half of the 40 blocks, leaving the first 20 for playback to get
    // going.
    EXPECT_GT (output.getRMSLevel (0, 512 * 20, 512 * 20), 0.25f);
    // A block the stretch worker has not finished plays silent and the song waits for it, so a
    // loaded machine may leave the position a few blocks short, never ahead.
    EXPECT_LE (rig.player->getProcessedPosition(), heard + 512 * 40 / rate + 0.05);
    // At least half of the rendered time must have moved the song on: 10240 frames, about 0.23 s
    // out of 0.46 s.
    EXPECT_GT (rig.player->getProcessedPosition(), heard + 512 * 20 / rate);
}

TEST (SongAudioPlayerRecovery, ALostDeviceRestoresTheStateOfItsOwnTimeNotThatOfAnEarlierSuspend)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 10.0));

    // Suspended while paused at 1 s, and woken up again.
    rig.transport.setPlayheadTime (1.0, nullptr, false);
    // Rendering without play lets the processor take the seek to 1 s before the suspend saves the
    // position.
    rig.render (512 * 4);
    rig.player->suspend();
    EXPECT_FALSE (rig.player->getResumeWasPlaying());
    EXPECT_NEAR (rig.player->getResumePosition(), 1.0, 1.0e-9);
    rig.player->resume();
    runRecoveryUntilTheDeviceRuns (rig, 5);
    ASSERT_TRUE (rig.player->isDeviceRunning());
    letTheDeviceBeAnnounced (rig, PlayState::stopped);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);
    EXPECT_NEAR (rig.transport.playheadTime.get(), 1.0, 1.0e-6);

    // Later, playing from 4 s, the device goes away.
    playFrom (rig, 4.0, 30);
    // Somewhat after 4 s and playing, so it cannot be confused with the stopped state at 1 s that
    // the suspend saved. A stale restore would fail on both position and play state.
    const auto heard = heardPosition (rig);
    rig.hardware.unplug ("Speakers");
    EXPECT_TRUE (rig.player->getResumeWasPlaying());
    EXPECT_NEAR (rig.player->getResumePosition(), heard, 1.0e-6);

    rig.hardware.plugIn (SongPlayerRig::makeSpeakers());
    runRecoveryUntilTheDeviceRuns (rig, 26);
    ASSERT_TRUE (rig.player->isDeviceRunning());
    letTheDeviceBeAnnounced (rig, PlayState::playing);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::playing);
    EXPECT_NEAR (rig.transport.playheadTime.get(), heard, 0.05);
}

TEST (SongAudioPlayerRecovery, SuspendClosesTheDeviceAndResumePlaysOnWhereItWas)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 10.0));
    playFrom (rig, 2.0, 20);
    const auto heard = heardPosition (rig);

    rig.player->suspend();
    EXPECT_EQ (rig.engine->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);
    EXPECT_TRUE (rig.player->isRestorePending());
    EXPECT_TRUE (rig.player->getResumeWasPlaying());
    EXPECT_NEAR (rig.player->getResumePosition(), heard, 1.0e-6);
    PlaybackClockSnapshot snapshot;
    // With the device closed there is no clock to read, even though a resume position is held.
    EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

    rig.player->resume();
    EXPECT_TRUE (rig.player->getRecoveryTimer().isActive());
    // The speakers were never unplugged, so the first tick after resume() opens them.
    EXPECT_EQ (runRecoveryUntilTheDeviceRuns (rig, 26), 1);
    letTheDeviceBeAnnounced (rig, PlayState::playing);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::playing);
    EXPECT_NEAR (rig.transport.playheadTime.get(), heard, 1.0e-6);
}

TEST (SongAudioPlayerRecovery, ADeviceErrorIsLoggedAndStartsRecoveryUnlessSuppressed)
{
    for (const bool suppressed : { false, true })
    {
        SCOPED_TRACE (suppressed ? "suppressed" : "not suppressed");
        // A new rig for each pass keeps the recovery started by the first from reaching the
        // second.
        SongPlayerRig rig;
        rig.loadSong (makeStereoSine (440.0, 3.0));
        rig.render (512 * 4);
        rig.player->setRecoverySuppressed (suppressed);

        lyrevale::test::LogCapture log;
        lyrevale::test::StandardStreamCapture streams;
        rig.player->audioDeviceError ("the cable came out");

        EXPECT_TRUE (log.contains ("Audio Device error: the cable came out"));
        EXPECT_NE (streams.getOutput().find ("Audio Device error=the cable came out\n"), std::string::npos);
        PlaybackClockSnapshot snapshot;
        // The error makes the clock unreadable in both passes, including the suppressed one, where
        // the device still counts as running.
        EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

        // Suppression decides all three results: without it the device is marked lost, stops
        // running and the timer starts; with it the device is left as it was.
        EXPECT_EQ (rig.player->getRecoveryTimer().isActive(), !suppressed);
        EXPECT_EQ (rig.player->isDeviceRunning(), suppressed);
        EXPECT_EQ (rig.engine->isDeviceLost(), !suppressed);
    }
}

TEST (SongAudioPlayerRecovery, TheSettingsPageCanChangeDevicesWithoutStartingRecovery)
{
    SongPlayerRig rig;
    // A rate other than the song's 44100 Hz makes the switch visible in the resampler, whose ratio
    // becomes 44100 / 48000 = 0.91875.
    auto headset = SongPlayerRig::makeSpeakers (48000.0, 256);
    headset.name = "Headset";
    rig.hardware.plugIn (headset);
    // Set before the switch, because changing the setup takes the old device away, which must not
    // count as a loss here.
    rig.player->setRecoverySuppressed (true);

    auto* manager = rig.engine->getDeviceManager();
    auto setup = manager->getAudioDeviceSetup();
    setup.outputDeviceName = "Headset";
    EXPECT_TRUE (manager->setAudioDeviceSetup (setup, true).isEmpty());

    EXPECT_FALSE (rig.player->getRecoveryTimer().isActive());
    EXPECT_FALSE (rig.player->isRestorePending());
    EXPECT_TRUE (rig.player->isDeviceRunning());
    ASSERT_NE (rig.player->getResampler(), nullptr);
    EXPECT_DOUBLE_EQ (rig.player->getResampler()->getRatio(), 44100.0 / 48000.0);
}

TEST (SongAudioPlayerRecovery, ASeekTheProcessorHadNotReachedWhenTheDeviceWentIsWhereItResumes)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 10.0));
    playFrom (rig, 2.0, 20);

    // The device goes before a block has taken the seek.
    rig.transport.setPlayheadTime (6.0, nullptr, false);
    // No render comes between the seek and the unplugging, so the processor's own position is
    // still a little past 2 s. The resume position has to come from the pending seek instead.
    rig.hardware.unplug ("Speakers");
    EXPECT_TRUE (rig.player->getResumeWasPlaying());
    EXPECT_NEAR (rig.player->getResumePosition(), 6.0, 1.0e-6);
    EXPECT_NEAR (rig.transport.playheadTime.get(), 6.0, 1.0e-6);

    rig.hardware.plugIn (SongPlayerRig::makeSpeakers());
    runRecoveryUntilTheDeviceRuns (rig, 26);
    ASSERT_TRUE (rig.player->isDeviceRunning());
    letTheDeviceBeAnnounced (rig, PlayState::playing);
    rig.render (512 * 20);
    EXPECT_GT (rig.player->getProcessedPosition(), 6.0);
    // Twenty blocks add at most about 0.23 s, so 6.5 leaves room while still catching a resume
    // from the wrong place.
    EXPECT_LT (rig.player->getProcessedPosition(), 6.5);
}
