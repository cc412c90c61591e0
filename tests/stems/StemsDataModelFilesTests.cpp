#include "audio/AudioEngine.h"
#include "audio/AudioStemFilesLoader.h"
#include "document/AudioDataModel.h"
#include "document/DataModelSongServices.h"
#include "document/SongDocument.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "stems/StemsDataModel.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** Settings whose songs folder and stem cache lie in a temporary folder, and the song's own stems
    "Vocals", "Drums" and "Bass" attached.
*/
class StemFilesTest : public ::testing::Test
{
protected:
    StemFilesTest()
    {
        context.audioEngine = &engine;
        context.jobPool = &pool;
        context.store.add (audio);
        context.store.add (stems);
        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::SongDir, songDir().getFullPathName(), nullptr);
        settings.setProperty (IDs::StemCacheDir, cacheDir().getFullPathName(), nullptr);
        stems.setStemMixer (lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums", "Bass" }), true);
    }

    ~StemFilesTest() override { context.shownSong = nullptr; }

    juce::File songDir() const { return root / "Songs"; }
    juce::File cacheDir() const { return root / "Cache"; }

    /** A path below a folder taken literally (juce::File::getChildFile reads a leading '~' as home). */
    static juce::File below (const juce::File& folder, const juce::String& relativePath)
    {
        return juce::File (folder.getFullPathName() + "/" + relativePath);
    }

    /** Makes a song document of that file the shown song. */
    void showSong (const juce::File& songFile)
    {
        song = std::make_unique<SongDocument> (audio, songFile);
        context.shownSong = song.get();
    }

    /** Writes the song's three saved stems, a tenth of a second long unless told, into the folder, and
        gives the song audio of that length to play beside them.
    */
    void writeSavedBandStems (const juce::File& folder, int numSamples = 4410)
    {
        ASSERT_TRUE (folder.createDirectory());
        for (const juce::String name : { "Vocals", "Drums", "Bass" })
            ASSERT_TRUE (lyrevale::test::writeAudioFile (folder.getChildFile (name + ".wav"),
                                                         lyrevale::test::makeChannelSines (2, 44100.0, numSamples),
                                                         44100.0)
                             .wasOk());
        audio.sampleRate = 44100.0;
        audio.memorySource = lyrevale::test::makeConstantSource (2, numSamples, 0.0f);
    }

    /** The job pool's unfinished task of that name, or null. */
    std::shared_ptr<ProgressMonitorTask> findRunningTask (const std::string& name) const
    {
        for (const auto& task : pool.getTasks())
            if (task->getName() == name && !task->isFinished())
                return task;
        return nullptr;
    }

    /** Shows Band.song with a second of drums in its stem cache. */
    void showBandWithCachedDrums()
    {
        showSong (songDir().getChildFile ("Band.song"));
        const auto folder = cacheDir().getChildFile ("Band.stems");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (lyrevale::test::writeAudioFile (folder.getChildFile ("Drums.wav"),
                                                     lyrevale::test::makeChannelSines (2, 44100.0, 44100), 44100.0)
                         .wasOk());
    }

    /** Shows Band.song with a drum stem in its stem cache, hides the mixer's drums and shows them
        again, so that the drum stem is being read; gives the mixer and that read.
    */
    void startReadingHiddenDrums (std::shared_ptr<MultiMixer>& mixer, std::shared_ptr<ProgressMonitorTask>& read)
    {
        ASSERT_NO_FATAL_FAILURE (showBandWithCachedDrums());

        mixer = stems.getStemMixer();
        ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
        mixer->clearTrackSource (1);
        ASSERT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
        read = findRunningTask (AudioStemFilesLoader::taskName);
    }

    /** True once every task of the job pool has ended (and so has told its caller). */
    bool allTasksFinished() const
    {
        for (const auto& task : pool.getTasks())
            if (!task->isFinished())
                return false;
        return true;
    }

    void writeFiles (const juce::File& folder, const juce::StringArray& names)
    {
        for (const auto& name : names)
            root.write (folder.getRelativePathFrom (root.getFile()) + "/" + name, "audio");
    }

