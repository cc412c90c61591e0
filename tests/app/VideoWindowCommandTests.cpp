/*
 * Drives a whole application run through the command that shows and hides a song's video window,
 * including the questions asked when the source file is missing, changed or unplayable. Each test
 * writes a clip under its own home folder, opens it as a song, invokes the command and follows the
 * result in the window, the song's stored visibility flag and the recorded dialogs. Dialog answers
 * are scripted, and a file meant for a chooser has to be queued before the question leading to it
 * is answered. Slower results arrive through the message loop, so the tests pump messages with a
 * time limit while they wait.
 */
#include "app/CommandIDs.h"
#include "app/CommandStateReader.h"
#include "app/MainWindow.h"
#include "app/TheApp.h"
#include "audio/SongAudioPlayer.h"
#include "document/SongDocument.h"
#include "support/ApplicationRun.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "video/SongVideoController.h"

#include <gtest/gtest.h>

using lyrevale::test::ApplicationRun;
using lyrevale::test::ScopedHomeFolder;

namespace
{
/** A two-second video with a tone for its soundtrack, at `video`. */
bool writeToneVideo (ScopedHomeFolder& home, const juce::File& video)
{
    const auto wav = home / "tone.wav";
    // The Music folder is not there yet in a new home, and the video cannot be written without its
    // parent.
    video.getParentDirectory().createDirectory();
    // 88200 samples at 44100 Hz give the two seconds. The && stops at a failed WAV file, so the
    // video is encoded only from a soundtrack that exists.
    return lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 44100.0, 88200), 44100.0).wasOk()
           && lyrevale::test::writeVideoWithSoundtrack (wav, 0.0, video).wasOk();
}

/** Opens the video as a song and waits for its video window; null when either does not come. */
SongVideoController* openWithItsVideoShowing (ApplicationRun& run, const juce::File& video)
{
    // The order matters: the main window is asked for its controller only once the song is shown.
    // Testing the outcome first also avoids a pointless wait when the file was not opened as a
    // song.
    if (run.app.openFile (video.getFullPathName()) != FileOpener::Outcome::songOpened || !run.waitForShownSong())
        return nullptr;
    auto* controller = run.app.getMainWindow()->getVideoController();
    if (controller == nullptr
        || !lyrevale::test::pumpMessagesUntil ([&] { return controller->isWindowShowing(); }, 20000))
        return nullptr;
    // The pointer is borrowed from the main window, so callers use it only while the run lives and
    // do not delete it.
    return controller;
}
} // namespace

// Follows one full cycle: the window opens with the song, one invocation closes it and the next
// shows it again. After each invocation the window and the song's stored flag are both checked,
// since either could change without the other.
TEST (VideoWindowCommand, AVideoSongShowsItsVideoAndTheCommandTogglesTheWindow)
{
    ScopedHomeFolder home;
    const auto video = home / "Music/Clip.mp4";
    ASSERT_TRUE (writeToneVideo (home, video));

    // The controller's commands are the command table's.
    EXPECT_EQ (SongVideoController::playResumeCommand, CommandIDs::playResume);
    EXPECT_EQ (SongVideoController::gotoStartCommand, CommandIDs::gotoStart);
    EXPECT_EQ (SongVideoController::gotoNextBarCommand, CommandIDs::gotoNextBar);
    EXPECT_EQ (SongVideoController::gotoPreviousBarCommand, CommandIDs::gotoPreviousBar);
    EXPECT_EQ (SongVideoController::gotoNextSectionCommand, CommandIDs::gotoNextSection);
    EXPECT_EQ (SongVideoController::gotoPreviousSectionCommand, CommandIDs::gotoPreviousSection);

    // Declared after the home folder and thus destroyed before it, so the application has shut
    // down by the time the folder object goes.
    ApplicationRun run;
    auto& app = run.app;
    EXPECT_EQ (app.openFile (video.getFullPathName()), FileOpener::Outcome::songOpened);
    ASSERT_TRUE (run.waitForShownSong());
    auto* window = app.getMainWindow();
    auto* controller = window->getVideoController();
    ASSERT_NE (controller, nullptr);

    // A new video song shows its window at once.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return controller->isWindowShowing(); }, 20000));
    EXPECT_EQ (controller->getWindow()->getName(), "Video - Clip.mp4");
    // This is a snapshot of the moment. The check after the window closes reads a new one instead
    // of looking at this variable again.
    auto state = CommandStateReader::read();
    EXPECT_TRUE (state.videoSong && state.hasVideoController && state.videoWindowShowing);

    // In front, the command closes it; again, it shows it.
    auto& commands = *app.getCommandManager();
    // The command closes a window that is in front, so the test puts it there first. The false
    // argument leaves the keyboard focus where it is.
    controller->getWindow()->toFront (false);
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    EXPECT_FALSE (controller->isWindowShowing());
    EXPECT_FALSE (app.getShownSongDocument()->isVideoWindowVisible());
    EXPECT_FALSE (CommandStateReader::read().videoWindowShowing);

    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    EXPECT_TRUE (controller->isWindowShowing());
    EXPECT_TRUE (app.getShownSongDocument()->isVideoWindowVisible());
    // Notices are matched by title, so an unrelated notice does not fail the test.
    for (const auto& notice : run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice))
        EXPECT_NE (notice.title, "Unable to Open Video") << notice.message;
}

