/*
 * Checks how a key trainer turns a text of key names into semitone shifts from the song's key and
 * walks the pitch through them. Parsing, building and spelling of sequences are tested on a bare
 * model. The rest runs through a fixture where the song key comes in from the chords model and the
 * pitch goes out to the DSP model's semitones. Training follows a fixed order: a known song key, a
 * sequence, switching on, a restart that sets the first key, then one advance per loop. A recorder
 * listens in where the announcements matter too.
 */
#include "audio/DspDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

namespace
{
using Shifts = std::vector<int>;

// Records what the key trainer's listeners hear.
struct KeyTrainerRecorder : KeyTrainerDataModel::Listener
{
    explicit KeyTrainerRecorder (KeyTrainerDataModel& m)
        : model (m)
    {
        // The model is told about this object here and must still exist when the destructor
        // removes it. Tests therefore create the recorder after the model, so that it is destroyed
        // first.
        model.addListener (this);
    }
    ~KeyTrainerRecorder() override { model.removeListener (this); }

    void keyTrainerEnabledChanged (bool on) override { calls.add ("enabled " + juce::String ((int) on)); }
    void keyTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // Only the property's name is kept, so a test reads the value itself from the model.
        calls.add (property.toString());
    }
    void keyTrainerKeyChanged (const juce::String& key) override { calls.add ("reference " + key); }

    // Reading does not clear the calls: the text grows over the whole life of the recorder, so
    // tests look for a part or an ending of it unless they expect silence.
    juce::String joined() const { return calls.joinIntoString (", "); }

    KeyTrainerDataModel& model;
    juce::StringArray calls;
};

// The key trainer connected to the DSP and chords models as the application connects them.
struct KeyTrainerFixture : ::testing::Test
{
    KeyTrainerFixture()
    {
        // Both models go into the store before the trainer connects. From then on a key loaded
        // into the chords model reaches the trainer, and the trainer's shifts reach this dsp
        // object.
        context.store.add (dsp);
        context.store.add (chords);
        trainer.connectModels();
    }

    // Loads a song whose real key is the given one.
    void loadSongKey (const juce::String& key)
    {
        // The tree carries nothing but the key. The text "-" stands for a song without a known key
        // and leaves the trainer with an empty reference.
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, key, nullptr);
        chords.loadState (tonal, nullptr);
    }

    // A song's "KeyTrainer" child.
    static juce::ValueTree makeSongSettings (bool enabled, int predefined, const juce::String& text, int repeatKey = 1,
                                             int repeatSequence = 1, int preSemitones = 0)
    {
        // A predefined number of 0 means that the text is a typed sequence. With another number
        // the trainer builds the text itself from the song key.
        juce::ValueTree song (IDs::KeyTrainer);
        song.setProperty (IDs::KeyTrainerEnabled, enabled, nullptr);
        song.setProperty (IDs::KeyTrainerPredefinedSeq, predefined, nullptr);
        song.setProperty (IDs::KeyTrainerSequence, text, nullptr);
        song.setProperty (IDs::KeyTrainerRepeatKey, repeatKey, nullptr);
        song.setProperty (IDs::KeyTrainerRepeatSequence, repeatSequence, nullptr);
        song.setProperty (IDs::KeyTrainerPreSemitones, preSemitones, nullptr);
        return song;
    }

    // Members are destroyed in reverse order, so the context with its store, declared first,
    // outlives the models registered in it.
    lyrevale::test::TestAppContext context;
    DspDataModel dsp;
    ChordsDataModel chords;
    KeyTrainerDataModel trainer;
};
} // namespace

TEST (KeyTrainerDataModel, AFreshModelHoldsTheDefaults)
{
    KeyTrainerDataModel model;

    EXPECT_EQ (model.tree.getType(), IDs::Trainers);
    EXPECT_EQ (model.repeatKey.get(), 1);
    EXPECT_EQ (model.repeatSequence.get(), 1);
    EXPECT_EQ (model.preSemitones.get(), 0);
    // Sequence 1 is chosen from the start, yet text and shifts stay empty: choosing a number alone
    // builds nothing.
    EXPECT_EQ (model.predefinedSequence.get(), 1);
    EXPECT_FALSE (model.enabled.get());
    EXPECT_EQ (model.sequence.get(), "");
    EXPECT_EQ (model.referenceKey, "C");
    EXPECT_EQ (model.position, 0);
    EXPECT_TRUE (model.transpositions.empty());
    EXPECT_EQ (KeyTrainerDataModel::getPredefinedSequenceName (1), "Circle of 5ths");
    EXPECT_EQ (KeyTrainerDataModel::getPredefinedSequenceName (6), "Whole-step Descent");
    EXPECT_EQ (KeyTrainerDataModel::getPredefinedSequenceName (0), "");
}

