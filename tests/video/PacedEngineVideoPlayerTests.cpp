/*
 * Checks how the player keeps a video engine in step with a playback clock. Most tests use a
 * scripted engine: the player calls it, it writes the calls into a shared EngineScript, and the
 * test answers by changing the script or raising event flags, which the player takes up at its
 * next update. Nothing moves on by itself there, so a seek stays in flight until the test sets
 * seeked. Other tests run real clips through the FFmpeg engine, once under the player and once
 * directly, to check actual timing and frame counting.
 */
#include "VideoClips.h"
#include "video/PacedEngineVideoPlayer.h"

#include <vector>

using namespace video_clips;

namespace
{
/** What the scripted engine was told, and what it answers; shared with the test. */
struct EngineScript
{
    // Null until load has run, so a test can raise events only after the player has opened a file.
    std::shared_ptr<video::PacedEngineEvents> events;
    // Set by the engine on a seek and by tests to make it run ahead or fall behind; it does not
    // advance while playing.
    double currentTime = 0.0;
    bool paused = true;
    // Rates and seek targets are kept in the order of the calls, so back() is the latest and the
    // size tells how many there were.
    std::vector<double> rates;
    std::vector<double> seeks;
    int plays = 0;
    // Stays set until a frame is transferred, so a tick alone does not use it up.
    bool newFrame = false;
    double frameTime = 0.0;
    // What the engine answers to a tick that has a new frame; 2 means that one frame was passed
    // over.
    int framesMovedOn = 1;
};

// Stands in for a real engine without decoding or threads of its own. It holds the script as a
// shared pointer, so the test can still read the record whatever the player does with the engine.
class ScriptedEngine : public video::PacedVideoEngine
{
public:
    explicit ScriptedEngine (std::shared_ptr<EngineScript> s)
        : script (std::move (s))
    {
    }

    juce::Result load (const juce::File&, std::shared_ptr<video::PacedEngineEvents> events) override
    {
        // Success here only means that loading has begun. No event is raised, so the player stays
        // in its loading state until the test sets the flags.
        script->events = std::move (events);
        return juce::Result::ok();
    }
    void shutdown() override {}
    double getDuration() const override { return 10.0; }
    bool getNativeVideoSize (int& width, int& height) const override
    {
        width = 640;
        height = 360;
        return true;
    }
    double getCurrentTime() const override { return script->currentTime; }
    bool isPaused() const override { return script->paused; }
    void play() override
    {
        script->paused = false;
        ++script->plays;
    }
    void pause() override { script->paused = true; }
    // The upper limit of 16 is what the speed test relies on when it asks for 32.
    bool isPlaybackRateSupported (double rate) const override { return rate > 0.0 && rate <= 16.0; }
    int setPlaybackRate (double rate) override
    {
        script->rates.push_back (rate);
        return 0;
    }
    int setCurrentTime (double seconds) override
    {
        script->seeks.push_back (seconds);
        // The position changes at once, but seeked is not raised; the player must treat the seek
        // as unfinished until the test says so.
        script->currentTime = seconds;
        return 0;
    }
    int onVideoStreamTick (double& time) override
    {
        // Zero means nothing new, and the time is then left untouched.
        if (!script->newFrame)
            return 0;
        time = script->frameTime;
        return script->framesMovedOn;
    }
    int transferVideoFrame (juce::Image& target, int width, int height) override
    {
        script->newFrame = false;
        // A fresh image of the size the player asked for, filled with one colour, so a test can
        // tell picture from black bars.
        target = juce::Image (juce::Image::ARGB, width, height, true);
        target.clear (target.getBounds(), juce::Colours::orange);
        return 0;
    }

private:
    std::shared_ptr<EngineScript> script;
};

// An opened, ready player together with the script of its engine. The order of the members
// matters: script is declared before player because the player's factory copies it during
// construction, and the temporary folder, declared first, is destroyed last.
struct ScriptedPlayer
{
    ScriptedPlayer()
        : script (std::make_shared<EngineScript>())
        , player ([s = script] { return std::make_unique<ScriptedEngine> (s); })
    {
        file = folder.write ("clip.mp4", "stands in for a video");
        EXPECT_TRUE (player.open (file).wasOk());
        // open has created the engine and called load by now, which is what filled in events;
        // before that this would go through a null pointer.
        script->events->metadataChanged = true;
        script->events->canPlay = true;
        // The flags are only noticed in an update, so readiness needs this tick.
        player.update();
        EXPECT_TRUE (player.isReady());
    }

