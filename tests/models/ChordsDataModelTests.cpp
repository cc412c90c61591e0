/*
 * Pins down how the chords model keeps a song's chord track, key, transposition, tuning and
 * display options in step with one "Tonal" tree. Most tests load a tree through the fixture,
 * change the model by its setters, the undo manager or the DSP model, and then compare the model's
 * values with the tree's. A recorder turns listener calls into text, so the order and number of
 * announcements can be compared as one string. The DSP model has to be in the store before a song
 * is loaded. The real key and the transpositions are the source of the shown key, which is derived
 * from them again after edits, undo and redo.
 */
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "audio/DspDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "settings/AppSettings.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Records what the chords model's listeners hear, as one short text per call.
struct ChordsRecorder : ChordsDataModel::Listener
{
    // Registers on construction and unregisters on destruction, so a recorder hears just what
    // happens during its own scope. Tests create it after their preparation to leave the loading
    // calls out.
    explicit ChordsRecorder (ChordsDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~ChordsRecorder() override { model.removeListener (this); }

    // The suffix tells whether an undo manager was passed along. A direct undoable edit gives
    // "chords 1 undoable", while the same change replayed by undo or redo gives "chords 1".
    void chordsChanged (juce::ValueTree& chords, juce::UndoManager* undo) override
    {
        calls.add ("chords " + juce::String (chords.getNumChildren()) + (undo != nullptr ? " undoable" : ""));
    }
    void keyChanged (const juce::String& real, int total, const juce::String& shown) override
    {
        calls.add ("key " + real + " " + juce::String (total) + " " + shown);
    }
    void tuningChanged (float hz, float cents) override
    {
        calls.add ("tuning " + juce::String (hz, 1) + " " + juce::String (cents, 1));
    }
    // The numbers are the pitch, user and octave transpositions in that order; "follows" is added
    // while the shown key counts the pitch part.
    void transposeChanged (int pitch, int user, int octaves, bool follows) override
    {
        calls.add ("transpose " + juce::String (pitch) + " " + juce::String (user) + " " + juce::String (octaves) +
                   (follows ? " follows" : ""));
    }
    void notationFormatChanged (int format) override { calls.add ("format " + juce::String (format)); }

    juce::String joined() const { return calls.joinIntoString (", "); }

    ChordsDataModel& model;
    juce::StringArray calls;
};

// Builds chords that lie end to end from 1 s onwards. Three chords of 4 s cover 1 to 5, 5 to 9 and
// 9 to 13 s, so the stretching of the first start to 0 and the last end to the song's end can be
// seen.
juce::ValueTree makeChordTrack (const juce::StringArray& labels, double chordLength)
{
    juce::ValueTree track (IDs::Chords);
    for (int i = 0; i < labels.size(); ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, 1.0 + i * chordLength, nullptr);
        marker.setProperty (IDs::endTime, 1.0 + (i + 1) * chordLength, nullptr);
        marker.setProperty (IDs::markerText, labels[i], nullptr);
        track.appendChild (marker, nullptr);
    }
    return track;
}

// The application's chords model beside the DSP and view-area models it asks, for a 180 s song.
struct ChordsFixture : ::testing::Test
{
    ChordsFixture()
    {
        // The chords model looks these models up in the store, so they are added before a test
        // loads a song.
        context.store.add (dsp);
        context.store.add (viewArea);
        context.store.add (chords);
        viewArea.totalRange = juce::Range<double> (0.0, 180.0);
    }

    // A song's "Tonal" tree with the given real key, loaded with the song's undo manager.
    juce::ValueTree loadSong (const juce::String& key, juce::ValueTree chordTrack = {})
    {
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, key, nullptr);
        if (chordTrack.isValid())
            tonal.appendChild (chordTrack, nullptr);
        // The model adopts the tree instead of copying it, so the tree returned here shows later
        // changes made through the model.
        chords.loadState (tonal, &undo);
        return tonal;
    }

    // Members are destroyed in reverse order, so the context outlives the models added to its
    // store.
    lyrevale::test::TestAppContext context;
    juce::UndoManager undo;
    DspDataModel dsp;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    ChordsDataModel chords;
};
} // namespace

