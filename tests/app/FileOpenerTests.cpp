/*
 * Drives FileOpener with files in a temporary folder and checks where each kind ends up: a song
 * offered to the host, a video import, a playlist, a note group, label schemes, lyrics or a
 * notice. The FileOpenerTest fixture connects the opener to a RecordingHost, which keeps what it
 * is handed, and to a TestAppContext, whose scripted dialogs keep what would be shown. Tests open
 * a file, compare the Outcome and then read these records. The records build up during a test, so
 * a count includes earlier openings unless the test resets them. The side panel test uses no
 * fixture and checks a static function by table.
 */
#include "app/FileOpener.h"
#include "audio/AudioFormatRegistry.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "models/MetronomeDataModel.h"
#include "support/LogCapture.h"
#include "support/RecordingSongServices.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestMidiFiles.h"
#include "transcription/PitchDataModel.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "ui/workspace/ReferenceTrackHost.h"

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** Stands for the main window's song switch: records every song it is handed and accepts it
    unless told to refuse.
*/
struct RecordingHost : FileOpener::Host
{
    // The song is recorded before the answer is given, so refused offers are counted too. The
    // callback is left unnamed and is not called: the opener learns the result from the return
    // value alone.
    bool editDocument (std::shared_ptr<SongDocument> song, std::function<void (SongDocument*)>) override
    {
        offered.push_back (song);
        return accept;
    }

    void focusMainContent() override { ++focusRequests; }

    // Shares the accept flag with editDocument, so one switch refuses both songs and video
    // imports.
    bool startVideoImport (const juce::File& video) override
    {
        videoImports.push_back (video);
        return accept;
    }

    // Ignores accept and judges the file by the start of its text. A refused file is still
    // recorded, which lets a test see that the opener left the decision to the host.
    bool openPlaylist (const juce::File& file) override
    {
        playlists.push_back (file);
        return file.loadFileAsString().startsWith ("# Lyrevale Playlist v");
    }

    void fileOpened (FileOpener::Outcome outcome) override { outcomes.push_back (outcome); }

    std::vector<std::shared_ptr<SongDocument>> offered;
    std::vector<juce::File> videoImports, playlists;
    std::vector<FileOpener::Outcome> outcomes;
    ReferenceTrackHost* getReferenceTracks() override { return referenceTracks; }

    // Read at each call, so a test can change the answer between two openings.
    bool accept = true;
    int focusRequests = 0;
    // Null stands for a main window without a work area, which is the state each test starts in.
    ReferenceTrackHost* referenceTracks = nullptr;
};

/** Counts the reference lanes it is given. */
struct CountingTracks : ReferenceTrackHost
{
    void addReferenceTrack (std::shared_ptr<ExtraMarkerTrack>, const juce::String&) override { ++added; }
    void removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack>) override {}
    int added = 0;
};

struct FileOpenerTest : ::testing::Test
{
    // The formats are registered after the opener has been constructed, because members are
    // initialised before this body runs. The tests count on putSongFoldersIn making "Songs" and
    // "Music" under the temporary root the song and audio folders.
    FileOpenerTest()
    {
        AudioFormatRegistry::registerFormats (formats);
        context.putSongFoldersIn (root.getFile());
    }

    /** A file of a tenth of a second of audio (".wav" files hold real samples; others only their name). */
    juce::File audioFile (const juce::String& relativePath) const
    {
        const auto file = root / relativePath;
        if (!file.hasFileExtension (".wav"))
            return root.write (relativePath, "audio");

        file.getParentDirectory().createDirectory();
        // Two channels of 4410 samples at 44100 Hz give the tenth of a second. The samples have to
        // be real because the opener refuses a single ".wav" file it cannot read.
        EXPECT_TRUE (lyrevale::test::writeAudioFile (file, lyrevale::test::makeChannelSines (2, 44100.0, 4410), 44100.0)
                         .wasOk());
        return file;
    }

