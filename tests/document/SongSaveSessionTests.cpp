/*
 * Runs whole song saves in a temporary folder, with scripted answers standing in for the user, and
 * checks which files exist afterwards and what they hold. A save takes a session through
 * migrateToProjectFolder, placeNewSong and write, then finish on success or abandon after a failed
 * write. The first two steps can change the session's target, which is why getFile() is compared
 * between steps. The old file has to survive until finish. Other tests call the chooser and the
 * audio copy directly, and the last one runs the sequence inside a juce::FileBasedDocument to
 * follow a cancelled save back to the document.
 */
#include "document/Identifiers.h"
#include "document/SongFile.h"
#include "document/SongSaveSession.h"
#include "support/LogCapture.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

namespace
{
// Members are initialised in the order they are declared, so root has to stay above rules, which
// is built from it, and context above dialogs, which refers into it.
struct SaveFixture
{
    // All rule folders lie under the temporary root: paths below "Songs" count as inside the songs
    // folder, while "Elsewhere" and "Picked" in the tests below match none of the rules' folders.
    SaveFixture()
        : rules ({ root / "Songs", root / "Music", root / "Other", root / "Stems", true })
    {
    }

    /** Writes a song file with a name to tell it by. */
    juce::File writeSong (const juce::String& relativePath, const juce::String& songName) const
    {
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::songName, songName, nullptr);
        SongFile::normalise (song, nullptr);
        auto file = root / relativePath;
        // Lets a test name a nested path such as "Songs/Band/Song.song" without making its folders
        // first.
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT: googletest's fatal assertions return without a value, which a
        // function returning a file can't do.
        EXPECT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());
        return file;
    }

    // Reads the name back from disk, so it shows what was really written. A file that can't be
    // loaded gives a marker that equals none of the expected names, which keeps a missing song
    // from passing as one with an empty name.
    static juce::String songNameIn (const juce::File& file)
    {
        juce::ValueTree song;
        return SongFile::load (file, song).wasOk() ? song[IDs::songName].toString() : juce::String ("<unreadable>");
    }

    // Builds the song in memory only. Tests give it a different name from the one on disk where
    // they need to see whether a write replaced the file.
    static juce::ValueTree makeSong (const juce::String& songName)
    {
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::songName, songName, nullptr);
        SongFile::normalise (song, nullptr);
        return song;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    SongFolderRules rules;
    // Tests fill answers (overwrite questions) and files (choosers) before the call, then read
    // shown to see what the user would have been asked.
    lyrevale::test::ScriptedUserDialogs& dialogs = context.dialogs;

    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    size_t questionCount() const { return dialogs.shownOfKind (Kind::question).size(); }
    size_t chooserCount() const { return dialogs.shownOfKind (Kind::saveChooser).size(); }
};
} // namespace

TEST (SongSaveSession, MovesALooseSongIntoItsOwnFolder)
{
    SaveFixture fixture;
    lyrevale::test::LogCapture log;
    const auto loose = fixture.writeSong ("Songs/Band/Song.song", "this song");
    auto& settings = getAppSettings();
    // Gives finish an entry to remove; without it the checks on the recent list would pass
    // whatever finish did.
    settings.recentFiles.addFile (loose);

    // The two flags mean that the song isn't new and wasn't opened without a stored view; the
    // table test for new songs passes them the other way.
    SongSaveSession session (fixture.rules, fixture.dialogs, loose, false, false);
    ASSERT_TRUE (session.migrateToProjectFolder());
    const auto moved = fixture.root / "Songs/Band/Song.lvsong/Song.song";
    EXPECT_EQ (session.getFile(), moved);
    EXPECT_TRUE (log.contains ("Migrated song file to new .lvsong format: " +
                               (fixture.root / "Songs/Band/Song.lvsong").getFullPathName()));
    EXPECT_TRUE (loose.existsAsFile()) << "the old file stays until the new one is written";

    // Called for a song that already exists too: it succeeds, asks nothing and leaves the target
    // chosen by the migration alone.
    ASSERT_TRUE (session.placeNewSong().wasOk());
    ASSERT_TRUE (session.write (SaveFixture::makeSong ("this song"), SongFile::documentLineWrap).wasOk());
    // Comes after the successful write, because this step deletes the loose file and drops its
    // path from the recent files. Run earlier, it would leave no copy on disk if the write then
    // failed.
    session.finish (settings);

    EXPECT_FALSE (loose.exists());
    EXPECT_EQ (SaveFixture::songNameIn (moved), "this song");
    EXPECT_FALSE (settings.recentFiles.getAllFilenames().contains (loose.getFullPathName()));
    // Looks at the stored text as well as the list in memory, since a removal that was never
    // written back would pass the check above.
    EXPECT_FALSE (settings.getPropertiesFile().getValue ("RecentFiles").contains (loose.getFullPathName()))
        << "the recent lists are stored";
    EXPECT_TRUE (fixture.dialogs.shown.empty());

    SongSaveSession again (fixture.rules, fixture.dialogs, moved, false, false);
    EXPECT_FALSE (again.migrateToProjectFolder()) << "a song in its own folder stays there";
    EXPECT_EQ (again.getFile(), moved);

    // A loose song file the user made read-only is neither moved nor deleted: its save fails instead.
    const auto locked = fixture.writeSong ("Songs/Band/Locked.song", "locked song");
    ASSERT_TRUE (locked.setReadOnly (true));
    SongSaveSession lockedSession (fixture.rules, fixture.dialogs, locked, false, false);
    EXPECT_FALSE (lockedSession.migrateToProjectFolder());
    EXPECT_EQ (lockedSession.getFile(), locked);
    // The refused migration must not leave an empty project folder beside the song.
    EXPECT_FALSE ((fixture.root / "Songs/Band/Locked.lvsong").exists());
    EXPECT_TRUE (lockedSession.write (SaveFixture::makeSong ("changed"), SongFile::documentLineWrap).failed());
    // Ends the session after the failed write, in the place where finish would follow a successful
    // one.
    lockedSession.abandon();
    locked.setReadOnly (false);
    EXPECT_EQ (SaveFixture::songNameIn (locked), "locked song");
}