    /** Starts playing at the position: the first clock seeks, the engine reports the seek done. */
    void startPlayingAt (double position, juce::int64 repositionCount, double speed = 1.0)
    {
        player.setPlaybackClock (clockAt (position, repositionCount, true, speed));
        player.update();
        // Raised after the update, so the player learns of it at the next one. Until then it still
        // considers the first seek in flight.
        script->events->seeked = true;
    }

    lyrevale::test::TemporaryFolder folder;
    juce::File file;
    std::shared_ptr<EngineScript> script;
    video::PacedEngineVideoPlayer player;
};
} // namespace

TEST (PacedEngineVideoPlayer, NudgesTheRateForSmallDriftAndSeeksForLargeDrift)
{
    struct Case
    {
        const char* name;
        double lag;
        double expectedRate;
        bool expectSeek;
    };
    // At 30 fps: nudges above max(1/60, 0.008) s, 2 % above 2/30 s, a seek above max(5/30, 0.25) s.
    const Case cases[] = {
        { "in step", 0.005, 1.0, false },      { "20 ms behind", 0.02, 1.01, false },
        { "20 ms ahead", -0.02, 0.99, false }, { "0.1 s behind", 0.1, 1.02, false },
        { "0.3 s behind", 0.3, 1.0, true },
    };

    for (const auto& c : cases)
    {
        ScriptedPlayer rig;
        rig.startPlayingAt (5.0, 1);
        ASSERT_EQ (rig.script->seeks.size(), 1u) << c.name;

        // Set after the start because the first seek put the engine on its target. A positive lag
        // is an engine behind the clock: a lag of -0.02 puts it at 5.02 s, which calls for a
        // slower rate.
        rig.script->currentTime = 5.0 - c.lag;
        // The same reposition count as before, so the difference is handled as drift and not as a
        // jump.
        rig.player.setPlaybackClock (clockAt (5.0, 1, true));
        rig.player.update();

        EXPECT_EQ (rig.script->paused, c.expectSeek) << c.name << ": a seek pauses the engine until it is done";
        ASSERT_FALSE (rig.script->rates.empty()) << c.name;
        EXPECT_NEAR (rig.script->rates.back(), c.expectedRate, 1e-6) << c.name;
        EXPECT_EQ (rig.script->seeks.size(), c.expectSeek ? 2u : 1u) << c.name;
        // The seeking case leaves the rate at 1.0 and so counts no correction; drift is met with
        // one remedy or the other.
        EXPECT_EQ (rig.player.getStatistics().rateCorrections, c.expectedRate != 1.0 ? 1u : 0u) << c.name;
        EXPECT_EQ (rig.player.getStatistics().seekRequests, c.expectSeek ? 2u : 1u) << c.name;
    }
}

TEST (PacedEngineVideoPlayer, CollapsesSeeksWhileOneIsInFlight)
{
    ScriptedPlayer rig;
    rig.startPlayingAt (1.0, 1);
    rig.player.update(); // the first seek is done: the engine plays
    EXPECT_FALSE (rig.script->paused);

    // A new reposition count starts the second seek. The script does not confirm it, so the clocks
    // in the loop arrive while it is in flight.
    rig.player.setPlaybackClock (clockAt (2.0, 2, true));
    rig.player.update();
    for (const auto& [position, reposition] : { std::pair { 3.0, 3 }, { 4.0, 4 }, { 6.0, 5 } })
    {
        rig.player.setPlaybackClock (clockAt (position, reposition, true));
        rig.player.update();
    }
    ASSERT_EQ (rig.script->seeks.size(), 2u) << "three requests wait for the seek in flight";
    // The clock is playing and can move on slightly before the update reads it, hence the
    // tolerance.
    EXPECT_NEAR (rig.script->seeks[1], 2.0, 0.01);

    // Confirming the seek to 2.0 lets the waiting target go out. 3.0 and 4.0 have been replaced by
    // then, so the list ends up as 1.0, 2.0 and 6.0.
    rig.script->events->seeked = true;
    rig.player.update();
    ASSERT_EQ (rig.script->seeks.size(), 3u);
    EXPECT_NEAR (rig.script->seeks.back(), 6.0, 0.01) << "the newest target wins";

    // Nothing is waiting any more, so this confirmation must lead to play and not to another seek.
    rig.script->events->seeked = true;
    rig.player.update();
    EXPECT_EQ (rig.script->seeks.size(), 3u);
    EXPECT_FALSE (rig.script->paused) << "the engine plays again after the last seek";
}

