/*
 * Tests the video window from the inside out: the component that shows the picture, the control
 * panel under it, and the window that holds both. Requests travel outwards through a set of
 * callbacks, which CallLog turns into strings so that a test can compare the calls and their
 * order. State travels inwards through transport updates and through ticks that carry a clock. The
 * tests on real files pump messages, since the result of decoding arrives later than the call that
 * starts it. Where a test sets the default look and feel, the components must be gone before it is
 * reset.
 */
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "video/VideoClips.h"
#include "video/VideoPlayerWindow.h"

#include <gtest/gtest.h>

using video::VideoControlPanel;
using video::VideoPlaybackComponent;
using video::VideoPlayerWindow;

namespace
{
/** What the window's callbacks were asked, in order. */
struct CallLog
{
    // The lambdas hold a pointer to this log, so it must stay in place and outlive whatever
    // receives the callbacks; the tests declare it before the window or panel. Entries are
    // appended as the callbacks run, so one list comparison checks arguments, order and the
    // absence of further calls.
    video::VideoPlayerWindowCallbacks make()
    {
        video::VideoPlayerWindowCallbacks callbacks;
        callbacks.onWindowClosed = [this] { calls.add ("closed"); };
        // keysHandled is read at the time of the key press, so a test can change the answer after
        // the window has been built.
        callbacks.onKeyPressed = [this] (const juce::KeyPress& key)
        {
            calls.add ("key " + key.getTextDescription());
            return keysHandled;
        };
        callbacks.setPlaying = [this] (bool play) { calls.add (play ? "play" : "pause"); };
        // Two decimals give a fixed spelling to compare: 15.0 becomes "seek 15.00".
        callbacks.seek = [this] (double t) { calls.add ("seek " + juce::String (t, 2)); };
        callbacks.setScrubbing = [this] (bool on) { calls.add (on ? "scrub on" : "scrub off"); };
        callbacks.stepFrames = [this] (int n) { calls.add ("step " + juce::String (n)); };
        callbacks.setSpeed = [this] (double s) { calls.add ("speed " + juce::String (s, 2)); };
        return callbacks;
    }

    // Shared by all the lambdas; a test clears it between steps to compare one step by itself.
    juce::StringArray calls;
    bool keysHandled = true;
};

/** A player whose picture the test changes by hand. */
struct StillPicturePlayer : video::NativeVideoPlayer
{
    // Reported by getPictureSerial(). Raising it is how a test says that a new frame has arrived,
    // without any pixels changing.
    std::uint64_t picture = 0;
    bool ready = true, failed = false;
    juce::String status { "Ready" };

    // Succeeds without reading the file; what the player reports comes from the fields above.
    juce::Result open (const juce::File&) override { return juce::Result::ok(); }
    void close() override {}
    void setPlaybackClock (const video::VideoPlaybackClock&) override {}
    void setActive (bool) override {}
    void setViewportSize (int, int) override {}
    void setNativePresentationEnabled (bool) override {}
    void attachNativeSurface() override {}
    void update() override {}
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override { video::paintFrameImage (g, area, {}); }
    // With no native component and no native presentation, the picture has to go through paint(),
    // and so through the repaints that the test counts.
    juce::Component* getNativeComponent() override { return nullptr; }
    bool isPresentingNatively() const override { return false; }
    double getDuration() const override { return 10.0; }
    double getCurrentTime() const override { return 0.0; }
    bool isReady() const override { return ready; }
    bool hasFailed() const override { return failed; }
    juce::String getBackendDescription() const override { return "still picture"; }
    juce::String getStatusText() const override { return status; }
    video::VideoPlaybackStatistics getStatistics() const override { return {}; }
    video::VideoStreamInfo getStreamInfo() const override { return {}; }
    std::pair<double, double> getDisplaySize() const override { return { 0.0, 0.0 }; }
    std::uint64_t getPictureSerial() const override { return picture; }
};

/** Stands in for a component's image cache to count the repaints asked of the component. */
struct RepaintCounter : juce::CachedComponentImage
{
    // The component owns the counter once it is passed to setCachedComponentImage(), so the count
    // itself stays with the test and is held by reference here. It must outlive the counter.
    explicit RepaintCounter (int& countToUse)
        : count (countToUse)
    {
    }

    void paint (juce::Graphics&) override {}
    // JUCE calls this, or invalidate() for a part of the area, when a visible component is asked
    // to repaint. Returning true lets the repaint go on to the parent as it would without a cache.
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    // A partial repaint counts the same as a full one.
    bool invalidate (const juce::Rectangle<int>&) override { return invalidateAll(); }
    void releaseResources() override {}

