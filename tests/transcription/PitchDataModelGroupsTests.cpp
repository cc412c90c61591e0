/*
 * Drives a PitchDataModel together with the stems and audio models it follows, from the seeding of
 * groups through transcription jobs to caching, MIDI import and export. The fixture connects the
 * model, restores an empty song and records the model's callbacks as lines of text. A started job
 * hands over its results through the message loop, so tests pump messages until a callback or line
 * arrives. Dialog answers are queued before the call that asks, and the dialogs shown are counted
 * afterwards. Tests that swap connections, songs, stems or networks while a job runs check that
 * late results reach no group they do not belong to.
 */
#include "transcription/PitchDataModel.h"
#include "transcription/NoteModelPath.h"
#include "transcription/PitchSpectrumCacheFile.h"

#include "audio/AudioEngine.h"
#include "audio/MultiMixer.h"
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "stems/StemsDataModel.h"

#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestMidiFiles.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace lyrevale::test;

namespace
{
/** The model's callbacks that these tests follow, one line each. */
struct GroupEvents : PitchDataModel::Listener
{
    // Tests clear this before the step they look at, so that a wait for "results drums" is not met
    // by an earlier line.
    juce::StringArray lines;
    void pitchGroupAdded (juce::String name, const juce::String& display, juce::Colour, bool, bool, bool,
                          juce::String algo, juce::String profile, bool, float, float, float, float) override
    {
        lines.add ("added " + name + "/" + display + " " + algo + " " + profile);
    }
    void groupDisplayNameChanged (juce::String name, juce::String display) override
    {
        lines.add ("display " + name + " " + display);
    }
    void groupColoursChanged() override { lines.add ("colours"); }
    // The text follows the value without a space, so a profile change reads "parameter guitar 6
    // 0.00bass".
    void groupParameterChanged (juce::String name, int, int parameter, float value, juce::String text) override
    {
        lines.add ("parameter " + name + " " + juce::String (parameter) + " " + juce::String (value, 2) + text);
    }
    void groupResultsReady (juce::String name, bool, bool) override { lines.add ("results " + name); }
};

/** A pitch model following stems and audio models, with the generated test models for its jobs. */
class PitchGroupsTest : public ::testing::Test
{
protected:
    // The listener is added last, after the empty song is restored, so the groups set up here
    // leave no lines in events.
    PitchGroupsTest()
    {
        context.store.add (audio);
        context.store.add (stems);
        getGeneratedDataDir().getChildFile ("transcription/note_frames.onnx").loadFileAsData (noteModel);
        getGeneratedDataDir().getChildFile ("transcription/drum_frames.onnx").loadFileAsData (drumModel);

        PitchDataModel::Connections connections;
        connections.stems = &stems;
        connections.audio = &audio;
        connections.songFolder = [this] { return song.getFile(); };
        // The name asked for is ignored: whichever note network the model wants, it gets the one
        // test network.
        connections.noteModels = [this] (const char*) { return ModelBytes { noteModel.getData(), noteModel.getSize() }; };
        connections.drumModel = ModelBytes { drumModel.getData(), drumModel.getSize() };
        // Even with this off a request can return before its callback has run, which is why tests
        // pump messages after it.
        connections.runJobsInBackground = false;
        model.connectModels (connections);
        model.restoreFromSong ({});
        model.addListener (&events);
    }

    // events is declared after model and so destroyed before it; the model must let go of the
    // listener first.
    ~PitchGroupsTest() override { model.removeListener (&events); }

    /** A song of a second of stereo sine at 44.1 kHz as the loaded audio. */
    void loadSong()
    {
        // A 440 Hz sine of amplitude 0.5, the same in both channels. Being put straight into
        // memorySource, it passes no file loader, and tests that need the loading callback use
        // LoadPrimaryAudio instead.
        juce::AudioBuffer<float> samples (2, 44100);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                samples.setSample (c, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 44100.0f));
        audio.audioFilename = juce::String ("song.wav");
        audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
            new ReferenceCountedBuffer ("song", 44100.0, std::move (samples)), 44100.0);
    }

    std::shared_ptr<MultiMixer> attachStems (const juce::StringArray& names)
    {
        // The audio model and the stems model must hold the same mixer. Handing it to the stems
        // model is the step after which the groups follow the new stem names.
        auto mixer = makeNamedStemMixer (names);
        audio.stemMixer = mixer;
        stems.setStemMixer (mixer, true);
        return mixer;
    }

    /** Connects the model to the audio with both the note and the pitch-contour test networks. */
    void connectBothNoteNetworks()
    {
        // The bytes are read into a member because the connections refer to them by pointer and
        // size for as long as the model may start jobs.
        getGeneratedDataDir().getChildFile ("transcription/contour_frames.onnx").loadFileAsData (contourModel);
        // These connections replace the constructor's. They have neither stems nor a drum network,
        // so the tests using them add the group "All" themselves.
        PitchDataModel::Connections connections;
        connections.audio = &audio;
        connections.songFolder = [this] { return song.getFile(); };
        connections.noteModels = [this] (const char* name)
        {
            // Compared as std::string, since == on two char pointers would compare addresses and
            // not the names.
            return std::string (name) == TranscriptionModelNames::pitchContour
                       ? ModelBytes { contourModel.getData(), contourModel.getSize() }
                       : ModelBytes { noteModel.getData(), noteModel.getSize() };
        };
        connections.runJobsInBackground = false;
        model.connectModels (connections);
    }

    /** A request's callback that notes "<who> <status>" in `calls` each time it is called. */
    static std::optional<PitchDataModel::ExtractCallback> recordInto (juce::StringArray& calls, const juce::String& who)
    {
        // calls is captured by reference and must outlive the request. The number is the status as
        // an int: in the tests below, requests served with results note 0 and those given up note
        // 1.
        return PitchDataModel::ExtractCallback ([&calls, who] (PitchDataModel::ExtractPitchesCallbackStatus status, auto)
                                                { calls.add (who + " " + juce::String ((int) status)); });
    }

    juce::var groupProperty (const juce::String& name, const juce::Identifier& property)
    {
        // Read from the state tree at each call, so it shows the value of the moment, also after
        // groups were added or renamed.
        return model.getState().getChild (model.findGroupIndex (name))[property];
    }

    // Members are destroyed in reverse order: the model goes before the stems, the audio and the
    // network bytes it refers to, and the context goes last.
    TestAppContext context;
    TemporaryFolder song;
    juce::MemoryBlock noteModel, drumModel, contourModel;
    AudioDataModel audio;
    StemsDataModel stems;
    PitchDataModel model;
    GroupEvents events;
};
} // namespace