TEST (ChordsDataModel, AFreshModelHoldsTheDefaultsAndAChordTrack)
{
    ChordsDataModel model;

    EXPECT_EQ (model.tree.getType(), IDs::Tonal);
    EXPECT_TRUE (model.chords.isValid());
    EXPECT_EQ (model.chords.getParent(), model.tree);
    EXPECT_EQ (model.estimatedTuning.get(), 440.0f);
    EXPECT_EQ (model.key.get(), "-");
    EXPECT_EQ (model.realKey.get(), "-");
    EXPECT_TRUE (model.pitchChangesTranspose.get());
    EXPECT_TRUE (model.beatSync.get());
    EXPECT_FALSE (model.analyzeBassRoot.get());
    EXPECT_EQ (model.simplifyTo.get(), 3);
    // The key "-" has no root, which the index reports as -1.
    EXPECT_EQ (model.getKeyRootIndex(), -1);
    EXPECT_TRUE (model.needsDspRegistration);

    juce::ValueTree tonal (IDs::Tonal);
    auto existing = makeChordTrack ({ "C" }, 2.0);
    tonal.appendChild (existing, nullptr);
    ChordsDataModel overSong (tonal);
    // ValueTree equality compares identity, not content, so this proves that the very same track
    // is used.
    EXPECT_EQ (overSong.chords, existing) << "a tree's own chord track is kept";
}

TEST_F (ChordsFixture, LoadingDerivesTheRealKeyAndAnnouncesEverythingOnce)
{
    ChordsRecorder recorder (chords);
    juce::ValueTree tonal (IDs::Tonal);
    tonal.setProperty (IDs::Key, "Gb", nullptr);
    tonal.setProperty (IDs::PitchTranspose, 2, nullptr);
    tonal.setProperty (IDs::EstimatedTuning, 442.5f, nullptr);
    // The shown key Gb is root 6; less the 2 semitones of transposition that is root 4, E. The
    // tree holds no real key yet, so loading has to write it.
    tonal.appendChild (makeChordTrack ({ "C", "G", "Am" }, 4.0), nullptr);

    chords.loadState (tonal, &undo);

    EXPECT_FALSE (chords.needsDspRegistration);
    EXPECT_EQ (chords.tree, tonal);
    EXPECT_EQ (chords.realKey.get(), "E") << "the real key is the shown key less the transposition";
    EXPECT_EQ (tonal[IDs::RealKey].toString(), "E");
    // The index belongs to the shown key: Gb is 6 semitones above C, while the real key E would
    // give 4.
    EXPECT_EQ (chords.getKeyRootIndex(), 6);
    // Comparing the end of the text fixes the order of the last four announcements and leaves room
    // for calls made earlier in the load.
    EXPECT_TRUE (
        recorder.joined().endsWith ("chords 3 undoable, key E 2 Gb, tuning 442.5 0.0, transpose 2 0 0 follows"))
        << recorder.joined();

    // The chord track spans the song.
    EXPECT_EQ ((double) chords.chords.getChild (0)[IDs::startTime], 0.0);
    EXPECT_EQ ((double) chords.chords.getChild (2)[IDs::endTime], 180.0);
    EXPECT_EQ ((double) chords.chords.getChild (1)[IDs::startTime], 5.0) << "inner chords keep their times";
}

TEST_F (ChordsFixture, AStoredKeyInAnotherSpellingOrWithoutARootIsShownAsTheRealKeyReads)
{
    // A hand-edited or damaged song file: the key box shows what the real key says, and a key that
    // is not transposed is not shown as one.
    struct Case
    {
        const char* stored;
        int pitchTranspose;
        const char* shown;
        const char* real;
    };
    // Spelling depends on the mode: root 1 is "Db" in major but "C#m" in minor. In the transposed
    // rows the stored key is the shown one, so "D#m" with 1 semitone reads "Ebm" over a real key
    // of "Dm".
    const Case cases[] = {
        { "Nonsense", 0, "-", "-" }, { "X", 0, "-", "-" },  { "C#", 0, "Db", "Db" },
        { "Dbm", 0, "C#m", "C#m" },  { " C", 0, "C", "C" }, { "F#", 2, "Gb", "E" },
        { "D#m", 1, "Ebm", "Dm" },   { "Am", 0, "Am", "Am" },
    };
    for (const auto& c : cases)
    {
        // A recorder for each case starts with an empty list, so a match cannot come from the case
        // before.
        ChordsRecorder recorder (chords);
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, c.stored, nullptr);
        tonal.setProperty (IDs::PitchTranspose, c.pitchTranspose, nullptr);
        chords.loadState (tonal, &undo);

        EXPECT_EQ (chords.key.get(), juce::String (c.shown)) << c.stored;
        EXPECT_EQ (tonal[IDs::Key].toString(), juce::String (c.shown)) << c.stored;
        EXPECT_EQ (chords.realKey.get(), juce::String (c.real)) << c.stored;
        // The trailing comma closes the shown key. Without it "key C 0 C" would also match a
        // longer name that begins with C.
        EXPECT_TRUE (recorder.joined().contains ("key " + juce::String (c.real) + " " + juce::String (c.pitchTranspose)
                                                 + " " + juce::String (c.shown) + ","))
            << c.stored << ": " << recorder.joined();
    }
}

