/*
 * Drives a SongVideoController with a real video window, clips encoded by ffmpeg and the song
 * player on fake hardware. Each test builds its own ControllerRig, calls the controller or its
 * callbacks directly, then reads the effect from the window, the song, the settings or the
 * transport. Player, controller and command target share one transport, so a command that the
 * controller invokes changes the same play state the test reads. Tests that need a picture or a
 * failure publish a playback clock by hand, call refresh() and pump messages until the result
 * appears.
 */
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "support/SongPlayerRig.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "video/SongVideoController.h"
#include "video/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The play and navigation commands as the application's transport answers them. */
struct TransportCommands : public juce::ApplicationCommandTarget
{
    explicit TransportCommands (TransportModel& transportToUse)
        : transport (transportToUse)
    {
    }

    // Ends the chain of command targets here.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.addArray ({ SongVideoController::playResumeCommand, SongVideoController::gotoStartCommand });
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Flags of 0 leave the command enabled; the manager would not invoke one marked as
        // disabled.
        info.setInfo ("command " + juce::String (id), {}, "Transport", 0);
    }
    // Records the ID before acting on it, so that a test can also see gotoStartCommand, which has
    // no other effect here.
    bool perform (const InvocationInfo& info) override
    {
        invoked.add (info.commandID);
        // This command toggles, so a superfluous invocation would start a stopped song. That is
        // why the controller has to compare the state before it invokes it.
        if (info.commandID == SongVideoController::playResumeCommand)
            transport.setPlayState ((int) (transport.playState.get() == PlayState::playing ? PlayState::stopped
                                                                                            : PlayState::playing));
        return true;
    }

    // Held by reference: the transport must outlive this target.
    TransportModel& transport;
    juce::Array<juce::CommandID> invoked;
};

/** The song player on fake hardware with the models a video window uses, a video song, a main
    window with a button and a command manager that answers the transport commands. */
struct ControllerRig
{
    // The controller is built last because it receives references to nearly everything set up
    // before it, including a song that already has its video.
    ControllerRig()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        rig.context.store.add (sections);
        rig.context.store.add (phraseTrainer);
        rig.context.store.add (keyTrainer);
        // Five seconds of stereo at 44.1 kHz, longer than either clip, so a test can tell the
        // song's length from the video's.
        rig.loadSong (juce::AudioBuffer<float> (2, 5 * 44100));

        // At 30 fps this clip holds frames 0 to 59, so a position of 1.5 s falls on an existing
        // frame.
        clip = video_clips::writeNumberedClip (folder, "clip.mp4", 2.0, "160x90");
        otherClip = video_clips::writeNumberedClip (folder, "other.mp4", 1.0, "160x90");
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE (song.createFromVideo (clip).wasOk());

        // The button is a member of the rig, so the window must not delete it; false keeps the
        // window from resizing to fit it.
        mainWindow.setContentNonOwned (&toolButton, false);
        mainWindow.addToDesktop();
        mainWindow.setBounds (50, 50, 600, 400);
        mainWindow.setVisible (true);
        // Registering tells the manager which commands exist; the first target set next receives
        // them whatever component has the focus.
        commands.registerAllCommandsForTarget (&transportCommands);
        commands.setFirstCommandTarget (&transportCommands);

        controller = std::make_unique<SongVideoController> (song, rig.transport, rig.dsp, rig.audio, *rig.player,
                                                            sections, commands, mainWindow);
    }

    // The controller goes first, while the window, commands and song it refers to still exist. The
    // default look and feel is cleared because the object it points to is about to be destroyed.
    ~ControllerRig()
    {
        controller.reset();
        mainWindow.clearContentComponent();
        mainWindow.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Members are destroyed in reverse order, so the look and feel outlives the components, and
    // the rig outlives the song and the command target that were built from its parts. Keep this
    // order when adding members.
    AppLookAndFeel lookAndFeel;
    lyrevale::test::TemporaryFolder folder;
    lyrevale::test::SongPlayerRig rig;
    SectionsDataModel sections;
    PhraseTrainerDataModel phraseTrainer { juce::ValueTree (IDs::Trainers) };
    KeyTrainerDataModel keyTrainer { juce::ValueTree (IDs::Trainers) };
    juce::File clip, otherClip;
    SongDocument song { rig.audio, folder / "clip.song" };
    // The last argument keeps the constructor from putting the window on the desktop; the rig does
    // so itself once the content is set.
    juce::DocumentWindow mainWindow { "Main", juce::Colours::grey, 0, false };
    juce::TextButton toolButton { "video" };
    juce::ApplicationCommandManager commands;
    TransportCommands transportCommands { rig.transport };
    std::unique_ptr<SongVideoController> controller;
};
} // namespace