TEST_F (PitchGroupsTest, NewGroupsAreSeededFromTheProfileOfTheirName)
{
    struct Case
    {
        const char* name;
        const char* algo;
        const char* profile;
        double noteStart, noteEnd, noteAmp;
    };
    // Without this the group "All" of the empty song would still be there, and adding "All" would
    // match it instead of seeding a new one.
    model.getState().removeAllChildren (nullptr);
    // "All" and "the rest" share the profile "other", "Vocals" finds its profile in spite of the
    // capital, and "kazoo", which has none, falls back to "external".
    for (const auto& c : { Case { "drums", "drums", "drums", 0.5, 0.3, -2.0 },
                           Case { "All", "general", "other", 0.6, 0.3, -2.0 },
                           Case { "the rest", "general", "other", 0.6, 0.3, -2.0 },
                           Case { "Vocals", "general", "vocals", 0.6, 0.2, -2.0 },
                           Case { "kazoo", "general", "external", 0.6, 0.25, -1.0 } })
    {
        SCOPED_TRACE (c.name);
        model.addGroup (c.name, "Shown", false, false, true);
        EXPECT_EQ (groupProperty (c.name, IDs::PitchAlgoName).toString(), c.algo);
        EXPECT_EQ (groupProperty (c.name, IDs::Profile).toString(), c.profile);
        // Compared with a small tolerance because values such as 0.6 need not survive a float
        // exactly.
        EXPECT_NEAR ((double) groupProperty (c.name, IDs::NoteStart), c.noteStart, 1e-6);
        EXPECT_NEAR ((double) groupProperty (c.name, IDs::NoteEnd), c.noteEnd, 1e-6);
        EXPECT_NEAR ((double) groupProperty (c.name, IDs::NoteAmp), c.noteAmp, 1e-6);
        EXPECT_FALSE ((bool) groupProperty (c.name, IDs::ShowPitchbends));
        EXPECT_TRUE ((bool) groupProperty (c.name, IDs::ShowMidi));
    }
    // The second name decides over the group's own, and its trailing number is left out of the
    // match.
    EXPECT_EQ (model.profileNameForGroup ("bass", "guitar dist 2"), "guitar dist");

    const int before = model.getNumGroups();
    events.lines.clear();
    model.addGroup ("DRUMS", "Kit", false, false, false);
    EXPECT_EQ (model.getNumGroups(), before) << "names match in any case";
    // The callback carries the name as it was passed in, in capitals, though no group was added.
    EXPECT_EQ (events.lines.joinIntoString ("|"), "added DRUMS/Kit drums drums") << "announced again";
}

TEST_F (PitchGroupsTest, GroupsFollowTheStemsTheirNamesAndColours)
{
    EXPECT_FALSE (model.hasStemGroups());
    attachStems ({ "vocals", "drums", "bass" });
    ASSERT_EQ (model.getNumGroups(), 3);
    EXPECT_TRUE (model.hasStemGroups());
    EXPECT_EQ (model.getGroupName (1), "drums");
    EXPECT_TRUE (model.isDrumGroup (1));
    EXPECT_EQ (groupProperty ("vocals", IDs::Profile).toString(), "vocals");

    // Layer 2 is the notes. The group whose notes were shown last becomes the one being edited,
    // here bass, and hiding them hands the role back to vocals.
    model.setLayerShown (0, 2, true);
    model.setLayerShown (2, 2, true);
    EXPECT_EQ (model.getEditingInstrument(), "bass");
    model.setLayerShown (2, 2, false);
    EXPECT_EQ (model.getEditingInstrument(), "vocals") << "the first group still showing notes";

    events.lines.clear();
    // Renaming a stem changes the shown name alone: the group is still found as "vocals"
    // afterwards.
    stems.setTrackDisplayName (0, "Lead");
    EXPECT_EQ (groupProperty ("vocals", IDs::StemDisplayName).toString(), "Lead");
    EXPECT_TRUE (events.lines.joinIntoString ("|").contains ("display vocals Lead|colours"));

    // Other stems keep the groups they share with the old ones, with their layers.
    attachStems ({ "vocals", "other" });
    ASSERT_EQ (model.getNumGroups(), 2);
    // The notes layer switched on for vocals before the stems changed is still on.
    EXPECT_TRUE (model.hasGroupData (0, 2));
    EXPECT_EQ (model.getEditingInstrument(), "vocals");

    // Without a mixer the stem groups give way to the one group "All", and no group is being
    // edited since vocals is gone.
    stems.setStemMixer (nullptr, true);
    ASSERT_EQ (model.getNumGroups(), 1);
    EXPECT_EQ (model.getGroupName (0), "All");
    EXPECT_FALSE (model.hasStemGroups());
    EXPECT_EQ (model.getEditingInstrument(), "");
}

TEST_F (PitchGroupsTest, ProfileAndAlgorithmChangesWithTheirPrompts)
{
    attachStems ({ "guitar", "drums" });
    events.lines.clear();
    // Two callbacks come: parameter 2 is the note end, now 0.5, and parameter 6 carries the
    // profile's name as text. The onset of 0.6 is the same in both profiles and is not announced.
    model.setGroupProfile (0, "bass");
    EXPECT_EQ (events.lines.joinIntoString ("|"),
               "parameter guitar 2 0.50|parameter guitar 6 0.00bass") << "onset unchanged at 0.6";
    EXPECT_NEAR ((double) groupProperty ("guitar", IDs::NoteEnd), 0.5, 1e-6);

    // An unknown profile keeps its name in the state but takes the values of the external one, so
    // the note end goes from 0.5 to 0.25.
    model.setGroupProfile (0, "nothing such");
    EXPECT_NEAR ((double) groupProperty ("guitar", IDs::NoteEnd), 0.25, 1e-6) << "the external profile";
    EXPECT_EQ (groupProperty ("guitar", IDs::Profile).toString(), "nothing such");

    // A switch to drums hides the activations and transcribes the stem's drums.
    model.setLayerShown (0, 1, true);
    model.setAlgoName (0, "drums", false);
    EXPECT_FALSE (model.hasGroupData (0, 1));
    // The drum threshold 0.5 replaces the 0.6 of the profiles before.
    EXPECT_NEAR ((double) groupProperty ("guitar", IDs::NoteStart), 0.5, 1e-6);
    EXPECT_TRUE (model.isDrumGroup (0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.lines.contains ("results guitar"); }, 60000));

    // Edited notes are replaced only when the user agrees.
    model.getState().getChild (1).setProperty (IDs::NotesEdited, true, nullptr);
    // The scripted dialogs take their answer from this queue, so it must be filled before
    // setAlgoName asks. False is the user's No.
    context.dialogs.answers.push_back (false);
    model.setAlgoName (1, "drums", true);
    const auto questions = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Are you sure you want to generate new Notes for 'drums'?");
    EXPECT_EQ (questions[0].message,
               "Clicking YES will lose any edits you have made and replace all notes with re-analyzed values.");
    // The declined question starts no transcription, so no results are announced for the drums.
    EXPECT_FALSE (events.lines.joinIntoString ("|").contains ("results drums"));
}