TEST (PacedEngineVideoPlayer, LimitsTheSpeedWhilePlayingOnAndPassesItUnlimitedAfterAJump)
{
    ScriptedPlayer rig;
    // 32 is above the 16 that the engine supports, and the status already says so after the first
    // update.
    rig.startPlayingAt (1.0, 1, 32.0);
    EXPECT_EQ (rig.player.getStatusText(), "Playback rate 32.000x is not supported for this file");

    // Puts the engine level with the clock, so that the next update is about the rate and not
    // about making up a distance.
    rig.script->currentTime = 1.0;
    rig.player.setPlaybackClock (clockAt (1.0, 1, true, 32.0));
    rig.player.update();
    ASSERT_FALSE (rig.script->rates.empty());
    // With the seek done, the engine gets the highest rate it supports in place of the one asked
    // for.
    EXPECT_EQ (rig.script->rates.back(), 16.0);
}

TEST (PacedEngineVideoPlayer, PausesWhileTheClockHoldsAndCopiesNewFramesAtTheFittedSize)
{
    ScriptedPlayer rig;
    // A square view for a 640 x 360 video: the width decides, the scale is 0.5 and the picture
    // becomes 320 x 180, with bars of (320 - 180) / 2 = 70 pixels above and below.
    rig.player.setViewportSize (320, 320);
    rig.startPlayingAt (2.0, 1);
    // Takes up the finished seek, and only then is the engine told to play.
    rig.player.update();
    EXPECT_FALSE (rig.script->paused);

    const auto noPicture = rig.player.getPictureSerial();
    rig.script->newFrame = true;
    rig.script->frameTime = 2.0;
    rig.player.update();
    const auto firstPicture = rig.player.getPictureSerial();
    EXPECT_NE (firstPicture, noPicture) << "a new frame is a new picture";
    const auto picture = paintPlayer (rig.player, 320, 320);
    // y = 160 is in the middle of the picture, which covers rows 70 to 249; y = 5 below lies in
    // the upper bar.
    EXPECT_EQ (picture.getPixelAt (160, 160), juce::Colours::orange);
    EXPECT_EQ (picture.getPixelAt (160, 5), juce::Colours::black) << "a 640 x 360 picture is letterboxed";
    EXPECT_EQ (rig.player.getStatistics().framesPresented, 1u);
    EXPECT_EQ (rig.player.getStatistics().videoWidth, 640u);
    EXPECT_EQ (video::PacedEngineVideoPlayer::getTargetSize (640, 360, 320, 320), juce::Point<int> (320, 180));
    // Without a viewport size there is nothing to fit into, so the video's own size is used.
    EXPECT_EQ (video::PacedEngineVideoPlayer::getTargetSize (640, 360, 0, 0), juce::Point<int> (640, 360));

    rig.player.update();
    // Only one tick has passed since the frame, so the count of 3 includes ticks before it: a new
    // frame does not reset it.
    EXPECT_EQ (rig.player.getStatistics().ticksWithoutNewFrame, 3u);
    EXPECT_EQ (rig.player.getPictureSerial(), firstPicture) << "a tick without a frame keeps the picture";

    rig.player.setPlaybackClock (clockAt (2.0, 1, false));
    rig.player.update();
    EXPECT_TRUE (rig.script->paused);
    // The playing clock comes after the deactivation, which shows that the inactive state
    // outweighs a clock that would otherwise start the engine.
    rig.player.setActive (false);
    rig.player.setPlaybackClock (clockAt (2.0, 1, true));
    rig.player.update();
    EXPECT_TRUE (rig.script->paused) << "an inactive player keeps the engine paused";

    // The codec and display size stay at their empty values even though the engine has given its
    // size, which is found in the statistics only.
    EXPECT_EQ (rig.player.getStreamInfo().codec, "unknown");
    EXPECT_EQ (rig.player.getDisplaySize(), std::make_pair (0.0, 0.0));
}