    static juce::StringArray namesOf (const std::vector<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFileName());
        return names;
    }

    lyrevale::test::TestAppContext context;
    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    lyrevale::test::TemporaryFolder root;
    AudioDataModel audio;
    StemsDataModel stems;
    std::unique_ptr<SongDocument> song;
};
} // namespace

TEST_F (StemFilesTest, TheCacheFolderMirrorsTheSongsPlace)
{
    struct Case
    {
        juce::File songFile;
        juce::File expected;
    };
    const Case cases[] = {
        { songDir().getChildFile ("Band/Live.song"), cacheDir().getChildFile ("Band/Live.stems") },
        { songDir().getChildFile ("Band/Live.lvsong/Live.song"), cacheDir().getChildFile ("Band/Live.stems") },
        { songDir().getChildFile ("Live.song"), cacheDir().getChildFile ("Live.stems") },
        { juce::File ("/Live.song"), cacheDir().getChildFile ("Live.stems") },
        { (root / "elsewhere/My Band, Live/Live.song"), cacheDir().getChildFile ("My Band Live/Live.stems") },
        // Names that start with '~' are names, never the home folder.
        { below (songDir(), "~Band/~Live.song"), below (cacheDir(), "~Band/~Live.stems") },
        { below (songDir(), "~Band/~Live.lvsong/~Live.song"), below (cacheDir(), "~Band/~Live.stems") },
        { (root / "elsewhere/~Mine/~Live.song"), below (cacheDir(), "~Mine/~Live.stems") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stems.getStemCacheFolder (false, &c.songFile), c.expected) << c.songFile.getFullPathName();

    // Without a song file, the shown song's; without a shown song, the cache root.
    EXPECT_EQ (stems.getStemCacheFolder (false, nullptr), cacheDir());
    showSong (songDir().getChildFile ("Band/Live.song"));
    EXPECT_EQ (stems.getStemCacheFolder (false, nullptr), cacheDir().getChildFile ("Band/Live.stems"));
}

TEST_F (StemFilesTest, TheAudioFilesOwnCacheFolderComesFirstWhenItHoldsStems)
{
    audio.audioFilename = (root / "Music/Best: Of?/Live.mp3").getFullPathName();
    const auto audioFolder = cacheDir().getChildFile ("Best Of/Live");
    EXPECT_EQ (stems.getAudioFileStemFolder(), audioFolder);

    showSong (songDir().getChildFile ("Band/Live.song"));
    EXPECT_EQ (stems.getStemCacheFolder (true, nullptr), cacheDir().getChildFile ("Band/Live.stems"));

    writeFiles (audioFolder, { "Vocals.wav" });
    EXPECT_EQ (stems.getStemCacheFolder (true, nullptr), audioFolder);
}

// Two songs whose audio files have the same name in folders of the same name share the audio file's
// cache folder: the stems there (as long as the song they were made from) are not the other song's,
// which neither loads nor saves over them.
TEST_F (StemFilesTest, TheAudioFilesCacheFolderServesOnlyASongOfItsStemsLength)
{
    audio.audioFilename = (root / "Other Music/Live/Song.mp3").getFullPathName();
    showSong (songDir().getChildFile ("Other/Song.song"));
    const auto audioFolder = cacheDir().getChildFile ("Live/Song");
    const auto songFolder = cacheDir().getChildFile ("Other/Song.stems");
    ASSERT_EQ (stems.getAudioFileStemFolder(), audioFolder);

    // Stems of three seconds, made from the other song's Live/Song.mp3.
    ASSERT_TRUE (audioFolder.createDirectory());
    for (const auto* name : { "Vocals.wav", "Drums.wav" })
        ASSERT_TRUE (lyrevale::test::writeAudioFile (audioFolder.getChildFile (name),
                                                     lyrevale::test::makeChannelSines (2, 44100.0, 3 * 44100), 44100.0)
                         .wasOk());

    struct Case
    {
        double songSeconds;
        juce::File expected;
    };
    const Case cases[] = {
        { 0.0, audioFolder },  // the song's audio is not there yet
        { 3.0, audioFolder },  // the same audio
        { 3.4, audioFolder },  // as long, give or take an encoder's padding
        { 48.0, songFolder },  // another song
        { 1.5, songFolder },
    };

    for (const auto& c : cases)
    {
        audio.audioLength = c.songSeconds;
        const auto expected = c.expected.getFullPathName();
        EXPECT_EQ (stems.getStemCacheFolder (true, nullptr).getFullPathName(), expected) << c.songSeconds;
        EXPECT_EQ (stems.getStemsFolder (true).getFullPathName(), expected) << c.songSeconds;
        EXPECT_EQ (stems.getSaveFolder().getFullPathName(), expected) << c.songSeconds;
    }

    EXPECT_EQ (stems.countStemFiles(), 0) << "the other song's stems are not counted as this one's";
}

TEST_F (StemFilesTest, TheAudioFilesCacheFolderNeverLeavesTheCache)
{
    const juce::String longName = juce::String::repeatedString ("x", 140) + ".live";
    struct Case
    {
        juce::String audioFile, expected;
    };
    const Case cases[] = {
        { "Music/Band/...wav", "Band/_.." },
        { "Music/.../Song.wav", "_.../Song" },
        { "Music/Band/.wav", "Band/.wav" },
        { "Music/~Band/~Song.wav", "~Band/~Song" },
        { "Music/  /Song.flac", "_/Song" },
        { "Music/Band/" + longName + "/Song.ogg",
          juce::String::repeatedString ("x", 123) + ".live/Song" },
    };

    for (const auto& c : cases)
    {
        audio.audioFilename = (root / c.audioFile).getFullPathName();
        const auto folder = stems.getAudioFileStemFolder();
        EXPECT_TRUE (folder.isAChildOf (cacheDir())) << c.audioFile;
        EXPECT_EQ (folder.getRelativePathFrom (cacheDir()), c.expected) << c.audioFile;
    }
}

/** A stem cache folder on another file system than the songs' (moving a stem there is a copy),
    removed at the end; no folder when the machine has no second file system. */
struct StemCacheOnAnotherDisk
{
    explicit StemCacheOnAnotherDisk (const juce::File& songsFolder)
    {
        const juce::File otherDisk ("/dev/shm");
        struct stat cacheDisk {}, songsDisk {};
        if (!otherDisk.isDirectory() || ::stat (otherDisk.getFullPathName().toRawUTF8(), &cacheDisk) != 0
            || ::stat (songsFolder.getFullPathName().toRawUTF8(), &songsDisk) != 0 || cacheDisk.st_dev == songsDisk.st_dev)
            return;

        const auto made = otherDisk.getNonexistentChildFile ("lyrevale-stem-cache", {}, false);
        if (made.createDirectory().wasOk())
            folder = made;
    }

    ~StemCacheOnAnotherDisk()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;
};

TEST_F (StemFilesTest, StemsMovedToASongFolderOnAnotherDiskStayWhereTheyWereWhenTheCopyIsCutShort)
{
    // A stem cache on another file system than the songs: moving a stem there is a copy.
    const StemCacheOnAnotherDisk otherDisk (root.getFile());
    if (otherDisk.folder == juce::File())
        GTEST_SKIP() << "no second file system to hold the stem cache";
    const auto& cache = otherDisk.folder;
    context.settings->appSettings.setProperty (IDs::StemCacheDir, cache.getFullPathName(), nullptr);
    context.settings->appSettings.setProperty (IDs::SaveStemsToSongFolder, true, nullptr);

    const auto songFile = root.write ("Songs/Band/Live.lvsong/Live.song", "song");
    const auto cached = stems.getStemCacheFolder (false, &songFile);
    ASSERT_TRUE (cached.isAChildOf (cache)) << cached.getFullPathName();
    ASSERT_TRUE (cached.createDirectory().wasOk());
    const auto stemText = juce::String::repeatedString ("stem audio ", 1000);
    for (const auto* name : { "Vocals.wav", "Drums.wav" })
        ASSERT_TRUE (cached.getChildFile (name).replaceWithText (stemText));

    {
        // The song's disk fills up part-way through each copy.
        lyrevale::test::ScopedFileSizeLimit limit (4096);
        ASSERT_TRUE (limit.isActive());
        stems.copyStemsToSongFolder (songFile, songFile.getParentDirectory());
    }

    for (const auto* name : { "Vocals.wav", "Drums.wav" })
    {
        EXPECT_EQ (cached.getChildFile (name).loadFileAsString(), stemText) << name << " is lost";
        EXPECT_FALSE (songFile.getSiblingFile ("stems").getChildFile (name).exists()) << name << " is cut";
    }

    // With room on the disk they move whole.
    stems.copyStemsToSongFolder (songFile, songFile.getParentDirectory());
    for (const auto* name : { "Vocals.wav", "Drums.wav" })
    {
        EXPECT_EQ (songFile.getSiblingFile ("stems").getChildFile (name).loadFileAsString(), stemText) << name;
        EXPECT_FALSE (cached.getChildFile (name).exists()) << name;
    }
}

// The song folder reads its stems from wherever it finds one: a set split between the song folder and
// the stem cache would play with the stems that moved and never move the rest. A "stems" folder the
// move made for them goes again, so the song folder looks as it did before.
TEST_F (StemFilesTest, AStemSetThatDoesNotMoveWholeStaysInTheStemCache)
{
    const StemCacheOnAnotherDisk otherDisk (root.getFile());
    if (otherDisk.folder == juce::File())
        GTEST_SKIP() << "no second file system to hold the stem cache";
    const auto& cache = otherDisk.folder;
    context.settings->appSettings.setProperty (IDs::StemCacheDir, cache.getFullPathName(), nullptr);
    context.settings->appSettings.setProperty (IDs::SaveStemsToSongFolder, true, nullptr);

    struct Case
    {
        const char* song;
        bool hadStemsFolder;
        const char* otherFile; ///< a file the song folder's "stems" held before, or none
    };
    const Case cases[] = {
        { "Live", false, nullptr },
        { "Studio", true, nullptr },
        { "Demo", true, "notes.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.song);
        const auto songFile = root.write (juce::String ("Songs/Band/") + c.song + ".lvsong/" + c.song + ".song", "song");
        const auto cached = stems.getStemCacheFolder (false, &songFile);
        ASSERT_TRUE (cached.createDirectory().wasOk());

        const auto songFolderStems = songFile.getSiblingFile ("stems");
        if (c.hadStemsFolder)
        {
            ASSERT_TRUE (songFolderStems.createDirectory().wasOk());
        }
        if (c.otherFile != nullptr)
        {
            ASSERT_TRUE (songFolderStems.getChildFile (c.otherFile).replaceWithText ("keep"));
        }

        // The small stems fit on the full disk, the large one does not.
        const std::pair<const char*, juce::String> stemTexts[] = {
            { "Bass.wav", juce::String::repeatedString ("bass ", 100) },
            { "Vocals.wav", juce::String::repeatedString ("stem audio ", 1000) },
            { "Drums.wav", juce::String::repeatedString ("drum ", 100) },
        };
        for (const auto& [name, text] : stemTexts)
            ASSERT_TRUE (cached.getChildFile (name).replaceWithText (text));

        {
            lyrevale::test::ScopedFileSizeLimit limit (4096);
            ASSERT_TRUE (limit.isActive());
            stems.copyStemsToSongFolder (songFile, songFile.getParentDirectory());
        }

        for (const auto& [name, text] : stemTexts)
        {
            EXPECT_TRUE (cached.getChildFile (name).loadFileAsString() == text) << name << " left the stem cache";
            EXPECT_FALSE (songFolderStems.getChildFile (name).exists()) << name << " is in the song folder";
        }
        EXPECT_EQ (songFolderStems.isDirectory(), c.hadStemsFolder) << "the song folder's stems folder";
        if (c.otherFile != nullptr)
        {
            EXPECT_EQ (songFolderStems.getChildFile (c.otherFile).loadFileAsString(), "keep");
        }

        // The next save, with room on the disk, moves the whole set.
        stems.copyStemsToSongFolder (songFile, songFile.getParentDirectory());
        for (const auto& [name, text] : stemTexts)
        {
            EXPECT_TRUE (songFolderStems.getChildFile (name).loadFileAsString() == text) << name << " did not move";
            EXPECT_FALSE (cached.getChildFile (name).exists()) << name;
        }
    }
}

TEST_F (StemFilesTest, ASongFoldersStemsCountOnlyWithTwentyAudioFilesAtMost)
{
    showSong (songDir().getChildFile ("Band/Live.lvsong/Live.song"));
    const auto songFolderStems = songDir().getChildFile ("Band/Live.lvsong/stems");
    const auto cacheFolder = cacheDir().getChildFile ("Band/Live.stems");

    EXPECT_EQ (stems.getStemsFolder (true), cacheFolder);
    EXPECT_EQ (stems.getStemsFolder (false), cacheFolder);

    writeFiles (songFolderStems, { "Vocals.flac", "Drums.wav", "notes.txt" });
    EXPECT_EQ (stems.getStemsFolder (true), songFolderStems);
    EXPECT_EQ (stems.countStemFiles(), 2);

    for (int i = 0; i < 19; ++i)
        writeFiles (songFolderStems, { "extra" + juce::String (i) + ".wav" });
    EXPECT_TRUE (StemsDataModel::findStemAudioFiles (songFolderStems, StemsDataModel::maxStemFiles).empty());
    EXPECT_EQ (stems.getStemsFolder (true), cacheFolder);
    EXPECT_EQ (stems.countStemFiles(), 0);

    // With the song-folder setting, the song folder's stems folder is where stems go, files or not.
    context.settings->appSettings.setProperty (IDs::SaveStemsToSongFolder, true, nullptr);
    EXPECT_EQ (stems.getStemsFolder (false), songFolderStems);
}

TEST_F (StemFilesTest, StemFilesAreMatchedToTracksByExactName)
{
    const auto folder = root / "stems";
    writeFiles (folder, { "vocals.flac", "Bass.mogg", "Drums.txt", "Drums.wav", "Vocals.ogg" });

    EXPECT_EQ (namesOf (stems.listStemFiles (folder)), juce::StringArray ({ "Vocals.ogg", "Drums.wav", "Bass.mogg" }));
    EXPECT_EQ (namesOf (StemsDataModel::findStemAudioFiles (folder, 20)),
               juce::StringArray ({ "Bass.mogg", "Drums.wav", "Vocals.ogg", "vocals.flac" }));

    // A song whose audio is itself a set of stems has no stem files of its own.
    showSong (songDir().getChildFile ("Live.song"));
    writeFiles (cacheDir().getChildFile ("Live.stems"), { "Vocals.flac", "Bass.flac" });
    EXPECT_EQ (stems.countStemFiles(), 2);
    stems.setStemMixer (stems.getStemMixer(), false);
    EXPECT_EQ (stems.countStemFiles(), 0);
}

// A reopened song reads only the stems it shows; showing a hidden one reads its file, and the track
// counts as shown only once its audio is in the mixer. Without a file it stays hidden.
TEST_F (StemFilesTest, AHiddenStemWithoutAudioComesBackFromItsFile)
{
    ASSERT_NO_FATAL_FAILURE (showBandWithCachedDrums());

    auto& mixer = *stems.getStemMixer();
    for (auto track : { 1, 2 })
    {
        ASSERT_TRUE (stems.setTrackIgnored (track, true, nullptr, true));
        mixer.clearTrackSource (track);
    }

    EXPECT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    EXPECT_TRUE (stems.getTrackIgnored (1)) << "hidden until its audio is read";
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !stems.getTrackIgnored (1); }, 60000));
    ASSERT_NE (mixer.getTrackSource (1), nullptr);
    EXPECT_EQ (mixer.getTrackName (1), "Drums");
    EXPECT_EQ (mixer.getTrackSource (1)->getTotalLength(), 44100);

    EXPECT_TRUE (context.dialogs.shown.empty());

    // "Bass" has no file: no read starts, it stays hidden and silent, and the user learns why.
    stems.setTrackIgnored (2, false, nullptr, true);
    EXPECT_TRUE (stems.getTrackIgnored (2));
    EXPECT_EQ (mixer.getTrackSource (2), nullptr);
    const auto notices = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stem not shown");
    EXPECT_EQ (notices[0].message, "The stem \"Bass\" cannot be shown: its file is not in the folder \"" +
                                       cacheDir().getChildFile ("Band.stems").getFullPathName() +
                                       "\" any more. It stays hidden.");
}