TEST_F (PitchGroupsTest, GroupAudioIsTheStemOrTheSongAsMonoAtTheAskedRate)
{
    EXPECT_EQ (model.prepareGroupAudio ("All", 16000.0), nullptr) << "no audio";
    loadSong();
    // Without stems the name does not matter: whatever group asks gets the whole song.
    const auto song16k = model.prepareGroupAudio ("anything", 16000.0);
    ASSERT_NE (song16k, nullptr);
    ASSERT_EQ (song16k->size(), 16000u);

    // The sine keeps its frequency: 440 Hz at 16 kHz is a period of 36.36 samples.
    int crossings = 0;
    // The first 2000 samples and the last 2000 are left out, where a resampling filter has run in
    // only in part. The 11999 pairs looked at make up 0.75 s, hence about 2 * 440 * 0.75 = 660
    // sign changes.
    for (size_t i = 2001; i < 14000; ++i)
        crossings += ((*song16k)[i - 1] < 0.0f) != ((*song16k)[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 2 * 440 * 11999 / 16000, 2);
    float peak = 0.0f;
    for (size_t i = 2000; i < 14000; ++i)
        peak = std::max (peak, std::abs ((*song16k)[i]));
    // The channels are averaged: two equal channels of amplitude 0.5 stay at 0.5, where a plain
    // sum would give 1.0.
    EXPECT_NEAR (peak, 0.5f, 0.02f);

    std::vector<float> withLeadIn;
    // The last argument is a lead-in in samples: 100 zeros are put before the 22050 samples that
    // one second makes at the target rate.
    PitchDataModel::mixToMonoAndResample (*audio.memorySource->getBuffer(), 44100.0, 22050.0, withLeadIn, 100);
    ASSERT_EQ (withLeadIn.size(), 100u + 22050u);
    EXPECT_TRUE (std::all_of (withLeadIn.begin(), withLeadIn.begin() + 100, [] (float s) { return s == 0.0f; }));

    attachStems ({ "vocals", "bass" });
    const auto bass = model.prepareGroupAudio ("bass", 44100.0);
    ASSERT_NE (bass, nullptr);
    EXPECT_FLOAT_EQ (bass->at (1000), 0.2f) << "the second stem's constant";
    // With stems loaded an unknown name gets nothing, and does not fall back to the song as it did
    // above.
    EXPECT_EQ (model.prepareGroupAudio ("piano", 44100.0), nullptr);
}

// The spectrogram of a damaged float file: a sample that is no number or infinite is silence, so
// that it neither spreads over the samples around it nor reaches the spectrogram at all.
TEST_F (PitchGroupsTest, GroupAudioTakesSamplesThatAreNoNumbersForSilence)
{
    juce::AudioBuffer<float> samples (2, 4410);
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            samples.setSample (c, i, 0.5f * std::sin (0.0627f * (float) i));
    // One bad sample in each channel, at different places, so that the other channel is still good
    // at each of them.
    samples.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    samples.setSample (1, 2000, -std::numeric_limits<float>::infinity());
    const ReferenceCountedBuffer damaged ("damaged", 44100.0, std::move (samples));

    // At 44.1 kHz samples can be compared one to one. At 16 kHz each output sample is made from
    // several input samples, where a NaN would spread.
    for (const double rate : { 44100.0, 16000.0 })
    {
        SCOPED_TRACE (rate);
        std::vector<float> mono;
        PitchDataModel::mixToMonoAndResample (damaged, 44100.0, rate, mono, 0);
        // all_of is true for an empty range, so an empty result has to be ruled out first.
        ASSERT_FALSE (mono.empty());
        EXPECT_TRUE (std::all_of (mono.begin(), mono.end(), [] (float s) { return std::isfinite (s); }));
        if (rate == 44100.0)
        {
            // The bad sample counts as 0 and the average is still over two channels: (0 + right) /
            // 2.
            EXPECT_FLOAT_EQ (mono[1000], 0.5f * damaged.audio.getSample (1, 1000));
            EXPECT_FLOAT_EQ (mono[2000], 0.5f * damaged.audio.getSample (0, 2000));
        }
    }
}

TEST_F (PitchGroupsTest, RequestsAnswerFromMemoryAndTheCachesOrStartAJob)
{
    loadSong();
    std::vector<PitchDataModel::ExtractPitchesCallbackStatus> statuses;
    // A null return says that nothing was at hand and a job was started; its answer comes through
    // the callback.
    EXPECT_EQ (model.requestPitchExtraction ("All", false,
                                             [&] (auto status, auto) { statuses.push_back (status); }),
               nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !statuses.empty(); }, 60000));
    EXPECT_EQ (statuses[0], PitchDataModel::extractionFound);
    EXPECT_TRUE (events.lines.contains ("results All"));

    const auto found = model.getResults ("All");
    ASSERT_NE (found, nullptr);
    ASSERT_NE (found->notes, nullptr);
    EXPECT_FALSE (found->notesSaved);
    // While results are in memory the cache files are not consulted, so it is the very same
    // object.
    EXPECT_EQ (model.getAvailableResults ("All"), found);

    // The files must be written before the next step: restoring an empty song drops the results in
    // memory, and what comes back is a new object read from disk.
    model.saveAllPitchData();
    EXPECT_TRUE ((song / "pitch/All.notes").existsAsFile());
    EXPECT_TRUE ((song / "pitch/All.pitches").existsAsFile());
    model.restoreFromSong ({});
    const auto cached = model.getAvailableResults ("All");
    ASSERT_NE (cached, nullptr);
    EXPECT_NE (cached, found);
    EXPECT_EQ (cached->notes->events.size(), found->notes->events.size());
}

TEST_F (PitchGroupsTest, ADrumGroupRunsOneJobAndServesEveryWaitingRequest)
{
    loadSong();
    attachStems ({ "drums" });
    juce::StringArray calls;
    const auto record = [&calls] (const juce::String& who) { return recordInto (calls, who); };
    // The stem mixer's tracks are at 44.1 kHz, as the drum job needs.
    model.requestPitchExtraction ("drums", true, record ("job"));
    model.requestPitchExtraction ("drums", false, record ("second"));
    model.requestPitchExtraction ("drums", true, record ("third"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.size() == 3; }, 60000));
    EXPECT_EQ (calls.joinIntoString ("|"), "job 0|second 0|third 0");
    const auto results = model.getAvailableResults ("drums");
    ASSERT_NE (results, nullptr);
    EXPECT_TRUE (results->isDrum);
    EXPECT_TRUE (results->pitchDataSaved) << "drums have no pitch data to save";
}

// While a group is transcribed again its notes stay shown and editable: an edit of them then still
// marks them unsaved, so that they are saved when the new transcription is given up.
TEST_F (PitchGroupsTest, NotesEditedWhileTheirGroupIsTranscribedAgainAreUnsaved)
{
    loadSong();
    attachStems ({ "drums" });
    auto shown = std::make_shared<AAudioToPitch::OutputResults>();
    shown->isDrum = true;
    shown->notes = std::make_shared<NoteEventList>();
    shown->notes->addEvent (38, 0.8f, 0.25f, 0.26f);
    shown->notes->refreshSnapshot();
    // Marked as saved to begin with, so that a false flag further down can come from the edit
    // alone.
    shown->notesSaved = shown->pitchDataSaved = true;
    model.setResults ("drums", shown);

    bool finished = false;
    // The second argument asks for a new transcription even though results are there.
    model.requestPitchExtraction ("drums", true, [&] (auto, auto) { finished = true; });
    ASSERT_FALSE (finished) << "the transcription runs";
    EXPECT_EQ (model.getHeldResults ("drums"), shown) << "the notes shown are held while it runs";

    model.setNotesEdited (model.findGroupIndex ("drums"), true);
    // The edit clears the flag on the held object, the one that a save would write if the new
    // transcription came to nothing.
    EXPECT_FALSE (shown->notesSaved);
    EXPECT_TRUE ((bool) groupProperty ("drums", IDs::NotesEdited));
    // The callback writes to a local variable, so the test must not return before the job has
    // ended.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return finished; }, 60000));
}