    int& count;
};

// A playing state with the transport, frame step and speed controls enabled. A test that needs
// something else changes the copy it gets back, as the paused drag does.
video::VideoTransportState playingState (double position, double duration)
{
    video::VideoTransportState state;
    state.position = position;
    state.duration = duration;
    state.isPlaying = true;
    state.transportEnabled = state.frameStepEnabled = state.speedEnabled = true;
    return state;
}
} // namespace

// Both functions are static, so no player or component is needed. The viewport is rounded up to a
// multiple of 64, with 0 for an empty or negative size, while the picture keeps its aspect ratio
// inside the area.
TEST (VideoPlaybackComponent, RoundsTheViewportUpAndFitsThePictureCentred)
{
    // 1000 lies between 15 * 64 = 960 and 16 * 64 = 1024. 514 is just above 8 * 64 = 512, so it
    // goes up to 9 * 64 = 576. An exact multiple such as 64 stays as it is.
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (1000), 1024);
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (514), 576);
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (64), 64);
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (0), 0);
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (-5), 0);
    // This is 33554431 * 64, the largest multiple of 64 that a 32-bit int holds. It must come back
    // unchanged, with no overflow on the way.
    EXPECT_EQ (VideoPlaybackComponent::viewportDimension (2147483584), 2147483584);

    const juce::Rectangle<int> area (0, 0, 1000, 514);
    // The height is the limit: 514 * 1920 / 1080 is 913.8, rounded to 914 wide, and the remaining
    // 86 pixels are split into 43 on each side.
    EXPECT_EQ (VideoPlaybackComponent::fitDisplay (area, 1920.0, 1080.0), juce::Rectangle<int> (43, 0, 914, 514));
    EXPECT_EQ (VideoPlaybackComponent::fitDisplay (area, 0.0, 0.0), area) << "no display size: the whole area";
    // The exact width would be 514 / 100000 of a pixel, which rounds to 0, and an empty rectangle
    // would show nothing.
    EXPECT_EQ (VideoPlaybackComponent::fitDisplay (area, 1.0, 100000.0).getWidth(), 1) << "at least one pixel";
}

// Painting scales the frame to the component: a paused video must not be painted at every display
// refresh, only when what it shows changes.
TEST (VideoPlaybackComponent, PaintsThePictureAgainOnlyWhenItChanges)
{
    // The component takes ownership of the player. Moving the pointer leaves the object where it
    // is, so the reference stays valid as long as playback lives.
    auto owned = std::make_unique<StillPicturePlayer>();
    auto& player = *owned;
    VideoPlaybackComponent playback (std::move (owned), false);
    playback.setSize (640, 360);
    // JUCE drops the repaints of an invisible component before they reach its cached image, so
    // without this the counts would stay at 0.
    playback.setVisible (true);
    int repaints = 0;
    // Installing the counter asks for a repaint of its own. refreshes() sets the count to 0 before
    // it ticks, so that one is left out.
    playback.setCachedComponentImage (new RepaintCounter (repaints));

    // The clock has the same time at each tick, so a difference between rounds comes from the
    // player alone. A result of 1 for ten ticks means that one tick asked for a repaint and the
    // other nine found nothing new.
    const auto refreshes = [&playback, &repaints] (int count)
    {
        repaints = 0;
        for (int i = 0; i < count; ++i)
            playback.tick (video_clips::clockAt (2.0, 1));
        return repaints;
    };

    EXPECT_EQ (refreshes (10), 1) << "the first picture";
    EXPECT_EQ (refreshes (10), 0) << "a paused picture";

    struct Case
    {
        const char* change;
        std::function<void()> make;
    };
    // The changes add up from case to case, so their order counts: the second status text is seen
    // because the player is still not ready from the case before, and "ready again" needs that
    // same state to come back from.
    const Case cases[] = {
        { "a new frame", [&] { ++player.picture; } },
        { "not ready, with its status text",
          [&]
          {
              player.ready = false;
              player.status = "Opening...";
          } },
        { "another status text", [&] { player.status = "Still opening..."; } },
        { "ready again", [&] { player.ready = true; } },
        { "failed", [&] { player.failed = true; } },
    };
    for (const auto& c : cases)
    {
        c.make();
        EXPECT_EQ (refreshes (10), 1) << c.change;
    }

    player.ready = true;
    player.status = "Another status while ready";
    EXPECT_EQ (refreshes (10), 0) << "a status text that is not shown";

    // The counter refers to repaints, which is destroyed before playback because it was declared
    // later. Removing the counter here keeps the component from counting into a variable that is
    // gone.
    playback.setCachedComponentImage (nullptr);
}

