/*
 * Checks playlist playback, random order, renaming and saving against real files in a temporary
 * folder and a fake song opener. The rig writes songs and a playlist, the model opens it, and each
 * play request ends at the opener, whose `opened` list the tests read back as letters A to E.
 * Notifications that a running program would send, such as the end of playback or a change of
 * song, are called by hand. The two tests at the end use a background thread and real audio
 * instead, so they have to run the message loop until the reads arrive and shut the model down
 * before the thread.
 */
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using lyrevale::test::TemporaryFolder;
using lyrevale::test::TestAppContext;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

namespace
{
using lyrevale::test::FakeSongOpener;

/** A song folder with songs A to E and a playlist of the first `numRows`. */
struct PlaylistRig
{
    // The settings and the opener must exist before the body runs, which the order of the members
    // below ensures.
    explicit PlaylistRig (int numRows = 3)
    {
        // Playlist rows are bare names such as "A.song" and are looked up below this folder, so it
        // has to be set before a playlist is opened.
        context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
        context.settings->appSettings.setProperty (IDs::PlaylistDir, (folder / "Playlists").getFullPathName(), nullptr);
        juce::String text = "# Lyrevale Playlist v1.00\r\n# Name=Set\r\n";
        // All five songs are written whatever `numRows` is. With the default of 3, D and E exist
        // on disk outside the playlist, ready to be added or opened by other means.
        for (int i = 0; i < 5; ++i)
        {
            folder.write ("Songs/" + name (i) + ".song", "<SongData/>");
            if (i < numRows)
                text << name (i) << ".song\r\n";
        }
        playlistFile = folder.write ("Set.lvpl", text);
        // With no thread passed here, the test of shared records hands in its read result through
        // mergeResults itself.
        model.initialise (&opener, nullptr);
        // A fixed seed makes the random tests pick the same order on each run.
        model.setRandomSeed (97);
    }

    static juce::String name (int i) { return juce::String::charToString ((juce::juce_wchar) ('A' + i)); }
    juce::File song (int i) const { return folder / ("Songs/" + name (i) + ".song"); }
    // Gives the letter of the n-th opened song as 0 to 4, not its playlist row; the two agree only
    // while the playlist has its first order. A file outside these five gives -1, and `at` throws
    // if fewer than n + 1 songs were opened.
    int openedRow (size_t n) const
    {
        for (int i = 0; i < 5; ++i)
            if (opener.opened.at (n) == song (i))
                return i;
        return -1;
    }

    // Members are destroyed in reverse order, so the model goes before the opener it was given a
    // pointer to, and the context with its settings goes last.
    TestAppContext context;
    TemporaryFolder folder;
    FakeSongOpener opener;
    PlaylistsDataModel model;
    juce::File playlistFile;
};
} // namespace

TEST (PlaylistsDataModel, StartsWithAutoAdvanceOnAndForgetsAGonePlaylist)
{
    PlaylistRig rig;
    EXPECT_TRUE (rig.model.getAutoAdvance());
    EXPECT_FALSE (rig.model.getRandomize());
    // After initialise, auto-advance is present in the settings as true, while randomize has no
    // entry at all and reads as false.
    EXPECT_TRUE ((bool) rig.context.settings->appSettings.getProperty (IDs::PLAutoAdvance));
    EXPECT_FALSE (rig.context.settings->appSettings.hasProperty (IDs::PLRandomize));

    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    EXPECT_EQ (rig.context.settings->getPropertiesFile().getValue ("ActivePlaylist"),
               rig.playlistFile.getFullPathName());

    // The next start finds it again; once it is gone, nothing is active and the entry is emptied.
    PlaylistsDataModel again;
    // This model is given no path: all it can go by is the "ActivePlaylist" entry that the first
    // model left in the shared settings.
    again.initialise (&rig.opener, nullptr);
    ASSERT_NE (again.getActivePlaylist(), nullptr);
    EXPECT_EQ (again.getActivePlaylist()->getName(), "Set");

    rig.playlistFile.deleteFile();
    PlaylistsDataModel afterDelete;
    afterDelete.initialise (&rig.opener, nullptr);
    EXPECT_EQ (afterDelete.getActivePlaylist(), nullptr);
    EXPECT_EQ (rig.context.settings->getPropertiesFile().getValue ("ActivePlaylist"), "");

    // A failed open does not fall back on the playlist that was active before: "Set" was still
    // active in this model, and now nothing is.
    EXPECT_FALSE (rig.model.openPlaylist (rig.folder / "NotThere.lvpl"));
    EXPECT_EQ (rig.model.getActivePlaylist(), nullptr);
}