// Re-analyzing edited drum hits asks first: "No" keeps the hits as they are, with their threshold.
TEST_F (PitchGroupsTest, EditedDrumHitsStayWhenTheUserDeclinesToAnalyzeThemAgain)
{
    loadSong();
    attachStems ({ "drums" });
    const int g = model.findGroupIndex ("drums");
    bool done = false;
    // A first transcription gives the group hits and activations of its own to edit.
    model.requestPitchExtraction ("drums", true, [&] (auto, auto) { done = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }, 60000));
    model.setNoteStart (g, 0.7f);
    const auto shown = model.getAvailableResults ("drums");
    ASSERT_NE (shown, nullptr);
    // Looks the results up anew at each call, since a new transcription replaces the whole object.
    // Pitch 99 serves as the mark of the edited hit.
    const auto hasEditedHit = [&]
    {
        const auto& events = model.getAvailableResults ("drums")->notes->events;
        return std::any_of (events.begin(), events.end(), [] (const auto& e) { return e->pitch == 99; });
    };
    shown->notes->addEvent (99, 0.8f, 0.5f, 0.51f);
    shown->notes->refreshSnapshot();
    model.setNotesEdited (g, true);

    context.dialogs.answers.push_back (false);
    // Cleared so that the wait further down is met by the new transcription and not by the line of
    // the first one.
    events.lines.clear();
    // The same algorithm chosen again acts as the re-analyze button does. Had the answer been Yes,
    // the threshold would fall back to 0.5, so the untouched 0.7 shows that nothing was reset.
    model.setAlgoName (g, "drums", true);
    ASSERT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question).size(), 1u);
    EXPECT_TRUE (hasEditedHit()) << "the edited hit is kept";
    EXPECT_NEAR ((double) groupProperty ("drums", IDs::NoteStart), 0.7, 1e-6);

    context.dialogs.answers.push_back (true);
    model.setAlgoName (g, "drums", true);
    EXPECT_NEAR ((double) groupProperty ("drums", IDs::NoteStart), 0.5, 1e-6) << "agreed: the drum default";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.lines.contains ("results drums"); }, 60000));
    EXPECT_FALSE (hasEditedHit()) << "agreed: the hits are found again";
}

TEST_F (PitchGroupsTest, ADrumGroupReadFromItsCacheFindsItsHitsAgainAtANewOnsetThreshold)
{
    // A reopened song: its drum hits come from the note cache, which keeps no activations.
    loadSong();
    attachStems ({ "drums" });
    // Written straight to the cache and never given to the model, so the model has to read the
    // hits from the file.
    AAudioToPitch::OutputResults saved;
    saved.isDrum = true;
    saved.amplitudeThreshold = 0.5f;
    saved.notes = std::make_shared<NoteEventList>();
    saved.notes->addEvent (38, 0.8f, 0.25f, 0.26f);
    ASSERT_TRUE (writePitchCache (song.getFile(), "drums", saved));
    const auto cached = model.getAvailableResults ("drums");
    ASSERT_NE (cached, nullptr);
    // New hits at another threshold are picked from the onset activation. The cache has none, so
    // the model must transcribe the stem again.
    ASSERT_EQ (cached->activations.count ("onset"), 0u);

    model.setNoteStart (model.findGroupIndex ("drums"), 0.7f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.lines.contains ("results drums"); }, 60000))
        << "the threshold is followed by a new transcription";
    const auto found = model.getAvailableResults ("drums");
    ASSERT_NE (found, nullptr);
    // A new object with activations of its own and the new threshold shows that the cached hits
    // were replaced, not filtered.
    EXPECT_NE (found, cached);
    EXPECT_EQ (found->activations.count ("onset"), 1u);
    EXPECT_FLOAT_EQ (found->amplitudeThreshold, 0.7f);
    EXPECT_FALSE (found->notesSaved) << "the new hits are written at the next save";
}

TEST_F (PitchGroupsTest, ASaveThatCannotWriteTheNotesSaysSoAndTriesAgainAtTheNextSave)
{
    auto edited = std::make_shared<AAudioToPitch::OutputResults>();
    edited->notes = std::make_shared<NoteEventList>();
    edited->notes->addEvent (60, 0.5f, 1.0f, 2.0f);
    model.setResults ("All", edited);
    // A plain file in the place of the folder makes the write fail.
    song.write ("pitch", "a file where the notes' folder should be");

    model.saveAllPitchData();
    auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "File Write Error");
    EXPECT_TRUE (notices[0].message.startsWith ("Failed attempting to write pitch cache data (All)")) << notices[0].message;
    EXPECT_TRUE (notices[0].message.contains ("the next save of the song tries again")) << notices[0].message;
    // The flag must stay false after a failed write, or the next save would pass the notes over.
    EXPECT_FALSE (edited->notesSaved);

    // With the obstacle gone the same unsaved results are written, without another edit to mark
    // them.
    ASSERT_TRUE ((song / "pitch").deleteFile());
    model.saveAllPitchData();
    EXPECT_TRUE ((song / "pitch/All.notes").existsAsFile());
    EXPECT_TRUE (edited->notesSaved);
    // The count covers the whole test, so 1 means that no notice was added since the failed save.
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 1u) << "a save that works says nothing";
}

// A song file saved where it was, outside a song folder (the folder it would move into holds another
// song the user kept): its notes have no "pitch" folder to go to, and the save says so.
TEST_F (PitchGroupsTest, ASongSavedOutsideASongFolderSaysItsNotesAreNotSaved)
{
    // Connections that hold nothing but a song folder, and that one empty, stand for a song
    // outside a song folder.
    PitchDataModel::Connections loose;
    loose.songFolder = [] { return juce::File(); };
    model.connectModels (loose);
    auto edited = std::make_shared<AAudioToPitch::OutputResults>();
    edited->notes = std::make_shared<NoteEventList>();
    edited->notes->addEvent (60, 0.5f, 1.0f, 2.0f);
    model.setResults ("All", edited);
    // Bass has both flags set and so nothing to write; the notice names "All" alone.
    auto saved = std::make_shared<AAudioToPitch::OutputResults>();
    saved->notes = std::make_shared<NoteEventList>();
    saved->notesSaved = saved->pitchDataSaved = true;
    model.setResults ("bass", saved);

    model.saveAllPitchData();
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "File Write Error");
    EXPECT_TRUE (notices[0].message.startsWith ("Failed attempting to write pitch cache data (All)"))
        << notices[0].message;
    EXPECT_TRUE (notices[0].message.contains ("not in a song folder")) << notices[0].message;
    EXPECT_FALSE (edited->notesSaved);

    // Nothing left to save: nothing to say.
    model.setResults ("All", saved);
    model.saveAllPitchData();
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 1u);
}

// While a drum group is transcribed again its hits stay shown; Save MIDI writes them, as shown.
TEST_F (PitchGroupsTest, SaveMidiOfADrumGroupBeingTranscribedAgainWritesTheHitsItShows)
{
    loadSong();
    attachStems ({ "drums" });
    auto shown = std::make_shared<AAudioToPitch::OutputResults>();
    shown->isDrum = true;
    shown->notes = std::make_shared<NoteEventList>();
    shown->notes->addEvent (38, 0.5f, 0.5f, 0.51f);
    shown->notes->refreshSnapshot();
    model.setResults ("drums", shown);

    std::optional<PitchDataModel::ExtractPitchesCallbackStatus> status;
    // The job is under way from here on, and the export below runs before it can hand over its
    // hits.
    model.requestPitchExtraction ("drums", true, [&] (auto s, auto) { status = s; });
    const auto file = song / "drums.mid";
    MidiExportSongData songData;
    ASSERT_TRUE (model.exportMidiFile (file, false, "drums", songData, 0.0, 1.0, {}));
    // The callback refers to the local status, so the job has to end before the test does.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, 60000));

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (stream));
    // Notes are gathered over all tracks, as the test does not depend on which track the exporter
    // puts them in.
    std::vector<int> notes;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isNoteOn())
                notes.push_back (e->message.getNoteNumber());
    EXPECT_EQ (notes, std::vector<int> { 38 });
}