// The sizes are set on the content component directly, so the expected bounds do not depend on the
// window's title bar or borders.
TEST (VideoPlayerWindow, LaysOutItsContentAndPassesKeysOn)
{
    AppLookAndFeel lookAndFeel;
    // Set before the window is built, so its components find it from the start. The inner braces
    // destroy the window before the default is reset and lookAndFeel goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        CallLog log;
        VideoPlayerWindow window (video::NativeVideoBackend::Automatic, true, log.make(), {});
        EXPECT_EQ (window.getName(), "Video");
        auto* content = window.getContentComponent();
        ASSERT_NE (content, nullptr);

        content->setSize (960, 600);
        // The bar takes 86 pixels at the bottom, and 600 - 86 leaves 514 for the picture.
        EXPECT_EQ (window.getControlPanel().getBounds(), juce::Rectangle<int> (0, 514, 960, 86));
        EXPECT_EQ (window.getPlaybackComponent().getBounds(), juce::Rectangle<int> (0, 0, 960, 514));

        // The bar is served first: 60 pixels are fewer than its 86, so it gets them all and the
        // picture ends at a height of 0, not a negative one.
        content->setSize (960, 60);
        EXPECT_EQ (window.getControlPanel().getHeight(), 60) << "a short window gives the bar all of it";
        EXPECT_EQ (window.getPlaybackComponent().getHeight(), 0);

        content->setSize (960, 600);
        window.setControlsVisible (false);
        EXPECT_EQ (window.getPlaybackComponent().getBounds(), content->getLocalBounds());
        window.setControlsVisible (true);

        // Escape outside full screen is an ordinary key; the window reports what the mappings say.
        EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The window returns the callback's answer, so the same path now has to give false. The
        // key is still logged, as the list below shows.
        log.keysHandled = false;
        EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_EQ (log.calls, juce::StringArray ({ "key escape", "key spacebar" }));

        log.calls.clear();
        // Closing hides the window and reports it once. The object itself lives on until the end
        // of the block.
        window.closeButtonPressed();
        EXPECT_FALSE (window.isVisible());
        EXPECT_EQ (log.calls, juce::StringArray ({ "closed" }));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The drag handlers are called directly instead of through mouse events, so this covers what the
// panel does with a drag and not how the slider recognises one.
TEST (VideoControlPanel, FollowsTheTransportStateAndScrubsThroughTheCallbacks)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        CallLog log;
        auto callbacks = log.make();
        VideoControlPanel panel (callbacks, {});
        panel.setSize (960, 86);
        auto& scrub = panel.getScrubSlider();
        EXPECT_FALSE (scrub.isEnabled()) << "disabled until the first update";

        // A duration of 0 still gives the range 0 .. 1.
        panel.update (playingState (0.5, 0.0));
        // An empty range would leave the slider no room for a value; with 0 .. 1 the position 0.5
        // is kept as it is.
        EXPECT_EQ (scrub.getRange(), juce::Range<double> (0.0, 1.0));
        EXPECT_DOUBLE_EQ (scrub.getValue(), 0.5);
        EXPECT_TRUE (panel.getPlayButton().getToggleState());

        panel.update (playingState (12.0, 30.0));
        EXPECT_EQ (scrub.getRange(), juce::Range<double> (0.0, 30.0));
        EXPECT_DOUBLE_EQ (scrub.getValue(), 12.0);
        // If showing the current position sent a notification, it would be taken for a request to
        // seek there, and updates would feed back into playback.
        EXPECT_TRUE (log.calls.isEmpty()) << "updates notify nothing: " << log.calls.joinIntoString (", ");

        // A drag while playing pauses, seeks and resumes at its end.
        scrub.onDragStart();
        // Moves the value without the slider's change callback, so the one seek in the log comes
        // from the end of the drag, which reads the value.
        scrub.setValue (15.0, juce::dontSendNotification);
        scrub.onDragEnd();
        EXPECT_EQ (log.calls, juce::StringArray ({ "pause", "scrub on", "seek 15.00", "scrub off", "play" }));

        // A drag while paused stays paused.
        auto paused = playingState (15.0, 30.0);
        paused.isPlaying = false;
        panel.update (paused);
        log.calls.clear();
        scrub.onDragStart();
        scrub.onDragEnd();
        // The last call gives back the state from before the drag: "pause" here, where the drag
        // while playing ended with "play". The seek goes to 15.00, the position from the update,
        // since the value was not moved.
        EXPECT_EQ (log.calls, juce::StringArray ({ "pause", "scrub on", "seek 15.00", "scrub off", "pause" }));

        // Frame steps, speed and the enabled states.
        log.calls.clear();
        // True is the forward button and false the backward one. triggerClick() posts a message
        // instead of clicking at once, so the calls arrive while the dispatch loop below runs.
        panel.getFrameButton (true).triggerClick();
        panel.getFrameButton (false).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // Notifies synchronously, so the log can be compared without dispatching again.
        panel.getSpeedSlider().setValue (0.5, juce::sendNotificationSync);
        EXPECT_EQ (log.calls, juce::StringArray ({ "step 1", "step -1", "speed 0.50" }));

        // A default state disables the transport controls but leaves the speed usable, and the
        // update takes its slider from the 0.50 set above back to 1.0.
        video::VideoTransportState noAudio;
        panel.update (noAudio);
        EXPECT_FALSE (scrub.isEnabled());
        EXPECT_FALSE (panel.getPlayButton().isEnabled());
        EXPECT_FALSE (panel.getFrameButton (true).isEnabled());
        EXPECT_TRUE (panel.getSpeedSlider().isEnabled());
        EXPECT_DOUBLE_EQ (panel.getSpeedSlider().getValue(), 1.0);

        panel.setFullScreenState (true);
        EXPECT_EQ (panel.getFullScreenButton().getButtonText(), "Exit full screen");
        panel.setFullScreenState (false);
        EXPECT_EQ (panel.getFullScreenButton().getButtonText(), "Full screen");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Runs the whole path with a real clip, from opening to the painted pixel, once for each theme.
// Window, log and snapshot are new each time, so nothing is carried over from the first theme.
TEST (VideoPlayerWindow, ShowsTheFrameAtTheClockInPrismAndLights)
{
    lyrevale::test::TemporaryFolder folder;
    // The folder is declared first and so is destroyed last, after the windows that opened the
    // clip are gone.
    const auto clip = video_clips::writeNumberedClip (folder, "numbers.mp4", 3.0, "320x180");

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            // Loaded before the window is built, so the window starts out in this theme.
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();

            CallLog log;
            VideoPlayerWindow window (video::NativeVideoBackend::Automatic, true, log.make(), {});
            auto& playback = window.getPlaybackComponent();
            EXPECT_EQ (playback.getState(), VideoPlaybackComponent::noVideo);
            ASSERT_TRUE (window.open (clip).wasOk());
            // A successful open() does not mean that a frame is there yet: the state goes from
            // noVideo to opening, and to ready during the ticks below.
            EXPECT_EQ (playback.getState(), VideoPlaybackComponent::opening);
            window.show();
            window.updateTransport (playingState (2.0, 3.0));

            // Frame 60 is due two seconds in.
            const auto content = window.getContentComponent();
            juce::Image image;
            // The bounds are relative to the content component, which is also what the snapshot is
            // made of, so the point needs no conversion.
            const auto centre = playback.getBounds().getCentre();
            // The frame arrives some time after open(), so ticks and snapshots are repeated until
            // the middle pixel reads as frame 60 or the time limit is reached. The clock stands
            // still at 2.0, so a slow decoder has the same frame to reach.
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
                [&]
                {
                    playback.tick (video_clips::clockAt (2.0, 1));
                    // Kept outside the lambda, since the last snapshot, the one with the right
                    // frame, is also saved and used to check the bar's colour.
                    image = content->createComponentSnapshot (content->getLocalBounds());
                    return video_clips::readFrameNumber (image.getPixelAt (centre.x, centre.y)) == 60;
                },
                20000));
            EXPECT_EQ (playback.getState(), VideoPlaybackComponent::ready);
            lyrevale::test::savePng (image, "Video Window - " + juce::String (themeName) + ".png");

            // The bar under the picture in the theme's "Surface 2".
            const auto bar = window.getControlPanel().getBounds();
            // Two pixels in from the corner the bar shows its plain background, clear of the
            // controls.
            EXPECT_EQ (image.getPixelAt (bar.getRight() - 2, bar.getBottom() - 2),
                       ThemeColours::findCurrent (ThemeColours::surface2));
            window.hide();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// There are two ways to fail: a path with no file is refused by open() itself, while wrong content