TEST (PlaylistsDataModel, StepsThroughRowsInOrderWithinTheEnds)
{
    struct Case
    {
        const char* what;
        // An `activeRow` of -1 skips the playSongAt call below, so no row is active. A `playState`
        // of 0 means no audio; the cases with 1 and 2 both let a step through.
        int activeRow, playState;
        bool next;       // else previous
        int expectedRow; // -1: nothing opened
    };
    const Case cases[] = {
        { "next without an active row plays row 0", -1, 2, true, 0 }, { "next from row 0", 0, 2, true, 1 },
        { "next on the last row does nothing", 2, 2, true, -1 },      { "previous from row 2", 2, 1, false, 1 },
        { "previous on row 0 does nothing", 0, 2, false, -1 },        { "nothing without audio", 1, 0, true, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlaylistRig rig;
        ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
        if (c.activeRow >= 0)
        {
            ASSERT_TRUE (rig.model.playSongAt (c.activeRow, false, true));
        }
        // The set-up play has opened a song itself. Clearing the record makes entry 0 the step's
        // own song, and the state is set last so that the case's value holds when the step is
        // made.
        rig.opener.opened.clear();
        rig.opener.shownSong = juce::File();
        rig.opener.playState = c.playState;

        const bool result = c.next ? rig.model.playNextSong (true) : rig.model.playPrevSong (true);
        // The return value tells whether a song was opened, so a step past either end gives false
        // rather than wrapping round.
        EXPECT_EQ (result, c.expectedRow >= 0);
        if (c.expectedRow >= 0)
        {
            ASSERT_EQ (rig.opener.opened.size(), 1u);
            EXPECT_EQ (rig.openedRow (0), c.expectedRow);
            EXPECT_TRUE (rig.opener.playing);
            EXPECT_EQ (rig.model.getActiveSongIndex(), c.expectedRow);
        }
        else
            EXPECT_TRUE (rig.opener.opened.empty());
    }
}

TEST (PlaylistsDataModel, AutoAdvancePlaysThroughOnlyWhatThePlaylistStarted)
{
    PlaylistRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    ASSERT_TRUE (rig.model.playFirstSong());

    rig.model.playbackReachedEnd();
    rig.model.playbackReachedEnd();
    rig.model.playbackReachedEnd(); // after the last row nothing more is played
    // playFirstSong opened A and the first two ends opened B and C. The third end found no row
    // after row 2, which leaves three.
    ASSERT_EQ (rig.opener.opened.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (rig.openedRow (i), (int) i);

    // A song opened by other means moves the active row to it and stops auto-advance.
    ASSERT_TRUE (rig.model.playSongAt (0, true, true));
    // The row is found from the song the opener shows, not from the audio path passed on: B.song
    // holds an empty SongData element, so nothing links it to b.wav.
    rig.opener.shownSong = rig.song (1);
    rig.model.openSongChanged ("/music/b.wav");
    EXPECT_EQ (rig.model.getActiveSongIndex(), 1);
    const auto before = rig.opener.opened.size();
    rig.model.playbackReachedEnd();
    // Auto-advance is still switched on here. The end is ignored because the playlist did not
    // start this song, although row 2 follows it.
    EXPECT_EQ (rig.opener.opened.size(), before);

    // E exists on disk but is not among the three rows, so no row can be active.
    rig.opener.shownSong = rig.song (4);
    rig.model.openSongChanged ("/music/e.wav");
    EXPECT_EQ (rig.model.getActiveSongIndex(), -1);

    // Off, nothing advances even from the playlist.
    rig.model.setAutoAdvance (false);
    // The playlist starts this song itself, so the setting alone is what keeps row 0 active after
    // the end.
    ASSERT_TRUE (rig.model.playSongAt (0, true, true));
    rig.model.playbackReachedEnd();
    EXPECT_EQ (rig.model.getActiveSongIndex(), 0);
    EXPECT_FALSE ((bool) rig.context.settings->appSettings.getProperty (IDs::PLAutoAdvance));
}

TEST (PlaylistsDataModel, TheActiveRowFollowsItsSongWhenRowsAreMovedOrAddedAboveIt)
{
    // Playing C of A B C D E: after the edit, the end of C plays the row that now follows C.
    struct Case
    {
        const char* edit;
        std::function<void (Playlist&, const PlaylistRig&)> apply;
        // This is a row after the edit, while `nextSong` is a letter. Moving D to the top gives D
        // A B C E: C is now row 3, and the song after it is E, which is 4.
        int activeRow;
        int nextSong; // of A..E
    };
    // The last two cases add a song that is already in the list, so the same file takes up two
    // rows. E added at the top gives E A B C D E, where C is row 3 and D follows.
    const Case cases[] = {
        { "D moved to the top", [] (Playlist& p, const PlaylistRig&) { p.moveSong (3, 0); }, 3, 4 },
        { "C itself moved to the top", [] (Playlist& p, const PlaylistRig&) { p.moveSong (2, 0); }, 0, 0 },
        { "A moved to the end", [] (Playlist& p, const PlaylistRig&) { p.moveSong (0, 4); }, 1, 3 },
        { "E moved below C", [] (Playlist& p, const PlaylistRig&) { p.moveSong (4, 3); }, 2, 4 },
        { "a song added at the top",
          [] (Playlist& p, const PlaylistRig& rig) { p.addSong (rig.song (4).getFullPathName(), 0, false); }, 3, 3 },
        { "a song added below C",
          [] (Playlist& p, const PlaylistRig& rig) { p.addSong (rig.song (0).getFullPathName(), 3, false); }, 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        // All five songs are rows here, so C has a row after it in each case.
        PlaylistRig rig (5);
        ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
        ASSERT_TRUE (rig.model.playSongAt (2, true, true));
        c.apply (*rig.model.getActivePlaylist(), rig);
        EXPECT_EQ (rig.model.getActiveSongIndex(), c.activeRow);

        rig.model.playbackReachedEnd();
        // One entry is C itself and the other is the song that its end brought on.
        ASSERT_EQ (rig.opener.opened.size(), 2u);
        EXPECT_EQ (rig.openedRow (1), c.nextSong);
    }
}

TEST (PlaylistsDataModel, RestartsTheOpenSongAndReportsMissingSongs)
{
    PlaylistRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    // Makes B the open song, which the next call depends on: on a song that is not open it would
    // open rather than rewind.
    ASSERT_TRUE (rig.model.playSongAt (1, false, false));
    ASSERT_EQ (rig.opener.opened.size(), 1u);

    // The row of the open song rewinds it instead of opening it again.
    ASSERT_TRUE (rig.model.playSongAt (1, true, true));
    EXPECT_EQ (rig.opener.opened.size(), 1u);
    EXPECT_EQ (rig.opener.restarts, 1);
    EXPECT_TRUE (rig.opener.playing);

    // No other song opens while one is loading; a refused song keeps the active row.
    rig.opener.loading = true;
    EXPECT_FALSE (rig.model.playSongAt (0, true, true));
    rig.opener.loading = false;
    rig.opener.refuse = true;
    // Being refused and being missing both return false but differ in the active row: here it
    // stays at 1, while the missing song below moves it to 2.
    EXPECT_FALSE (rig.model.playSongAt (0, true, true));
    EXPECT_EQ (rig.model.getActiveSongIndex(), 1);
    rig.opener.refuse = false;

    // A missing song is reported and becomes the active row, so next goes on after it.
    rig.song (2).deleteFile();
    EXPECT_FALSE (rig.model.playSongAt (2, true, true));
    EXPECT_EQ (rig.model.getActiveSongIndex(), 2);
    const auto notices = rig.context.dialogs.shownOfKind (Kind::notice);
    // One notice in all, so the attempts made while loading and refusing added none.
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Song file was not found");
    EXPECT_EQ (notices[0].message, "Missing song file: " + rig.song (2).getFullPathName());

    // Three rows make 0 to 2 the valid range. An index just outside either end returns false.
    EXPECT_FALSE (rig.model.playSongAt (3, true, true));
    EXPECT_FALSE (rig.model.playSongAt (-1, true, true));
}

TEST (PlaylistsDataModel, PlaysASongPackedIntoItsOwnFolderAfterThePlaylistWasRead)
{
    PlaylistRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));

    // B.song goes into B.lvsong while the playlist is open: its row still plays it, without a word.
    const auto bundled = rig.folder / "Songs/B.lvsong/B.song";
    ASSERT_TRUE (bundled.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (rig.song (1).moveFileTo (bundled));

    ASSERT_TRUE (rig.model.playSongAt (1, true, true));
    ASSERT_EQ (rig.opener.opened.size(), 1u);
    // Compared directly, because openedRow knows only the loose files and would give -1 for this
    // one.
    EXPECT_EQ (rig.opener.opened[0], bundled);
    EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::notice).empty());
    const auto& playlist = rig.model.getActivePlaylist();
    // Playing the row has also updated it: its stored path, relative to the song folder, names the
    // new place, and a lookup by the new file finds row 1.
    EXPECT_EQ (playlist->getStoredPath (1), "B.lvsong/B.song");
    EXPECT_EQ (playlist->indexOfSongFile (bundled), 1);

    // The row after it is still the next one.
    ASSERT_TRUE (rig.model.playNextSong (true));
    EXPECT_EQ (rig.openedRow (1), 2);
}