TEST_F (ChordsFixture, ASongWithoutChordsGetsADetachedTrackAndTheSettingsDefaults)
{
    // A value above the range shows the limiting: 9 has to come out as 3.
    context.settings->appSettings.setProperty (IDs::SimplifyChords, 9, nullptr);
    context.settings->setChordNotationFormat (2);

    auto tonal = loadSong ("C");

    EXPECT_TRUE (chords.chords.isValid());
    EXPECT_EQ (chords.chords.getNumChildren(), 0);
    EXPECT_FALSE (chords.chords.getParent().isValid()) << "attached only when chords are set";
    EXPECT_EQ (chords.simplifyTo.get(), 3) << "the setting is limited to 0..3";
    EXPECT_EQ (chords.notationFormat.get(), 2);

    // A setting of 1 differs from the default of 3, so the next two loads show which of the two is
    // used: the setting with one chord, the default with two.
    context.settings->appSettings.setProperty (IDs::SimplifyChords, 1, nullptr);
    loadSong ("C", makeChordTrack ({ "C" }, 3.0));
    EXPECT_EQ (chords.simplifyTo.get(), 1) << "one chord counts as none yet";

    loadSong ("C", makeChordTrack ({ "C", "F" }, 3.0));
    EXPECT_EQ (chords.simplifyTo.get(), 3);

    // Zero is a valid stored choice and must not be taken for a missing one, which would bring in
    // the setting of 1.
    juce::ValueTree stored (IDs::Tonal);
    stored.setProperty (IDs::SimplifyTo, 0, nullptr);
    stored.setProperty (IDs::ChordNotationFormat, 1, nullptr);
    chords.loadState (stored, nullptr);
    EXPECT_EQ (chords.simplifyTo.get(), 0);
    EXPECT_EQ (chords.notationFormat.get(), 1) << "a song's own choices win";
}

TEST_F (ChordsFixture, ChordAnalysisOptionsBelongToTheirSong)
{
    juce::ValueTree first (IDs::Tonal);
    first.setProperty (IDs::BeatSync, false, nullptr);
    first.setProperty (IDs::AnalyzeBassRoot, true, nullptr);
    chords.loadState (first, nullptr);
    EXPECT_FALSE (chords.beatSync.get());
    EXPECT_TRUE (chords.analyzeBassRoot.get());

    // This tree carries neither option, so the model has to fall back to its defaults, true and
    // false, both opposite to the first song's choices.
    juce::ValueTree second (IDs::Tonal);
    chords.loadState (second, nullptr);
    EXPECT_TRUE (chords.beatSync.get()) << "the previous song's choice does not carry over";
    EXPECT_FALSE (chords.analyzeBassRoot.get());

    chords.analyzeBassRoot = true;
    EXPECT_TRUE ((bool) second[IDs::AnalyzeBassRoot]) << "the choice is saved with the song";
    // The first song's tree keeps its values after the model has moved on, so neither the load nor
    // the later assignment wrote to it.
    EXPECT_FALSE ((bool) first[IDs::BeatSync]);
    EXPECT_TRUE ((bool) first[IDs::AnalyzeBassRoot]);
}