TEST_F (PitchGroupsTest, TheMidiExportOptionsChosenAreKeptForTheNextStart)
{
    // Setting the options also writes them to the application settings, with no separate save.
    model.setMidiExportOptions (MidiExportOption::chords | MidiExportOption::lyrics);
    EXPECT_EQ ((int) context.settings->appSettings[IDs::MidiExpOptions], MidiExportOption::chords | MidiExportOption::lyrics);

    // The next start reads them back into a new model (as the application does).
    PitchDataModel next;
    // 7 is the fallback for settings that hold no options yet; here the stored value is found.
    next.setMidiExportOptions ((int) context.settings->appSettings.getProperty (IDs::MidiExpOptions, 7));
    EXPECT_EQ (next.getMidiExportOptions(), MidiExportOption::chords | MidiExportOption::lyrics);
}

TEST_F (PitchGroupsTest, WithoutATranscriptionModelTheUserIsTold)
{
    PitchDataModel::Connections connections;
    connections.audio = &audio;
    connections.songFolder = [this] { return song.getFile(); };
    // Empty bytes are how a build without a network shows itself to the model.
    connections.noteModels = [] (const char*) { return ModelBytes {}; };
    connections.drumModel = ModelBytes {};
    connections.runJobsInBackground = false;
    model.connectModels (connections);
    loadSong();

    std::vector<PitchDataModel::ExtractPitchesCallbackStatus> statuses;
    model.requestPitchExtraction ("All", true, [&] (auto status, auto) { statuses.push_back (status); });
    model.addGroup ("drums", "drums", false, false, false);
    // The drum job is started directly with the song's audio, as no stems are attached here.
    model.runExtractPitchesJob ("drums", audio.getInMemoryAudio(), 120.0f, 0,
                                [&] (auto status, auto) { statuses.push_back (status); });
    // Both failures are reported before the calls return, so there is no pumping of messages here.
    EXPECT_EQ (statuses, (std::vector { PitchDataModel::extractionFailed, PitchDataModel::extractionFailed }));
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].message, "no note transcription model is built into this program");
    EXPECT_EQ (notices[1].message, "no drum transcription model is built into this program");
    EXPECT_EQ (model.getAvailableResults ("All"), nullptr);
}

TEST_F (PitchGroupsTest, AGroupNamedOutOfTheSongFolderReadsAndWritesNothingThere)
{
    // The song lies two folders down; "../../x" from its "pitch" folder names a file beside it.
    const auto songFolder = song / "Band/Live.lvsong";
    // The song's own "pitch" folder exists, so nothing is refused for want of it.
    ASSERT_TRUE (songFolder.getChildFile ("pitch").createDirectory());
    const auto outside = song / "Band/x.notes";
    ASSERT_TRUE (outside.replaceWithText ("someone else's file"));

    PitchDataModel::Connections connections;
    connections.songFolder = [songFolder] { return songFolder; };
    model.connectModels (connections);
    // The group's name comes in with the saved song, which the model takes over as it is; it is
    // the cache that turns the name down.
    juce::ValueTree saved ("PitchViewer");
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, "../../x", nullptr);
    saved.appendChild (group, nullptr);
    model.restoreFromSong (saved);
    ASSERT_EQ (model.getGroupName (0), "../../x");

    // Null even though a file with that name and extension lies at the place the name leads to.
    EXPECT_EQ (model.getAvailableResults ("../../x"), nullptr);
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    results->notes->addEvent (40, 0.5f, 1.0f, 2.0f);
    model.setResults ("../../x", results);
    model.saveAllPitchData();
    // The refused write leaves the notes marked unsaved, as a failed one does.
    EXPECT_FALSE (results->notesSaved);
    EXPECT_EQ (outside.loadFileAsString(), "someone else's file");
    juce::Array<juce::File> written;
    song.getFile().findChildFiles (written, juce::File::findFiles, true);
    // Folders are not counted, so the one file is the x.notes written at the start.
    EXPECT_EQ (written.size(), 1) << "only the file that was there";
}

TEST_F (PitchGroupsTest, AMidiFileBecomesAGroupThatIsNeitherSavedNorCached)
{
    attachStems ({ "vocals", "bass" });
    // An empty name is the answer for a file that gives no notes, be it readable or broken, and no
    // group is added.
    EXPECT_EQ (model.importMidiFile (writeMidiNotes (song / "empty.mid", {})), juce::String()) << "no notes";
    EXPECT_EQ (model.importMidiFile (song.write ("broken.mid", "MThd")), juce::String());
    EXPECT_EQ (model.getNumGroups(), 2);

    events.lines.clear();
    const auto name = model.importMidiFile (writeMidiNotes (song / "tune.mid", { { 48, 0.25, 0.75 } }));
    // The number is the count of groups with the new one included: two stems and this one make 3.
    EXPECT_EQ (name, "Midi3");
    EXPECT_EQ (events.lines.joinIntoString ("|"), "added Midi3/Midi3 general external|results Midi3");
    EXPECT_TRUE ((bool) groupProperty ("Midi3", IDs::ShowMidi));
    const auto result = model.getResults ("Midi3");
    ASSERT_NE (result, nullptr);
    ASSERT_EQ (result->notes->events.size(), 1u);
    EXPECT_EQ (result->notes->events[0]->pitch, 48);

    // A group already named so by hand moves the number on.
    model.getState().getChild (0).setProperty (IDs::GroupName, "Midi4", nullptr);
    // With three groups the next name would be "Midi4", which is taken, so the number goes up to
    // 5.
    EXPECT_EQ (model.importMidiFile (song / "tune.mid"), "Midi5");

    // Makes an imported group the edited one, so that the saved state would name a group it does
    // not contain.
    model.setEditingInstrument ("Midi3");
    const auto saved = model.getStateForSong();
    // Four groups are open, two of them from MIDI files; the two stem groups are saved and the
    // reference to "Midi3" is left empty.
    EXPECT_EQ (saved.getNumChildren(), 2);
    EXPECT_EQ (saved[IDs::EditingInstrument].toString(), "");
    model.saveAllPitchData (song.getFile());
    // The stem groups have no results yet and the imported ones are passed over, so the folder is
    // not even created.
    EXPECT_FALSE (song.getFile().getChildFile ("pitch").exists()) << "nothing cached";
}