TEST (PacedEngineVideoPlayer, ReportsEngineErrorsTheEndAndALoadThatNeverFinishes)
{
    {
        ScriptedPlayer rig;
        // Reaching the end changes the status text but is no failure, so the player remains ready.
        rig.script->events->ended = true;
        rig.player.update();
        EXPECT_EQ (rig.player.getStatusText(), "End of video");
        EXPECT_TRUE (rig.player.isReady());

        rig.script->events->errorCode = 3;
        rig.script->events->errorResult = -1094995529;
        // The flag goes up last, after the code and result that it announces. The negative result
        // is shown as its unsigned 32-bit pattern: -1094995529 becomes 0xbebbb1b7.
        rig.script->events->errorRaised = true;
        rig.player.update();
        EXPECT_TRUE (rig.player.hasFailed());
        EXPECT_FALSE (rig.player.isReady());
        EXPECT_EQ (rig.player.getStatusText(), "Video engine error 3 (0xbebbb1b7)");
    }

    auto script = std::make_shared<EngineScript>();
    // Built without ScriptedPlayer, whose constructor raises canPlay. Here no event ever comes, so
    // the player has to give up by its own time limit.
    video::PacedEngineVideoPlayer player ([script] { return std::make_unique<ScriptedEngine> (script); });
    lyrevale::test::TemporaryFolder folder;
    ASSERT_TRUE (player.open (folder.write ("clip.mp4", "never loads")).wasOk());
    EXPECT_EQ (player.getStatusText(), "Loading clip.mp4...");
    EXPECT_TRUE (tickUntil (player, [&] { return player.hasFailed(); }));
    EXPECT_EQ (player.getStatusText(), "Video engine timed out while loading the video");
}

TEST (PacedEngineVideoPlayer, PlaysARealClipInStepWithTheClock)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);

    video::PacedEngineVideoPlayer player;
    ASSERT_TRUE (player.open (clip).wasOk());
    ASSERT_TRUE (tickUntil (player, [&] { return player.isReady() || player.hasFailed(); }));
    ASSERT_FALSE (player.hasFailed()) << player.getStatusText();
    EXPECT_EQ (player.getStatusText(), "Ready - FFmpeg paced video-only frame server");
    EXPECT_NEAR (player.getDuration(), 4.0, 0.05);

    // Paused: the frame at the clock position.
    player.setPlaybackClock (clockAt (2.5, 1));
    // 2.5 s at 30 fps is frame 75.
    EXPECT_TRUE (tickUntil (player, [&] { return readShownFrame (player) == 75; })) << readShownFrame (player);

    // Playing from 1 s on the real clock: the picture follows within a few frames.
    const auto start = juce::Time::getHighResolutionTicks();
    video::VideoPlaybackClock clock;
    clock.position = 1.0;
    clock.timeStamp = start;
    // A count that differs from the paused clock's 1 marks the step from 2.5 s back to 1.0 s as a
    // jump.
    clock.repositionCount = 2;
    clock.isPlaying = true;
    int checked = 0;
    const auto followed = tickUntil (
        player,
        [&]
        {
            const auto shown = readShownFrame (player);
            // A negative number means that no numbered picture is showing, so there is nothing to
            // compare yet.
            if (shown < 0)
                return false;
            // Works out the position from the latest clock sample at the moment the picture is
            // read, as time has passed since the sample was taken.
            const auto now = video::evaluateClockPosition (clock, juce::Time::getHighResolutionTicks());
            // The first 0.3 s are left out to give the seek and the start of play time to settle.
            // After that the picture may be 0.2 s off, which is six frames.
            if (now > 1.3)
            {
                EXPECT_NEAR (shown / 30.0, now, 0.2);
                ++checked;
            }
            return now > 2.0;
        },
        [&]
        {
            // The audio side publishes a fresh clock sample every tick.
            const auto now = juce::Time::getHighResolutionTicks();
            // Derived from the start time on each tick and not added up, so errors do not build up
            // over the run.
            clock.position = 1.0 + juce::Time::highResolutionTicksToSeconds (now - start);
            clock.timeStamp = now;
            player.setPlaybackClock (clock);
        });
    EXPECT_TRUE (followed);
    // Makes sure that the comparison above really took place; without it, a run that showed hardly
    // any pictures could pass.
    EXPECT_GT (checked, 5);
    EXPECT_GT (player.getStatistics().framesPresented, 10u);
}