TEST (KeyTrainerDataModel, ParsingReportsTheFirstFieldThatIsNotAKey)
{
    KeyTrainerDataModel model;
    struct Case
    {
        const char* text;
        const char* error;
    };
    // An empty error means the text is accepted. Only white space separates keys, so the comma in
    // "C, D" stays in its field and makes "C," the error. Case does not matter, and spellings such
    // as Cb and B# count as keys, while minor keys and chord names are refused.
    const Case cases[] = {
        { "C g  D", "" },
        { "f# Bb eb", "" },
        { " Cb B# E ", "" },
        { "C Gm", "Gm" },
        { "C H D", "H" },
        { "Am7 C", "Am7" },
        { "C#m", "C#m" },
        { "N C", "N" },
        { "", "Must enter at least ONE Key" },
        { "    ", "Must enter at least ONE Key" },
        { "C, D", "C," },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (model.parseKeySequence (c.text, {}), c.error) << '"' << c.text << '"';
        EXPECT_EQ (model.parseKeySequence (c.text, "Ebm"), c.error) << "the reference plays no part";
    }
}

TEST (KeyTrainerDataModel, PredefinedSequencesAreSpelledInTheReferenceKey)
{
    KeyTrainerDataModel model;
    struct Case
    {
        int value;
        const char* reference;
        const char* text;
    };
    // The reference decides the spelling: C takes flats, G sharps. Row 1 climbs by 7 semitones,
    // row 5 goes up in whole steps to Bb and then starts again a semitone higher at Db. The
    // numbers 0 and 7 give the same row as 1. Each text ends in a space, which the parser accepts.
    const Case cases[] = {
        { 1, "C", "C G D A E B Gb Db Ab Eb Bb F " },  { 1, "G", "G D A E B F# C# G# D# A# F C " },
        { 1, "Am", "A E B F# C# G# D# A# F C G D " }, // A major's row
        { 1, "Eb", "Eb Bb F C G D A E B Gb Db Ab " }, { 2, "C", "C F Bb Eb Ab Db Gb B E A D G " },
        { 3, "C", "C Db D Eb E F Gb G Ab A Bb B " },  { 4, "D", "D C# C B A# A G# G F# F E D# " },
        { 5, "C", "C D E Gb Ab Bb Db Eb F G A B " },  { 6, "F", "F Eb Db B A G E D C Bb Ab Gb " },
        { 0, "C", "C G D A E B Gb Db Ab Eb Bb F " },  { 7, "C", "C G D A E B Gb Db Ab Eb Bb F " },
        { 1, "", "C G D A E B Gb Db Ab Eb Bb F " }, // the current reference, C
    };
    for (const auto& c : cases)
        EXPECT_EQ (model.buildPredefinedSequence (c.value, c.reference), c.text) << c.value << " from " << c.reference;

    // These shifts count upwards from the root of the reference, and a minor reference counts by
    // its root alone: from Am, C is 3, Eb is 6 and Bb is 1. The trainer's own list folds them to
    // the nearest direction, so the 7 for D from G becomes -5 there.
    EXPECT_EQ (KeyTrainerDataModel::computeTranspositions ("G D", "G"), (Shifts { 0, 7 }));
    EXPECT_EQ (KeyTrainerDataModel::computeTranspositions ("c Eb bb", "Am"), (Shifts { 3, 6, 1 }));
    // 7 up and 5 down from G reach the same key, so both are written as D.
    EXPECT_EQ (KeyTrainerDataModel::formatKeySequence ({ 0, 7, -5 }, "G"), "G D D ");
}