    /** Writes a song file that plays a file of the audio folder. */
    juce::File songFile (const juce::String& relativePath) const
    {
        juce::ValueTree song (IDs::SongData);
        // This audio file is not created here. The tests that use this helper look at which song
        // is opened, not at its sound.
        song.setProperty (IDs::audioFilename, "Band/Song.mp3", nullptr);
        SongFile::normalise (song, nullptr);
        const auto file = root / relativePath;
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());
        return file;
    }

    // Call this only after a song has been offered. The reference stays valid through later
    // openings, since host.offered keeps a shared pointer to each song.
    SongDocument& lastOffered()
    {
        EXPECT_FALSE (host.offered.empty());
        return *host.offered.back();
    }

    lyrevale::test::ScriptedUserDialogs& dialogs() { return context.dialogs; }

    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    juce::AudioFormatManager formats;
    lyrevale::test::ScriptedAudioModel audio;
    RecordingHost host;
    // Declared last because it is built from the host, the audio model and the formats: they are
    // constructed before it and destroyed after it.
    FileOpener opener { host, audio, formats };
};
} // namespace

TEST_F (FileOpenerTest, AnAudioFileBecomesANewSongThatStartsPlayingFromTheBeginning)
{
    const auto wav = audioFile ("Music/Band/Song.wav");

    // The second argument, true, prefers a song that already exists for the audio. None exists
    // here, so a new one is made.
    EXPECT_EQ (opener.openFile (wav.getFullPathName(), true), FileOpener::Outcome::songOpened);
    ASSERT_EQ (host.offered.size(), 1u);
    auto& song = lastOffered();
    EXPECT_TRUE (song.isNewSong());
    EXPECT_EQ (song.getStartMode(), SongDocument::startFromBeginning);
    EXPECT_EQ (song.getPlaybackAudioFile (true), wav.getFullPathName());
    EXPECT_EQ (song.getFile(), root / "Songs/Band/Song.song") << "the song file mirrors the audio folder";
    EXPECT_EQ (host.focusRequests, 1);
    EXPECT_TRUE (dialogs().shown.empty());

    // With "OnAudioSongLoadedStartPlaying" off nothing starts by itself.
    context.settings->appSettings.setProperty (IDs::OnAudioSongLoadedStartPlaying, false, nullptr);
    // The same opener and the same file now give another start mode, so the setting is looked up
    // at each opening rather than once at construction.
    opener.openFile (wav.getFullPathName(), true);
    EXPECT_EQ (lastOffered().getStartMode(), SongDocument::startNothing);
}

TEST_F (FileOpenerTest, AnAudioFileWithASongOpensThatSongUnlessShiftAsksForANewOne)
{
    const auto wav = audioFile ("Music/Band/Song.wav");
    // This song names "Band/Song.mp3" as its audio, not the ".wav", so the match cannot rest on
    // the full audio file name. It is found by its place: "Music/Band/Song.wav" leads to
    // "Songs/Band/Song.lvsong/Song.song".
    const auto existing = songFile ("Songs/Band/Song.lvsong/Song.song");

    EXPECT_EQ (opener.openFile (wav.getFullPathName(), true), FileOpener::Outcome::songOpened);
    EXPECT_FALSE (lastOffered().isNewSong());
    EXPECT_EQ (lastOffered().getFile(), existing);
    EXPECT_EQ (lastOffered().getStartMode(), SongDocument::startIfNew) << "the start-playing setting, as 0 or 1";

    EXPECT_EQ (opener.openFile (wav.getFullPathName(), false), FileOpener::Outcome::songOpened);
    EXPECT_TRUE (lastOffered().isNewSong()) << "Shift held: a new song for the same audio";
    EXPECT_EQ (host.offered.size(), 2u);
}