// One song goes through five questions in a row: file missing, source changed, playback failed,
// source changed for the replacement, and source changed once more. Each stage starts from the
// state the previous one left, so the stages cannot be reordered or run alone.
TEST (VideoWindowCommand, AMissingOrChangedSourceVideoIsAskedAboutBeforeTheVideoOpens)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    ScopedHomeFolder home;
    const auto video = home / "Music/Clip.mp4";
    ASSERT_TRUE (writeToneVideo (home, video));

    ApplicationRun run;
    auto& app = run.app;
    auto* controller = openWithItsVideoShowing (run, video);
    ASSERT_NE (controller, nullptr);
    auto& commands = *app.getCommandManager();
    auto* song = app.getShownSongDocument();

    // The list holds the questions shown since the run began, answered ones included. It therefore
    // only grows, and the nth question is found at index n - 1 throughout the test.
    const auto questions = [&run] { return run.dialogs.shownOfKind (Kind::asyncQuestion); };
    const auto waitForQuestions = [&] (size_t count)
    { return lyrevale::test::pumpMessagesUntil ([&] { return questions().size() >= count; }, 10000); };

    // The video has gone from where the song found it: the user is asked to find it, and the found
    // one opens.
    controller->closeVideo();
    // The clip keeps its contents and changes only its name, so the path the song remembers no
    // longer leads to a file.
    const auto moved = home / "Music/Moved.mp4";
    ASSERT_TRUE (video.moveFileTo (moved));
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    ASSERT_TRUE (waitForQuestions (1));
    EXPECT_EQ (questions()[0].title, "Video file not found");
    EXPECT_TRUE (questions()[0].message.contains (song->getSourceVideoFile (false))) << questions()[0].message;
    EXPECT_EQ (questions()[0].buttons, (juce::StringArray { "Find File...", "Cancel" }));
    EXPECT_FALSE (controller->isWindowShowing()) << "nothing opens before the answer";

    // Answering opens the chooser at once, with no messages pumped in between, so the file it
    // returns must already be queued.
    run.dialogs.files.push_back (moved);
    // True presses the first button and false the second: here true means "Find File...", and
    // further down false means "Use Saved Audio".
    ASSERT_TRUE (run.dialogs.answerPending (true));
    EXPECT_EQ (run.dialogs.shownOfKind (Kind::openChooser).back().title, "Find the missing video file...");
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return controller->isWindowShowing(); }, 20000));
    // The song has adopted the new place: its source path now leads to the moved file, not to the
    // one it was opened from.
    EXPECT_EQ (juce::File (song->getSourceVideoFile (true)), moved);

    // The video changed since its audio was extracted: the user may extract it again or keep the
    // saved audio, which opens the video as it is.
    song->saveSong();
    // The saved audio may appear some time after saveSong returns. Without this wait the next
    // question could come before there is any saved audio to offer.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return song->getPlaybackAudioFile (false).isNotEmpty(); },
                                                    20000))
        << "saving keeps the extracted audio beside the song";
    controller->closeVideo();
    // Only the modification time moves, by two hours. The contents are the same, so the time stamp
    // alone is enough for the song to see a change.
    ASSERT_TRUE (moved.setLastModificationTime (moved.getLastModificationTime() + juce::RelativeTime::hours (2)));
    ASSERT_TRUE (song->hasSourceVideoChanged());
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    ASSERT_TRUE (waitForQuestions (2));
    EXPECT_EQ (questions()[1].title, "Source video has changed");
    EXPECT_EQ (questions()[1].buttons, (juce::StringArray { "Recreate Audio", "Use Saved Audio" }));
    EXPECT_FALSE (controller->isWindowShowing());

    ASSERT_TRUE (run.dialogs.answerPending (false));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return controller->isWindowShowing(); }, 20000));
    for (const auto& notice : run.dialogs.shownOfKind (Kind::notice))
        EXPECT_NE (notice.title, "Unable to Open Video") << notice.message;

    // A video the players cannot show: the command asks before another video replaces it.
    const auto broken = home / "Music/broken.mp4";
    ASSERT_TRUE (broken.replaceWithText ("no video"));
    // Opening succeeds even though the file holds plain text. The failure shows up later, through
    // hasPlaybackFailed.
    ASSERT_TRUE (controller->OpenVideo (broken).wasOk());
    controller->getWindow()->show();
    auto* player = app.getSongAudioPlayer();
    ASSERT_NE (player, nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&]
        {
            // The condition also does the work of a running player: each round publishes a new
            // clock reading under the current epoch and refreshes the controller, until the
            // controller notices that the video cannot play.
            player->publishPlaybackClock (player->getPlaybackClock().getEpoch(), 0.0, 1.0,
                                          juce::Time::getHighResolutionTicks(), false, false);
            controller->refresh();
            return controller->hasPlaybackFailed();
        },
        20000));
    // Hidden, not closed, so the failed video is still the current one when the command runs and
    // leads to the "Unable to play video" question.
    controller->hideVideoWindow();

    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    ASSERT_TRUE (waitForQuestions (3));
    EXPECT_EQ (questions()[2].title, "Unable to play video");
    EXPECT_EQ (questions()[2].buttons, (juce::StringArray { "Find Video...", "Cancel" }));
    run.dialogs.files.push_back (moved);
    ASSERT_TRUE (run.dialogs.answerPending (true));
    EXPECT_EQ (run.dialogs.shownOfKind (Kind::openChooser).back().title, "Select a replacement video...");
    // The replacement is the file whose time was moved on by two hours. Choosing the saved audio
    // earlier did not accept the new time stamp, so the same question comes back.
    ASSERT_TRUE (waitForQuestions (4)) << "the chosen video is checked like any other";
    EXPECT_EQ (questions()[3].title, "Source video has changed");
    ASSERT_TRUE (run.dialogs.answerPending (false));
    // Both conditions are needed, because a window that shows while the old failure still stands
    // would not prove that the replacement plays.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return controller->isWindowShowing() && !controller->hasPlaybackFailed(); }, 20000));
    EXPECT_EQ (controller->getCurrentVideo(), moved);

    // Recreating the audio of the changed video extracts it again, then shows the video with it.
    controller->closeVideo();
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    ASSERT_TRUE (waitForQuestions (5));
    EXPECT_EQ (questions()[4].title, "Source video has changed");
    ASSERT_TRUE (run.dialogs.answerPending (true));
    // Read straight after the answer, with no messages pumped, so it catches a window that opens
    // too early.
    EXPECT_FALSE (controller->isWindowShowing()) << "not before the audio has been extracted again";
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return controller->isWindowShowing(); }, 30000));
    EXPECT_EQ (controller->getCurrentVideo(), moved);
    EXPECT_TRUE (song->isVideoWindowVisible());
}

