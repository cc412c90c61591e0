#include "app/LyricCommands.h"

#include "app/CommandIDs.h"
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/LyricImportDialog.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

#include <functional>

using lyrevale::test::ScriptedUserDialogs;
using lyrevale::test::TemporaryFolder;

TEST (LyricCommands, ExportedLyricsHaveCrLfLineEndsAndReplaceTheChosenFile)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.lrc", "older lyrics");
    ASSERT_TRUE (LyricCommands::writeWithCrLf (file, "[00:01.00]one\n[00:02.00]two\r\nthree"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "[00:01.00]one\r\n[00:02.00]two\r\nthree");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (LyricCommands, AnExportCutShortByAFullDiskFailsAndKeepsTheOlderFile)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.txt", "older lyrics");
    juce::String text;
    for (int i = 0; i < 100; ++i)
        text << "a line of the song " << i << "\n";

    bool written = true;
    {
        // A file-size limit cuts the text short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (256);
        ASSERT_TRUE (limit.isActive());
        written = LyricCommands::writeWithCrLf (file, text);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), "older lyrics");
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no temporary file is left";
}

// The LRC import dialog closed with Ok on a text that holds no lyric line the program can read: the
// song keeps its lyrics and tags, and the user is told why nothing was imported.
TEST (LyricCommands, AnLrcImportThatHoldsNoReadableLinesSaysSoAndChangesNothing)
{
    lyrevale::test::TestAppContext context;
    LyricDataModel lyrics;
    context.store.add (lyrics);
    juce::UndoManager undo;
    juce::ValueTree song (IDs::Lyric);
    song.setProperty (IDs::Title, "Mine", nullptr);
    song.appendChild (LrcText::makeLine (0.0, "my line"), nullptr);
    lyrics.setSongData (song, &undo);
    auto laneShown = 0;
    lyrics.onShowLyricLane = [&laneShown] { ++laneShown; };
    const auto before = song.createCopy();

    const char* const unreadable[] = {
        "These are words\nwithout any\ntimes in front\nof them",  // four bad lines end the import
        "[ti:Only Tags]\n[ar:Nobody]",                              // tags without a single line
        "[00:12:34]three fields are no time\n[length:03:00]",       // the only line is not timed
    };

    for (const auto* text : unreadable)
    {
        SCOPED_TRACE (text);
        context.dialogs.shown.clear();
        LyricCommands::importDialogText (context, lyrics, true, 1, text);

        EXPECT_TRUE (song.isEquivalentTo (before)) << song.toXmlString();
        EXPECT_FALSE (undo.canUndo());
        EXPECT_EQ (laneShown, 0);
        const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices.front().title, "Import Lyrics");
        EXPECT_EQ (notices.front().message, "No timed lyric lines could be read from this LRC text. The song's lyrics "
                                            "were kept.");
    }

    // Cancel, and Ok on the untouched placeholder, import nothing and say nothing.
    context.dialogs.shown.clear();
    LyricCommands::importDialogText (context, lyrics, true, 0, "[00:01.00]cancelled");
    LyricCommands::importDialogText (context, lyrics, true, 1, "<type or paste lyrics here>");
    EXPECT_TRUE (song.isEquivalentTo (before));
    EXPECT_TRUE (context.dialogs.shown.empty());

    // A readable text is imported as one undo step and shows the lane, without a message.
    LyricCommands::importDialogText (context, lyrics, true, 1, "bad line\n[00:01.00]sung");
    EXPECT_EQ (lyrics.getNumLines(), 2);
    EXPECT_EQ (undo.getUndoDescription(), "Import Lyrics");
    EXPECT_EQ (laneShown, 1);
    EXPECT_TRUE (context.dialogs.shown.empty());
}

// Playlist playback moves on to the next song when one ends, also while the import dialog is open:
// lyrics pasted for one song are not imported into the next, and the user hears so.
TEST (LyricCommands, LyricsConfirmedAfterTheSongChangedAreNotImportedIntoTheNewSong)
{
    lyrevale::test::TestAppContext context;
    AudioDataModel audio;
    context.store.add (audio);
    LyricDataModel lyrics;
    context.store.add (lyrics);
    juce::UndoManager undo;
    juce::ValueTree song (IDs::Lyric);
    lyrics.setSongData (song, &undo);
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    // Opens "Import LRC" with `first` shown, pastes a line and confirms with `shownAtOk` shown.
    const auto importWith = [&] (SongDocument& shownAtOk)
    {
        context.shownSong = &first;
        ASSERT_TRUE (LyricCommands::perform (context, CommandIDs::importLyricLrc));
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* dialog = dynamic_cast<LyricImportDialog*> (body->getContent());
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText ("[00:01.00]sung");
        context.shownSong = &shownAtOk;
        body->getFirstButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 10000));
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    };

    importWith (second);
    EXPECT_EQ (song.getNumChildren(), 0) << "the song now shown keeps its lyrics";
    EXPECT_FALSE (undo.canUndo());
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Import Lyrics");

    // Confirmed for the song still shown, the lyrics are imported as before.
    importWith (first);
    EXPECT_GT (song.getNumChildren(), 0);
    EXPECT_EQ (undo.getUndoDescription(), "Import Lyrics");
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 1u);
    context.shownSong = nullptr;
}