// The re-analyze button and the algorithm box of a group opened from a MIDI file: the group has no
// audio of its own, so nothing is transcribed for it, least of all the whole song in its place.
TEST_F (PitchGroupsTest, AGroupFromAMidiFileIsNotTranscribedAndTheSongsEditedNotesStay)
{
    loadSong();
    auto edited = std::make_shared<AAudioToPitch::OutputResults>();
    edited->notes = std::make_shared<NoteEventList>();
    edited->notes->addEvent (30, 0.8f, 0.25f, 0.5f);
    edited->notes->refreshSnapshot();
    model.setResults ("All", edited);
    // Edited notes of the song are the ones at risk: a job that took the song's audio for the
    // imported group could put them up for replacing.
    model.getState().getChild (model.findGroupIndex ("All")).setProperty (IDs::NotesEdited, true, nullptr);

    const auto name = model.importMidiFile (writeMidiNotes (song / "tune.mid", { { 48, 0.25, 0.75 } }));
    ASSERT_EQ (name, "Midi2");
    const auto imported = model.getResults (name);
    ASSERT_NE (imported, nullptr);

    for (const auto* algorithm : { "general", "guitar dist" })
    {
        SCOPED_TRACE (algorithm);
        // Tried first as the user's choice with its prompts and then without them; neither may
        // start a job for this group.
        model.setAlgoName (model.findGroupIndex (name), algorithm, true);
        model.setAlgoName (model.findGroupIndex (name), "general", false);
        EXPECT_EQ (model.getResults (name), imported) << "the file's notes stay the group's";
        // A transcription of the song under way would answer later; none answers at once.
        EXPECT_EQ (model.requestPitchExtraction ("All", false, {}), edited) << "the song's notes are not replaced";
    }
    // Even a request for a new transcription is answered at once with the notes of the file.
    EXPECT_EQ (model.requestPitchExtraction (name, true, {}), imported);
}

TEST_F (PitchGroupsTest, SavedGroupsTakeTheNamesOfTheStemsTheyWereSavedFor)
{
    attachStems ({ "vocals", "drums", "bass" });
    // The shown name differs from the stem's name, which lets the test tell which of the two a
    // group takes over.
    stems.setTrackDisplayName (0, "Lead");

    juce::ValueTree saved ("PitchViewer");
    // The edited group is stored by its name and the export track by its shown name "Low", so each
    // has to be carried over to the new names in its own way.
    saved.setProperty (IDs::EditingInstrument, "Voice", nullptr);
    saved.setProperty (IDs::ExportMidiTrack, "Low", nullptr);
    for (const auto* name : { "bass", "Voice", "Kit" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty (IDs::GroupName, name, nullptr);
        // Bass was saved with the shown name "Low", which the stems loaded now no longer use.
        group.setProperty (IDs::StemDisplayName, juce::String (name) == "bass" ? "Low" : name, nullptr);
        group.setProperty (IDs::NoteStart, 0.7, nullptr);
        saved.appendChild (group, nullptr);
    }
    model.restoreFromSong (saved);

    // "bass" keeps its stem; the others take the stems left over in order, with their shown names.
    juce::StringArray groups;
    for (int i = 0; i < model.getNumGroups(); ++i)
        groups.add (model.getGroupName (i) + "/" + model.getState().getChild (i)[IDs::StemDisplayName].toString());
    // The groups stay in their saved order. "Voice" takes vocals and "Kit" takes drums, the first
    // and second stem that no saved name claims.
    EXPECT_EQ (groups, (juce::StringArray { "bass/bass", "vocals/Lead", "drums/drums" }));
    EXPECT_TRUE (model.isDrumGroup (2)) << "the group on the drums stem transcribes drums";
    // Settings move along with the group: the 0.7 saved for "Voice" is now found under "vocals".
    EXPECT_NEAR ((double) groupProperty ("vocals", IDs::NoteStart), 0.7, 1e-6);
    EXPECT_EQ (model.getEditingInstrument(), "vocals");
    EXPECT_EQ (model.getState()[IDs::ExportMidiTrack].toString(), "bass") << "by the old shown name";

    // Without stems, or with another count of them, the saved names stay.
    stems.setStemMixer (nullptr, true);
    // The saved tree is restored a second time and still has its old names, so the first restore
    // did not rename groups in it.
    model.restoreFromSong (saved);
    EXPECT_EQ (model.getGroupName (1), "Voice");
    EXPECT_EQ (model.getEditingInstrument(), "Voice");
}

TEST_F (PitchGroupsTest, TheModelPathChoosesTheTranscriberOfTheNoteJobs)
{
    juce::MemoryBlock contourModel;
    getGeneratedDataDir().getChildFile ("transcription/contour_frames.onnx").loadFileAsData (contourModel);
    // Records which networks the model asks the program for, to show that the path alone decides.
    std::vector<std::string> asked;
    // Captured by reference below, so that the test can take the network out of the program later
    // on.
    bool contourBuiltIn = true;
    PitchDataModel::Connections connections;
    connections.audio = &audio;
    connections.songFolder = [this] { return song.getFile(); };
    connections.noteModels = [&] (const char* name)
    {
        asked.push_back (name);
        if (std::string (name) != TranscriptionModelNames::pitchContour)
            return ModelBytes { noteModel.getData(), noteModel.getSize() };
        return contourBuiltIn ? ModelBytes { contourModel.getData(), contourModel.getSize() } : ModelBytes {};
    };
    connections.runJobsInBackground = false;
    model.connectModels (connections);
    model.addGroup ("All", "All", false, true, false);
    loadSong();

    // Runs one transcription to its end and returns its status; the cancelled status stands in
    // when the callback has not come within the minute.
    const auto extract = [this]
    {
        std::optional<PitchDataModel::ExtractPitchesCallbackStatus> status;
        model.requestPitchExtraction ("All", true, [&] (auto s, auto) { status = s; });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, 60000));
        return status.value_or (PitchDataModel::extractionCancelled);
    };

    // A second of audio: the note network's frames are 384 samples at 16 kHz after 768 zeros, the
    // pitch-contour network's 256 samples at 22.05 kHz.
    EXPECT_TRUE (model.getModelPath().empty());
    EXPECT_EQ (model.getProcessor()->getSampleRate(), 16000.0);
    ASSERT_EQ (extract(), PitchDataModel::extractionFound);
    auto results = model.getAvailableResults ("All");
    ASSERT_NE (results, nullptr);
    // The frames are rounded up: 16768 / 384 = 43.67, which makes 44 columns.
    EXPECT_EQ (results->activations.at ("note")->cols, (16000 + 768 + 383) / 384);
    EXPECT_EQ (results->activations.count ("contour"), 0u);

    events.lines.clear();
    // A change of network drops the results in memory, because their frames have another length
    // than those of the new network.
    model.setModelPath (NoteModelPath::builtInPitchContour);
    EXPECT_EQ (model.getProcessor()->getSampleRate(), 22050.0);
    EXPECT_EQ (model.getProcessor()->getHopSize(), 256);
    EXPECT_EQ (model.getAvailableResults ("All"), nullptr) << "the note network's results are dropped";
    EXPECT_TRUE (events.lines.contains ("added All/All general other")) << "the group is announced again";

    asked.clear();
    ASSERT_EQ (extract(), PitchDataModel::extractionFound);
    // Put into a set because the model may ask for the same network more than once.
    EXPECT_EQ (std::set<std::string> (asked.begin(), asked.end()),
               std::set<std::string> { TranscriptionModelNames::pitchContour })
        << "only the pitch-contour network is asked for";
    results = model.getAvailableResults ("All");
    ASSERT_NE (results, nullptr);
    // Rounded up as well: 22050 / 256 = 86.1, which makes 87 columns. The contour has 264 rows, 3
    // for each of 88 notes.
    EXPECT_EQ (results->activations.at ("note")->cols, (22050 + 255) / 256);
    EXPECT_EQ (results->activations.at ("contour")->rows, 264);

    // A path that names a file takes the network from it; a build without the network says so.
    const auto file = (song / "models").getChildFile ("tuned_BP.onnx");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (contourModel.getData(), contourModel.getSize()));
    model.setModelPath (file.getFullPathName().toWideCharPointer());
    // With the built-in network gone, a successful transcription can come only from the file.
    contourBuiltIn = false;
    asked.clear();
    EXPECT_EQ (extract(), PitchDataModel::extractionFound);
    EXPECT_TRUE (asked.empty()) << "nothing is taken from the program";

    // The same network asked from the program now fails with a notice, and the file used before is
    // not taken in its place.
    model.setModelPath (NoteModelPath::builtInPitchContour);
    EXPECT_EQ (extract(), PitchDataModel::extractionFailed);
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].message, "no pitch-contour transcription model is built into this program");

    // An empty path goes back to the note network, which is still built in.
    model.setModelPath ({});
    EXPECT_EQ (model.getProcessor()->getSampleRate(), 16000.0);
    EXPECT_EQ (extract(), PitchDataModel::extractionFound);
}