TEST (PlaylistsDataModel, RandomOrderPlaysEveryRowOnceEvenWhenRowsAreAddedMidCycle)
{
    PlaylistRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    rig.model.setRandomize (true);

    // Plays two of the three rows, so that the additions come in the middle of a cycle with one
    // row left.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (rig.model.playNextSong (true));
    auto playlist = rig.model.getActivePlaylist();
    // Inserting at 0 shifts each existing row down by one, so the played marks have to shift too.
    // Marks left at their old numbers would let a played song come up again. The -1 of the next
    // call appends at the end instead.
    ASSERT_TRUE (playlist->addSong (rig.song (3).getFullPathName(), 0, false));
    ASSERT_TRUE (playlist->addSong (rig.song (4).getFullPathName(), -1, false));

    // Three songs are left, the unplayed one and the two added, after which canPlayNext turns
    // false.
    while (rig.model.canPlayNext())
        ASSERT_TRUE (rig.model.playNextSong (true));
    EXPECT_FALSE (rig.model.playNextSong (true));

    std::set<int> played;
    // The set holds letters rather than rows, so the insertion at the top does not upset it. A
    // second insert of the same letter reports false.
    for (size_t i = 0; i < rig.opener.opened.size(); ++i)
        EXPECT_TRUE (played.insert (rig.openedRow (i)).second) << "song " << rig.openedRow (i) << " played twice";
    EXPECT_EQ (played.size(), 5u);

    const auto boxes = rig.context.dialogs.shownOfKind (Kind::information);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Playlist: Random Song Playback");
    EXPECT_EQ (boxes[0].message, "All songs have been played!");

    // The next request starts a new cycle; removing a played row keeps the others' marks.
    ASSERT_TRUE (rig.model.playNextSong (true));
    EXPECT_EQ (rig.model.getNumPlayedSongs(), 1);
    // Looked up by file because D at the top has moved the others: A, for one, is row 1 by now.
    // Removing the row takes its mark along, so the count falls from 1 to 0.
    const auto played0 = playlist->indexOfSongFile (rig.opener.shownSong);
    playlist->removeSong (played0);
    EXPECT_EQ (rig.model.getNumPlayedSongs(), 0);
    EXPECT_TRUE ((bool) rig.context.settings->appSettings.getProperty (IDs::PLRandomize));
}