TEST_F (KeyTrainerFixture, ShiftsAreTheNearestTranspositionsHoweverTheSequenceArrives)
{
    loadSongKey ("G");
    ASSERT_EQ (trainer.referenceKey, "G");
    // With 0 the trainer keeps the typed text. Under a predefined number a change of song key
    // would replace it.
    trainer.predefinedSequence = 0;

    trainer.setSequence ("G D A");
    // From G, D lies 7 semitones up and is reached by going 5 down instead, while A stays at 2 up.
    EXPECT_EQ (trainer.sequence.get(), "G D A");
    EXPECT_EQ (trainer.transpositions, (Shifts { 0, -5, 2 })) << "set by the dialog";

    trainer.setEnabled (true);
    EXPECT_EQ (trainer.transpositions, (Shifts { 0, -5, 2 })) << "rebuilt when switched on";

    trainer.setEnabled (false);
    trainer.loadState (makeSongSettings (false, 0, "D G"));
    EXPECT_EQ (trainer.transpositions, (Shifts { -5, 0 })) << "loaded with a song";

    // The first key is valid, but one bad field rejects the whole text, so text and shifts keep
    // matching each other.
    trainer.setSequence ("C Gm");
    EXPECT_EQ (trainer.sequence.get(), "D G") << "an invalid text is not taken";
    EXPECT_EQ (trainer.transpositions, (Shifts { -5, 0 }));
}

TEST_F (KeyTrainerFixture, SwitchingOnAndOffMovesThePitchAndBringsItBack)
{
    loadSongKey ("C");
    // The arguments are octaves, semitones and cents. Each is non-zero so that a lost or
    // overwritten part would show.
    dsp.setPitch (1, 3, 20);
    KeyTrainerRecorder recorder (trainer);

    trainer.setEnabled (true);
    EXPECT_EQ (trainer.preSemitones.get(), 3);
    EXPECT_EQ (trainer.sequence.get(), "C G D A E B Gb Db Ab Eb Bb F ");
    // The shifts lie between -5 and 6. Gb is equally far both ways from C and goes up.
    EXPECT_EQ (trainer.transpositions, (Shifts { 0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 }));
    EXPECT_EQ (dsp.tuningSemitones.get(), 3) << "switching on does not move the pitch by itself";
    EXPECT_TRUE (recorder.joined().contains ("enabled 1, KeyTrainerEnabled")) << recorder.joined();

    // The restart is what puts the pitch on the first key. The shift replaces the semitones and is
    // not added to the 3 from before.
    trainer.restartSequence();
    EXPECT_EQ (dsp.tuningSemitones.get(), 0);
    trainer.advanceOnLoop (1);
    EXPECT_EQ (dsp.tuningSemitones.get(), -5);
    EXPECT_EQ (dsp.tuningOctaves.get(), 1) << "the DSP model keeps its octaves and cents";
    EXPECT_EQ (dsp.tuningCents.get(), 20);

    // Changed while training, to show that switching off brings back the semitones alone and not
    // the whole earlier pitch.
    dsp.tuningCents = -10;
    trainer.setEnabled (false);
    EXPECT_EQ (dsp.tuningSemitones.get(), 3);
    EXPECT_EQ (dsp.tuningOctaves.get(), 1);
    EXPECT_EQ (dsp.tuningCents.get(), -10) << "the cents of the moment stay";

    trainer.advanceOnLoop (1);
    EXPECT_EQ (dsp.tuningSemitones.get(), 3) << "an idle trainer leaves the pitch alone";
}

TEST_F (KeyTrainerFixture, LoopRepeatsWalkThroughTheKeys)
{
    // Each case: repeats per key, passes, the steps, and per step the result and the pitch after it.
    struct Case
    {
        int repeatKey, repeatSequence;
        std::vector<int> steps;
        std::vector<bool> results;
        Shifts pitches;
    };
    // The keys C D E have the shifts 0, 2 and 4. A step of 0 is a finished loop and counts against
    // the repeats; 1 and -1 change the key at once. With 2 repeats per key the first loop stays on
    // 0, the second moves to 2, and the sixth ends the pass, returns true and goes back to 0. Zero
    // passes run without end, and zero repeats per key hold the key until a step of 1. A step of
    // -1 on the first key stays there.
    const Case cases[] = {
        { 2, 1, { 0, 0, 0, 0, 0, 0 }, { false, false, false, false, false, true }, { 0, 2, 2, 4, 4, 0 } },
        { 1, 2, { 0, 0, 0, 0, 0, 0 }, { false, false, false, false, false, true }, { 2, 4, 0, 2, 4, 0 } },
        { 1, 0, { 0, 0, 0, 0, 0, 0, 0 }, { false, false, false, false, false, false, false }, { 2, 4, 0, 2, 4, 0, 2 } },
        { 0, 1, { 0, 0, 1, 0, 1 }, { false, false, false, false, false }, { 0, 0, 2, 2, 4 } },
        { 1, 1, { -1, 1, 1, -1, 0, 1 }, { false, false, false, false, false, true }, { 0, 2, 4, 2, 4, 0 } },
        { 3, 1, { 1, 1, 1 }, { false, false, true }, { 2, 4, 0 } },
    };
    loadSongKey ("C");
    trainer.predefinedSequence = 0;
    trainer.setSequence ("C D E");

    for (size_t n = 0; n < std::size (cases); ++n)
    {
        const auto& c = cases[n];
        trainer.repeatKey = c.repeatKey;
        trainer.repeatSequence = c.repeatSequence;
        trainer.setEnabled (true);
        // All cases share one trainer, so the restart clears the position and the counts left by
        // the case before.
        trainer.restartSequence();

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            EXPECT_EQ (trainer.advanceOnLoop (c.steps[i]), c.results[i]) << "case " << n << " step " << i;
            EXPECT_EQ (dsp.tuningSemitones.get(), c.pitches[i]) << "case " << n << " step " << i;
        }

        // The flag agrees with the last result and stays set until the next restart.
        EXPECT_EQ (trainer.finished, c.results.back()) << "case " << n;
        trainer.restartSequence();
        EXPECT_FALSE (trainer.finished);
        trainer.setEnabled (false);
    }
}