TEST_F (ChordsFixture, TheShownKeyFollowsTheTransposition)
{
    loadSong ("-");
    // The first flag says whether the key given is the shown one, the second whether the playback
    // pitch should move to reach it. With both false, E is recorded as the real key.
    chords.changeKey ("E", false, false, nullptr);
    ChordsRecorder recorder (chords);

    chords.setPitchTranspose (2, nullptr);
    EXPECT_EQ (chords.key.get(), "Gb") << "the major row uses flats for that root";
    EXPECT_EQ (chords.getTotalTranspose(), 2);
    // The transposition is announced before and after the key, and the key call already carries
    // the new total of 2 and the new name.
    EXPECT_EQ (recorder.joined(), "transpose 2 0 0 follows, key E 2 Gb, transpose 2 0 0 follows");

    // The pitch transposition stays stored as 2 but no longer counts towards the total, so the
    // shown key falls back to the real one.
    chords.setPitchChangesTranspose (false, nullptr);
    EXPECT_EQ (chords.key.get(), "E");
    EXPECT_EQ (chords.getTotalTranspose(), 0);
    EXPECT_EQ (chords.getActivePitchTranspose(), 0);

    // E is root 4, and 4 less 3 is root 1, shown as Db. The stored pitch part of 2 is still left
    // out.
    chords.setUserTranspose (-3, nullptr);
    EXPECT_EQ (chords.key.get(), "Db");
    EXPECT_EQ (chords.getTotalTranspose(), -3);

    recorder.calls.clear();
    chords.setPitchTranspose (2, nullptr);
    chords.setOctaveTranspose (0, nullptr);
    EXPECT_EQ (recorder.joined(), "") << "unchanged values stop early";
    chords.setUserTranspose (-3, nullptr);
    // The text still reports the stored pitch of 2, and the missing "follows" says that it does
    // not count.
    EXPECT_EQ (recorder.joined(), "transpose 2 -3 0") << "the user transposition is announced every time";

    loadSong ("-");
    chords.changeKey ("-", false, false, nullptr);
    chords.setPitchTranspose (5, nullptr);
    EXPECT_EQ (chords.key.get(), "-") << "no key stays no key";
}

TEST_F (ChordsFixture, KeyChangesThatMoveThePlaybackPitch)
{
    struct Case
    {
        const char* realKey;
        const char* requested;
        const char* newRealKey;
        int pitchTranspose;
    };
    // The audio takes the shorter way, so C to G is 5 down and not 7 up. A change of mode first
    // swaps the real key for its relative: C to Em makes the real key Am, and from there E is 5
    // below A. Relatives such as C and Am need no pitch change.
    const Case cases[] = {
        { "C", "D", "C", 2 },    { "B", "D", "B", 3 },     { "F#", "D", "Gb", -4 },
        { "C", "G", "C", -5 },   { "C", "Am", "Am", 0 },   { "Am", "C", "C", 0 },
        { "C", "Em", "Am", -5 }, { "Ebm", "Ab", "Gb", 2 }, { "A", "F#m", "F#m", 0 },
    };
    // A loaded key is read as shown and comes back in the spelling transposition uses ("F#" as "Gb").
    for (const auto& c : cases)
    {
        loadSong (c.realKey);
        chords.changeKey (c.requested, true, true, &undo);

        EXPECT_EQ (chords.realKey.get(), juce::String (c.newRealKey)) << c.realKey << " to " << c.requested;
        EXPECT_EQ (chords.pitchTranspose.get(), c.pitchTranspose) << c.realKey << " to " << c.requested;
        EXPECT_EQ (chords.key.get(), juce::String (c.requested)) << c.realKey << " to " << c.requested;
    }

    // With an instrument transposition the key box still ends on the key picked: the audio moves
    // by what is left between the real key and the picked key less the instrument's semitones.
    struct TransposedCase
    {
        const char* realKey;
        int userTranspose;
        const char* requested;
        const char* newRealKey;
        int pitchTranspose;
    };
    // The instrument's semitones come off the picked key first. For C with 2 and E picked, the
    // target is D, so the audio moves by 2. For Eb with -2 and Ab picked, the target is Bb, 7 up,
    // which becomes 5 down.
    const TransposedCase transposedCases[] = {
        { "C", 2, "D", "C", 0 },   { "C", 2, "E", "C", 2 },    { "C", -3, "C", "C", 3 },
        { "C", 2, "Bm", "Am", 0 }, { "Am", 5, "F", "C", 0 },   { "Eb", -2, "Ab", "Eb", -5 },
    };
    for (const auto& c : transposedCases)
    {
        loadSong (c.realKey);
        chords.setUserTranspose (c.userTranspose, nullptr);
        chords.changeKey (c.requested, true, true, &undo);

        const auto description = juce::String (c.realKey) + " " + juce::String (c.userTranspose) + " to " + c.requested;
        EXPECT_EQ (chords.realKey.get(), juce::String (c.newRealKey)) << description;
        EXPECT_EQ (chords.pitchTranspose.get(), c.pitchTranspose) << description;
        EXPECT_EQ (chords.key.get(), juce::String (c.requested)) << description;
    }

    // While the shown key does not follow the audio, the audio itself goes to the key picked.
    loadSong ("C");
    chords.setUserTranspose (2, nullptr);
    chords.setPitchChangesTranspose (false, nullptr);
    // The audio moves the whole 4 semitones from C to E, as the instrument's 2 are not subtracted.
    // The key box then shows C plus those 2, which is D.
    chords.changeKey ("E", true, true, &undo);
    EXPECT_EQ (chords.pitchTranspose.get(), 4);
    EXPECT_EQ (chords.key.get(), "D");
}