TEST (PlaylistsDataModel, RandomOrderPlaysEveryRowOnceEvenWhenRowsAreMovedMidCycle)
{
    // Two rows: the one played first changes places with the other, which is then the one left to play.
    PlaylistRig rig (2);
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    rig.model.setRandomize (true);
    ASSERT_TRUE (rig.model.playNextSong (true));

    auto playlist = rig.model.getActivePlaylist();
    const auto row = playlist->indexOfSongFile (rig.opener.opened[0]);
    // With two rows, 1 - row is the other one, so the played song changes places with the unplayed
    // one. A mark that stayed at its old row would sit on the unplayed song, and the played one
    // would come again.
    playlist->moveSong (row, 1 - row);

    while (rig.model.canPlayNext())
        ASSERT_TRUE (rig.model.playNextSong (true));

    std::set<int> played;
    for (size_t i = 0; i < rig.opener.opened.size(); ++i)
        EXPECT_TRUE (played.insert (rig.openedRow (i)).second) << "song " << rig.openedRow (i) << " played twice";
    EXPECT_EQ (played.size(), 2u);
}

TEST (PlaylistsDataModel, FindsWhereAMovedRowCameFrom)
{
    // Turns a string such as "ABA" into one file per letter. The files need not exist, as a
    // juce::File just holds a path.
    const auto rows = [] (const char* names)
    {
        std::vector<juce::File> files;
        for (const auto* c = names; *c != 0; ++c)
            files.push_back (juce::File ("/songs").getChildFile (juce::String::charToString (*c) + ".song"));
        return files;
    };
    const struct
    {
        const char *before, *after;
        // `to` is a row of the list after the move and `from` the row it had before, or -1 if no
        // single move explains the change. An exchange of neighbours can be read two ways, so `to`
        // decides: in ABCD to BACD, row 0 came from 1 and row 1 from 0.
        int to, from;
    } cases[] = {
        { "ABCD", "DABC", 0, 3 }, { "ABCD", "BCDA", 3, 0 }, { "ABCD", "BACD", 0, 1 },  { "ABCD", "BACD", 1, 0 },
        { "ABA", "AAB", 0, 2 },   { "ABCD", "ABCD", 2, 2 }, { "ABCD", "DCBA", 0, -1 }, { "ABC", "AB", 0, -1 },
    };
    // With equal files the position counts: ABA becomes AAB by taking the A of row 2 to the top,
    // so the answer is 2, not 0. An unchanged row gives itself. A full reversal and lists of
    // different lengths give -1.
    for (const auto& c : cases)
        EXPECT_EQ (PlaylistsDataModel::findMovedRow (rows (c.before), rows (c.after), c.to), c.from)
            << c.before << " -> " << c.after << " at " << c.to;
}

