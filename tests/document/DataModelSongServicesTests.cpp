/*
 * Checks DataModelSongServices as the link between a SongDocument and the application's models.
 * Some tests drive a song and read the effects from the models, others call the services directly.
 * The fixture puts the models in the context's store and hands the services to the context; a
 * scripted audio model lets a test decide when audio arrives and how long it is. The tests that
 * need a stems model build a context of their own.
 */
#include "audio/DspDataModel.h"
#include "audio/MultiMixer.h"
#include "document/AudioDataModel.h"
#include "document/DataModelSongServices.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "stems/StemsDataModel.h"
#include "support/RecordingSongServices.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

namespace
{
/** The application's own models behind a song document, as the running program has them. */
struct SongOverModels : ::testing::Test
{
    // The services member is already built when this body runs, before these models are added. The
    // tests therefore rely on the services finding models in the store when they are used, not on
    // construction.
    SongOverModels()
    {
        context.store.add (dsp);
        context.store.add (transport);
        context.store.add (beats);
        context.store.add (chords);
        context.store.add (viewArea);
        context.store.add (notes);
        context.songDocumentServices = &services;
        context.putSongFoldersIn (root.getFile());
    }

    // Members are destroyed in reverse order, so the context, declared first, still has its store
    // when the services made from it go.
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    DspDataModel dsp;
    TransportModel transport;
    BeatsDataModel beats { juce::ValueTree (IDs::Beats) };
    ChordsDataModel chords;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    DataModelSongServices services { context.store };
    lyrevale::test::ScriptedAudioModel audio;
};
} // namespace

TEST_F (SongOverModels, ANewSongsAudioSetsTheSharedViewAndTheGridsLength)
{
    SongDocument song (audio);
    ASSERT_TRUE (song.createNewSong (root.write ("Music/Song.mp3", "audio")).wasOk());
    song.Activate();
    audio.deliverSource (300.0);

    EXPECT_EQ (viewArea.totalRange.get(), juce::Range<double> (0.0, 300.0));
    EXPECT_EQ (viewArea.visibleRange.get(), juce::Range<double> (0.0, 30.0));
    EXPECT_DOUBLE_EQ (beats.audioLength.get(), 300.0);
    EXPECT_EQ (services.getNumBeatEntries(), 0);
}

TEST_F (SongOverModels, StartingFromTheBeginningRewindsTheTransport)
{
    // A start time and a loop to clear, so that the checks below can tell a reset from values that
    // were never touched.
    transport.lastPlayheadStartTime = 42.0;
    transport.setLooping (true, nullptr);

    SongDocument song (audio, {}, SongDocument::startFromBeginning);
    ASSERT_TRUE (song.createNewSong (root.write ("Music/Song.mp3", "audio")).wasOk());
    song.Activate();
    EXPECT_FALSE (transport.isLooping.get());
    EXPECT_DOUBLE_EQ (transport.lastPlayheadStartTime.get(), 0.0);
    EXPECT_DOUBLE_EQ (transport.playheadTime.get(), 0.0);

    // Activating has already stopped the loop, so it is switched on again; otherwise the last
    // check would pass without detaching doing anything.
    transport.setLooping (true, nullptr);
    song.detachFromDataModels();
    EXPECT_FALSE (transport.isLooping.get()) << "a song that goes leaves no loop running";
}

TEST_F (SongOverModels, ANewSongStartsPlayingThroughTheApplicationsPlayCommand)
{
    int plays = 0;
    services.setPlayCommand ([&plays] { ++plays; });

    SongDocument song (audio, {}, SongDocument::startFromBeginning);
    ASSERT_TRUE (song.createNewSong (root.write ("Music/Song.mp3", "audio")).wasOk());
    song.Activate();
    audio.loadCompletely (300.0);
    // Runs pending messages before counting, so a play command posted during loading has arrived,
    // and an unwanted second one would show as well.
    lyrevale::test::pumpMessages (50);

    EXPECT_EQ (plays, 1);
}

TEST_F (SongOverModels, ASongRecordsTheMasterVolumeAndAsksTheChordsModelForChordsAndKey)
{
    dsp.masterVolume = 0.7f;
    chords.chords.appendChild (juce::ValueTree (IDs::Marker), nullptr);
    chords.key = "Em";

    SongDocument song (audio);
    ASSERT_TRUE (song.createNewSong (root.write ("Music/Song.mp3", "audio")).wasOk());

    // If the DspData child were missing, getChildWithName would give an invalid tree whose
    // property reads as 0, so the check would fail without crashing.
    EXPECT_FLOAT_EQ ((float) song.getSongTree().getChildWithName (IDs::DspData)[IDs::masterVolume], 0.7f);
    EXPECT_EQ (services.getNumChords(), 1);
    EXPECT_EQ (services.getKey(), "Em");
}

