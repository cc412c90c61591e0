/*
 * Checks the two-way link between a song document and the application's data models: opening a
 * song fills the models from its file, and edits or results in the models go back into the song
 * until it is detached. The base fixture copies a golden song into a temporary song folder, and
 * the two fixtures derived from it rewrite that copy before a test opens it. A document is loaded,
 * made the shown song and activated, and then its audio arrives. Tests therefore let the message
 * queue run before they look at the outcome. The models live as long as the fixture, so settings
 * left in them by one document are still there when the next one opens.
 */
#include "audio/AudioEngine.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/LyricDataModel.h"
#include "ui/tools/PlayroomController.h"

#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyrevale::test;

/** The application's models and a song document over them, with the golden song copied into a song folder. */
struct SongModelBindingTest : ::testing::Test
{
    SongModelBindingTest()
    {
        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::SongDir, (root / "Songs").getFullPathName(), nullptr);
        settings.setProperty (IDs::AudioDir, (root / "Music").getFullPathName(), nullptr);
        settings.setProperty (IDs::OtherDir, (root / "Other").getFullPathName(), nullptr);
        // This is plain text, not wave data. It is enough for the scripted audio model, while
        // SavedStemsTest overwrites the same path with a real wave file.
        root.write ("Music/Golden Hour.wav", "audio");

        // A running output device, so the transport can stop and play.
        context.hasAudioEngine = true;
        context.audioDevice = &device;
        context.songPlayerPrepared = true;

        // The golden file itself is never opened as a document. Tests save over this copy, so each
        // one starts from the same content.
        songFile = root / "Songs/Golden Hour.lvsong/Golden Hour.song";
        songFile.getParentDirectory().createDirectory();
        EXPECT_TRUE (getFixtureDir().getChildFile ("GoldenSong.song").copyFileTo (songFile));
    }

    // The shown song belongs to the test body and is already gone here. The pointer is cleared
    // before the members that could still follow it are destroyed.
    ~SongModelBindingTest() override { context.shownSong = nullptr; }

    /** Opens and activates a song file as the main window does, its audio loaded. */
    std::unique_ptr<SongDocument> openAndActivate (const juce::File& file)
    {
        // The document works on the scripted audio model, so the test decides when the audio is
        // in. The song must be the shown one before it is activated, and the audio is reported as
        // loaded only after that, as with a real load that finishes later.
        auto document = std::make_unique<SongDocument> (audio, file);
        EXPECT_TRUE (document->loadSong().wasOk());
        context.shownSong = document.get();
        document->Activate();
        audio.loadCompletely (20.0);
        settle();
        return document;
    }

    // Reads the song from disk, independent of any open document. A failed load is recorded and an
    // invalid tree returned; an ASSERT cannot be used in a function that returns a value.
    static juce::ValueTree readSong (const juce::File& file)
    {
        juce::ValueTree song;
        EXPECT_TRUE (SongFile::load (file, song).wasOk()) << file.getFullPathName();
        return song;
    }

    // Posts a message and pumps the queue until it arrives. Messages are delivered in order, so
    // those posted earlier have been handled by then, but not necessarily those which their
    // handlers post in turn.
    static void settle()
    {
        // The flag is shared with the callback, so a message delivered after the wait has timed
        // out still writes to live memory.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        EXPECT_TRUE (pumpMessagesUntil ([done] { return *done; }, 5000));
    }

    /** Every child of `expected` is found, equal, at the same place in `actual`, and nothing more. */
    static void expectSameChildren (const juce::ValueTree& expected, const juce::ValueTree& actual)
    {
        // A different count ends this helper only; the calling test goes on. The properties of the
        // root itself are not compared.
        ASSERT_EQ (actual.getNumChildren(), expected.getNumChildren());
        for (int i = 0; i < expected.getNumChildren(); ++i)
        {
            const auto want = expected.getChild (i);
            const auto got = actual.getChild (i);
            EXPECT_TRUE (got.isEquivalentTo (want)) << "child " << i << "\nexpected:\n"
                                                    << want.toXmlString() << "\nsaved:\n"
                                                    << got.toXmlString();
        }
    }

    // Members are destroyed in reverse order, so the device outlives the context that points to
    // it, and the context outlives the models built on it.
    FakeAudioIODevice device;
    TestAppContext context;
    TemporaryFolder root;
    ApplicationModels models { context };
    // Separate from models.audio: a document uses whichever audio model it is constructed with,
    // and the tests on this fixture pass this one.
    ScriptedAudioModel audio;
    juce::File songFile;
};