TEST (SongVideoController, OpensAVideoOnceAndReplacesItForAnother)
{
    ControllerRig r;
    auto& controller = *r.controller;

    // A refused file leaves no window behind, not even an empty one.
    const auto missing = controller.OpenVideo (r.folder / "missing.mp4");
    EXPECT_EQ (missing.getErrorMessage(), "The selected video file does not exist.");
    EXPECT_EQ (controller.getWindow(), nullptr);

    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    // A SafePointer becomes null when its component is deleted, which proves a replacement even if
    // the new window were allocated at the old address.
    juce::Component::SafePointer<juce::Component> first (controller.getWindow());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Video - clip.mp4");
    EXPECT_FALSE (controller.isWindowShowing()) << "hidden until shown";
    EXPECT_EQ (controller.getCurrentVideo(), r.clip);

    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    EXPECT_EQ (first.getComponent(), controller.getWindow()) << "the same file again does nothing";

    ASSERT_TRUE (controller.OpenVideo (r.otherClip).wasOk());
    EXPECT_EQ (first, nullptr) << "another file replaces the window";
    EXPECT_EQ (controller.getWindow()->getName(), "Video - other.mp4");

    // Showing it goes back to the song's own video, and closing keeps the video open.
    ASSERT_TRUE (controller.showVideoWindow());
    EXPECT_EQ (controller.getCurrentVideo(), r.clip);
    EXPECT_TRUE (controller.isWindowShowing());
    EXPECT_TRUE (r.song.isVideoWindowVisible());
    // Hiding clears the visible flag in the song but keeps the window object, unlike closeVideo().
    controller.hideVideoWindow();
    EXPECT_FALSE (controller.isWindowShowing());
    EXPECT_FALSE (r.song.isVideoWindowVisible());
    EXPECT_NE (controller.getWindow(), nullptr);

    // A file the players cannot show: "Unable to Play Video" once per opened video.
    const auto broken = r.folder / "broken.mp4";
    // The file exists, so opening succeeds although its content is only text; the failure shows up
    // later, during the refreshes.
    broken.replaceWithText ("no video");
    ASSERT_TRUE (controller.OpenVideo (broken).wasOk());
    // Shown through the window itself, because the controller's showVideoWindow() would switch
    // back to the song's clip and drop the broken file.
    controller.getWindow()->show();
    const auto publishClock = [&]
    {
        // Reuses the epoch of the player's present clock and stamps it with the current time, so
        // every refresh below sees a fresh clock at 0 s.
        r.rig.player->publishPlaybackClock (r.rig.player->getPlaybackClock().getEpoch(), 0.0, 1.0,
                                            juce::Time::getHighResolutionTicks(), false, false);
    };
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&]
        {
            publishClock();
            controller.refresh();
            return controller.hasPlaybackFailed();
        },
        20000));
    // The failure persists over these refreshes, yet the count below must stay at one notice.
    controller.refresh();
    controller.refresh();
    const auto notices = r.rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Unable to Play Video");
    EXPECT_TRUE (notices[0].message.endsWith ("use View > Show Video Window to locate another video if needed."))
        << notices[0].message;

    // Showing goes back to the song's own video, which plays.
    EXPECT_TRUE (controller.showVideoWindow());
    EXPECT_EQ (controller.getCurrentVideo(), r.clip);
    EXPECT_FALSE (controller.hasPlaybackFailed());
}