// Playlist playback moves on to the next song when one ends, also while the "grand piano" tip is
// open: the notes asked for one song's group are not generated again in the next song's group of
// the same name, whose edits would be lost.
TEST_F (PitchGroupsTest, TheGrandPianoTipClosedAfterTheSongChangedRegeneratesNoNotesOfTheNewSong)
{
    attachStems ({ "piano" });
    ScriptedAudioModel songAudio;
    SongDocument first (songAudio, juce::File(), SongDocument::startNothing);
    SongDocument second (songAudio, juce::File(), SongDocument::startNothing);
    // The model compares the song shown before the tip with the one shown after it.
    context.shownSong = &first;
    context.dialogs.answers.push_back (true);
    // Runs while the tip is open: the second song comes up and its notes are marked edited, so a
    // model that carried on would have to ask about them.
    context.dialogs.whileDialogOpen = [&]
    {
        context.shownSong = &second;
        model.getState().getChild (0).setProperty (IDs::NotesEdited, true, nullptr);
    };
    model.setAlgoName (0, "grand piano", true);

    ASSERT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::tip).size(), 1u);
    EXPECT_TRUE (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question).empty())
        << "the new song's edited notes are not put up for replacing";
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u) << "the user hears that no notes were generated";
    EXPECT_EQ (notices[0].title, "Grand Piano Algorithm");

    // Closed for the song still shown, the tip goes on to the question as before.
    context.dialogs.answers.push_back (false);
    // The callback still sets the second song, but that is the one shown before the tip as well,
    // so this time nothing has changed.
    model.setAlgoName (0, "grand piano", true);
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question).size(), 1u);
    // The two songs are local and destroyed before the context, which must not keep a pointer to
    // one of them.
    context.shownSong = nullptr;
}

TEST_F (PitchGroupsTest, AJobStartedForTheSongBeforeHandsItsNotesToNoGroupOfTheNextOne)
{
    loadSong();
    attachStems ({ "drums", "bass" });
    juce::StringArray calls;
    const auto record = [&calls] (const juce::String& who) { return recordInto (calls, who); };

    // A note and a drum job whose completions arrive after another song was opened.
    model.requestPitchExtraction ("bass", true, record ("bass"));
    model.requestPitchExtraction ("drums", true, record ("drums"));
    // Both jobs belong to the song before from here on. They still answer their callbacks, with
    // the status for a job given up, but their notes are dropped.
    model.restoreFromSong ({});

    // The drum group of the song shown now gets a job of its own, not the old one's hits.
    model.requestPitchExtraction ("drums", true, record ("drums again"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.size() == 3; }, 60000));
    // Only the request made after the change is served; were it joined to the old drum job, it
    // would have been cancelled along with it.
    EXPECT_EQ (calls.joinIntoString ("|"), "bass 1|drums 1|drums again 0");
    EXPECT_FALSE (events.lines.contains ("results bass"));
    EXPECT_EQ (model.getAvailableResults ("bass"), nullptr);
    EXPECT_NE (model.getAvailableResults ("drums"), nullptr);

    model.saveAllPitchData();
    // A late result stored under the same group name would be written here, into the folder of the
    // song shown now.
    EXPECT_FALSE ((song / "pitch/bass.notes").exists()) << "nothing of the old song is saved for the new one";
}

// Stems made again (or other stems loaded) while the stems before are being transcribed: the old
// stems' notes and hits belong to no group of the new stems, and the drum group's new job is not
// taken for finished when the old one ends.
TEST_F (PitchGroupsTest, JobsOfTheStemsBeforeNewStemsHandTheirNotesToNoGroupOfTheNewOnes)
{
    loadSong();
    attachStems ({ "drums", "bass" });
    juce::StringArray calls;
    const auto record = [&calls] (const juce::String& who) { return recordInto (calls, who); };

    model.requestPitchExtraction ("bass", true, record ("bass"));
    model.requestPitchExtraction ("drums", true, record ("drums"));
    // The new mixer has the same stem names, so names alone cannot tell old jobs from new; the
    // change of stems has to.
    attachStems ({ "drums", "bass" });

    model.requestPitchExtraction ("drums", true, record ("drums again"));
    // Joins the second drum job. It would be left without results if the end of the first job
    // answered it.
    model.requestPitchExtraction ("drums", false, record ("waiting"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.size() == 4; }, 60000));
    // Sorted because the order in which the old and the new jobs end is not part of the test.
    calls.sort (false);
    EXPECT_EQ (calls.joinIntoString ("|"), "bass 1|drums 1|drums again 0|waiting 0");
    EXPECT_FALSE (events.lines.contains ("results bass"));
    EXPECT_EQ (model.getAvailableResults ("bass"), nullptr);
    EXPECT_NE (model.getAvailableResults ("drums"), nullptr);

    model.saveAllPitchData();
    EXPECT_FALSE ((song / "pitch/bass.notes").exists()) << "the old stems' notes are not saved for the new ones";
}

TEST_F (PitchGroupsTest, NotesOfTheTranscriberChosenBeforeAreNotTakenForTheOneChosenSince)
{
    connectBothNoteNetworks();
    model.addGroup ("All", "All", false, true, false);
    loadSong();

    // The note network's job ends after the pitch-contour network was chosen.
    std::optional<PitchDataModel::ExtractPitchesCallbackStatus> status;
    model.requestPitchExtraction ("All", true, [&] (auto s, auto) { status = s; });
    // The job was started with the note network and is still under way when the choice changes.
    model.setModelPath (NoteModelPath::builtInPitchContour);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, 60000));
    EXPECT_EQ (*status, PitchDataModel::extractionCancelled);
    // Notes with 384-sample frames at 16 kHz would be drawn and saved as if they had 256-sample
    // frames at 22.05 kHz.
    EXPECT_EQ (model.getAvailableResults ("All"), nullptr) << "no results in the note network's frames";

    status.reset();
    model.requestPitchExtraction ("All", true, [&] (auto s, auto) { status = s; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, 60000));
    EXPECT_EQ (*status, PitchDataModel::extractionFound);
    const auto results = model.getAvailableResults ("All");
    ASSERT_NE (results, nullptr);
    // 87 columns, where the note network would have given 44.
    EXPECT_EQ (results->activations.at ("note")->cols, (22050 + 255) / 256);
}