/** The golden song saved with its stem mixer on, its audio a real file that the application's audio model
    reads, opened with start mode 2 so that its playback start tells when the song has arrived.
*/
struct SavedStemsTest : SongModelBindingTest
{
    /** The application's services, recording where the player is sent and the play command. */
    struct PlayerServices : DataModelSongServices
    {
        using DataModelSongServices::DataModelSongServices;
        // Only records the choice and does not call the base class, so no player is switched. True
        // stands for the stem mix, false for the song's own audio.
        void usePlayerSource (bool stemMix) override { playerSources.push_back (stemMix); }
        std::vector<bool> playerSources;
    };

    SavedStemsTest()
    {
        // The context keeps pointers to members of this fixture, which the destructor has to take
        // back. The services are replaced before any song is opened, so the whole opening is
        // recorded.
        context.audioEngine = &engine;
        context.jobPool = &pool;
        context.songDocumentServices = &services;
        services.setPlayCommand ([this] { ++plays; });

        writeWav (root / "Music/Golden Hour.wav");
        // Only the switch is changed. The stem entries and their mix stay as the golden song has
        // them, which is what the volume check later relies on.
        auto song = readSong (songFile);
        song.getChildWithName (IDs::Stems).setProperty (IDs::StemsEnabled, true, nullptr);
        EXPECT_TRUE (SongFile::write (song, songFile, SongFile::documentLineWrap).wasOk());
    }

    // Runs before the engine, the pool and the services are destroyed, while the context in the
    // base class lives on. Without this it would keep pointers to destroyed objects.
    ~SavedStemsTest() override
    {
        context.songDocumentServices = &models.services;
        context.jobPool = nullptr;
        context.audioEngine = nullptr;
    }

    static void writeWav (const juce::File& file)
    {
        // The stems folder is not made by the fixture, so the parent is created here.
        file.getParentDirectory().createDirectory();
        const auto result = writeAudioFile (file, makeChannelSines (2, 44100.0, 44100), 44100.0);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    // Unlike openAndActivate, this uses the real audio model and returns without waiting, so a
    // test can look at the state before the audio and the stems have arrived.
    std::unique_ptr<SongDocument> open()
    {
        auto document = std::make_unique<SongDocument> (models.audio, songFile, SongDocument::startFromBeginning);
        EXPECT_TRUE (document->loadSong().wasOk());
        context.shownSong = document.get();
        document->Activate();
        return document;
    }

    // Pumps messages because the arrival is finished on the message thread. It returns false when
    // the play command has not come within the limit, which is far longer than settle's as real
    // files are read here.
    bool waitUntilPlaying() const
    {
        return pumpMessagesUntil ([this] { return plays > 0; }, 60000);
    }

    // Asks the file and not the open document, so it shows what the last save wrote. A missing
    // property counts as off.
    bool savedStemsEnabled() const { return readSong (songFile).getChildWithName (IDs::Stems)[IDs::StemsEnabled]; }

    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    PlayerServices services { context.store };
    int plays = 0;
};

/** The golden song without its title, album and artist, and its lyrics without theirs, with the
    application's lyric model bound to it.
*/
struct LyricHeaderTest : SongModelBindingTest
{
    LyricHeaderTest()
    {
        // The model has to be in the store before a song is activated, as the song finds its
        // models there.
        context.store.add (lyrics);

        // Both sides start without texts, so whatever the lyrics show later can only have come
        // from the song information.
        auto song = readSong (songFile);
        for (const auto& id : { IDs::songName, IDs::albumNameMeta, IDs::artistNameMeta })
            song.removeProperty (id, nullptr);
        auto lyric = song.getChildWithName (IDs::Lyric);
        for (const auto& id : { IDs::Title, IDs::Album, IDs::Artist })
            lyric.removeProperty (id, nullptr);
        EXPECT_TRUE (SongFile::write (song, songFile, SongFile::documentLineWrap).wasOk());
    }