TEST (PlaylistsDataModel, SharesOneRecordPerAudioFileAndKeepsTheSongsTexts)
{
    PlaylistRig rig;
    const auto audio = rig.folder.write ("Music/a.wav", "not really audio");
    for (const auto* song : { "Songs/A.song", "Songs/B.song" })
        rig.folder.write (song, "<SongData audioFilename=\"" + audio.getFullPathName() + "\" songName=\"" +
                                    juce::String (song).fromLastOccurrenceOf ("/", false, false) + "\"/>");

    int calls = 0;
    auto first = rig.model.getTrackInfo (audio.getFullPathName(), "From song", "", "", {});
    // The same audio path returns the record made above, and the album given here fills a text the
    // first call left empty.
    auto second = rig.model.getTrackInfo (audio.getFullPathName(), "", "Album", "",
                                          [&calls] (std::shared_ptr<MusicTrackInfo>) { ++calls; });
    EXPECT_EQ (first, second);
    EXPECT_EQ (calls, 1); // a kept record's completion runs before getTrackInfo returns
    EXPECT_EQ (rig.model.getTrackInfo ((rig.folder / "none.wav").getFullPathName(), "", "", "", {}), nullptr);

    // Stands for what a background read would deliver: a separate record for the same path, whose
    // contents are merged into the shared one.
    auto read = std::make_shared<MusicTrackInfo> (audio.getFullPathName());
    read->tags.title = "Tag title";
    read->tags.artist = "Tag artist";
    read->artworkReady = true;
    rig.model.mergeResults ({ { read, [&calls] (std::shared_ptr<MusicTrackInfo>) { ++calls; } } });
    EXPECT_EQ (calls, 2);
    // Tags fill only what the song left blank. The title keeps "From song" over "Tag title", while
    // the artist had no text and takes the tag's.
    EXPECT_EQ (first->tags.title, "From song");
    EXPECT_EQ (first->tags.album, "Album");
    EXPECT_EQ (first->tags.artist, "Tag artist");
    EXPECT_TRUE (first->artworkReady);
}