// The song's own audio chosen in the chooser (which asked about replacing it): the lyrics are not
// written over it, and the user is told why.
TEST (LyricCommands, AnExportOntoTheOpenSongsAudioIsRefused)
{
    TemporaryFolder folder;
    const auto songAudio = folder.write ("Song.mp3", "the song's audio");
    lyrevale::test::TestAppContext context;
    AudioDataModel audio;
    audio.audioFilename = songAudio.getFullPathName();
    context.store.add (audio);
    LyricDataModel lyrics;
    context.store.add (lyrics);
    juce::UndoManager undo;
    juce::ValueTree song (IDs::Lyric);
    song.appendChild (LrcText::makeLine (1.0, "my line"), nullptr);
    lyrics.setSongData (song, &undo);
    SongDocument document (audio, folder / "Song.song");
    context.shownSong = &document;

    for (const auto command : { CommandIDs::exportLyricLrc, CommandIDs::exportLyricText })
    {
        context.dialogs.reset();
        context.dialogs.files.push_back (songAudio);
        EXPECT_TRUE (LyricCommands::perform (context, command));

        EXPECT_EQ (songAudio.loadFileAsString(), "the song's audio");
        const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Export Error");
        EXPECT_TRUE (notices[0].message.contains ("belongs to the open song")) << notices[0].message;
    }
    context.shownSong = nullptr;
}

// A song without words (no lines, only tags, or only the "..." of gaps) exports nothing: the user is
// told so before any file is chosen, and no file is written.
TEST (LyricCommands, ASongWithoutLyricsExportsNothingAndSaysSo)
{
    TemporaryFolder folder;
    lyrevale::test::TestAppContext context;
    context.settings->setLyricExportLrcDir (folder.getFile());
    context.settings->setLyricExportTextDir (folder.getFile());
    AudioDataModel audio;
    audio.audioFilename = folder.write ("Music/~x.mp3", "audio").getFullPathName();
    context.store.add (audio);
    LyricDataModel lyrics;
    context.store.add (lyrics);
    SongDocument document (audio, folder / "Song.song");
    context.shownSong = &document;

    const std::function<void (juce::ValueTree&)> songs[] = {
        [] (juce::ValueTree&) {},
        [] (juce::ValueTree& song) { song.setProperty (IDs::Title, "Only Tags", nullptr); },
        [] (juce::ValueTree& song)
        {
            song.appendChild (LrcText::makeLine (0.0, LrcText::gapText), nullptr);
            song.appendChild (LrcText::makeLine (5.0, "  "), nullptr);
        },
    };

    juce::UndoManager undo;
    for (const auto& makeSong : songs)
    {
        juce::ValueTree song (IDs::Lyric);
        makeSong (song);
        lyrics.setSongData (song, &undo);

        for (const auto command : { CommandIDs::exportLyricLrc, CommandIDs::exportLyricText })
        {
            context.dialogs.reset();
            context.dialogs.files.push_back (folder / "lyrics.txt");
            EXPECT_TRUE (LyricCommands::perform (context, command));

            EXPECT_TRUE (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::saveChooser).empty());
            const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices[0].title, "Export Lyrics");
            EXPECT_EQ (notices[0].message, "This song has no lyrics to export. No file was written.");
            EXPECT_FALSE ((folder / "lyrics.txt").exists());
        }
    }

    // With words the chooser proposes the audio file's name (a leading '~' kept) in the export folder.
    juce::ValueTree song (IDs::Lyric);
    song.appendChild (LrcText::makeLine (1.0, "my line"), nullptr);
    lyrics.setSongData (song, &undo);
    context.dialogs.reset();
    context.dialogs.files.push_back (folder / "lyrics.lrc");
    EXPECT_TRUE (LyricCommands::perform (context, CommandIDs::exportLyricLrc));
    const auto choosers = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].location.getFullPathName(), folder.getFile().getFullPathName() + "/~x.lrc");
    EXPECT_TRUE ((folder / "lyrics.lrc").loadFileAsString().contains ("my line"));
    EXPECT_TRUE (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).empty());
    context.shownSong = nullptr;
}