// A song whose audio is a folder of stem files reads a hidden stem from that folder, not from a
// stems folder of its own, which it has none of.
TEST_F (StemFilesTest, AHiddenStemOfASongMadeOfStemFilesComesBackFromThatSet)
{
    const auto folder = root / "Multitrack";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (lyrevale::test::writeAudioFile (folder.getChildFile ("drums.wav"),
                                                 lyrevale::test::makeChannelSines (2, 44100.0, 22050), 44100.0)
                     .wasOk());
    showSong (songDir().getChildFile ("Multitrack.song"));
    audio.audioFilename = folder.getFullPathName();
    stems.setStemMixer (stems.getStemMixer(), false);

    auto& mixer = *stems.getStemMixer();
    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    mixer.clearTrackSource (1);

    EXPECT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !stems.getTrackIgnored (1); }, 60000));
    ASSERT_NE (mixer.getTrackSource (1), nullptr);
    EXPECT_EQ (mixer.getTrackSource (1)->getTotalLength(), 22050);
}

// The pitch panel shows a "Loading Stems" gauge from the start of a load of the saved stems to its end.
TEST_F (StemFilesTest, LoadingTheSavedStemsIsAnnouncedFromItsStartToItsEnd)
{
    struct LoadStates : StemsDataModel::Listener
    {
        std::vector<int> states;
        void stemLoadStateChanged (int state) override { states.push_back (state); }
    } log;
    stems.addListener (&log);

    showSong (songDir().getChildFile ("Band.song"));
    const auto folder = cacheDir().getChildFile ("Band.stems");
    ASSERT_NO_FATAL_FAILURE (writeSavedBandStems (folder));

    const auto detachStems = [this, &log]
    {
        audio.stemMixer = nullptr;
        stems.setStemMixer (nullptr, true);
        log.states.clear();
    };

    detachStems();
    stems.setStemsEnabled (true, false, true);
    EXPECT_EQ (log.states, std::vector<int> { 0 });
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&log] { return log.states.size() == 2; }, 60000));
    EXPECT_EQ (log.states, (std::vector<int> { 0, 1 }));
    EXPECT_TRUE (stems.hasStemMixer());

    // Stem files that cannot be read end the load without stems.
    detachStems();
    for (const juce::String name : { "Vocals", "Drums", "Bass" })
        folder.getChildFile (name + ".wav").replaceWithText ("not audio");
    stems.setStemsEnabled (true, false, true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&log] { return log.states.size() == 2; }, 60000));
    EXPECT_EQ (log.states, (std::vector<int> { 0, 2 }));
    EXPECT_FALSE (stems.hasStemMixer());
    stems.removeListener (&log);
}

