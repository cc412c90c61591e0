/*
 * Runs file commands through perform against a scripted application context and reads back from
 * context.dialogs which window was asked for, with what location or text. The open song is
 * whatever context.shownSong points to; each test that needs one sets it to a song on its own
 * stack. The records in dialogs build up over a test, so later counts include earlier commands.
 * The path test needs no context, because getSongFileToReveal takes just a file.
 */
#include "app/CommandIDs.h"
#include "app/FileCommands.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

namespace
{
using ID = CommandIDs;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
} // namespace

TEST (FileCommands, SongInItsSongFolderIsShownAsTheFolder)
{
    const juce::File root ("/songs");
    // Only a ".song" file directly inside a ".lvsong" folder is swapped for that folder. A loose
    // song and a ".txt" file in the song folder both come back unchanged.
    const std::pair<juce::File, juce::File> cases[] {
        { root.getChildFile ("Tune.lvsong/Tune.song"), root.getChildFile ("Tune.lvsong") },
        { root.getChildFile ("Tune.song"), root.getChildFile ("Tune.song") },
        { root.getChildFile ("Tune.lvsong/Tune.txt"), root.getChildFile ("Tune.lvsong/Tune.txt") },
    };

    for (const auto& [song, shown] : cases)
        EXPECT_EQ (FileCommands::getSongFileToReveal (song), shown) << song.getFullPathName();
}

TEST (FileCommands, RevealsTheSongAndExplainsThePdfExport)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    lyrevale::test::ScriptedAudioModel audio;
    const auto songFile = root.write ("Tune.lvsong/Tune.song", "x");
    SongDocument song { audio, songFile, SongDocument::startNothing };
    FileCommands commands (context);

    EXPECT_TRUE (commands.perform (ID::showSongInFileManager)) << "handled without a song";
    EXPECT_TRUE (context.dialogs.shown.empty());

    context.shownSong = &song;
    commands.perform (ID::showSongInFileManager);
    const auto revealed = context.dialogs.shownOfKind (Kind::fileManager);
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0].location, songFile.getParentDirectory());

    commands.perform (ID::showAudioInFileManager);
    // The one entry is still the song reveal from above, so the audio command has added none.
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::fileManager).size(), 1u) << "a song without audio shows nothing";

    commands.perform (ID::exportSongSheetPdf);
    const auto boxes = context.dialogs.shownOfKind (Kind::information);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Export Song Sheet to Pdf");
    EXPECT_TRUE (boxes[0].message.contains ("You need to go to the Song Sheet Viewer"));

    EXPECT_TRUE (commands.perform (ID::exportAudio)) << "handled without a song player";
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::exportAudio).empty()) << "nothing to export";
}

TEST (FileCommands, AVideoSongShowsItsVideoNotTheExtractedSoundtrack)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    lyrevale::test::ScriptedAudioModel audio;
    const auto video = root.write ("Clips/Clip.mp4", "stands for a video");
    const auto soundtrack = root.write ("Clip.lvsong/audio_Clip.flac", "stands for its soundtrack");
    SongDocument song { audio };
    ASSERT_TRUE (song.createFromVideo (video).wasOk());
    auto songTree = song.getSongTree();
    // Gives the song both candidates, the video and the extracted soundtrack, so the command has
    // to choose between them.
    songTree.getOrCreateChildWithName (IDs::VideoData, nullptr)
        .setProperty (IDs::extractedAudioFilename, soundtrack.getFullPathName(), nullptr);
    context.shownSong = &song;
    FileCommands commands (context);

    commands.perform (ID::showAudioInFileManager);
    const auto revealed = context.dialogs.shownOfKind (Kind::fileManager);
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0].location, video);
    // The song is declared after the context and destroyed before it, so the pointer is cleared
    // first.
    context.shownSong = nullptr;
}