TEST_F (KeyTrainerFixture, LoadingLimitsTheSettingsAndFallsBackToThePredefinedSequence)
{
    loadSongKey ("C");
    KeyTrainerRecorder recorder (trainer);

    // Every number but the switch is out of range: 9 is held to 7, 5000 to 1000, -3 to 0 and 20 to
    // 12. A repeat count of 0 passes means training without end.
    trainer.loadState (makeSongSettings (false, 9, "C Gm", 5000, -3, 20));

    EXPECT_EQ (trainer.predefinedSequence.get(), 7);
    EXPECT_EQ (trainer.repeatKey.get(), 1000);
    EXPECT_EQ (trainer.repeatSequence.get(), 0);
    EXPECT_EQ (trainer.preSemitones.get(), 12);
    // The number held to 7 builds the same row as 1, here from C.
    EXPECT_EQ (trainer.sequence.get(), "C G D A E B Gb Db Ab Eb Bb F ") << "an invalid text gives way";
    EXPECT_EQ (trainer.transpositions.size(), 12u);
    EXPECT_FALSE (trainer.enabled.get());

    // Every listener hears every setting once more at the end, in the tree's order.
    const auto heard = recorder.joined();
    // Only the ending is compared, because calls made while the values are written come before it.
    // The order is that of the trainer's own tree: makeSongSettings sets the predefined number
    // second, but it is heard near the end.
    EXPECT_TRUE (heard.endsWith ("enabled 0, KeyTrainerEnabled, KeyTrainerRepeatKey, KeyTrainerRepeatSequence, "
                                 "KeyTrainerPreSemitones, KeyTrainerPredefinedSeq, KeyTrainerSequence"))
        << heard;
}

TEST_F (KeyTrainerFixture, LoadingAnEnabledTrainerPutsThePitchOnTheFirstKeyEvenWithTheSameText)
{
    loadSongKey ("C");
    trainer.predefinedSequence = 0;
    trainer.setSequence ("D E");

    // The song's text is the one the trainer already holds.
    trainer.loadState (makeSongSettings (true, 0, "D E"));

    EXPECT_TRUE (trainer.enabled.get());
    EXPECT_EQ (trainer.transpositions, (Shifts { 2, 4 })) << "an enabled trainer is never left without keys";
    // Loading sets the pitch itself, with no restart needed, unlike setEnabled, which leaves the
    // pitch where it was.
    EXPECT_EQ (dsp.tuningSemitones.get(), 2);

    trainer.advanceOnLoop (0);
    EXPECT_EQ (dsp.tuningSemitones.get(), 4);
}