TEST_F (StemFilesTest, SavedStemsWhoseFilesHaveGoneAreNamedAndTheOthersLoad)
{
    showSong (songDir().getChildFile ("Band.song"));
    const auto folder = cacheDir().getChildFile ("Band.stems");
    ASSERT_NO_FATAL_FAILURE (writeSavedBandStems (folder));
    const auto detachStems = [this]
    {
        audio.stemMixer = nullptr;
        stems.setStemMixer (nullptr, true);
    };
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

    // All there: loaded without a word.
    detachStems();
    stems.setStemsEnabled (true, false, true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return stems.hasStemMixer(); }, 60000));
    EXPECT_TRUE (context.dialogs.shown.empty());

    // One gone: the others load, and the user learns which one is missing.
    detachStems();
    ASSERT_TRUE (folder.getChildFile ("Drums.wav").deleteFile());
    stems.setStemsEnabled (true, false, true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return stems.hasStemMixer(); }, 60000));
    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "Vocals", "Bass" }));
    auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stems missing");
    EXPECT_EQ (notices[0].message, "These stems of the song are not in the folder \"" + folder.getFullPathName() +
                                       "\" any more: Drums. The other stems are loaded.");

    // All gone when the song is opened again: nothing loads, and the song plays its own audio.
    detachStems();
    ++audio.loadGeneration;
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_FALSE (stems.setStemsEnabled (true, false, true));
    EXPECT_FALSE (stems.isLoadingSavedStems());
    EXPECT_FALSE (stems.areStemsEnabled());
    notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_TRUE (notices[1].message.startsWith ("The song's stems (Vocals, Bass) are not in the folder")) << notices[1].message;

    // Asked again for the same song (another stem group of the pitch viewer): told once is enough.
    EXPECT_FALSE (stems.loadSavedStems());
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 2u);
}