    // The lyric model is destroyed before the context that holds the store, so it must be taken
    // out of the store first.
    ~LyricHeaderTest() override { context.store.UnregisterDataModel (LyricDataModel::storeName); }

    // Title, album, artist: the same order as the arguments of fillSongInfo, so the lists in the
    // test can serve for both.
    juce::StringArray lyricHeader()
    {
        const auto& tree = lyrics.getLyricTree();
        return { tree[IDs::Title].toString(), tree[IDs::Album].toString(), tree[IDs::Artist].toString() };
    }

    LyricDataModel lyrics;
};
} // namespace

TEST_F (SavedStemsTest, ASongSavedWithItsStemsOnReopensPlayingThemAndKeepsThemOn)
{
    // The file has to exist before the song is opened; the next test leaves it out and gets no
    // pending stems. Its name without the extension is the track name expected below.
    writeWav (songFile.getSiblingFile ("stems/vocals.wav"));

    auto document = open();
    EXPECT_TRUE (document->areStemsPending());
    EXPECT_FALSE (models.stems.areStemsEnabled()) << "the stem mixer is off until the song's own audio is in";
    // The model says off at this moment while the file must say on. A save that simply copied the
    // model's state would lose the user's choice here.
    ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (savedStemsEnabled()) << "a save while the stems are on their way keeps the song's choice";

    ASSERT_TRUE (waitUntilPlaying());
    // Exactly one start: the song's own audio must not start playing first and then start again
    // when the stems arrive.
    EXPECT_EQ (plays, 1);
    EXPECT_FALSE (document->areStemsPending());
    ASSERT_NE (models.audio.stemMixer, nullptr);
    EXPECT_EQ (models.audio.stemMixer->getNumTracks(), 1);
    EXPECT_EQ (models.audio.stemMixer->getTrackName (0), "vocals");
    EXPECT_NE (models.audio.memorySource, nullptr) << "the song's own audio stays beside its stems";
    EXPECT_TRUE (models.stems.areStemsEnabled());
    EXPECT_FLOAT_EQ (models.stems.getTrackVolume (0), 0.9f) << "the stem keeps its saved mix";
    // A single entry also shows that the player was not sent to the song's own audio on the way.
    EXPECT_EQ (services.playerSources, std::vector<bool> { true }) << "the player plays the stem mix only";
    EXPECT_FALSE (document->hasChangedSinceSaved()) << "the stems' arrival is no edit";

    document->changed();
    ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (savedStemsEnabled());

    // Detaching also ends any wait for stems, so nothing is pending afterwards.
    document->detachFromDataModels();
    EXPECT_FALSE (document->areStemsPending());
}

TEST_F (SavedStemsTest, ASongWhoseStemFilesAreGoneOpensOnItsOwnAudioWithTheStemMixerOff)
{
    auto document = open();
    // With no stem file on disk there is nothing to wait for, so this is already settled when the
    // song opens, before its audio is in.
    EXPECT_FALSE (document->areStemsPending());
    EXPECT_FALSE (models.stems.areStemsEnabled());

    ASSERT_TRUE (waitUntilPlaying());
    EXPECT_EQ (models.audio.stemMixer, nullptr);
    EXPECT_FALSE (models.stems.areStemsEnabled());
    EXPECT_EQ (services.playerSources, std::vector<bool> { false });

    // The stem mixer went off, and without stems to play the song no longer asks for them.
    document->changed();
    ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_FALSE (savedStemsEnabled());
}