TEST_F (PitchGroupsTest, ThePitchCacheHeaderTellsTheFramesAndPitchRangeOfItsTranscriber)
{
    connectBothNoteNetworks();
    model.addGroup ("All", "All", false, true, false);
    loadSong();

    // The header's highest frequency is that of the row above the 88th: 27.5 Hz × 2^(88/12).
    for (const auto& [path, secondsPerFrame] : { std::pair { std::wstring(), 0.024f },
                                                 std::pair { std::wstring (NoteModelPath::builtInPitchContour),
                                                             (float) (256.0 / 22050.0) } })
    {
        SCOPED_TRACE (secondsPerFrame);
        model.setModelPath (path);
        std::optional<PitchDataModel::ExtractPitchesCallbackStatus> status;
        model.requestPitchExtraction ("All", true, [&] (auto s, auto) { status = s; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, 60000));
        ASSERT_EQ (*status, PitchDataModel::extractionFound);
        // Both rounds save to the same file. The second writes over the first because the change
        // of network left new, unsaved results.
        model.saveAllPitchData();

        Block2d<float> activation;
        float frameSeconds = 0.0f, lowest = 0.0f, highest = 0.0f;
        int32_t binsPerOctave = 0;
        // Reads the file itself and not the model's results, as the header is what is tested.
        ASSERT_TRUE (readPitchSpectrumCache (song / "pitch/All.pitches", activation, frameSeconds, lowest, highest,
                                             binsPerOctave, nullptr));
        EXPECT_FLOAT_EQ (frameSeconds, secondsPerFrame);
        EXPECT_FLOAT_EQ (lowest, 27.5f);
        EXPECT_NEAR (highest, 4434.922f, 0.01f);
        EXPECT_EQ (binsPerOctave, 12);
    }
}

TEST_F (PitchGroupsTest, ADrumExportWhoseChosenMappingIsGoneSaysWhichMappingItUses)
{
    // Settings accept an identifier for which no mapping is stored; the lack of it shows at the
    // export.
    ASSERT_TRUE (context.getAppSettings()->setDrumMidiMapping ("user.0123456789abcdef0123456789abcdef", "Gone kit").wasOk());
    model.addGroup ("drums", "drums", false, false, true);
    auto hits = std::make_shared<AAudioToPitch::OutputResults>();
    hits->isDrum = true;
    hits->notes = std::make_shared<NoteEventList>();
    hits->notes->addEvent (38, 0.8f, 1.0f, 1.01f);
    hits->notes->refreshSnapshot();
    model.setResults ("drums", hits);

    const auto file = song / "drums.mid";
    // Both exports succeed with the fallback mapping, and the problem is told at the first one
    // alone.
    for (int exportNumber = 0; exportNumber < 2; ++exportNumber)
        ASSERT_TRUE (model.exportMidiFile (file, false, "drums", {}, 0.0, 10.0, {}));

    // Once for the same problem; the file holds the General MIDI snare.
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Drum Mapping");
    EXPECT_TRUE (notices[0].message.contains ("unavailable")) << notices[0].message;
    EXPECT_TRUE (notices[0].message.endsWith ("This export uses \"General MIDI\".")) << notices[0].message;

    juce::FileInputStream stream (file);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (stream));
    juce::Array<int> notes;
    for (int t = 0; t < written.getNumTracks(); ++t)
        for (const auto* event : *written.getTrack (t))
            if (event->message.isNoteOn())
                notes.add (event->message.getNoteNumber());
    // The hit's pitch 38 stays 38 in the fallback mapping.
    EXPECT_EQ (notes, juce::Array<int> { 38 });
}

TEST_F (PitchGroupsTest, AStemGroupAskedForNotesBeforeItsStemsAreLoadedHasThemLoadedAndIsTranscribed)
{
    // A reopened song whose saved stems have not been read: its groups are the stems, without audio.
    ProgressMonitoredThreadPool pool;
    context.jobPool = &pool;
    loadSong();
    const auto cache = song / "cache";
    // The stems are looked up in this folder under their names, so the files written below must
    // match the saved track names.
    context.settings->appSettings.setProperty (IDs::StemCacheDir, cache.getFullPathName(), nullptr);
    ASSERT_TRUE (cache.createDirectory().wasOk());
    juce::ValueTree saved (IDs::Stems);
    for (const juce::String name : { "vocals", "drums" })
    {
        saved.appendChild (juce::ValueTree (IDs::StemTrack, { { IDs::StemName, name } }), nullptr);
        ASSERT_TRUE (writeAudioFile (cache.getChildFile (name + ".wav"), makeChannelSines (2, 44100.0, 44100), 44100.0)
                         .wasOk());
    }
    // The tracks are known from the saved tree while the mixer stays null, which gives groups with
    // names but without audio.
    stems.setTracksFromValueTree (saved);
    stems.setStemMixer (nullptr, true);
    model.restoreFromSong ({});
    ASSERT_EQ (model.getNumGroups(), 2);
    ASSERT_FALSE (stems.hasStemMixer());

    // The model asks for the stems first and transcribes once they are there, so the wait below
    // spans two jobs.
    model.extractPitchesForGroup ("vocals");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return model.getAvailableResults ("vocals") != nullptr; }, 60000));
    EXPECT_TRUE (stems.hasStemMixer());
    EXPECT_TRUE (events.lines.contains ("results vocals"));
    // The pool is a local variable and is destroyed before the context that points to it.
    context.jobPool = nullptr;
}

TEST_F (PitchGroupsTest, TheSongsAudioArrivingAnnouncesTheShownLayersAgain)
{
    ProgressMonitoredThreadPool pool;
    AudioEngine engine;
    context.jobPool = &pool;
    context.audioEngine = &engine;

    // A song whose spectrogram was shown when it was saved. Its layer is drawn from the audio,
    // which has not been loaded at this point.
    juce::ValueTree saved ("PitchViewer");
    saved.setProperty (IDs::EditingInstrument, "All", nullptr);
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, "All", nullptr);
    group.setProperty (IDs::ShowSpectrogram, true, nullptr);
    saved.appendChild (group, nullptr);
    model.restoreFromSong (saved);

    // Listens to both models, to tell the layers announced by the pitch model from the end of the
    // loading.
    struct Layers : PitchDataModel::Listener, AudioDataModel::Listener
    {
        juce::StringArray lines;
        bool finished = false;
        void layerVisibilityChanged (juce::String name, int kind, bool shown) override
        {
            lines.add (name + " " + juce::String (kind) + (shown ? " on" : " off"));
        }
        void onAudioFileFinishedLoading (AudioLoadStatus, std::shared_ptr<juce::PositionableAudioSource>, double) override
        {
            finished = true;
        }
    } layers;
    model.addListener (&layers);
    audio.addListener (&layers); // after the pitch model, which hears of the audio first

    const auto file = song / "song.wav";
    ASSERT_TRUE (writeAudioFile (file, makeChannelSines (2, 44100.0, 44100), 44100.0).wasOk());
    // Loads a real file, since the callback of a finished load is what makes the model announce
    // its layers.
    ASSERT_NE (audio.LoadPrimaryAudio (file.getFullPathName(), true), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&layers] { return layers.finished; }, 60000));
    // One line for the one layer shown: kind 0 is the spectrogram, and layers that are off are not
    // announced.
    EXPECT_EQ (layers.lines, juce::StringArray ({ "All 0 on" })) << "so the layer drawn from the audio is made now";
    EXPECT_EQ (model.getEditingInstrument(), "All");

    // The listener, the engine and the pool are local, so they are taken out of the models and the
    // context before they go.
    audio.removeListener (&layers);
    model.removeListener (&layers);
    context.audioEngine = nullptr;
    context.jobPool = nullptr;
}