// A renamed playlist is one playlist under its new name, and its old name is free for another.
TEST (PlaylistsDataModel, ARenamedPlaylistIsFoundByItsNewFileAndItsOldFileIsAnotherPlaylist)
{
    PlaylistRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    const auto renamed = rig.model.getActivePlaylist();
    renamed->setName ("Gig");
    const auto moved = rig.folder / "Gig.lvpl";
    ASSERT_EQ (renamed->getFile().getFullPathName(), moved.getFullPathName());
    EXPECT_EQ (rig.context.settings->getPropertiesFile().getValue ("ActivePlaylist"), moved.getFullPathName())
        << "the next start reopens it from its new file";

    // Looking up the new path must give the very object that is already open, not a second one
    // read from the file.
    EXPECT_EQ (rig.model.getOrLoadPlaylist (moved), renamed) << "edits of either copy would undo the other's";

    // The old path is free after the rename, so a new file can be made there and is opened as a
    // playlist of its own.
    ASSERT_TRUE (rig.model.createPlaylistFile (rig.playlistFile, "New", {}));
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    const auto fresh = rig.model.getActivePlaylist();
    EXPECT_EQ (fresh->getFile().getFullPathName(), rig.playlistFile.getFullPathName());
    EXPECT_EQ (fresh->getName(), "New");
    EXPECT_EQ (fresh->getNumSongs(), 0);

    // A song added to the new playlist goes into its own file, not into the renamed one's.
    ASSERT_TRUE (fresh->addSong (rig.song (4).getFullPathName(), -1, false));
    ASSERT_TRUE (fresh->save());
    // Read back from disk, since the objects in memory could look right while writing to each
    // other's files.
    EXPECT_EQ (PlaylistFile::read (rig.playlistFile).value().rows, juce::StringArray ("E.song"));
    EXPECT_EQ (PlaylistFile::read (moved).value().rows, juce::StringArray ("A.song", "B.song", "C.song"));
}

// The recent playlists offered by the browser and the playlist page name a renamed playlist by its
// new file, in the place it had among them, after a restart too.
TEST (PlaylistsDataModel, ARenamedPlaylistKeepsItsPlaceAmongTheRecentPlaylists)
{
    PlaylistRig rig;
    const auto other = rig.folder.write ("Other.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Other\r\n");
    auto& recent = rig.context.settings->recentPlaylists;
    recent.clear();
    rig.model.addToRecentPlaylists (rig.playlistFile);
    // The latest addition goes to the front, so Other is entry 0 and Set is entry 1. Opening Set
    // below does not bring it forward, and the rename has to keep it at 1.
    rig.model.addToRecentPlaylists (other);
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    ASSERT_EQ (rig.model.getRecentPlaylists().size(), 2u);

    const auto renamed = rig.model.getActivePlaylist();
    renamed->setName ("Gig");
    const auto moved = rig.folder / "Gig.lvpl";
    ASSERT_EQ (renamed->getFile(), moved);

    ASSERT_EQ (recent.getNumFiles(), 2);
    EXPECT_EQ (recent.getFile (0), other);
    EXPECT_EQ (recent.getFile (1), moved);
    const auto offered = rig.model.getRecentPlaylists();
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_EQ (offered[1], renamed);

    // A second rename follows the first.
    renamed->setName ("Gig Live");
    EXPECT_EQ (recent.getFile (1), rig.folder / "Gig Live.lvpl");

    // `recent` refers to the settings from before this call, so the checks after it fetch the list
    // anew.
    rig.context.reopenSettings();
    ASSERT_EQ (rig.context.settings->recentPlaylists.getNumFiles(), 2);
    EXPECT_EQ (rig.context.settings->recentPlaylists.getFile (1), rig.folder / "Gig Live.lvpl");
}

// A leading '~' is part of a name, never the home folder: a playlist renamed "~Live" stays beside
// where it was, and rows that start with '~' name songs below the song folder.
TEST (PlaylistsDataModel, NamesThatStartWithATildeStayInTheirFolders)
{
    PlaylistRig rig;
    // Paths are joined as full strings because, outside Windows, JUCE reads a path that begins
    // with '~' as one in the home folder.
    const auto songs = rig.folder.getFile().getFullPathName() + "/Songs/";
    ASSERT_TRUE (juce::File (songs + "~mix").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (songs + "~mix/~take.song").replaceWithText ("<SongData/>"));
    // This song exists only inside its own folder. The row "~gone.song" added below therefore has
    // no loose file to match and must be found here.
    ASSERT_TRUE (juce::File (songs + "~gone.lvsong").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (songs + "~gone.lvsong/~gone.song").replaceWithText ("<SongData/>"));

    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    const auto playlist = rig.model.getActivePlaylist();
    playlist->setName ("~Live");
    const auto lists = rig.folder.getFile().getFullPathName() + "/";
    EXPECT_EQ (playlist->getFile().getFullPathName(), lists + "~Live.lvpl");
    EXPECT_TRUE (juce::File (lists + "~Live.lvpl").existsAsFile());
    EXPECT_EQ (playlist->getPictureFile().getFullPathName(), lists + "~Live.png");

    // A song row of a loose song whose file moved into its song folder is stored as the song folder's.
    ASSERT_TRUE (playlist->addSong ("~mix/~take.song", -1, false));
    ASSERT_TRUE (playlist->addSong ("~gone.song", -1, false));
    ASSERT_EQ (playlist->getNumSongs(), 5);
    EXPECT_EQ (playlist->getSongFile (3).getFullPathName(), songs + "~mix/~take.song");
    EXPECT_EQ (playlist->getSongFile (4).getFullPathName(), songs + "~gone.lvsong/~gone.song");
    ASSERT_TRUE (playlist->save());
    EXPECT_EQ (PlaylistFile::read (playlist->getFile()).value().rows,
               juce::StringArray ("A.song", "B.song", "C.song", "~mix/~take.song", "~gone.lvsong/~gone.song"));
}