TEST_F (ChordsFixture, AChangeOfModeAloneStillUpdatesTheShownKeyAndUndoesAsOneEdit)
{
    loadSong ("C");
    // Loading was given the same undo manager, so a new transaction keeps its edits out of the
    // step undone below.
    undo.beginNewTransaction();

    chords.changeKey ("Am", true, true, &undo);

    EXPECT_EQ (chords.realKey.get(), "Am");
    EXPECT_EQ (chords.pitchTranspose.get(), 0);
    EXPECT_EQ (chords.key.get(), "Am") << "the shown key must not keep the old mode";
    EXPECT_EQ (undo.getUndoDescription(), "Change Key");

    // One undo has to restore both the real and the shown key, so the two belong to the same
    // transaction.
    undo.undo();
    EXPECT_EQ (chords.realKey.get(), "C");
    EXPECT_EQ (chords.key.get(), "C");
}

TEST_F (ChordsFixture, AKeyChangeAfterAnEarlierNamedStepIsNamedChangeKey)
{
    // The control bar's key change follows other edits: the Edit menu must offer "Undo Change Key",
    // not the name of the edit before it or a plain "Undo".
    for (const bool changeAudioPitch : { true, false })
    {
        loadSong ("C");
        // Removes the steps of the previous pass and of the load, so the list of descriptions
        // compared below holds this pass alone.
        undo.clearUndoHistory();
        // This marker belongs to no song. It merely gives the undo manager a named step ahead of
        // the key change.
        juce::ValueTree marker (IDs::Marker);
        undo.beginNewTransaction ("Move Marker");
        marker.setProperty (IDs::startTime, 2.0, &undo);
        // A new transaction opens with the next recorded action, so until the key changes, "Move
        // Marker" is still the current one. Naming it too early would rename that step.
        undo.beginNewTransaction();

        chords.changeKey ("D", true, changeAudioPitch, &undo);

        EXPECT_EQ (undo.getUndoDescription(), "Change Key") << "with pitch " << changeAudioPitch;
        // The descriptions run from the newest step to the oldest.
        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Change Key", "Move Marker"))
            << "with pitch " << changeAudioPitch;

        undo.undo();
        EXPECT_EQ (chords.key.get(), "C") << "with pitch " << changeAudioPitch;
        EXPECT_EQ (undo.getUndoDescription(), "Move Marker") << "the earlier step keeps its own name";
        EXPECT_EQ (undo.getRedoDescription(), "Change Key");
        EXPECT_EQ ((double) marker[IDs::startTime], 2.0);
    }
}

TEST_F (ChordsFixture, AKeyChangeThatChangesNothingRenamesNoEarlierStep)
{
    loadSong ("C");
    juce::ValueTree marker (IDs::Marker);
    undo.beginNewTransaction();
    marker.setProperty (IDs::startTime, 2.0, &undo);
    undo.beginNewTransaction();

    // C is already the shown key, so no action is recorded and the pending transaction never
    // opens. The current step is still the unnamed marker edit, which has to stay unnamed.
    chords.changeKey ("C", true, false, &undo);

    EXPECT_EQ (undo.getUndoDescription(), "") << "the unnamed edit before is no key change";
}