// The project folder's song file is already taken by another song, so one answer decides
// everything: Overwrite moves this song there and removes the loose file, while Cancel keeps
// saving to the loose file and leaves the other song untouched.
TEST (SongSaveSession, AsksBeforeMovingOntoAnotherSongsFile)
{
    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite ? "overwrite" : "cancel");
        SaveFixture fixture;
        lyrevale::test::LogCapture log;
        const auto loose = fixture.writeSong ("Songs/Song.song", "this song");
        const auto other = fixture.writeSong ("Songs/Song.lvsong/Song.song", "another song");
        fixture.dialogs.answers = { overwrite };

        SongSaveSession session (fixture.rules, fixture.dialogs, loose, false, false);
        EXPECT_EQ (session.migrateToProjectFolder(), overwrite);
        ASSERT_EQ (fixture.questionCount(), 1u);
        const auto question = fixture.dialogs.shown.front();
        EXPECT_EQ (question.title, "File already exists");
        // The question names the file that would be lost, not the loose one being saved.
        EXPECT_EQ (question.message, SongSaveSession::getOverwriteQuestion (other));
        EXPECT_EQ (question.buttons, juce::StringArray ("Overwrite", "Cancel"));
        EXPECT_EQ (session.getFile(), overwrite ? other : loose);
        // The only line expected is the migration message, so a declined move must log nothing.
        EXPECT_EQ (log.getLines().size(), overwrite ? 1 : 0);

        // Must work after a declined migration as well: the session then saves in place.
        ASSERT_TRUE (session.write (SaveFixture::makeSong ("this song"), SongFile::documentLineWrap).wasOk());
        session.finish (getAppSettings());
        EXPECT_EQ (SaveFixture::songNameIn (other), overwrite ? "this song" : "another song");
        EXPECT_EQ (loose.existsAsFile(), !overwrite);
    }
}