TEST_F (FileOpenerTest, SongFilesAndSongFoldersOpenAsSongs)
{
    const auto inner = songFile ("Songs/Take Five.lvsong/Take Five.song");

    EXPECT_EQ (opener.openFile (inner.getFullPathName(), true), FileOpener::Outcome::songOpened);
    EXPECT_EQ (lastOffered().getFile(), inner);

    EXPECT_EQ (opener.openFile (inner.getParentDirectory().getFullPathName(), true), FileOpener::Outcome::songOpened);
    EXPECT_EQ (lastOffered().getFile(), inner) << "a \".lvsong\" folder opens the song inside it";

    // A song folder without its song file holds no audio: the folder branch turns it down.
    const auto empty = root.makeFolder ("Songs/Empty.lvsong");
    EXPECT_EQ (opener.openFile (empty.getFullPathName(), true), FileOpener::Outcome::nothing);
    EXPECT_EQ (host.offered.size(), 2u);
    ASSERT_EQ (dialogs().shownOfKind (Kind::notice).size(), 1u);
    EXPECT_EQ (dialogs().shownOfKind (Kind::notice)[0].title, "Inadequate Files");

    MetronomeDataModel metronome;
    context.store.add (metronome);
    // The opener finds the metronome through the store. The same song file opened without trouble
    // above, so the null result comes from the running count-in alone.
    metronome.countInRunning = true;
    EXPECT_EQ (opener.loadSongDocument (inner, 0), nullptr) << "not while a count-in runs";
    metronome.countInRunning = false;

    EXPECT_EQ (opener.loadSongDocument (root.write ("notes.txt", "x"), 0), nullptr) << "only \".song\" files";
    EXPECT_EQ (opener.loadSongDocument (root / "missing.song", 0), nullptr);
    // Still the two offers from the song file and its folder: each refused call returned null
    // before reaching the host.
    EXPECT_EQ (host.offered.size(), 2u);
}

TEST_F (FileOpenerTest, AudioThatCannotBeReadIsRefusedBeforeTheOpenSongIsTouched)
{
    // An audio name holding no audio, and a WAV header that claims more than the file holds.
    const auto garbage = root.write ("Music/Broken.wav", "this is not audio at all");
    const auto truncated = audioFile ("Music/Cut.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (truncated.loadFileAsData (bytes));
    // Keeps the first 60 bytes, while the sizes in the header still describe 4410 samples per
    // channel. The header alone therefore looks valid, and the file is refused only if its real
    // length is taken into account.
    ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), 60));

    for (const auto& file : { garbage, truncated })
    {
        SCOPED_TRACE (file.getFileName());
        // Clears the notice of the previous file, so that each pass must produce exactly one of
        // its own.
        dialogs().reset();
        EXPECT_EQ (opener.openFile (file.getFullPathName(), true), FileOpener::Outcome::nothing);
        EXPECT_TRUE (host.offered.empty()) << "no switch is asked for";

        const auto notices = dialogs().shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Unable to load Audio file");
        EXPECT_TRUE (notices[0].message.contains (file.getFullPathName()));
    }
}

TEST_F (FileOpenerTest, ARefusedSwitchIsReportedAsNothingOpened)
{
    host.accept = false;
    const auto wav = audioFile ("Music/Song.wav");
    const auto song = songFile ("Songs/Other.song");

    EXPECT_EQ (opener.openFile (wav.getFullPathName(), true), FileOpener::Outcome::nothing);
    EXPECT_FALSE (opener.createFromAudioFile (wav, false));
    EXPECT_FALSE (opener.createFromAudioFiles ({ wav }, false));
    EXPECT_EQ (opener.loadSongDocument (song, FileOpener::startModeFromSettings), nullptr);
    // Each of the four calls reached the host once, so the failures come from the host's refusal
    // and not from an earlier check of the files.
    EXPECT_EQ (host.offered.size(), 4u);
}

TEST_F (FileOpenerTest, AFolderOfAudioFilesBecomesASongOnItsStems)
{
    for (const auto* name : { "drums.wav", "bass.wav", "vocals.ogg" })
        audioFile (juce::String ("Music/Live/") + name);
    // Neither this picture nor "vocals.ogg", which holds only a few letters of text, keeps the
    // folder from becoming a song.
    root.write ("Music/Live/cover.jpg", "x");

    EXPECT_EQ (opener.openFile ((root / "Music/Live").getFullPathName(), true), FileOpener::Outcome::songOpened);
    auto& song = lastOffered();
    // The song refers to the folder as its external stems, so the song file lies under "Songs"
    // while the audio stays where it was.
    EXPECT_TRUE ((bool) song.getSongTree().getProperty (IDs::externalStem));
    EXPECT_EQ (song.getExternalStemFolder(), (root / "Music/Live").getFullPathName());
    EXPECT_EQ (song.getFile(), root / "Songs/Live.song") << "named after the folder";
    EXPECT_EQ (song.getStartMode(), SongDocument::startFromBeginning);
}