TEST_F (ChordsFixture, KeyChangesWithoutPitchDeriveTheOtherForm)
{
    loadSong ("C");
    chords.setUserTranspose (2, nullptr);
    ChordsRecorder recorder (chords);
    undo.beginNewTransaction();
    undo.setCurrentTransactionName ("Analyse Key");

    // Given as the real key, F is stored as it is and the shown key is derived: F plus 2 semitones
    // is G.
    chords.changeKey ("F", false, false, &undo);
    EXPECT_EQ (chords.realKey.get(), "F");
    EXPECT_EQ (chords.key.get(), "G");
    EXPECT_EQ (undo.getUndoDescription(), "Analyse Key") << "a named transaction keeps its name";
    EXPECT_EQ (recorder.joined(), "key F 2 G") << "the shown key arrives with the real key";

    // Given as the shown key, Bbm goes the other way: 2 semitones down is the real key G#m.
    chords.changeKey ("Bbm", true, false, &undo);
    EXPECT_EQ (chords.realKey.get(), "G#m");
    EXPECT_EQ (chords.key.get(), "Bbm");

    // The test opens no transaction between the two changes, yet one undo leads back to F and G,
    // so the second change is a step of its own.
    undo.undo();
    EXPECT_EQ (chords.realKey.get(), "F");
    EXPECT_EQ (chords.key.get(), "G");
}

TEST_F (ChordsFixture, ReplacingAndDeletingChordsUndoThroughTheTree)
{
    auto tonal = loadSong ("C", makeChordTrack ({ "C", "F", "G" }, 5.0));
    // A second handle to the same track, kept to prove after the undo that the old object itself
    // returns and not an equal copy.
    auto original = chords.chords;
    ChordsRecorder recorder (chords);

    chords.deleteAllChords (&undo);

    ASSERT_EQ (chords.chords.getNumChildren(), 1);
    EXPECT_EQ (chords.chords.getChild (0)[IDs::markerText].toString(), "N") << "no chord, not a made-up one";
    EXPECT_EQ ((double) chords.chords.getChild (0)[IDs::startTime], 0.0);
    EXPECT_EQ ((double) chords.chords.getChild (0)[IDs::endTime], 180.0);
    EXPECT_EQ (tonal.getChildWithName (IDs::Chords), chords.chords);
    // One child means that the new track took the old one's place; a second "Chords" child would
    // leave it open which is current.
    EXPECT_EQ (tonal.getNumChildren(), 1);

    undo.undo();
    EXPECT_EQ (chords.chords, original) << "the old track is current again";
    EXPECT_EQ (tonal.getChildWithName (IDs::Chords), original);
    EXPECT_EQ (tonal.getNumChildren(), 1);

    undo.redo();
    EXPECT_EQ (chords.chords.getChild (0)[IDs::markerText].toString(), "N");
    EXPECT_EQ (tonal.getNumChildren(), 1);
    // The edit, the undo and the redo are announced once each. The last two come from the tree and
    // carry no undo manager.
    EXPECT_EQ (recorder.joined(), "chords 1 undoable, chords 3, chords 1");

    // An empty range stands for an unknown length. The second chord would end at 5 s by its own
    // times, and its end is set to 1 s.
    viewArea.totalRange = juce::Range<double>();
    chords.setChords (makeChordTrack ({ "D", "E" }, 2.0), nullptr);
    EXPECT_EQ ((double) chords.chords.getChild (1)[IDs::endTime], 1.0) << "a song of unknown length ends at 1 s";
}

TEST_F (ChordsFixture, UndoingTheFirstChordsOfASongLeavesItsTrackInTheSong)
{
    // The track made for a song without chords is not yet in the tree, so the first setChords has
    // to attach one.
    auto tonal = loadSong ("C");
    ChordsRecorder recorder (chords);

    undo.beginNewTransaction();
    chords.setChords (makeChordTrack ({ "C", "F" }, 5.0), &undo);
    ASSERT_TRUE (undo.undo());

    EXPECT_EQ (chords.chords.getNumChildren(), 0) << "the song had no chords";
    // Undo must not fall back to the detached track, or chords added afterwards would be missing
    // from the saved song.
    EXPECT_EQ (tonal.getChildWithName (IDs::Chords), chords.chords) << "chords added now are the song's";
    EXPECT_EQ (recorder.joined(), "chords 2 undoable, chords 0");

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (chords.chords.getNumChildren(), 2);
    EXPECT_EQ (tonal.getChildWithName (IDs::Chords), chords.chords);
    // Redo has to replace the empty track that undo left behind; adding beside it would make two
    // children.
    EXPECT_EQ (tonal.getNumChildren(), 1);
}