TEST_F (KeyTrainerFixture, TheReferenceFollowsTheSongKey)
{
    KeyTrainerRecorder recorder (trainer);

    loadSongKey ("G");
    EXPECT_EQ (trainer.referenceKey, "G");
    // A predefined sequence is rewritten as soon as the key changes, even while the trainer is
    // off.
    EXPECT_EQ (trainer.sequence.get(), "G D A E B F# C# G# D# A# F C ");
    EXPECT_TRUE (recorder.joined().contains ("reference G")) << recorder.joined();

    trainer.setEnabled (true);
    trainer.restartSequence();
    // Moves off the first key, so that the position of 0 expected below can only come from the
    // rebuild.
    trainer.advanceOnLoop (1);
    loadSongKey ("Am");
    EXPECT_EQ (trainer.referenceKey, "Am");
    EXPECT_EQ (trainer.sequence.get(), "A E B F# C# G# D# A# F C G D ");
    EXPECT_EQ (trainer.position, 0) << "the list is rebuilt for the new key";

    loadSongKey ("-");
    EXPECT_EQ (trainer.referenceKey, "");
    EXPECT_EQ (trainer.sequence.get(), "A E B F# C# G# D# A# F C G D ") << "no key keeps the text";

    trainer.setEnabled (false);
    trainer.loadState (makeSongSettings (false, 0, "C D"));
    EXPECT_EQ (trainer.sequence.get(), "A E B F# C# G# D# A# F C G D ")
        << "without a reference no sequence is taken from a song";
    // Shifts are distances from the reference, so without one there is nothing to compute and the
    // list is empty.
    EXPECT_TRUE (trainer.transpositions.empty());

    trainer.predefinedSequence = 0;
    loadSongKey ("E");
    EXPECT_EQ (trainer.sequence.get(), "A E B F# C# G# D# A# F C G D ") << "a typed sequence stays as typed";
}

TEST_F (KeyTrainerFixture, WithoutASongKeyTheTrainerStaysOffAndThePitchAsItWas)
{
    // A song whose chords were never analysed has the key "-": no sequence can be built from it, so
    // a trainer switched on would end its passes at the first repeat without changing the pitch.
    loadSongKey ("-");
    dsp.setPitch (0, 2, 0);
    // Differs from the current 2 semitones, so a switch-on that stored the pitch before giving up
    // would be noticed. It is set before the recorder exists and is therefore not heard.
    trainer.preSemitones = -3;

    KeyTrainerRecorder recorder (trainer);
    trainer.setEnabled (true);
    EXPECT_FALSE (trainer.enabled.get());
    EXPECT_FALSE (trainer.knowsSongKey());
    EXPECT_EQ (recorder.joined(), "");
    EXPECT_EQ (trainer.preSemitones.get(), -3) << "the semitones to come back to are not taken";
    EXPECT_EQ (dsp.tuningSemitones.get(), 2);

    // A song saved with the trainer on opens with it off while its key is not known.
    trainer.loadState (makeSongSettings (true, 1, "C D", 1, 1, -3));
    EXPECT_FALSE (trainer.enabled.get());
    // The pitch is neither moved to a key nor set back to the song's stored -3.
    EXPECT_EQ (dsp.tuningSemitones.get(), 2);

    // Once the key is known the trainer switches on and walks its keys.
    loadSongKey ("G");
    trainer.setEnabled (true);
    EXPECT_TRUE (trainer.enabled.get());
    trainer.restartSequence();
    EXPECT_EQ (trainer.transpositions.size(), 12u);
    // One loop moves on to the second of twelve keys, so the pass is not over.
    EXPECT_FALSE (trainer.advanceOnLoop (0));
}

TEST_F (KeyTrainerFixture, ANewSongKeyWhileTrainingPutsThePitchOnTheFirstKeyOfTheNewSequence)
{
    // A typed sequence keeps its text when the song key changes (a new key analysis while the loop
    // plays): its shifts are taken from the new key and training starts again at its first key.
    loadSongKey ("C");
    trainer.predefinedSequence = 0;
    trainer.setSequence ("C F G");
    trainer.setEnabled (true);
    trainer.restartSequence();
    trainer.advanceOnLoop (1);
    trainer.advanceOnLoop (1);
    ASSERT_EQ (trainer.position, 2);
    ASSERT_EQ (dsp.tuningSemitones.get(), -5) << "G from C";

    loadSongKey ("D");
    // Counted from D, C is 10 up and becomes -2, F is 3 and G is 5.
    EXPECT_EQ (trainer.transpositions, Shifts ({ -2, 3, 5 }));
    EXPECT_EQ (trainer.position, 0);
    EXPECT_EQ (dsp.tuningSemitones.get(), -2) << "C from D, the key the trainer now names";
    // The count starts at 1, as the first playing of a key is already one of its repeats.
    EXPECT_EQ (trainer.keyRepeat, 1);

    // Switched off, a new key leaves the pitch alone.
    trainer.setEnabled (false);
    // Read after switching off, because that step itself brings back the earlier semitones.
    const auto before = dsp.tuningSemitones.get();
    loadSongKey ("E");
    EXPECT_EQ (dsp.tuningSemitones.get(), before);
}