TEST (SongSaveSession, PlacesTheFirstSaveOfANewSong)
{
    // Each row needs as many overwriteAnswers as expectedQuestions and as many chosen entries as
    // expectedChoosers, because the test also fails on unused answers.
    struct Case
    {
        const char* name;
        juce::String documentFile;              // relative to the fixture
        std::vector<const char*> existingSongs; // written first
        bool openedWithoutView;
        std::deque<bool> overwriteAnswers;
        std::vector<const char*> chosen; // the chooser's answers, relative; nullptr cancels
        juce::String expectedFile;       // empty: cancelled
        int expectedQuestions;
        int expectedChoosers;
    };

    // In the third row Song.song is taken and the user declines to overwrite it, so the chooser
    // opens; "Songs/Band/Song 2" becomes "Song 2.song" exactly where it was picked, without a
    // project folder around it. In the fourth, the loose Song.song belongs to another song: the
    // new one goes to Song.lvsong/Song.song, so there is nothing to ask, and finish must not
    // delete the loose file as it does after migrating an existing song.
    const Case cases[] = {
        { "in the songs folder, nothing there",
          "Songs/Band/Song.song",
          {},
          false,
          {},
          {},
          "Songs/Band/Song.lvsong/Song.song",
          0,
          0 },
        { "in the songs folder, another song there, replaced",
          "Songs/Band/Song.song",
          { "Songs/Band/Song.lvsong/Song.song" },
          false,
          { true },
          {},
          "Songs/Band/Song.lvsong/Song.song",
          1,
          0 },
        { "in the songs folder, another song there, kept",
          "Songs/Band/Song.lvsong/Song.song",
          { "Songs/Band/Song.lvsong/Song.song" },
          false,
          { false },
          { "Songs/Band/Song 2" },
          "Songs/Band/Song 2.song",
          1,
          1 },
        { "a loose song of another under the new song's name",
          "Songs/Song.song",
          { "Songs/Song.song" },
          false,
          {},
          {},
          "Songs/Song.lvsong/Song.song",
          0,
          0 },
        { "outside the songs folder: the chooser",
          "Elsewhere/Band/Song.song",
          {},
          false,
          {},
          { "Picked/Take1" },
          "Picked/Take1.song",
          0,
          1 },
        { "outside the songs folder, cancelled", "Elsewhere/Band/Song.song", {}, false, {}, { nullptr }, {}, 0, 1 },
        { "opened without a stored view keeps its own file",
          "Elsewhere/Song.lvsong/Song.song",
          { "Elsewhere/Song.lvsong/Song.song" },
          true,
          {},
          {},
          "Elsewhere/Song.lvsong/Song.song",
          0,
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SaveFixture fixture;
        for (auto* existing : c.existingSongs)
            fixture.writeSong (existing, "another song");
        // These exist so that chosen files have a folder to go into. "Elsewhere" is deliberately
        // not made here: in the cancelled row, finding it later would mean that the session had
        // left it behind.
        fixture.root.makeFolder ("Picked");
        fixture.root.makeFolder ("Songs/Band");

        fixture.dialogs.answers = c.overwriteAnswers;
        for (auto* chosen : c.chosen)
            fixture.dialogs.files.push_back (chosen != nullptr ? std::optional<juce::File> (fixture.root / chosen)
                                                               : std::nullopt);

        const auto documentFile = fixture.root / c.documentFile;
        SongSaveSession session (fixture.rules, fixture.dialogs, documentFile, true, c.openedWithoutView);
        // The result is ignored because the table states only where the song ends up once
        // placeNewSong has run.
        session.migrateToProjectFolder();
        const auto placed = session.placeNewSong();

        EXPECT_EQ ((int) fixture.questionCount(), c.expectedQuestions);
        EXPECT_EQ ((int) fixture.chooserCount(), c.expectedChoosers);
        // Together with the counts above, this catches a dialog that was expected but skipped.
        EXPECT_TRUE (fixture.dialogs.answers.empty() && fixture.dialogs.files.empty()) << "every answer was used";
        for (const auto& chooser : fixture.dialogs.shownOfKind (SaveFixture::Kind::saveChooser))
        {
            EXPECT_EQ (chooser.title, "Save Song");
            EXPECT_EQ (chooser.message, "*.song") << "the chooser's pattern";
            EXPECT_FALSE (chooser.warnAboutOverwriting) << "the session asks about existing files itself";
        }

        if (c.expectedFile.isEmpty())
        {
            // A cancelled chooser comes back as a failed result that can be told apart from a real
            // error. The target stays the document's file, and the cleaning up is done by the time
            // placeNewSong returns, with no call to abandon.
            EXPECT_TRUE (SongSaveSession::isCancellation (placed));
            EXPECT_EQ (session.getFile(), documentFile);
            EXPECT_FALSE ((fixture.root / "Elsewhere").exists()) << "the folders made for the save are gone";
            continue;
        }

        ASSERT_TRUE (placed.wasOk());
        EXPECT_EQ (session.getFile(), fixture.root / c.expectedFile);
        ASSERT_TRUE (session.write (SaveFixture::makeSong ("new song"), SongFile::documentLineWrap).wasOk());
        session.finish (getAppSettings());
        EXPECT_EQ (SaveFixture::songNameIn (session.getFile()), "new song");

        // No song that the user kept is touched, and no empty folder is left behind.
        for (auto* existing : c.existingSongs)
        {
            // Leaves out the file the session wrote, which is either a song the user agreed to
            // replace or the document's own file.
            if (fixture.root / existing != session.getFile())
            {
                EXPECT_EQ (SaveFixture::songNameIn (fixture.root / existing), "another song") << existing;
            }
        }
        // Elsewhere/Band may remain only if the song was saved under Elsewhere. In the row that
        // picks "Picked/Take1", it has to be gone.
        EXPECT_FALSE ((fixture.root / "Elsewhere/Band").exists() &&
                      !session.getFile().isAChildOf (fixture.root / "Elsewhere"));
    }
}

TEST (SongSaveSession, TheChooserCompletesTheNameAndAsksBeforeOverwriting)
{
    // Shared by all the cases, since askForSongFile only picks a file and writes nothing.
    SaveFixture fixture;
    const auto existing = fixture.writeSong ("Songs/Take1.song", "take one");

    struct Case
    {
        const char* name;
        std::optional<juce::File> chosen;
        std::deque<bool> overwriteAnswers;
        bool cancelled;
        // Left empty in cancelled rows, where the starting file is expected instead.
        juce::File expected;
        int questions;
    };
    // The extension is added before the check for an existing file: "Songs/Take1" doesn't exist
    // itself, but Take1.song does, so one question follows. Declining it counts as a cancel and
    // opens no second chooser. On POSIX systems JUCE takes a path starting with a tilde as
    // absolute, so "~Live" resolved on its own would end up outside Songs.
    const Case cases[] = {
        { "cancelled", std::nullopt, {}, true, {}, 0 },
        { "a new name without extension",
          fixture.root / "Songs/Take2",
          {},
          false,
          fixture.root / "Songs/Take2.song",
          0 },
        { "a new name that starts with a tilde",
          fixture.root / "Songs/~Live",
          {},
          false,
          fixture.root / "Songs/~Live.song",
          0 },
        { "an existing song's name, kept", fixture.root / "Songs/Take1", { false }, true, {}, 1 },
        { "an existing song's name, replaced", fixture.root / "Songs/Take1", { true }, false, existing, 1 },
        { "an existing name with extension", existing, { true }, false, existing, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Fresh dialogs for each case, so the counts below start from zero.
        lyrevale::test::ScriptedUserDialogs dialogs;
        dialogs.files = { c.chosen };
        dialogs.answers = c.overwriteAnswers;

        const auto start = fixture.root / "Songs/Start.song";
        auto file = start;
        // Returns true for a cancel. The file goes in as the chooser's starting location and comes
        // out as the choice, unchanged if cancelled.
        EXPECT_EQ (SongSaveSession::askForSongFile (dialogs, true, file), c.cancelled);
        EXPECT_EQ (file, c.cancelled ? start : c.expected);
        EXPECT_EQ ((int) dialogs.shownOfKind (SaveFixture::Kind::question).size(), c.questions);

        const auto choosers = dialogs.shownOfKind (SaveFixture::Kind::saveChooser);
        ASSERT_EQ (choosers.size(), 1u);
        EXPECT_EQ (choosers.front().location, start);
        EXPECT_TRUE (choosers.front().warnAboutOverwriting);
    }

    // Spells the text out once, because the migration test compares the question only with this
    // same function.
    EXPECT_EQ (SongSaveSession::getOverwriteQuestion (existing),
               "There's already a file called: " + existing.getFullPathName() +
                   "\n\nAre you sure you want to overwrite it?");
}

TEST (SongSaveSession, CopiesOnlyAudioIntoTheSongFolder)
{
    SaveFixture fixture;
    const auto songFile = fixture.writeSong ("Songs/Song.lvsong/Song.song", "song");
    const auto songFolder = songFile.getParentDirectory();
    fixture.root.write ("Songs/Song.lvsong/Kept.mp3", "already here");

    struct Case
    {
        const char* name;
        juce::File source;
        bool copied;
    };
    // The sources are written to disk while this table is built. "LOUD.FLAC" shows that the case
    // of the extension doesn't matter, and "Folder.wav" that an audio extension alone isn't
    // enough.
    const Case cases[] = {
        { "an audio file", fixture.root.write ("Music/Song.mp3", "audio"), true },
        { "an audio file in capitals", fixture.root.write ("Music/LOUD.FLAC", "audio"), true },
        { "a file of that name is there", fixture.root.write ("Music/Kept.mp3", "other audio"), false },
        { "a key file", fixture.root.write ("home/.ssh/id_rsa", "secret"), false },
        { "a text file", fixture.root.write ("Music/notes.txt", "secret"), false },
        { "a missing file", fixture.root / "Music/Gone.mp3", false },
        { "a folder", fixture.root.makeFolder ("Music/Folder.wav"), false },
    };

    for (const auto& c : cases)
    {
        SongSaveSession session (fixture.rules, fixture.dialogs, songFile, false, false);
        EXPECT_EQ (session.copyAudioIntoSongFolder (c.source), c.copied) << c.name;
        // A refused source must leave nothing in the song folder. Kept.mp3 is the exception, as it
        // was there before the call.
        EXPECT_EQ (songFolder.getChildFile (c.source.getFileName()).existsAsFile(),
                   c.copied || c.source.getFileName() == "Kept.mp3")
            << c.name;
    }
    // The file's existence can't show whether it was overwritten, but its content can.
    EXPECT_EQ (songFolder.getChildFile ("Kept.mp3").loadFileAsString(), "already here");
}

TEST (SongSaveSession, AnAudioCopyCutShortByAFullDiskIsNotKept)
{
    SaveFixture fixture;
    const auto songFile = fixture.writeSong ("Songs/Song.lvsong/Song.song", "song");
    const auto source = fixture.root.write ("Music/Long.wav", juce::String::repeatedString ("audio", 2000));
    // 2000 times the five bytes of "audio" makes 10000, well over the limit of 4096 set below, so
    // the copy has to fail part-way.
    ASSERT_EQ (source.getSize(), 10000);

    SongSaveSession session (fixture.rules, fixture.dialogs, songFile, false, false);
    // Starts as true so that only a refusal by the call itself can satisfy the check below.
    bool copied = true;
    {
        // A file-size limit cuts the copy short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (4096);
        ASSERT_TRUE (limit.isActive());
        copied = session.copyAudioIntoSongFolder (source);
    }

    EXPECT_FALSE (copied);
    EXPECT_FALSE (songFile.getSiblingFile ("Long.wav").exists()) << "a cut copy would be played in place of the song's audio";
    EXPECT_EQ (source.getSize(), 10000);
}

namespace
{
/** The smallest document on the framework's base that saves a new song the way the song document does. */
class NewSongDocument : public juce::FileBasedDocument
{
public:
    // Setting a file up front gives the base class a path to save to, so it needn't ask for one
    // itself; any chooser shown comes from the session.
    NewSongDocument (SaveFixture& f, const juce::File& defaultFile)
        : juce::FileBasedDocument (".song", "*.song", "Load Song", "Save Song")
        , fixture (f)
    {
        setFile (defaultFile);
        setChangedFlag (true);
    }

    juce::String getDocumentTitle() override { return getFile().getFileNameWithoutExtension(); }
    // The base class requires these overrides, but the tests only save, so they do nothing.
    juce::Result loadDocument (const juce::File&) override { return juce::Result::ok(); }
    juce::File getLastDocumentOpened() override { return {}; }
    void setLastDocumentOpened (const juce::File&) override {}

    // Returns each failure to the base class, which clears the changed flag only after an ok
    // result. A cancelled placement returns before anything is written and needs no abandon; a
    // failed write does.
    juce::Result saveDocument (const juce::File&) override
    {
        SongSaveSession session (fixture.rules, fixture.dialogs, getFile(), true, false);
        session.migrateToProjectFolder();
        if (auto placed = session.placeNewSong(); placed.failed())
            return placed;
        auto written = session.write (SaveFixture::makeSong ("new"), SongFile::documentLineWrap);
        if (written.failed())
        {
            session.abandon();
            return written;
        }
        session.finish (getAppSettings());
        // The song may have landed somewhere other than the document's file, for example
        // Picked/Mine.song instead of Elsewhere/Song.song, and later saves must go there.
        setFile (session.getFile());
        return written;
    }

private:
    SaveFixture& fixture;
};
} // namespace

TEST (SongSaveSession, ACancelledChooserLeavesTheSongChangedAndUnsaved)
{
    SaveFixture fixture;
    const auto defaultFile = fixture.root / "Elsewhere/Song.song";
    NewSongDocument document (fixture, defaultFile);

    fixture.dialogs.files = { std::nullopt };
    // The two false arguments keep the base class from opening its own chooser or showing a
    // failure message.
    EXPECT_NE (document.save (false, false), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (document.getFile(), defaultFile);
    EXPECT_FALSE ((fixture.root / "Elsewhere").exists());

    fixture.root.makeFolder ("Picked");
    // Saves the same document again: the cancelled attempt must not stop a later one from
    // succeeding.
    fixture.dialogs.files = { fixture.root / "Picked/Mine" };
    EXPECT_EQ (document.save (false, false), juce::FileBasedDocument::savedOk);
    EXPECT_FALSE (document.hasChangedSinceSaved());
    EXPECT_EQ (document.getFile(), fixture.root / "Picked/Mine.song");
    EXPECT_TRUE (document.getFile().existsAsFile());
}