TEST (PacedEngineVideoPlayer, KeepsTheClipsFrameIntervalWhenTheEnginePassesFramesOver)
{
    // Twice the speed: the engine moves on two frames between ticks, and a frame step must still be
    // one frame of the clip.
    {
        ScriptedPlayer rig;
        rig.startPlayingAt (1.0, 1, 2.0);
        // The engine reports two frames per tick and the time stamps are 2/30 s apart. Dividing
        // one by the other gives the clip's 1/30 s, while the distance alone would be twice that.
        rig.script->framesMovedOn = 2;
        for (int frame = 30; frame <= 90; frame += 2)
        {
            // The engine is kept exactly on the clock, so no drift correction or seek disturbs the
            // 31 frames of the loop.
            rig.script->currentTime = frame / 30.0;
            rig.player.setPlaybackClock (clockAt (frame / 30.0, 1, true, 2.0));
            rig.script->newFrame = true;
            rig.script->frameTime = frame / 30.0;
            rig.player.update();
        }
        EXPECT_GT (rig.player.getStatistics().framesPresented, 25u);
        EXPECT_NEAR (rig.player.getStatistics().frameInterval, 1.0 / 30.0, 0.1 / 30.0);
    }

    // The engine counts the frames it moved on since the one transferred last.
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);
    auto engine = video::createFFmpegPacedVideoEngine();
    auto events = std::make_shared<video::PacedEngineEvents>();
    ASSERT_TRUE (engine->load (clip, events).wasOk());
    const auto waitFor = [] (const std::function<bool()>& condition)
    {
        // A deadline of 20 s, so an engine that never gets there fails the test instead of hanging
        // it.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    };
    ASSERT_TRUE (waitFor ([&] { return events->canPlay.load() || events->errorRaised.load(); }));
    ASSERT_FALSE (events->errorRaised.load());

    const auto transferShown = [&]
    {
        juce::Image image;
        // Transferring is what resets the engine's count, so tests must read the count from a tick
        // before calling this.
        EXPECT_EQ (engine->transferVideoFrame (image, 64, 48), 0);
        return readFrameNumber (image.getPixelAt (32, 24));
    };
    double time = 0.0;
    ASSERT_EQ (engine->onVideoStreamTick (time), 1) << "the first frame";
    const auto first = transferShown();
    EXPECT_EQ (first, 0);

    ASSERT_EQ (engine->setPlaybackRate (2.0), 0);
    engine->play();
    // Ticks without transferring, so the count keeps growing from the first frame. At twice the
    // speed, the stamp of 5/30 s means frame 5 or later.
    ASSERT_TRUE (waitFor ([&] { return engine->onVideoStreamTick (time) > 0 && time >= 5.0 / 30.0; }));
    engine->pause(); // no frame comes due from here on
    // Asked again after the pause, because another frame may have come due since the last tick of
    // the wait. With the engine still, the count and the transferred picture belong together: from
    // frame 0 to frame 6 it would have to be 6.
    const auto movedOn = engine->onVideoStreamTick (time);
    const auto shown = transferShown();
    EXPECT_GE (shown, 5);
    EXPECT_EQ (movedOn, shown - first) << "frames " << first << " to " << shown;
    EXPECT_EQ (engine->onVideoStreamTick (time), 0) << "nothing newer than the frame transferred";
    engine->shutdown();
}