TEST_F (SongOverModels, OnlyAPlayheadAtTheEndOfTheAudioIsRewound)
{
    struct Case
    {
        double playhead, audioLength, expected;
    };
    // The first playhead is 0.005 short of the end and still counts as being there, so the
    // comparison allows a small gap. 120 of 300 stays put. The last case has audio of no length,
    // where the result is 0 whether or not a rewind happens.
    const Case cases[] = {
        { 299.995, 300.0, 0.0 }, { 300.0, 300.0, 0.0 }, { 120.0, 300.0, 120.0 }, { 0.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        transport.playheadTime = c.playhead;
        transport.lastPlayheadStartTime = 42.0;
        services.movePlayheadToStartIfAtEnd (c.audioLength);

        SCOPED_TRACE (juce::String (c.playhead) + " of " + juce::String (c.audioLength));
        EXPECT_DOUBLE_EQ (transport.playheadTime.get(), c.expected);
        EXPECT_DOUBLE_EQ (transport.lastPlayheadStartTime.get(), 42.0) << "the last start stays";
    }
}

TEST (DataModelSongServices, ReleasingTheStemSourcesDropsTheMixerFromTheAudioAndStemsModels)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::RecordingSongServices player; // what the stems model asks of the player
    // The context gets the recorder, not the services under test. The stems model's requests to
    // the player are thus only noted, while the test calls releaseStemSources on the real services
    // itself.
    context.songDocumentServices = &player;
    AudioDataModel audio;
    StemsDataModel stems;
    context.store.add (audio);
    context.store.add (stems);
    DataModelSongServices services { context.store };

    // Stems of the song's own audio, playing.
    auto mixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums" });
    audio.memorySource = lyrevale::test::makeConstantSource (2, 100, 0.0f);
    // Both models share this one mixer, so its use count falls back to 1 only when each of them
    // has let go.
    audio.stemMixer = mixer;
    stems.setStemMixer (mixer, true);
    ASSERT_TRUE (stems.areStemsEnabled());
    // Forgets what setting the mixer asked of the player. The whole list is compared after the
    // release, so an extra request would fail the test too.
    player.playerSources.clear();

    services.releaseStemSources();
    EXPECT_TRUE (audio.stemMixer == nullptr);
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_EQ (mixer.use_count(), 1) << "nothing but the test holds the mixer";
    EXPECT_EQ (player.playerSources, std::vector<bool> { false }) << "the player goes back to the song's audio";
    EXPECT_TRUE (stems.hasOwnAudio());

    // A mixer that only the stems model holds goes as well; nothing held is nothing to do.
    auto loose = lyrevale::test::makeNamedStemMixer ({ "bass" });
    stems.setStemMixer (loose, true);
    services.releaseStemSources();
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_EQ (loose.use_count(), 1);
    services.releaseStemSources();
    EXPECT_FALSE (stems.hasStemMixer());
}

