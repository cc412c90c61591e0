/*
 * Tests for SongFolderRules, which decides where a song file goes for a given audio file, how an
 * audio path is written into a song, and how that stored path is turned back into a file. The path
 * tests build a small folder tree under a temporary root, run a table of cases through the rules
 * and compare full paths, with the case name or input printed on failure. Storing and resolving
 * have to agree, so one test sends paths through both steps. The later tests cover song folders,
 * joining names literally, and the folders read from the application settings.
 */
#include "document/Identifiers.h"
#include "document/SongFolderRules.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

namespace
{
/** Songs, audio, other-audio and stem-cache folders side by side in a temporary folder. */
struct SongFolderFixture
{
    // The initialiser order matters: songs, audio, other audio, stem cache, then the mirroring
    // flag. Swapping two of the paths would still compile.
    SongFolderRules makeRules (bool mirror = true) const
    {
        return SongFolderRules ({ root / "Songs", root / "Music", root / "Other", root / "Stems", mirror });
    }

    // Turns a table entry such as "Music/Band/Song.mp3" into the full path string that the rules
    // take or return.
    juce::String path (const juce::String& relative) const { return (root / relative).getFullPathName(); }

    // The configured folders and the expected paths both start from this root, so the tables do
    // not depend on where it lies on disk.
    lyrevale::test::TemporaryFolder root;
};
} // namespace

// The mirrored place is the audio path with its configured folder cut off, put under Songs, with
// the extension replaced by .song.
TEST (SongFolderRules, MirrorsTheAudioFoldersInTheSongsFolder)
{
    struct Case
    {
        const char* name;
        bool mirror;
        juce::String audio;                // relative to the fixture, or absolute when it starts with '/'
        std::vector<const char*> existing; // files made first, relative to the fixture
        juce::String expected;             // relative to the fixture
    };
    // Inside a configured folder the subfolders are kept, so Music/Band/Album/Song.mp3 gives
    // Songs/Band/Album/Song.song. Elsewhere just the parent folder's name is kept, without the
    // characters ':' and '?', so Downloads/Odd:Name?/Track.mp3 gives Songs/OddName/Track.song. A
    // Song.lvsong folder is chosen only if it already holds Song.song; one with just notes.txt in
    // it is passed over. With mirroring off the song lands directly in Songs, whatever the audio
    // folder was.
    const Case cases[] = {
        { "inside the audio folder", true, "Music/Band/Album/Song.mp3", {}, "Songs/Band/Album/Song.song" },
        { "its song folder exists",
          true,
          "Music/Band/Album/Song.mp3",
          { "Songs/Band/Album/Song.lvsong/Song.song" },
          "Songs/Band/Album/Song.lvsong/Song.song" },
        { "an empty song folder",
          true,
          "Music/Band/Album/Song.mp3",
          { "Songs/Band/Album/Song.lvsong/notes.txt" },
          "Songs/Band/Album/Song.song" },
        { "directly in the audio folder", true, "Music/Song.flac", {}, "Songs/Song.song" },
        { "inside the other folder", true, "Other/Live/Take.wav", {}, "Songs/Live/Take.song" },
        { "elsewhere", true, "Downloads/Odd:Name?/Track.mp3", {}, "Songs/OddName/Track.song" },
        { "a folder named like a drive", true, "Downloads/C:/Track.mp3", {}, "Songs/C/Track.song" },
        { "a name that starts with a tilde", true, "Downloads/~mix/~take.mp3", {}, "Songs/~mix/~take.song" },
        { "the file-system root", true, "/Song.mp3", {}, "Songs/Song.song" },
        { "mirroring off", false, "Music/Band/Album/Song.mp3", {}, "Songs/Song.song" },
        { "mirroring off, elsewhere", false, "Downloads/Odd/Song.mp3", {}, "Songs/Song.song" },
        { "a stem folder in the stem cache",
          true,
          "Stems/Band/Song",
          { "Stems/Band/Song/vocals.flac" },
          "Songs/Band/Song.song" },
        { "a stem folder, mirroring off",
          false,
          "Stems/Band/Song",
          { "Stems/Band/Song/vocals.flac" },
          "Songs/Song.song" },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case keeps files from leaking between cases. The "empty song
        // folder" case uses the same audio path as the one before it and would otherwise find the
        // Song.song left there.
        SongFolderFixture fixture;
        for (auto* existing : c.existing)
            fixture.root.write (existing, "x");

        // A leading '/' marks a path that must not be joined to the root, which the file-system
        // root case needs.
        const auto audio = c.audio.startsWithChar ('/') ? juce::File (c.audio) : fixture.root / c.audio;
        const auto rules = fixture.makeRules (c.mirror);
        EXPECT_EQ (rules.getMirroredSongFile (audio).getFullPathName(), fixture.path (c.expected)) << c.name;
        // The default song file has to match the mirrored one in every case, including those with
        // mirroring off.
        EXPECT_EQ (rules.getDefaultSongFileFor (audio), rules.getMirroredSongFile (audio)) << c.name;
    }
}