// A song shown while the saved stems of the song before it still load gets its own stems loaded when
// asked for them, instead of being told a load runs and waiting for one that is not its own.
TEST_F (StemFilesTest, TheSavedStemsOfTheNextSongLoadWhileThoseOfTheSongBeforeStillLoad)
{
    struct LoadStates : StemsDataModel::Listener
    {
        std::vector<int> states;
        void stemLoadStateChanged (int state) override { states.push_back (state); }
    } log;

    showSong (songDir().getChildFile ("Band.song"));
    const auto folder = cacheDir().getChildFile ("Band.stems");
    ASSERT_NO_FATAL_FAILURE (writeSavedBandStems (folder));
    audio.stemMixer = nullptr;
    stems.setStemMixer (nullptr, true);
    stems.addListener (&log);

    ASSERT_TRUE (stems.loadSavedStems());

    // The next song's audio is in before that load has ended.
    ++audio.loadGeneration;
    EXPECT_TRUE (stems.loadSavedStems());
    EXPECT_EQ (log.states, (std::vector<int> { 0, 0 })) << "a load of its own starts";

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return stems.hasStemMixer(); }, 60000));
    EXPECT_FALSE (stems.isLoadingSavedStems());
    EXPECT_EQ (log.states.back(), 1);
    stems.removeListener (&log);
}