// Saving moves Songs/Band/Live.song to Songs/Band/Live.lvsong/Live.song, and the stems from
// Cache/Band/Live.stems to a stems folder beside it.
TEST (DataModelSongServices, SavingASongIntoItsSongFolderTakesItsSavedStemsAlong)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    context.putSongFoldersIn (root.getFile());
    auto& settings = context.settings->appSettings;
    settings.setProperty (IDs::StemCacheDir, (root / "Cache").getFullPathName(), nullptr);
    settings.setProperty (IDs::SaveStemsToSongFolder, true, nullptr);

    DspDataModel dsp;
    TransportModel transport;
    BeatsDataModel beats { juce::ValueTree (IDs::Beats) };
    ChordsDataModel chords;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    StemsDataModel stems;
    context.store.add (dsp);
    context.store.add (transport);
    context.store.add (beats);
    context.store.add (chords);
    context.store.add (viewArea);
    context.store.add (notes);
    context.store.add (stems);
    DataModelSongServices services { context.store };
    context.songDocumentServices = &services;
    lyrevale::test::ScriptedAudioModel audio;

    // A song saved before song folders, its stems saved in the stem cache.
    root.write ("Music/Band/Live.mp3", "audio");
    juce::ValueTree tree (IDs::SongData);
    // The audio name is relative to the music folder. The same Band/Live path is used for the song
    // below Songs and for the stems below Cache.
    tree.setProperty (IDs::audioFilename, "Band/Live.mp3", nullptr);
    SongFile::normalise (tree, nullptr);
    const auto songFile = root / "Songs/Band/Live.song";
    ASSERT_TRUE (songFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (SongFile::write (tree, songFile, SongFile::documentLineWrap).wasOk());
    const auto cache = root / "Cache/Band/Live.stems";
    root.write ("Cache/Band/Live.stems/Vocals.flac", "audio");
    root.write ("Cache/Band/Live.stems/Drums.flac", "audio");
    // The stem names match the two files just written. The model must already report the stems as
    // saved, since the test is about moving saved stems, not writing new ones.
    stems.setStemMixer (lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums" }), true);
    ASSERT_TRUE (stems.areStemsSaved());

    SongDocument song (audio, songFile);
    ASSERT_TRUE (song.loadSong().wasOk());
    // The context holds a plain pointer to a local song, so it is set for the save only and
    // cleared before the song is destroyed.
    context.shownSong = &song;
    EXPECT_EQ (song.saveSong(), juce::FileBasedDocument::savedOk);
    context.shownSong = nullptr;

    const auto songFolderStems = root / "Songs/Band/Live.lvsong/stems";
    EXPECT_EQ (song.getFile(), root / "Songs/Band/Live.lvsong/Live.song");
    EXPECT_TRUE (songFolderStems.getChildFile ("Vocals.flac").existsAsFile());
    EXPECT_TRUE (songFolderStems.getChildFile ("Drums.flac").existsAsFile());
    EXPECT_FALSE (cache.exists()) << "the emptied cache folder goes";
}

// Audio replaced by shorter audio leaves no loop reaching past its end: a loop that runs over the
// new end is cut there, one that starts after it is dropped, and one inside it stays as it was.
TEST_F (SongOverModels, ShorterReplacementAudioCutsTheLoopsAtItsEndAndDropsThoseBeyondIt)
{
    transport.beatsModel = &beats;
    SongDocument song (audio);
    ASSERT_TRUE (song.createNewSong (root.write ("Music/Song.mp3", "audio")).wasOk());
    song.Activate();

    struct Case
    {
        juce::Range<float> inner, outer;
        juce::Range<float> expectedInner, expectedOuter;
        bool expectedLooping;
    };
    // The new audio ends at 70. In the first case both ranges run over it and are cut; in the
    // second only the outer one does, so 72 becomes 70 and the inner range stays. In the fourth
    // the inner range starts exactly at 70: nothing of it is left, so the loop is dropped although
    // its outer range starts earlier, at 68. An empty expected range means a dropped loop.
    const Case cases[] = {
        { { 60.0f, 80.0f }, { 58.0f, 82.0f }, { 60.0f, 70.0f }, { 58.0f, 70.0f }, true },
        { { 60.0f, 68.0f }, { 58.0f, 72.0f }, { 60.0f, 68.0f }, { 58.0f, 70.0f }, true },
        { { 250.0f, 270.0f }, { 248.0f, 272.0f }, {}, {}, false },
        { { 70.0f, 90.0f }, { 68.0f, 92.0f }, {}, {}, false },
        { { 10.0f, 20.0f }, { 8.0f, 22.0f }, { 10.0f, 20.0f }, { 8.0f, 22.0f }, true },
    };

    int replacements = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inner.getStart()) + " to " + juce::String (c.inner.getEnd()));
        // The round before left audio of length 70, so each case goes back to 300 first; a loop at
        // 250 would otherwise lie beyond the end from the start.
        audio.loadCompletely (300.0);
        transport.setLoopRegion (c.outer, nullptr);
        transport.setLoopInnerRegion (c.inner, nullptr);
        transport.setLooping (true, nullptr);
        // The expected ranges only make sense if the setters kept the inner range as given, so
        // this is settled before the audio is replaced.
        ASSERT_EQ (transport.loopInnerRegion.get(), c.inner);

        // The counter gives each round a new file, Shorter1.mp3 to Shorter5.mp3, so the chosen
        // audio is never the one the song already has.
        context.dialogs.files = { root.write ("Music/Shorter" + juce::String (++replacements) + ".mp3", "audio") };
        ASSERT_TRUE (song.chooseReplacementAudio ("Select Audio file"));
        // The shorter length arrives with this load, not with the choice of the file, so the loops
        // can be checked only afterwards.
        audio.loadCompletely (70.0);

        EXPECT_EQ (transport.loopInnerRegion.get(), c.expectedInner);
        EXPECT_EQ (transport.loopRegion.get(), c.expectedOuter);
        EXPECT_EQ (transport.isLooping.get(), c.expectedLooping);
    }
}