TEST_F (FileOpenerTest, FoldersWithoutAudioOrWithTooManyFilesAndMissingPathsAreTurnedDown)
{
    root.makeFolder ("Empty");
    // 21 files are too many for one song, whereas the folder of three stems in the test above is
    // accepted.
    for (int i = 0; i < 21; ++i)
        audioFile ("Many/part" + juce::String (i) + ".wav");

    // One path for each reason: no audio, too many files, and a path that does not exist. All
    // three share one notice.
    for (const auto* path : { "Empty", "Many", "Nothing/here.wav" })
    {
        dialogs().reset();
        EXPECT_EQ (opener.openFile ((root / path).getFullPathName(), true), FileOpener::Outcome::nothing) << path;
        const auto notices = dialogs().shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << path;
        EXPECT_EQ (notices[0].title, "Inadequate Files");
        EXPECT_EQ (notices[0].message, "Either Too many or no files were dropped.");
    }
    EXPECT_TRUE (host.offered.empty());
    EXPECT_EQ (host.focusRequests, 3) << "the focus goes back to the main content whatever happened";
}

TEST_F (FileOpenerTest, AMidiFileBecomesANoteGroupOfTheOpenSong)
{
    PitchDataModel pitches;
    // Leaves the model with a single group, which is the count the imports below start from.
    pitches.restoreFromSong ({});
    context.store.add (pitches);
    // Opens a file and returns the text of its "Cannot Open File" notice, or an empty string if
    // there is not exactly one notice with that title. Success thus reads as an empty string. The
    // outcome is "nothing" in either case, since a MIDI import opens neither a song nor a
    // playlist.
    const auto notice = [this] (const juce::File& file)
    {
        dialogs().reset();
        EXPECT_EQ (opener.openFile (file.getFullPathName(), true), FileOpener::Outcome::nothing);
        const auto notices = dialogs().shownOfKind (Kind::notice);
        return notices.size() == 1 && notices[0].title == "Cannot Open File" ? notices[0].message : juce::String();
    };
    const auto tune = lyrevale::test::writeMidiNotes (root / "tune.mid", { { 60, 0.0, 0.5 }, { 64, 0.5, 1.0 } });

    // Without an open song there is no note group to put it in.
    EXPECT_TRUE (notice (tune).contains ("Open a song first: MIDI files")) << notice (tune);
    EXPECT_EQ (pitches.getNumGroups(), 1);

    SongDocument song (audio);
    context.shownSong = &song;
    EXPECT_EQ (notice (tune), juce::String());
    ASSERT_EQ (pitches.getNumGroups(), 2);
    // The number in the name is the group's position counted from one: index 1 gives "Midi2", and
    // the next import at index 2 gives "Midi3".
    EXPECT_EQ (pitches.getGroupName (1), "Midi2");
    const auto imported = pitches.getStoredResults ("Midi2", {});
    // These checks must stop the test on failure, because the lines after them dereference the
    // pointers and index the events.
    ASSERT_NE (imported, nullptr);
    ASSERT_NE (imported->notes, nullptr);
    ASSERT_EQ (imported->notes->events.size(), 2u);
    EXPECT_EQ (imported->notes->events[1]->pitch, 64);
    // A MIDI file stores times as whole ticks, so the start time may come back slightly rounded.
    EXPECT_NEAR (imported->notes->events[1]->startTime, 0.5, 1e-3);

    // The extension in any case; files without notes or that are no MIDI files add nothing.
    EXPECT_EQ (notice (tune.copyFileTo (root / "TUNE.MIDI") ? root / "TUNE.MIDI" : juce::File()), juce::String());
    EXPECT_EQ (pitches.getGroupName (2), "Midi3");
    // The first is a MIDI file without notes, the second is plain text under a MIDI name. Both get
    // the same message, and the group count stays at 3.
    for (const auto& bad : { lyrevale::test::writeMidiNotes (root / "silent.mid", {}), root.write ("text.mid", "x") })
    {
        EXPECT_TRUE (notice (bad).contains ("holds no notes")) << bad.getFileName();
        EXPECT_EQ (pitches.getNumGroups(), 3);
    }
    // The song and the pitch model are locals that are destroyed before the fixture's context, so
    // both are taken out of it first.
    context.shownSong = nullptr;
    context.store.UnregisterDataModel (PitchDataModel::storeName);
}