// A song left while its saved stems still load takes the load with it: the load is stopped, the
// "Loading Stems" gauge comes down at once and the load's end installs nothing. The next song loads
// stems of its own.
TEST_F (StemFilesTest, ASongLeftWhileItsSavedStemsLoadTakesTheLoadAlong)
{
    struct LoadStates : StemsDataModel::Listener
    {
        std::vector<int> states;
        void stemLoadStateChanged (int state) override { states.push_back (state); }
    } log;
    DataModelSongServices services { context.store };
    context.songDocumentServices = &services;

    showSong (songDir().getChildFile ("Band.song"));
    ASSERT_NO_FATAL_FAILURE (writeSavedBandStems (cacheDir().getChildFile ("Band.stems")));
    audio.stemMixer = nullptr;
    stems.setStemMixer (nullptr, true);
    stems.addListener (&log);

    ASSERT_TRUE (stems.loadSavedStems());
    const auto load = findRunningTask (AudioStemFilesLoader::taskName);
    ASSERT_NE (load, nullptr);

    song->abortLoadingAndAnalysis();
    EXPECT_TRUE (load->isAborted());
    EXPECT_FALSE (stems.isLoadingSavedStems());
    EXPECT_EQ (log.states, (std::vector<int> { 0, 2 }));

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&load] { return load->isFinished(); }, 60000));
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_TRUE (audio.stemMixer == nullptr);
    EXPECT_EQ (log.states, (std::vector<int> { 0, 2 })) << "its end says nothing more";
    stems.cancelStemLoads();
    EXPECT_EQ (log.states, (std::vector<int> { 0, 2 })) << "with no load running there is nothing to end";

    // The next song, with stems of half the length.
    showSong (songDir().getChildFile ("Duo.song"));
    ++audio.loadGeneration;
    ASSERT_NO_FATAL_FAILURE (writeSavedBandStems (cacheDir().getChildFile ("Duo.stems"), 2205));
    ASSERT_TRUE (stems.loadSavedStems());
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return stems.hasStemMixer(); }, 60000));
    EXPECT_EQ (stems.getStemMixer()->getTrackSource (0)->getTotalLength(), 2205);
    EXPECT_FALSE (stems.isLoadingSavedStems());
    EXPECT_EQ (log.states, (std::vector<int> { 0, 2, 0, 1 }));
    stems.removeListener (&log);
    context.songDocumentServices = nullptr;
}