// The opposite outcome to the successful recreation above: extraction fails, and neither the
// window nor the song's flag may change. The window is closed beforehand so that a wrongly opened
// one would be noticed.
TEST (VideoWindowCommand, AFailedRecreationOfTheAudioLeavesTheVideoWindowAsItWas)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    ScopedHomeFolder home;
    const auto video = home / "Music/Clip.mp4";
    ASSERT_TRUE (writeToneVideo (home, video));

    ApplicationRun run;
    auto& app = run.app;
    auto* controller = openWithItsVideoShowing (run, video);
    ASSERT_NE (controller, nullptr);
    auto& commands = *app.getCommandManager();
    auto* song = app.getShownSongDocument();

    // The user closes the video window and saves the song with its extracted audio.
    controller->getWindow()->toFront (false);
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    // A precondition for the end of the test: the flag must be false before the failure for "kept
    // closed" to mean anything.
    ASSERT_FALSE (song->isVideoWindowVisible());
    controller->closeVideo();
    song->saveSong();
    ASSERT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return song->getPlaybackAudioFile (false).isNotEmpty(); }, 20000));

    // The source video is now damaged: asked for the video, the user recreates its audio, which fails.
    ASSERT_TRUE (video.replaceWithText ("no longer a video"));
    // Makes sure the damage is seen as a change. Otherwise the command would not ask about the
    // audio at all.
    ASSERT_TRUE (song->hasSourceVideoChanged());
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return !run.dialogs.shownOfKind (Kind::asyncQuestion).empty(); }, 10000));
    EXPECT_EQ (run.dialogs.shownOfKind (Kind::asyncQuestion).back().title, "Source video has changed");
    ASSERT_TRUE (run.dialogs.answerPending (true));

    // Picks out the one notice that matters by its title and builds a new list on each call, so
    // the wait below sees notices that arrive later.
    const auto failures = [&run]
    {
        std::vector<lyrevale::test::ScriptedUserDialogs::Shown> found;
        for (const auto& notice : run.dialogs.shownOfKind (Kind::notice))
            if (notice.title == "Unable to Recreate Video Audio")
                found.push_back (notice);
        return found;
    };
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !failures().empty(); }, 30000))
        << "the user hears that the audio could not be made again";
    // One failure gives one notice; a second would mean the user is told twice.
    EXPECT_EQ (failures().size(), 1u);
    EXPECT_FALSE (song->isVideoWindowVisible()) << "the song keeps its video window closed";
    EXPECT_FALSE (controller->isWindowShowing());
    // The same document object is still shown, so the failure did not replace or reload the song.
    EXPECT_EQ (app.getShownSongDocument(), song);
}