TEST_F (FileOpenerTest, APlaylistFileBecomesTheActivePlaylistOrIsRefusedWithANotice)
{
    // The recording host looks only at the start of the first line, which is enough for it to
    // accept this file.
    const auto good = root.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Set\r\n");
    const auto bad = root.write ("Bad.lvpl", "not a playlist");
    lyrevale::test::LogCapture log;

    EXPECT_EQ (opener.openFile (good.getFullPathName(), true), FileOpener::Outcome::playlistOpened);
    EXPECT_TRUE (dialogs().shownOfKind (Kind::notice).empty());

    EXPECT_EQ (opener.openFile (bad.getFullPathName(), true), FileOpener::Outcome::nothing);
    // The host is told the outcome of the failed opening as well, in the order the files were
    // opened.
    EXPECT_EQ (host.outcomes,
               (std::vector<FileOpener::Outcome> { FileOpener::Outcome::playlistOpened, FileOpener::Outcome::nothing }));
    const auto notices = dialogs().shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Playlist is not a valid Lyrevale Playlist file.");
    EXPECT_TRUE (notices[0].message.isEmpty());
    EXPECT_TRUE (log.contains ("Failed opening (corrupted) playlist: '" + bad.getFullPathName()));
    // The bad file was handed to the host too, so it is the host's answer that makes the opener
    // log the failure and show the notice.
    EXPECT_EQ (host.playlists, (std::vector<juce::File> { good, bad }));
    EXPECT_TRUE (host.offered.empty());
}

TEST_F (FileOpenerTest, AnUnrecognisedFileIsNamedInTheLogAndInAWarning)
{
    // The capture has to exist before the file is opened, or the logged line would be missed.
    lyrevale::test::LogCapture log;
    const auto file = root.write ("picture.jpg", "x");

    EXPECT_EQ (opener.openFile (file.getFullPathName(), true), FileOpener::Outcome::nothing);
    EXPECT_TRUE (log.contains ("File dropped '" + file.getFullPathName() + "' is not a recognized file."));
    const auto notices = dialogs().shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Invalid File Dropped.");
    EXPECT_EQ (notices[0].message, "The file dropped is not a recognized file:\n\n'" + file.getFullPathName());
}

TEST_F (FileOpenerTest, LabelColourSchemeFilesReplaceTheSchemesTheyHold)
{
    MarkerLabelSets schemes;
    auto settingsTree = MarkerLabelSets::getBuiltInDefaults();
    // Starts from the built-in schemes, so that the one-label chord set below is a visible change.
    ASSERT_TRUE (schemes.createLabelSets (settingsTree));
    context.markerLabelSets = &schemes;

    // A file of one scheme replaces the scheme of its kind.
    juce::ValueTree chords (IDs::ChordLabelSet);
    juce::ValueTree label (IDs::Label);
    label.setProperty (IDs::name, "Am7", nullptr);
    label.setProperty (IDs::color, "ff112233", nullptr);
    chords.appendChild (label, nullptr);
    const auto one = root / "chords.mset";
    ASSERT_TRUE (MarkerLabelSets::writeSchemeFile (chords, one));

    opener.openFile (one.getFullPathName(), true);
    // Only "Am7" is left: the labels in the file take the place of the chord set's former labels
    // instead of joining them.
    EXPECT_EQ (schemes.getChordLabelSet()->getLabels (true).joinIntoString (","), "Am7");

    // A file of all schemes replaces them all.
    const auto all = root / "all.mset";
    ASSERT_TRUE (MarkerLabelSets::writeSchemeFile (MarkerLabelSets::getBuiltInDefaults(), all));
    opener.openFile (all.getFullPathName(), true);
    // This also undoes the "Am7" change made above, so a file of all schemes overwrites sets that
    // were replaced earlier.
    EXPECT_TRUE (schemes.getTree().isEquivalentTo (MarkerLabelSets::getBuiltInDefaults()));
    EXPECT_TRUE (dialogs().shown.empty());

    // Anything else is refused without touching the schemes.
    const auto before = schemes.getTree().createCopy();
    opener.openFile (root.write ("broken.mset", "<Colours/>").getFullPathName(), true);
    // The comparison needs the deep copy in "before". A plain ValueTree copy shares its data with
    // the original and would still be equal after a change.
    EXPECT_TRUE (schemes.getTree().isEquivalentTo (before));
    ASSERT_EQ (dialogs().shownOfKind (Kind::notice).size(), 1u);
    EXPECT_EQ (dialogs().shownOfKind (Kind::notice)[0].title, "Invalid data file");
    EXPECT_TRUE (host.offered.empty());
}