TEST (SongFolderRules, StoresAudioPathsRelativeToTheAudioFolders)
{
    SongFolderFixture fixture;
    const auto rules = fixture.makeRules();
    // Here the other folder lies inside the audio folder, so one file can belong to both. The stem
    // cache is left unset.
    const SongFolderRules nested (
        { fixture.root / "Songs", fixture.root / "Music", fixture.root / "Music/Other", {}, true });

    struct Case
    {
        const char* name;
        // A reference to one of the two rule sets above, which outlive the table.
        const SongFolderRules& rules;
        juce::String path;
        juce::String stored;
    };
    // Music/Other/Take.wav could be stored as Other/Take.wav or Take.wav; with no file at
    // Music/Take.wav, the form relative to the other folder is expected. A path outside both
    // folders, the audio folder itself and a file whose name starts with a dot stay absolute. A
    // path that is already relative comes back unchanged, backslash included.
    const Case cases[] = {
        { "inside the audio folder", rules, fixture.path ("Music/Band/Song.mp3"), "Band/Song.mp3" },
        { "inside the other folder", rules, fixture.path ("Other/Live/Take.wav"), "Live/Take.wav" },
        { "the other folder wins", nested, fixture.path ("Music/Other/Take.wav"), "Take.wav" },
        { "elsewhere", rules, fixture.path ("Downloads/Song.mp3"), fixture.path ("Downloads/Song.mp3") },
        { "on another mount", rules, "/media/usb/Song.mp3", "/media/usb/Song.mp3" },
        { "a hidden file", rules, fixture.path ("Music/.Song.mp3"), fixture.path ("Music/.Song.mp3") },
        { "the audio folder itself", rules, fixture.path ("Music"), fixture.path ("Music") },
        { "already relative", rules, "Band\\Song.mp3", "Band\\Song.mp3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.rules.toStoredAudioPath (c.path), c.stored) << c.name;
}

// A relative path is looked for in the audio folder before the other-audio folder, so a file at the same
// place in both must not be stored relative to the other one: the song would play the wrong file.
TEST (SongFolderRules, AStoredAudioPathFindsTheFileItWasMadeFrom)
{
    SongFolderFixture fixture;
    const auto rules = fixture.makeRules();
    const SongFolderRules nested (
        { fixture.root / "Songs", fixture.root / "Music", fixture.root / "Music/Other", {}, true });
    const auto songFile = fixture.root.write ("Songs/Song.lvsong/Song.song", "<SongData/>");
    // Band/Song.mp3 exists under both Music and Other, and Take.wav under both Music and
    // Music/Other, so the short relative form would be ambiguous. Other/Live/Take.wav has no such
    // twin.
    for (const auto* name : { "Music/Band/Song.mp3", "Other/Band/Song.mp3", "Music/Take.wav", "Music/Other/Take.wav",
                              "Other/Live/Take.wav" })
        fixture.root.write (name, name);

    struct Case
    {
        const char* name;
        const SongFolderRules& rules;
        juce::String file;   // relative to the fixture
        juce::String stored; // relative to the fixture when it starts with '@'
    };
    // Stored as "Band/Song.mp3", the file in Other would resolve to the one in Music, so its full
    // path is kept. In the nested setup "Take.wav" would find Music/Take.wav, but
    // "Other/Take.wav", taken from the audio folder, still names the right file.
    const Case cases[] = {
        { "in the other folder, the same place in the audio folder taken", rules, "Other/Band/Song.mp3",
          "@Other/Band/Song.mp3" },
        { "in the other folder inside the audio folder, its name taken there", nested, "Music/Other/Take.wav",
          "Other/Take.wav" },
        { "in the audio folder", rules, "Music/Band/Song.mp3", "Band/Song.mp3" },
        { "in the other folder alone", rules, "Other/Live/Take.wav", "Live/Take.wav" },
    };

    for (const auto& c : cases)
    {
        const auto stored = c.rules.toStoredAudioPath (fixture.path (c.file));
        EXPECT_EQ (stored, c.stored.startsWithChar ('@') ? fixture.path (c.stored.substring (1)) : c.stored) << c.name;
        // The round trip is the real requirement: whichever form was stored, resolving it must
        // give back the very file it came from.
        EXPECT_EQ (c.rules.resolveStoredPath (stored, songFile), fixture.path (c.file)) << c.name;
    }
}

TEST (SongFolderRules, FindsStoredAudioPathsAgain)
{
    SongFolderFixture fixture;
    const auto rules = fixture.makeRules();
    const auto songFile = fixture.root.write ("Songs/Song.lvsong/Song.song", "<SongData/>");
    // Beside.mp3 is written both next to the song and in Music/Band, so the result shows which
    // place is searched first.
    fixture.root.write ("Songs/Song.lvsong/Beside.mp3", "x");
    fixture.root.write ("Music/Band/Song.mp3", "x");
    fixture.root.write ("Music/Band/Beside.mp3", "x");
    fixture.root.write ("Other/Live/Take.wav", "x");
    // This file lies one level above Music, so "../Secret.mp3" names something that exists. The
    // empty result expected for it therefore comes from refusing to climb out, not from a missing
    // file.
    fixture.root.write ("Secret.mp3", "x");
    fixture.root.makeFolder ("Songs/Song.lvsong/StemFolder");

    struct Case
    {
        const char* name;
        juce::String stored;
        juce::String expected; // relative to the fixture when it does not start with '/', empty for none
    };
    // Whatever the stored form, the last name in the path is first looked for beside the song.
    // That is the only way a Windows path is found here: Song.mp3 exists in Music/Band, yet
    // "C:\\Users\\me\\Music\\Song.mp3" gives nothing. A missing absolute path with a leading '/'
    // is returned as it is, while a missing relative one gives an empty string. The names "." and
    // ".." must not match the song's folder or its parent.
    const Case cases[] = {
        { "empty", "", "" },
        { "relative, in the audio folder", "Band/Song.mp3", "Music/Band/Song.mp3" },
        { "relative, in the other folder", "Live/Take.wav", "Other/Live/Take.wav" },
        { "relative with backslashes", "Band\\Song.mp3", "Music/Band/Song.mp3" },
        { "relative, nowhere", "Band/Gone.mp3", "" },
        { "a file beside the song wins over its stored place", "Band/Beside.mp3", "Songs/Song.lvsong/Beside.mp3" },
        { "beside the song, stored absolute", fixture.path ("Music/Band/Beside.mp3"), "Songs/Song.lvsong/Beside.mp3" },
        { "absolute and missing", "/gone/Song.mp3", "/gone/Song.mp3" },
        { "Windows absolute, beside the song", "C:\\Users\\me\\Music\\Beside.mp3", "Songs/Song.lvsong/Beside.mp3" },
        { "Windows absolute, not beside", "C:\\Users\\me\\Music\\Song.mp3", "" },
        { "Windows network path", "\\\\server\\music\\Song.mp3", "" },
        { "a stem folder with a trailing separator", "D:\\Stems\\StemFolder\\", "Songs/Song.lvsong/StemFolder" },
        { "the parent name", "..", "" },
        { "the folder's own name", ".", "" },
        { "climbing out of the audio folder", "../Secret.mp3", "" },
        { "climbing out, Windows style", "..\\Secret.mp3", "" },
    };

    for (const auto& c : cases)
    {
        // An empty expectation must stay empty; joined to the root it would become a real path and
        // could not match "nothing found".
        const auto expected =
            c.expected.isEmpty() || c.expected.startsWithChar ('/') ? c.expected : fixture.path (c.expected);
        EXPECT_EQ (rules.resolveStoredPath (c.stored, songFile), expected) << c.name;
    }
}

TEST (SongFolderRules, SongFoldersAndTheirFiles)
{
    SongFolderFixture fixture;
    // Only the folder is made on disk. Neither Take 1.song exists, so the answers below follow
    // from names and locations.
    const auto folder = fixture.root.makeFolder ("Songs/Take 1.lvsong");
    const auto loose = fixture.root / "Songs/Take 1.song";

    // A song folder resolves to the .song file of the same name inside it, and a loose song file
    // resolves to itself.
    EXPECT_EQ (SongFolderRules::resolveSongFile (folder), folder.getChildFile ("Take 1.song"));
    EXPECT_EQ (SongFolderRules::resolveSongFile (loose), loose);
    // The song folder for a loose file is its sibling with the extension .lvsong.
    EXPECT_EQ (SongFolderRules::getSongFolderFor (loose), folder);
    EXPECT_TRUE (SongFolderRules::isInSongFolder (folder.getChildFile ("Take 1.song")));
    EXPECT_FALSE (SongFolderRules::isInSongFolder (loose));

    const auto rules = fixture.makeRules();
    // With true the path is given relative to the songs folder, with false in full.
    EXPECT_EQ (rules.getSongFilePath (folder.getChildFile ("Take 1.song"), true), "Take 1.lvsong/Take 1.song");
    EXPECT_EQ (rules.getSongFilePath (loose, false), loose.getFullPathName());
    EXPECT_TRUE (rules.isInsideSongDir (loose));
    EXPECT_FALSE (rules.isInsideSongDir (fixture.root / "Music/Take 1.song"));
}

// Names joined to folders are the literal names: a leading '~' is no home folder.
TEST (SongFolderRules, JoinsNamesThatStartWithATildeAsTheyAre)
{
    const juce::File folder ("/music/set");
    struct Case
    {
        const char* relativePath;
        const char* expected;
    };
    // Leading dots still work as path steps: "../~other/a.song" climbs from /music/set to /music
    // before the rest is added.
    const Case paths[] = {
        { "~mix/~take.song", "/music/set/~mix/~take.song" },
        { "~", "/music/set/~" },
        { "./~take.song", "/music/set/~take.song" },
        { "../~other/a.song", "/music/~other/a.song" },
        { "plain/a.song", "/music/set/plain/a.song" },
    };
    for (const auto& c : paths)
        EXPECT_EQ (SongFolderRules::getRelativeChildByPath (folder, c.relativePath).getFullPathName(), c.expected)
            << c.relativePath;

    struct ExtensionCase
    {
        const char* file;
        const char* extension;
        const char* expected;
    };
    // The extension may come with or without its dot. Only the last one is replaced, so ~a.b.wav
    // becomes ~a.b.flac; a name without one gets it appended, and an empty extension removes the
    // old one together with its dot.
    const ExtensionCase extensions[] = {
        { "/music/set/~x.mp3", "lrc", "/music/set/~x.lrc" },
        { "/music/set/~Live", ".song", "/music/set/~Live.song" },
        { "/music/set/~a.b.wav", ".flac", "/music/set/~a.b.flac" },
        { "/music/set/song.mp3", "", "/music/set/song" },
    };
    for (const auto& c : extensions)
    {
        const juce::File file (c.file);
        EXPECT_EQ (SongFolderRules::withFileExtensionByName (file, c.extension).getFullPathName(), c.expected)
            << c.file;
        // For names without a tilde the result must equal JUCE's own withFileExtension, so the two
        // differ only where the tilde matters.
        if (!juce::String (c.file).contains ("~"))
        {
            EXPECT_EQ (SongFolderRules::withFileExtensionByName (file, c.extension),
                       file.withFileExtension (c.extension));
        }
    }
    // An unset file stays unset instead of turning into a file named just ".lrc".
    EXPECT_EQ (SongFolderRules::withFileExtensionByName ({}, ".lrc"), juce::File());
}

TEST (SongFolderRules, TakesItsFoldersFromTheSettings)
{
    // Both blocks below share these settings, so the check of the defaults has to run before the
    // second block stores anything.
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();

    {
        SCOPED_TRACE ("nothing stored");
        const auto folders = SongFolderRules::fromSettings (settings).getFolders();
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        EXPECT_EQ (folders.songDir, documents.getChildFile ("Lyrevale/Songs"));
        EXPECT_EQ (folders.stemCacheDir, documents.getChildFile ("Lyrevale/Stems"));
        // Audio and other audio both fall back to the user's music folder, so by default the two
        // are the same place.
        EXPECT_EQ (folders.audioDir, music);
        EXPECT_EQ (folders.otherDir, music);
        EXPECT_TRUE (folders.mirrorAudioDirForSongs);
        EXPECT_FALSE (settings.getCopyAudioToSongFolder());
        EXPECT_FALSE (settings.getSaveStemsToSongFolder());
    }
    {
        SCOPED_TRACE ("stored values, one of them not a full path");
        const auto base = context.getFolder();
        settings.appSettings.setProperty (IDs::SongDir, base.getChildFile ("S").getFullPathName(), nullptr);
        settings.appSettings.setProperty (IDs::AudioDir, base.getChildFile ("A").getFullPathName(), nullptr);
        // A value that is not a full path is ignored, and the default directory for that setting
        // is used in its place.
        settings.appSettings.setProperty (IDs::OtherDir, "relative/folder", nullptr);
        settings.appSettings.setProperty (IDs::CopyAudioToSongFolder, true, nullptr);
        // The mirroring flag is kept in uiState, unlike the folders and the copy flag, which are
        // in appSettings.
        settings.uiState.setProperty (IDs::MirrorAudioDirForSongs, false, nullptr);

        const auto folders = SongFolderRules::fromSettings (settings).getFolders();
        EXPECT_EQ (folders.songDir, base.getChildFile ("S"));
        EXPECT_EQ (folders.audioDir, base.getChildFile ("A"));
        EXPECT_EQ (folders.otherDir, AppSettings::getDefaultDirectory (IDs::OtherDir));
        EXPECT_FALSE (folders.mirrorAudioDirForSongs);
        EXPECT_TRUE (settings.getCopyAudioToSongFolder());
    }
}