// A hidden stem still being read back when its song is left stops being read, and a hidden stem of
// the next song comes back from its own file at once instead of waiting for that read to end.
TEST_F (StemFilesTest, AHiddenStemStillBeingReadWhenItsSongIsLeftHoldsUpNoStemOfTheNextSong)
{
    DataModelSongServices services { context.store };
    context.songDocumentServices = &services;

    std::shared_ptr<MultiMixer> left;
    std::shared_ptr<ProgressMonitorTask> read;
    ASSERT_NO_FATAL_FAILURE (startReadingHiddenDrums (left, read));
    ASSERT_NE (read, nullptr);

    song->abortLoadingAndAnalysis();
    EXPECT_TRUE (read->isAborted());
    EXPECT_FALSE (stems.hasStemMixer());

    // The next song, whose drums are hidden and were not read.
    showSong (songDir().getChildFile ("Duo.song"));
    const auto duoFolder = cacheDir().getChildFile ("Duo.stems");
    ASSERT_TRUE (duoFolder.createDirectory());
    ASSERT_TRUE (lyrevale::test::writeAudioFile (duoFolder.getChildFile ("Drums.wav"),
                                                 lyrevale::test::makeChannelSines (2, 44100.0, 22050), 44100.0)
                     .wasOk());
    const auto next = lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums", "Bass" });
    stems.setStemMixer (next, true);
    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    next->clearTrackSource (1);

    EXPECT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return allTasksFinished(); }, 60000));
    EXPECT_FALSE (stems.getTrackIgnored (1));
    ASSERT_NE (next->getTrackSource (1), nullptr);
    EXPECT_EQ (next->getTrackSource (1)->getTotalLength(), 22050) << "read from the next song's own file";
    EXPECT_EQ (left->getTrackSource (1), nullptr) << "the song left gets nothing";
    context.songDocumentServices = nullptr;
}

// The same for a song that gets a new stem mixer (new stems made for it) while a hidden stem of the
// one before is still being read: that stem of the new mixer is read at once when it is shown.
TEST_F (StemFilesTest, AHiddenStemStillBeingReadForAReplacedMixerHoldsUpNoStemOfTheNewOne)
{
    std::shared_ptr<MultiMixer> replaced;
    std::shared_ptr<ProgressMonitorTask> read;
    ASSERT_NO_FATAL_FAILURE (startReadingHiddenDrums (replaced, read));
    ASSERT_NE (read, nullptr);

    const auto next = lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums", "Bass" });
    stems.setStemMixer (next, true);
    EXPECT_TRUE (read->isAborted());
    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    next->clearTrackSource (1);

    EXPECT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return allTasksFinished(); }, 60000));
    EXPECT_FALSE (stems.getTrackIgnored (1));
    ASSERT_NE (next->getTrackSource (1), nullptr) << "the new mixer's stem is read from its file";
    EXPECT_EQ (next->getTrackSource (1)->getTotalLength(), 44100);
    EXPECT_EQ (replaced->getTrackSource (1), nullptr) << "the mixer replaced gets nothing";
}