TEST_F (FileOpenerTest, TheSongChooserOpensTheChosenSongAndRemembersItsFolder)
{
    const auto chosen = songFile ("Elsewhere/Chosen.song");

    // Each entry queued in files answers one chooser, and an empty optional stands for a cancelled
    // one. The answer has to be queued before the chooser is opened.
    dialogs().files.push_back (std::nullopt);
    opener.selectSongFile();
    EXPECT_TRUE (host.offered.empty()) << "cancelled";
    ASSERT_EQ (dialogs().shownOfKind (Kind::openChooser).size(), 1u);
    EXPECT_EQ (dialogs().shownOfKind (Kind::openChooser)[0].title, "Select Song...");
    // Nothing has been chosen yet, so the chooser starts in the song folder.
    EXPECT_EQ (dialogs().shownOfKind (Kind::openChooser)[0].location, root / "Songs");

    dialogs().files.push_back (chosen);
    opener.selectSongFile();
    EXPECT_EQ (lastOffered().getFile(), chosen);
    EXPECT_EQ (opener.getLastSongFolder(), chosen.getParentDirectory());

    // Cancelled again, because only the start location matters here. This is the third chooser of
    // the test, hence the last record is the one to read.
    dialogs().files.push_back (std::nullopt);
    opener.selectSongFile();
    EXPECT_EQ (dialogs().shownOfKind (Kind::openChooser).back().location, chosen.getParentDirectory());
}

TEST_F (FileOpenerTest, AVideoStartsAnImportUnlessItsSongExists)
{
    const auto clip = root.write ("Music/Clips/CLIP.MP4", "x");
    // Starting the import already counts as "songOpened", although no song has been handed to the
    // host yet.
    EXPECT_EQ (opener.openFile (clip.getFullPathName(), true), FileOpener::Outcome::songOpened);
    ASSERT_EQ (host.videoImports.size(), 1u);
    EXPECT_EQ (host.videoImports[0], clip);
    EXPECT_TRUE (host.offered.empty()) << "the song is made once the soundtrack has arrived";
    EXPECT_TRUE (dialogs().shownOfKind (Kind::notice).empty());

    // The host now declines the import, and the opener passes that on as "nothing" for the same
    // clip.
    host.accept = false;
    EXPECT_EQ (opener.openFile (clip.getFullPathName(), true), FileOpener::Outcome::nothing)
        << "no import started";
    host.accept = true;

    // Once a song was made for the video, opening it again opens that song, unless Shift asks for a new one.
    const auto existing = songFile ("Songs/Clips/CLIP.lvsong/CLIP.song");
    // Forgets the two earlier requests, so that the checks below see only imports started while
    // the song exists. The song is found by its mirrored place: "Music/Clips/CLIP.MP4" leads to
    // "Songs/Clips/CLIP.lvsong/CLIP.song".
    host.videoImports.clear();
    EXPECT_EQ (opener.openFile (clip.getFullPathName(), true), FileOpener::Outcome::songOpened);
    EXPECT_TRUE (host.videoImports.empty());
    EXPECT_EQ (lastOffered().getFile(), existing);
    EXPECT_EQ (opener.openFile (clip.getFullPathName(), false), FileOpener::Outcome::songOpened);
    EXPECT_EQ (host.videoImports.size(), 1u);

    // The host accepts everything at this point, so these two refusals are the opener's own.
    EXPECT_FALSE (opener.createFromVideo (root.write ("Music/clip.wav", "x"), false)) << "not a video";
    (root / "Music/folder.mp4").createDirectory();
    EXPECT_FALSE (opener.createFromVideo (root / "Music/folder.mp4", false)) << "a folder is no video";
}