TEST_F (SongModelBindingTest, ASongSavedWithoutEditsKeepsEveryChild)
{
    // Read before the document exists, because the save below writes over the same file.
    const auto golden = readSong (songFile);
    {
        auto document = openAndActivate (songFile);
        ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
    }

    const auto saved = readSong (songFile);
    expectSameChildren (golden, saved);
}

TEST_F (SongModelBindingTest, ASongLevelOrBalanceOutOfRangeOrNoNumberOpensWithinTheFadersRange)
{
    // The values are written as text, the way a file holds them, so that "nan" and "inf" reach the
    // reader as well.
    struct Case
    {
        const char* songVolume;
        const char* isoPan;
        float expectedVolume;
        float expectedPan;
    };
    // The volume is kept within 0 to 2 and the balance within -1 to 1: "100" becomes 2, "-7"
    // becomes -1, and the infinities end at the nearest limit. A NaN has no nearest limit, so it
    // gives the neutral values 1 and 0.
    const Case cases[] = {
        { "1.5", "-0.25", 1.5f, -0.25f }, // in range: kept as it is
        { "100", "7", 2.0f, 1.0f },
        { "-3", "-7", 0.0f, -1.0f },
        { "nan", "nan", 1.0f, 0.0f },
        { "inf", "-inf", 2.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        // The file from the previous pass is taken up again. No pass saves its document, so only
        // these two properties differ between them.
        auto song = readSong (songFile);
        auto dsp = song.getChildWithName (IDs::DspData);
        dsp.setProperty (IDs::songVolume, c.songVolume, nullptr);
        dsp.setProperty (IDs::isoPan, c.isoPan, nullptr);
        ASSERT_TRUE (SongFile::write (song, songFile, SongFile::documentLineWrap).wasOk());

        auto document = openAndActivate (songFile);
        EXPECT_FLOAT_EQ (models.dsp.songVolume.get(), c.expectedVolume) << c.songVolume;
        EXPECT_FLOAT_EQ (models.dsp.isoPan.get(), c.expectedPan) << c.isoPan;
        // Unbinds this song before the next pass opens another document over the same models.
        document->detachFromDataModels();
    }
}

TEST_F (SongModelBindingTest, EditsThroughTheModelsAreSavedAndReopenedAsTheyWere)
{
    const auto golden = readSong (songFile);
    // Declared outside the block because it is compared with the file after the document is gone.
    juce::ValueTree afterSave;
    {
        auto document = openAndActivate (songFile);
        auto& undo = document->getUndoManager();
        undo.beginNewTransaction ("Edits");

        // Restored children: the models' own state.
        models.transport.setLooping (false, &undo);
        models.transport.setLoopInnerRegion ({ 10.0f, 14.0f }, &undo);
        models.metronome.setVolume (0.5f);
        models.pianoBar.setVolume (0.5f);
        models.pianoBar.setMuted (true);
        models.phraseTrainer.setStartAndEndBpm (80.0f, 110.0f);
        models.keyTrainer.setSequence ("C D E");
        models.viewArea.setVisibleRange ({ 4.0, 10.0 });
        models.dsp.setSpeed (0.75f, nullptr);
        models.stems.setTrackVolume (0, 0.5f);

        // Shared children: edited in place through the song's undo manager.
        models.chords.setUserTranspose (2, &undo);
        models.beats.setSnapping (SnappingValue::Eighth, &undo);
        models.beats.setTempoSegment ({ 0.0, 20.0 }, 100.0f, true, &undo, true);
        models.transport.setPlayheadTime (6.0, nullptr, false); // the metronome takes the new tempo
        // Start and end are equal, so the note marks a point in time and not a stretch.
        juce::ValueTree note (IDs::Marker);
        note.setProperty (IDs::markerText, "Added note", nullptr);
        note.setProperty (IDs::startTime, 15.0, nullptr);
        note.setProperty (IDs::endTime, 15.0, nullptr);
        // A ValueTree is a handle to shared data, so adding to this local variable changes the
        // model's own notes. The same holds for the section handle below.
        juce::ValueTree notes = models.notes.getState();
        notes.addChild (note, -1, &undo);
        juce::ValueTree (models.sections.getSectionTimings())
            .getChild (0)
            .setProperty (IDs::markerText, "Opening", &undo);
        EXPECT_TRUE (document->hasChangedSinceSaved());

        ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
        // The song in memory, in the text form a file gives it.
        ASSERT_TRUE (SongFile::parse (SongFile::createXml (document->getSongTree())->toString(), afterSave).wasOk());
        document->detachFromDataModels();
    }

    // The file holds exactly the song as it was saved.
    const auto saved = readSong (songFile);
    expectSameChildren (afterSave, saved);

    // What no model of this program keeps is saved as it was found.
    for (const auto& type : { IDs::Lyric, IDs::ControllerData, IDs::PitchViewer, juce::Identifier ("LaterAddition") })
        EXPECT_TRUE (saved.getChildWithName (type).isEquivalentTo (golden.getChildWithName (type))) << type.toString();

    // Reopened, the models hold the edits again, and a second save changes nothing.
    {
        auto document = openAndActivate (songFile);
        EXPECT_FALSE (models.transport.isLooping.get());
        EXPECT_EQ (models.transport.loopInnerRegion.get(), juce::Range<float> (10.0f, 14.0f));
        EXPECT_FLOAT_EQ (models.metronome.metronomeVolume.get(), 0.5f);
        EXPECT_FLOAT_EQ (models.pianoBar.volume.get(), 0.5f);
        EXPECT_TRUE (models.pianoBar.muted.get());
        EXPECT_FLOAT_EQ (models.phraseTrainer.startBpm.get(), 80.0f);
        EXPECT_FLOAT_EQ (models.phraseTrainer.endBpm.get(), 110.0f);
        EXPECT_EQ (models.keyTrainer.sequence.get(), "C D E");
        EXPECT_EQ (models.viewArea.visibleRange.get(), juce::Range<double> (4.0, 10.0));
        EXPECT_FLOAT_EQ (models.dsp.speed.get(), 0.75f);
        EXPECT_FLOAT_EQ (models.stems.getTrackVolume (0), 0.5f);
        EXPECT_EQ (models.chords.getUserTranspose(), 2);
        EXPECT_EQ (models.beats.snapping.get(), SnappingValue::Eighth);
        EXPECT_NEAR (models.beats.bpm.get(), 100.0f, 0.01f);
        // The added note and the two that the golden song already has.
        EXPECT_EQ (models.notes.getState().getNumChildren(), 3);
        EXPECT_EQ (models.sections.getSectionName (0), "Opening");
        // Filling the models from the file must not count as an edit, or every song would ask to
        // be saved as soon as it was opened.
        EXPECT_FALSE (document->hasChangedSinceSaved());

        ASSERT_EQ (document->saveSong(), juce::FileBasedDocument::savedOk);
    }
    // The variable still holds the first save, so this finds anything that drifts when a song is
    // loaded and saved again.
    expectSameChildren (saved, readSong (songFile));
}

TEST_F (SongModelBindingTest, ResultsInTheModelsReachTheDocumentUntilItIsDetached)
{
    auto document = std::make_unique<SongDocument> (audio);
    ASSERT_TRUE (document->createNewSong (root.write ("Music/New.mp3", "audio")).wasOk());
    context.shownSong = document.get();
    document->Activate();
    audio.loadCompletely (60.0);
    settle();
    // A new song has no results yet, so its compute flags are expected to be set. The checks below
    // then show each flag cleared by the arrival of its own result.
    ASSERT_TRUE (document->needsAnalysis());
    EXPECT_EQ (context.mainContentFocusRequests, 1);

    juce::ValueTree sectionList (IDs::SectionTimings);
    juce::ValueTree section (IDs::Marker);
    section.setProperty (IDs::startTime, 0.0, nullptr).setProperty (IDs::markerText, "Intro", nullptr);
    sectionList.addChild (section, -1, nullptr);
    models.sections.setSections (sectionList, nullptr);
    EXPECT_FALSE ((bool) document->computeSections.get());

    juce::ValueTree chordTrack (IDs::Chords);
    juce::ValueTree chord (IDs::Marker);
    chord.setProperty (IDs::startTime, 0.0, nullptr).setProperty (IDs::markerText, "E", nullptr);
    chordTrack.addChild (chord, -1, nullptr);
    models.chords.setChords (chordTrack, nullptr);
    EXPECT_FALSE ((bool) document->computeChords.get());

    // The earlier results may have marked the song as changed. With the flag cleared, the check
    // after the grid speaks for the grid alone.
    document->setChangedFlag (false);
    models.transport.setPlayheadTime (3.0, nullptr, false);
    // If the metronome already stood at 120, the check after the grid would prove nothing.
    ASSERT_NE (models.metronome.metronomeBpm.get(), 120.0f);
    BeatTimings grid;
    // Bars of 2 seconds with four beats each give 4 * 60 / 2 = 120 beats per minute. The playhead
    // at 3.0 lies in the second bar.
    grid.bars = makeBarList ({ 0.0, 2.0, 4.0, 6.0 });
    models.beats.setBarList (grid, false, nullptr, true);
    EXPECT_FALSE ((bool) document->computeBeats.get());
    EXPECT_TRUE (document->hasChangedSinceSaved());
    EXPECT_FLOAT_EQ (models.metronome.metronomeBpm.get(), 120.0f)
        << "the metronome takes the new grid's tempo where the playhead stands";

    document->setChangedFlag (false);
    models.timeSignatures.notifyChanged (nullptr);
    EXPECT_TRUE (document->hasChangedSinceSaved());

    // Detached: the metronome stops, and the models' news no longer reach the song.
    models.metronome.setEnabled (true);
    models.metronome.setCountInActive (true);
    document->detachFromDataModels();
    EXPECT_FALSE (models.metronome.metronomeEnabled.get());
    EXPECT_FALSE (models.metronome.countInActive);

    document->setChangedFlag (false);
    models.timeSignatures.notifyChanged (nullptr);
    EXPECT_FALSE (document->hasChangedSinceSaved());

    // Bars of 2.5 seconds would give 4 * 60 / 2.5 = 96, so a metronome still at 120 has not heard
    // of this grid.
    grid.bars = makeBarList ({ 0.0, 2.5, 5.0, 7.5 });
    models.beats.setBarList (grid, false, nullptr, true);
    EXPECT_FLOAT_EQ (models.metronome.metronomeBpm.get(), 120.0f) << "nor does a grid reach the metronome";

    // The results above cleared both flags. They are set again by hand, so that a result still
    // reaching the document would show by clearing them.
    document->computeChords = true;
    document->computeSections = true;
    // The copies are separate trees, so the models are given new data and not the trees they have
    // already been handed.
    models.chords.setChords (chordTrack.createCopy(), nullptr);
    models.sections.setSections (sectionList.createCopy(), nullptr);
    EXPECT_TRUE ((bool) document->computeChords.get());
    EXPECT_TRUE ((bool) document->computeSections.get());
}

TEST_F (SongModelBindingTest, ATrainerSwitchedOnWithoutALoopStaysWithItsSongWhenAnotherOpens)
{
    // The trainers' commands switch them on while the song does not loop; the practice controller
    // then owns the speed or the pitch until the trainer goes off again.
    PlayroomController controller (models.phraseTrainer, models.keyTrainer, models.transport);

    for (const auto trainer : { PlayroomController::Trainer::phrase, PlayroomController::Trainer::key })
    {
        {
            auto document = openAndActivate (songFile);
            models.transport.setLooping (false, nullptr);

            if (trainer == PlayroomController::Trainer::phrase)
            {
                models.phraseTrainer.setStartAndEndBpm (30.0f, 60.0f);
                models.phraseTrainer.setEnabled (true);
                // The trainer must really have changed the speed before the song is detached.
                // Otherwise the 1.0 found after reopening would pass without testing anything. The
                // key trainer's branch makes sure of the pitch in the same way.
                ASSERT_NE (models.dsp.speed.get(), 1.0f);
            }
            else
            {
                models.keyTrainer.predefinedSequence = 0;
                models.keyTrainer.setSequence ("A B");
                models.keyTrainer.setEnabled (true);
                ASSERT_EQ (models.dsp.tuningSemitones.get(), 2);
            }

            // The trainer is still on at this point, which is the case under test: its speed or
            // pitch must not pass to the next song through the shared models.
            document->detachFromDataModels();
        }

        // The same file stands in for the other song. It was not saved in between, so it still
        // holds its own speed and pitch.
        auto document = openAndActivate (songFile);
        EXPECT_FLOAT_EQ (models.dsp.speed.get(), 1.0f) << "the song's own speed";
        EXPECT_EQ (models.dsp.tuningSemitones.get(), 0) << "the song's own pitch";
        EXPECT_FALSE (models.phraseTrainer.enabled.get());
        EXPECT_FALSE (models.keyTrainer.enabled.get());
        document->detachFromDataModels();
    }
}

TEST_F (SongModelBindingTest, ASongSavedWhileNotBoundKeepsItsOwnPracticeSettings)
{
    const auto golden = readSong (songFile);

    // The models hold another song's settings while this one is only open, not bound.
    models.metronome.setVolume (0.25f);
    models.pianoBar.setVolume (1.5f);
    models.keyTrainer.setSequence ("F G");
    models.dsp.setSpeed (1.5f, nullptr);

    // The document is loaded but neither shown nor activated, so the models do not speak for it
    // and the save has to keep what the file held.
    SongDocument document (audio, songFile);
    ASSERT_TRUE (document.loadSong().wasOk());
    document.changed();
    ASSERT_EQ (document.saveSong(), juce::FileBasedDocument::savedOk);

    const auto saved = readSong (songFile);
    // These are the children whose content comes from the models while a song is bound, so they
    // are the ones another song's settings could overwrite.
    for (const auto& type :
         { IDs::Metronome, IDs::Keyboard, IDs::KeyTrainer, IDs::Transport, IDs::Trainers, IDs::DspData, IDs::Stems })
        EXPECT_TRUE (saved.getChildWithName (type).isEquivalentTo (golden.getChildWithName (type))) << type.toString();
}

TEST_F (LyricHeaderTest, TheLyricsTextsCopiedFromTheSongInformationFollowItsUndoAndRedo)
{
    const juce::StringArray none ("", "", "");
    const juce::StringArray entered ("Night Drive", "Open Road", "The Drivers");
    auto document = openAndActivate (songFile);
    auto& undo = document->getUndoManager();
    // Shows that the empty texts survived opening the song; otherwise the copy checked next might
    // have been there from the start.
    ASSERT_EQ (lyricHeader(), none);

    document->fillSongInfo (entered[0], entered[1], entered[2], false);
    // The lyrics may take the texts through a queued message, so the queue runs before each look
    // at them, after undo and redo too.
    settle();
    EXPECT_EQ (lyricHeader(), entered) << "the empty lyrics texts take the song's";
    // One step only: copying the texts into the lyrics must not add a step of its own, or the user
    // would have to undo twice.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray (SongDocument::songInfoStepName));

    undo.undo();
    settle();
    EXPECT_EQ (document->getSongTree()[IDs::songName].toString(), "");
    EXPECT_EQ (lyricHeader(), none) << "the lyrics must not keep texts the song no longer has: "
                                    << lyricHeader().joinIntoString ("|");
    // The single undo has emptied the history, so the lyrics followed it without leaving a step
    // behind.
    EXPECT_FALSE (undo.canUndo());

    undo.redo();
    settle();
    EXPECT_EQ (document->getSongTree()[IDs::songName].toString(), entered[0]);
    EXPECT_EQ (lyricHeader(), entered);
}