TEST_F (ChordsFixture, NotationFormatIsAnnouncedEveryTimeAndFollowsTheSetting)
{
    loadSong ("C");
    ChordsRecorder recorder (chords);

    chords.setNotationFormat (1);
    chords.setNotationFormat (1);
    // The model hears the application setting too, so a change there reaches the song on screen
    // without a call to the model.
    context.settings->setChordNotationFormat (2);

    EXPECT_EQ (recorder.joined(), "format 1, format 1, format 2");
    EXPECT_EQ (chords.notationFormat.get(), 2);
    EXPECT_EQ (context.settings->getChordNotationFormat(), 2);

    chords.setSimplifyTo (1);
    EXPECT_EQ ((int) chords.tree[IDs::SimplifyTo], 1);
    EXPECT_EQ (recorder.joined(), "format 1, format 1, format 2") << "simplification is not announced";
}

TEST_F (ChordsFixture, ChordsAndKeyFollowThePlaybackPitch)
{
    loadSong ("C");

    struct Case
    {
        int octaves, semitones, cents;
        int pitchTranspose;
        const char* key;
    };
    // Cents are rounded into whole semitones: 3 less 30 cents is 2.7 and gives 3. Exact halves go
    // to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const Case cases[] = {
        { 0, 2, 30, 2, "D" }, { 0, 3, -30, 3, "Eb" }, { 0, 2, 50, 2, "D" }, // halves to even
        { 0, 3, 50, 4, "E" }, { 1, -1, 0, -1, "B" },  { 0, 0, 0, 0, "C" },
    };
    for (const auto& c : cases)
    {
        dsp.setPitch (c.octaves, c.semitones, c.cents);
        EXPECT_EQ (chords.pitchTranspose.get(), c.pitchTranspose) << c.semitones << " " << c.cents;
        EXPECT_EQ (chords.octaveTranspose.get(), c.octaves) << c.semitones << " " << c.cents;
        EXPECT_EQ (chords.key.get(), c.key) << c.semitones << " " << c.cents;
    }

    // Setting the DSP value directly, without setPitch, has to reach the model as well.
    dsp.tuningOctaves = -1;
    EXPECT_EQ (chords.octaveTranspose.get(), -1);
    EXPECT_EQ (chords.key.get(), "C") << "octaves do not change the key";

    chords.setPitchTranspose (0, nullptr);
    dsp.setPitch (0, 7, 0);
    // Puts the model at 0 while the DSP model stays at 7. The DSP value does not change after
    // that, so nothing but the explicit sync can bring the two together.
    chords.setPitchTranspose (0, nullptr);
    chords.syncTransposeFromDsp();
    EXPECT_EQ (chords.pitchTranspose.get(), 7) << "the song load takes the pitch explicitly";
}

TEST_F (ChordsFixture, UndoOfATranspositionIsAnnouncedFromTheTree)
{
    loadSong ("C");
    ChordsRecorder recorder (chords);
    undo.beginNewTransaction();

    chords.setPitchTranspose (4, &undo);
    // Drops the calls made by the edit itself, leaving what the undo announces.
    recorder.calls.clear();
    undo.undo();

    EXPECT_EQ (chords.pitchTranspose.get(), 0);
    EXPECT_EQ (recorder.joined(), "transpose 0 0 0 follows, key C 0 C");
}