TEST_F (FileOpenerTest, TheMediaChooserOffersAudioAndVideoAndOpensByKind)
{
    const auto wav = audioFile ("Downloads/Tune.wav");
    dialogs().files.push_back (wav);
    opener.selectMediaFile();

    const auto choosers = dialogs().shownOfKind (Kind::openChooser);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Select an audio or video file...");
    // The media chooser starts in the audio folder and keeps a last folder of its own, apart from
    // the one of the song chooser.
    EXPECT_EQ (choosers[0].location, root / "Music");
    // A recorded chooser carries its file patterns in message. Audio and video patterns have to
    // appear in the same chooser.
    for (const auto* pattern : { "*.wav", "*.flac", "*.mogg", "*.mp4", "*.mpg" })
        EXPECT_TRUE (choosers[0].message.contains (pattern)) << pattern;

    EXPECT_EQ (lastOffered().getPlaybackAudioFile (true), wav.getFullPathName());
    EXPECT_EQ (opener.getLastMediaFolder(), wav.getParentDirectory());
    EXPECT_EQ (host.outcomes, std::vector<FileOpener::Outcome> { FileOpener::Outcome::songOpened })
        << "the host hears of a chosen file's opening as of any other";
}

TEST_F (FileOpenerTest, RecentFileEntriesOpenTheirSongs)
{
    const auto first = songFile ("Songs/First.song");
    const auto second = songFile ("Songs/Second.song");
    auto& recent = context.settings->recentFiles;
    recent.addFile (first);
    recent.addFile (second); // the newest comes first

    // An item id is firstRecentFileItemId plus the position in the list, with the newest entry at
    // position 0. "Second" was added last and sits at 0, so the id plus 1 leads to "First".
    opener.openRecentFile (FileOpener::firstRecentFileItemId + 1);
    EXPECT_EQ (lastOffered().getFile(), first);
    // Opening "First" has not moved it to the top of the list here: position 0 still leads to
    // "Second".
    opener.openRecentFile (FileOpener::firstRecentFileItemId);
    EXPECT_EQ (lastOffered().getFile(), second);

    // With two entries the valid positions are 0 and 1. The ids tried are one below the range, one
    // just past its end, and zero.
    for (const int id : { FileOpener::firstRecentFileItemId - 1, FileOpener::firstRecentFileItemId + 2, 0 })
        opener.openRecentFile (id);
    EXPECT_EQ (host.offered.size(), 2u) << "ids that stand for no entry do nothing";
}

TEST_F (FileOpenerTest, AnnotationFilesNeedAnOpenSongAndABadLineIsNamed)
{
    CountingTracks tracks;
    // Returns the notice text as in the MIDI test, or an empty string when there is no single
    // "Cannot Open File" notice. The records are reset first, so each call judges only its own
    // file.
    const auto notice = [this] (const juce::File& file)
    {
        dialogs().reset();
        EXPECT_EQ (opener.openFile (file.getFullPathName(), true), FileOpener::Outcome::nothing);
        const auto notices = dialogs().shownOfKind (Kind::notice);
        return notices.size() == 1 && notices[0].title == "Cannot Open File" ? notices[0].message : juce::String();
    };

    // Without an open song, or without a work area, there is nothing to show them beside.
    const auto labels = root.write ("chords.lab", "0 1 C\n1 x G\n");
    // Both files have a valid first line and a faulty second one: "x" stands where the end time
    // belongs, and beat 0.25 comes after 0.5. The first openings nevertheless complain only about
    // the missing song, so that check comes before the file's content is reported on.
    const auto beats = root.write ("times.txt", "0.5 1\n0.25 2\n");
    EXPECT_TRUE (notice (labels).contains ("Open a song first: chord label files")) << notice (labels);
    EXPECT_TRUE (notice (beats).contains ("Open a song first: beats list files"));

    SongDocument song (audio);
    context.shownSong = &song;
    // An open song alone is not enough: the host still returns null for its reference tracks.
    EXPECT_TRUE (notice (beats).contains ("Open a song first")) << "no work area";

    // With both, a damaged file is refused by its line, and no lane appears.
    host.referenceTracks = &tracks;
    EXPECT_EQ (notice (labels), "chords.lab, Line 2: the end time \"x\" is not a number.");
    EXPECT_EQ (notice (beats), "times.txt, Line 2: the beat is not later than the beat on the line above.");
    // The valid first lines have not produced a lane either, so a file is taken as a whole or not
    // at all.
    EXPECT_EQ (tracks.added, 0);
    context.shownSong = nullptr;
}