TEST (SongVideoController, TakesTheWindowPlaceFromTheSongElseFromTheSettings)
{
    ControllerRig r;
    auto& controller = *r.controller;
    auto& windowPos = r.rig.context.settings->windowPos;

    // A new video song took the settings' place (none yet): the window keeps its default size.
    windowPos.setProperty (IDs::videoWindowState, "", nullptr);
    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    // With an empty string in the settings there is no size to read, so the default width applies.
    EXPECT_EQ (controller.getWindow()->getWidth(), 960);
    // Opening the same file again does nothing, so the video must be closed before the next case
    // can have the stored place read again.
    controller.closeVideo();

    windowPos.setProperty (IDs::videoWindowState, "120 140 800 500", nullptr);
    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    // Both rectangles are compared at the origin, so only the size counts and not where the window
    // ended up on the screen.
    EXPECT_EQ (controller.getWindow()->getBounds().withPosition (0, 0), juce::Rectangle<int> (800, 500));
    controller.closeVideo();

    // The settings still say 800 by 500, so a window of 900 by 600 proves that the song's own
    // place wins.
    r.song.setVideoWindowState ("100 110 900 600");
    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    EXPECT_EQ (controller.getWindow()->getBounds().withPosition (0, 0), juce::Rectangle<int> (900, 600));

    // Shown by the user, a moved window is stored in the song and in the settings.
    ASSERT_TRUE (controller.showVideoWindow());
    controller.getWindow()->setBounds (60, 70, 1000, 640);
    const auto state = r.song.getVideoWindowState();
    // The stored text is x, y, width and height; only the last two are compared with the bounds
    // set above.
    EXPECT_TRUE (state.endsWith ("1000 640")) << state;
    EXPECT_EQ (windowPos.getProperty (IDs::videoWindowState).toString(), state);
}

TEST (SongVideoController, SpeedAndFrameStepsDriveTheTransport)
{
    ControllerRig r;
    // No video has been opened here, so the callbacks must also work without a window.
    auto callbacks = r.controller->makeCallbacks();

    // Requests are clamped to 0.1 to 2: 3.0 becomes 2.0 and 0.05 becomes 0.1. NaN, which ordinary
    // comparisons would let through, must end at the lower limit.
    const struct
    {
        double requested;
        float stored;
    } speeds[] = { { 3.0, 2.0f }, { 0.05, 0.1f }, { 0.75, 0.75f }, { std::nan (""), 0.1f }, { -1.0, 0.1f } };
    for (const auto& speed : speeds)
    {
        callbacks.setSpeed (speed.requested);
        EXPECT_FLOAT_EQ (r.rig.dsp.speed.get(), speed.stored) << speed.requested;
    }

    // One frame forward while playing pauses and moves by 1/30 s (the video reports no interval).
    EXPECT_DOUBLE_EQ (callbacks.getFrameInterval(), 1.0 / 30.0);
    r.rig.transport.setPlayheadTime (2.0, nullptr, false);
    r.rig.transport.setPlayState ((int) PlayState::playing);
    // Without a valid clock the step has to start from the playhead set above, so the expected
    // result is 2.0 + 0.0333 s.
    r.rig.player->invalidatePlaybackClock();
    callbacks.stepFrames (1);
    EXPECT_NE (r.rig.transport.playState.get(), PlayState::playing);
    EXPECT_NEAR (r.rig.transport.playheadTime.get(), 2.0 + 1.0 / 30.0, 1.0e-6);

    // Play and pause only invoke the command when the state differs; seek and scrub reach the transport.
    r.transportCommands.invoked.clear();
    // The frame step already stopped the transport, so there is nothing to toggle.
    callbacks.setPlaying (false);
    EXPECT_TRUE (r.transportCommands.invoked.isEmpty());
    callbacks.setPlaying (true);
    EXPECT_EQ (r.transportCommands.invoked, juce::Array<juce::CommandID> ({ SongVideoController::playResumeCommand }));
    callbacks.goToStart();
    EXPECT_EQ (r.transportCommands.invoked.getLast(), SongVideoController::gotoStartCommand);
    // Toggles back to stopped, so that scrubbing begins on a song at rest.
    callbacks.setPlaying (false);

    callbacks.setScrubbing (true);
    callbacks.seek (3.25);
    EXPECT_DOUBLE_EQ (r.rig.transport.playheadTime.get(), 3.25);
    callbacks.setScrubbing (false);
}

