#include "app/CommandIDs.h"
#include "app/CommandStateReader.h"
#include "app/MainWindow.h"
#include "app/TheApp.h"
#include "document/SongDocument.h"
#include "support/ApplicationRun.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "video/SongVideoController.h"

#include <gtest/gtest.h>

using lyrevale::test::ApplicationRun;
using lyrevale::test::ScopedHomeFolder;

TEST (VideoWindowCommand, AVideoSongShowsItsVideoAndTheCommandTogglesTheWindow)
{
    ScopedHomeFolder home;
    const auto wav = home / "tone.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 44100.0, 88200), 44100.0).wasOk());
    const auto video = home / "Music/Clip.mp4";
    video.getParentDirectory().createDirectory();
    ASSERT_TRUE (lyrevale::test::writeVideoWithSoundtrack (wav, 0.0, video).wasOk());

    // The controller's commands are the command table's.
    EXPECT_EQ (SongVideoController::playResumeCommand, CommandIDs::playResume);
    EXPECT_EQ (SongVideoController::gotoStartCommand, CommandIDs::gotoStart);
    EXPECT_EQ (SongVideoController::gotoNextBarCommand, CommandIDs::gotoNextBar);
    EXPECT_EQ (SongVideoController::gotoPreviousBarCommand, CommandIDs::gotoPreviousBar);
    EXPECT_EQ (SongVideoController::gotoNextSectionCommand, CommandIDs::gotoNextSection);
    EXPECT_EQ (SongVideoController::gotoPreviousSectionCommand, CommandIDs::gotoPreviousSection);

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
    auto state = CommandStateReader::read();
    EXPECT_TRUE (state.videoSong && state.hasVideoController && state.videoWindowShowing);

    // In front, the command closes it; again, it shows it.
    auto& commands = *app.getCommandManager();
    controller->getWindow()->toFront (false);
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    EXPECT_FALSE (controller->isWindowShowing());
    EXPECT_FALSE (app.getShownSongDocument()->isVideoWindowVisible());
    EXPECT_FALSE (CommandStateReader::read().videoWindowShowing);

    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::showVideoWindow, false));
    EXPECT_TRUE (controller->isWindowShowing());
    EXPECT_TRUE (app.getShownSongDocument()->isVideoWindowVisible());
    for (const auto& notice : run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice))
        EXPECT_NE (notice.title, "Unable to Play Video") << notice.message;
}