// A playlist file deleted and made anew under its name is the new playlist, not the one read before.
TEST (PlaylistsDataModel, APlaylistMadeWhereADeletedOneLayIsTheNewPlaylist)
{
    PlaylistRig rig;
    // Makes the model read the playlist before its file is deleted. The new file has the same path
    // and name, so neither can tell the two apart.
    const auto old = rig.model.getOrLoadPlaylist (rig.playlistFile);
    ASSERT_NE (old, nullptr);
    ASSERT_EQ (old->getNumSongs(), 3);

    ASSERT_TRUE (rig.playlistFile.deleteFile());
    ASSERT_TRUE (rig.model.createPlaylistFile (rig.playlistFile, "Set", "Fresh start"));
    ASSERT_TRUE (rig.model.openPlaylist (rig.playlistFile));
    const auto fresh = rig.model.getActivePlaylist();
    EXPECT_NE (fresh, old);
    EXPECT_EQ (fresh->getNumSongs(), 0);
    EXPECT_EQ (fresh->getDescription(), "Fresh start");

    // Adding a song writes the new playlist with that song alone.
    ASSERT_TRUE (fresh->addSong (rig.song (4).getFullPathName(), -1, false));
    ASSERT_TRUE (fresh->save());
    const auto written = PlaylistFile::read (rig.playlistFile);
    ASSERT_TRUE (written.has_value());
    // Had the earlier playlist been written, A, B and C would be here as well.
    EXPECT_EQ (written->rows, juce::StringArray ("E.song"));
    EXPECT_EQ (written->description, "Fresh start");
}

namespace
{
/** Songs A, B and C in the folder's "Songs" (the song folder) that play audio of 61, 62 and 63 seconds. */
void writeTimedSongs (TestAppContext& context, TemporaryFolder& folder)
{
    context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const auto audio = folder / ("Music/" + PlaylistRig::name (i) + ".wav");
        audio.getParentDirectory().createDirectory();
        // One channel of 8000 * (61 + i) samples at 8000 per second lasts 61 + i seconds. The
        // tests rely on the length alone, not on the sound.
        ASSERT_TRUE (
            lyrevale::test::writeAudioFile (audio, juce::AudioBuffer<float> (1, 8000 * (61 + i)), 8000.0).wasOk());
        folder.write ("Songs/" + PlaylistRig::name (i) + ".song",
                      "<SongData audioFilename=\"" + audio.getFullPathName() + "\"/>");
    }
}