TEST (SongVideoController, EachRefreshHandsTheClockToTheVideoAndTheStateToTheControls)
{
    ControllerRig r;
    auto& controller = *r.controller;
    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    ASSERT_TRUE (controller.showVideoWindow());
    // Both references belong to the current window and dangle once it is closed or replaced.
    auto& playback = controller.getWindow()->getPlaybackComponent();
    auto& panel = controller.getWindow()->getControlPanel();

    // A paused clock at 1.5 s: the picture shows frame 45 and the bar stands at 1.5 s.
    r.rig.transport.setPlayheadTime (1.0, nullptr, false);
    // The playhead stands at 1.0 s and the clock at 1.5 s, so the bar's position tells which of
    // the two was used.
    const auto epoch = r.rig.player->getPlaybackClock().getEpoch();
    r.rig.player->publishPlaybackClock (epoch, 1.5, 1.0, juce::Time::getHighResolutionTicks(), false, false);
    const auto centre = playback.getBounds().getCentre();
    // The picture may arrive some time after a refresh, hence the loop. Frame 45 is painted with
    // red 8 × 13 = 104 and green 8 × 1 = 8, which reads back as 13 + 32 = 45.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&]
        {
            controller.refresh();
            const auto image = playback.createComponentSnapshot (playback.getLocalBounds());
            return video_clips::readFrameNumber (image.getPixelAt (centre.x, centre.y)) == 45;
        },
        20000));
    EXPECT_DOUBLE_EQ (panel.getState().position, 1.5);
    // The clip lasts only 2 s, so this value cannot come from the video.
    EXPECT_NEAR (panel.getState().duration, 5.0, 1.0e-6) << "the song's audio length";
    EXPECT_FALSE (panel.getState().isPlaying);
    EXPECT_TRUE (panel.getState().transportEnabled);
    EXPECT_TRUE (panel.getState().frameStepEnabled);
    EXPECT_NEAR (controller.getFrameInterval(), 1.0 / 30.0, 1.0e-6);

    // Without a clock the bar follows the playhead and the video is left as it is.
    r.rig.player->invalidatePlaybackClock();
    controller.refresh();
    EXPECT_DOUBLE_EQ (panel.getState().position, 1.0);
}

TEST (SongVideoController, AToolButtonClickJudgesTheVideoWindowByWhereItWasBeforeTheClick)
{
    ControllerRig r;
    auto& controller = *r.controller;
    ASSERT_TRUE (controller.OpenVideo (r.clip).wasOk());
    ASSERT_TRUE (controller.showVideoWindow());
    // Lets pending window messages run before the stacking order is read.
    lyrevale::test::pumpMessages (100);
    ASSERT_TRUE (controller.isVideoWindowAboveMainWindow());

    // The click raises the main window before the button's command runs.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &r.toolButton, &r.toolButton, juce::Time::getCurrentTime(),
                                  {}, juce::Time::getCurrentTime(), 1, false);
    // Passed in by hand in place of a real click: the controller has to note the window order now,
    // before the main window is raised.
    controller.mouseDown (press);
    r.mainWindow.toFront (false);
    EXPECT_FALSE (controller.isVideoWindowAboveMainWindow());

    // The two invocations share one ID and differ only in the originating component, so that alone
    // decides whether the order noted at the press is used.
    juce::ApplicationCommandTarget::InvocationInfo fromButton (0x200080);
    fromButton.originatingComponent = &r.toolButton;
    EXPECT_TRUE (controller.isVideoWindowKeyTarget (fromButton));

    juce::ApplicationCommandTarget::InvocationInfo fromKeys (0x200080);
    EXPECT_FALSE (controller.isVideoWindowKeyTarget (fromKeys)) << "a key is judged by the windows as they are";

    controller.hideVideoWindow();
    // The order noted at the press still says the video window was in front, but being hidden
    // overrides it.
    EXPECT_FALSE (controller.isVideoWindowKeyTarget (fromButton)) << "a hidden window is never in front";
}