TEST_F (FileOpenerTest, AnLrcFileIsImportedIntoTheOpenSongAndShowsTheLyricLane)
{
    lyrevale::test::RecordingSongServices services;
    // The opener hands lyrics to these services, which only record the request. What the import
    // yields is scripted through lrcImport, not read from the file.
    context.songDocumentServices = &services;
    const auto words = root.write ("words.lrc", "[00:01.00]Hello");

    // Without a song there is nothing to put lyrics in.
    EXPECT_EQ (opener.openFile (words.getFullPathName(), true), FileOpener::Outcome::nothing);
    auto notices = dialogs().shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("Open a song first")) << notices[0].message;
    EXPECT_TRUE (services.importedLrcFiles.empty());

    SongDocument song (audio);
    context.shownSong = &song;
    services.lrcImport = [] (const juce::File&) { return true; };
    dialogs().reset();
    // A successful import is reported as "nothing" too, because the open song stays and no other
    // song or playlist is opened.
    EXPECT_EQ (opener.openFile (words.getFullPathName(), true), FileOpener::Outcome::nothing);
    ASSERT_EQ (services.importedLrcFiles.size(), 1u);
    EXPECT_EQ (services.importedLrcFiles[0], words);
    EXPECT_EQ (services.lyricLaneShows, 1);
    EXPECT_TRUE (dialogs().shown.empty());

    // A file that yields no lines is reported, and no lane is shown for it.
    services.lrcImport = [] (const juce::File&) { return false; };
    opener.openFile (words.getFullPathName(), true);
    // The records were last reset before the successful import, which showed no dialog, so this
    // one notice belongs to the failed import.
    EXPECT_EQ (dialogs().shownOfKind (Kind::notice).size(), 1u);
    EXPECT_EQ (services.lyricLaneShows, 1);
    // Both pointers lead to locals of this test, while the context belongs to the fixture and
    // outlives them.
    context.shownSong = nullptr;
    context.songDocumentServices = nullptr;
}

TEST (FileOpenerSidePanel, AnOpeningTurnsAnOpenSidePanelToItsPageUnlessThePlaylistIsShown)
{
    using O = FileOpener::Outcome;
    // This tree holds no properties, so the cases with settingsOn run on the default values, which
    // let the panel change its page.
    juce::ValueTree settings ("AppSettings");
    juce::ValueTree bothOff ("AppSettings");
    bothOff.setProperty (IDs::OnAudioSongLoadedShowTab, 0, nullptr);
    bothOff.setProperty (IDs::OnPlaylistLoadedShowTab, 0, nullptr);

    // One row of the table: what was opened, the state of the side panel and of the settings, and
    // the page to turn to. An empty expected string means that the panel is left as it is.
    struct Case
    {
        O opened;
        bool open;
        const char* current;
        bool settingsOn, cover;
        const char* expected;
    };

    // The cover matters only for songs: a playlist turns the panel to its page without one. In the
    // first row all conditions are met, and each of the next four rows breaks one of them, so a
    // failure points at a single rule.
    const Case cases[] {
        { O::songOpened, true, "Browser", true, true, "Song Info" },
        { O::songOpened, true, "Browser", true, false, "" }, // nothing to show without a cover
        { O::songOpened, false, "Browser", true, true, "" }, // a closed panel stays closed
        { O::songOpened, true, "Playlist", true, true, "" }, // the playlist is never taken away
        { O::songOpened, true, "Browser", false, true, "" }, // "Do nothing"
        { O::playlistOpened, true, "Browser", true, false, "Playlist" },
        { O::playlistOpened, true, "Song Info", true, false, "Playlist" },
        { O::playlistOpened, false, "Browser", true, false, "" },
        { O::playlistOpened, true, "Playlist", true, false, "" },
        { O::playlistOpened, true, "Browser", false, false, "" },
        { O::nothing, true, "Browser", true, true, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileOpener::getSidePanelPageAfterOpen (c.opened, c.open, c.current, c.settingsOn ? settings : bothOff,
                                                          c.cover),
                   c.expected)
            << (int) c.opened << " open " << c.open << " on " << c.current << " settings " << c.settingsOn;
}