TEST_F (ChordsFixture, TheShownKeyFollowsTheRecordedKeyAndTranspositionThroughUndoAndRedo)
{
    struct Case
    {
        const char* what;
        // The edit runs with the test's undo manager, so that undo and redo replay it through the
        // tree.
        std::function<void (ChordsDataModel&, juce::UndoManager&)> edit;
        const char* keyAfter;
        // Set without undo before the edit. The case that stops counting the pitch needs 2 here,
        // or its shown key would be C before and after.
        int pitchBefore = 0;
    };
    const Case cases[] = {
        { "change key moving the pitch", [] (ChordsDataModel& m, juce::UndoManager& u)
          { m.changeKey ("D", true, true, &u); }, "D" },
        { "change key and mode moving the pitch", [] (ChordsDataModel& m, juce::UndoManager& u)
          { m.changeKey ("Em", true, true, &u); }, "Em" },
        { "pitch transposition", [] (ChordsDataModel& m, juce::UndoManager& u) { m.setPitchTranspose (-3, &u); },
          "A" },
        { "user transposition", [] (ChordsDataModel& m, juce::UndoManager& u) { m.setUserTranspose (5, &u); }, "F" },
        { "pitch no longer counts", [] (ChordsDataModel& m, juce::UndoManager& u)
          { m.setPitchChangesTranspose (false, &u); }, "C", 2 },
        { "change key without the pitch", [] (ChordsDataModel& m, juce::UndoManager& u)
          { m.changeKey ("G", true, false, &u); }, "G" },
    };

    // Works the shown key out afresh from the real key and the total transposition, so a stale
    // name left by undo or redo is caught even where it is a valid key.
    const auto shownKeyFollows = [this]
    {
        return chords.key.get() ==
               juce::String (keyDisplayName (chords.realKey.get().toStdString(), chords.getTotalTranspose()));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadSong ("C");
        chords.setPitchTranspose (c.pitchBefore, nullptr);
        // Undo must take back the edit alone, so the steps of the load are removed first.
        undo.clearUndoHistory();
        const auto keyBefore = chords.key.get();
        // A deep copy is needed, since a plain ValueTree is another handle to the same data and
        // would change with the edit.
        const auto tonalBefore = chords.tree.createCopy();

        c.edit (chords, undo);
        EXPECT_EQ (chords.key.get(), c.keyAfter);
        const auto tonalAfter = chords.tree.createCopy();

        undo.undo();
        EXPECT_TRUE (shownKeyFollows()) << chords.key.get() << " over " << chords.realKey.get();
        EXPECT_EQ (chords.tree[IDs::Key].toString(), keyBefore) << "the tree holds the shown key as well";

        undo.redo();
        EXPECT_TRUE (shownKeyFollows()) << chords.key.get() << " over " << chords.realKey.get();
        // Redo has to bring back the whole tree, not just the two keys, so a property it misses
        // shows up here.
        EXPECT_TRUE (chords.tree.isEquivalentTo (tonalAfter)) << chords.tree.toXmlString();

        undo.undo();
        EXPECT_EQ (chords.key.get(), keyBefore);
        EXPECT_EQ (chords.tree[IDs::RealKey].toString(), tonalBefore[IDs::RealKey].toString());
    }

    // A transposition that arrives without undo between an edit and its undo counts as well.
    loadSong ("C");
    chords.changeKey ("D", true, true, &undo);
    chords.setUserTranspose (1, nullptr);
    EXPECT_EQ (chords.key.get(), "Eb");
    // The key change had moved the pitch by 2 and the user part added 1, which gave Eb. Undo
    // removes the 2 and keeps the 1, so C becomes Db; putting back the stored text would wrongly
    // show C.
    undo.undo();
    EXPECT_EQ (chords.key.get(), "Db");
    EXPECT_TRUE (shownKeyFollows());
}

TEST (ChordsDataModel, LoadingWithoutADspModelFailsWithTheStoresError)
{
    lyrevale::test::TestAppContext context;
    ChordsDataModel model;

    EXPECT_THROW (model.loadState (juce::ValueTree (IDs::Tonal), nullptr), DataModelNotFound);
    // A failed load leaves the flag set, so a later load tries to register again.
    EXPECT_TRUE (model.needsDspRegistration);

    {
        DspDataModel dsp;
        context.store.add (dsp);
        model.loadState (juce::ValueTree (IDs::Tonal), nullptr);
        // Loading a second time with the registration already done has to work, and the model must
        // still hear the DSP model afterwards.
        model.loadState (juce::ValueTree (IDs::Tonal), nullptr);
        dsp.setPitch (0, 1, 0);
        EXPECT_EQ (model.pitchTranspose.get(), 1);
    }

    // The model outlives the DSP model here: its destructor must not reach the destroyed one.
}