// Runs the message loop in steps of 10 ms, because the results are delivered through it and a
// plain sleep would hold them up. It gives up without a word after about 30 seconds, so the caller
// has to check the outcome.
void waitForAllSongInfo (Playlist& playlist, int rows)
{
    for (int waited = 0; playlist.getInfoCount() < rows && waited < 30000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

TEST (Playlist, KeepsCountAndDurationRightWhenRowsAreRemoved)
{
    TestAppContext context;
    TemporaryFolder folder;
    writeTimedSongs (context, folder);
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    const auto file = folder.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\n# Duration=0.0\r\nA.song\r\nB.song\r\n"
                                                "Missing.song\r\nC.song\r\n");

    juce::TimeSliceThread thread ("tslice");
    thread.startThread();
    FakeSongOpener opener;
    PlaylistsDataModel model;
    model.initialise (&opener, &thread);

    // Another panel asked for two of the songs first: A's record is read already, B's is being read.
    const auto earlier = model.getTrackInfo ((folder / "Music/A.wav").getFullPathName(), "", "", "", {});
    ASSERT_NE (earlier, nullptr);
    // `artworkReady` marks the end of a record's read. B's request below is not waited for, so
    // opening the playlist meets one finished record and one that may still be under way.
    for (int waited = 0; !earlier->artworkReady && waited < 30000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (earlier->artworkReady);
    model.getTrackInfo ((folder / "Music/B.wav").getFullPathName(), "", "", "", {});

    ASSERT_TRUE (model.openPlaylist (file));
    auto playlist = model.getActivePlaylist();

    // The reads arrive in the background; the duration is written once the last has.
    waitForAllSongInfo (*playlist, 4);
    // The missing song counts as settled too. Without that the count would stop at 3 and the
    // duration would not be complete.
    ASSERT_EQ (playlist->getInfoCount(), 4);
    // 61 + 62 + 63 = 186 seconds, to which the missing row adds nothing.
    EXPECT_EQ (playlist->getDuration(), "3 mins 6 secs");
    EXPECT_EQ (PlaylistFile::read (file)->duration, "3 mins 6 secs");

    // Without A, 125 seconds are left. The file is updated by the removal itself, with no call to
    // save.
    playlist->removeSong (0);
    EXPECT_EQ (playlist->getInfoCount(), 3);
    EXPECT_EQ (playlist->getDuration(), "2 mins 5 secs");
    EXPECT_EQ (PlaylistFile::read (file)->duration, "2 mins 5 secs");
    // With A gone the rows are B, Missing and C, so the missing one is now row 1. The count drops,
    // but the time does not.
    playlist->removeSong (1); // the missing row
    EXPECT_EQ (playlist->getInfoCount(), 2);
    EXPECT_EQ (playlist->getDuration(), "2 mins 5 secs");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; from an hour up the seconds are left out.
    EXPECT_EQ (Playlist::formatDuration (3725.0f), "1 hrs 2 mins");

    // The model is shut down while the thread still runs, and then the thread is stopped, so the
    // model has finished with it by that time.
    model.shutdown();
    thread.stopThread (5000);
}

TEST (Playlist, AFailedSaveAfterTheDurationWasWrittenIsToldAgain)
{
    TestAppContext context;
    TemporaryFolder folder;
    writeTimedSongs (context, folder);
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    const auto file =
        folder.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Set\r\nA.song\r\nB.song\r\nC.song\r\n");

    juce::TimeSliceThread thread ("tslice");
    thread.startThread();
    FakeSongOpener opener;
    PlaylistsDataModel model;
    model.initialise (&opener, &thread);
    ASSERT_TRUE (model.openPlaylist (file));
    auto playlist = model.getActivePlaylist();
    waitForAllSongInfo (*playlist, 3);
    // Makes sure that the program's own write of the duration is over before the disk is made to
    // look full.
    ASSERT_EQ (PlaylistFile::read (file)->duration, "3 mins 6 secs");

    const auto notices = [&context] { return context.dialogs.shownOfKind (Kind::notice).size(); };
    // The limit lasts for this one edit and is lifted when the lambda returns, so the checks after
    // it work on a normal disk. Were it not active, the save would succeed and the test would
    // prove nothing.
    const auto onAFullDisk = [] (const std::function<void()>& edit)
    {
        // Not even the first line fits.
        lyrevale::test::ScopedFileSizeLimit limit (16);
        EXPECT_TRUE (limit.isActive());
        edit();
    };

    onAFullDisk ([&playlist] { EXPECT_FALSE (playlist->save()); });
    EXPECT_EQ (notices(), 1u);

    // The program writes the new duration itself, and that write works: the next failure is news.
    playlist->removeSong (0);
    // 62 + 63 = 125 seconds, already on disk. This successful write is what makes the following
    // failure count as a new one.
    EXPECT_EQ (PlaylistFile::read (file)->duration, "2 mins 5 secs");
    onAFullDisk ([&playlist] { EXPECT_FALSE (playlist->save()); });
    EXPECT_EQ (notices(), 2u);

    // The program's own write that fails says nothing; the file keeps what it held.
    onAFullDisk ([&playlist] { playlist->removeSong (0); });
    EXPECT_EQ (notices(), 2u);
    // B has been removed in memory, but as the write failed the file still lists B and C.
    EXPECT_EQ (PlaylistFile::read (file)->rows, juce::StringArray ("B.song", "C.song"));

    model.shutdown();
    thread.stopThread (5000);
}