// may be found out later. Both have to end in the same state.
TEST (VideoPlaybackComponent, AFileThatIsNoVideoFailsAndSaysSo)
{
    lyrevale::test::TemporaryFolder folder;
    const auto notVideo = folder / "broken.mp4";
    notVideo.replaceWithText ("not a video");

    VideoPlaybackComponent playback (video::NativeVideoBackend::Automatic, true);
    playback.setSize (400, 300);
    EXPECT_TRUE (playback.open (folder / "missing.mp4").failed());
    EXPECT_EQ (playback.getState(), VideoPlaybackComponent::failed);

    // The players find out while decoding: a later tick moves to the failed state.
    const auto result = playback.open (notVideo);
    // A backend may also refuse the file at once; then there is nothing to wait for, and the state
    // below has to be reached already.
    if (result.wasOk())
    {
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&]
            {
                playback.tick (video_clips::clockAt (0.0, 1));
                return playback.hasFailed();
            },
            20000));
    }
    EXPECT_EQ (playback.getState(), VideoPlaybackComponent::failed);
    EXPECT_FALSE (playback.getStatusText().isEmpty());
    // Closing also leaves the failed state, so the component is back at noVideo and not stuck with
    // the old error.
    playback.close();
    EXPECT_EQ (playback.getState(), VideoPlaybackComponent::noVideo);
}
