/*
 * Checks the number handling behind the practice tools: tuning offsets, phrase tempos, drag
 * editing and key trainer settings. Pure conversions are fed tables or single values, while the
 * cases that touch models build a TestAppContext first and then read the models' properties back.
 * The key trainer cases share one fixture, whose constructor wires the models before a test body
 * runs. Models are built anew for each test, so no value carries over.
 */
#include "ui/tools/AutoPitch.h"
#include "ui/tools/KeyTrainerSettings.h"
#include "ui/tools/NumericTextEditor.h"
#include "ui/tools/PhraseTrainerValues.h"

#include "audio/DspDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

namespace
{
// The offset is 1200 * log2 (440 / hz), folded to the nearest semitone and rounded: 446 Hz lies
// 23.45 cents above A440 and needs -23, 430 Hz lies 39.8 below and needs 40. Offsets within 3
// cents give 0, as for 440.5 Hz, which is 1.97 away. Zero and NaN have no usable logarithm, yet
// must give 0 too.
TEST (AutoPitch, PullsTheEstimatedTuningToA440InWholeCentsIgnoringSmallDeviations)
{
    const struct
    {
        float hz;
        int cents;
    } cases[] = {
        { 440.0f, 0 },   { 440.5f, 0 },  { 439.5f, 0 }, { 441.0f, -4 }, // within 3 cents, and just beyond
        { 446.0f, -23 }, { 430.0f, 40 }, { 452.0f, -47 }, // a quarter tone up is half-way to the next note
        { 233.08f, 0 },  { 0.0f, 0 },    { std::numeric_limits<float>::quiet_NaN(), 0 }, // another A#; none estimated
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoPitch::centsFor (c.hz), c.cents) << c.hz << " Hz";
}

TEST (AutoPitch, ResetsOctavesAndSemitonesAndSetsTheCents)
{
    lyrevale::test::TestAppContext context;
    DspDataModel dsp;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    // Octaves, semitones and cents start away from their expected values, so one that apply left
    // alone would fail. The cents are replaced, not added to, or the result would be -13.
    dsp.setPitch (1, 3, 10);
    chords.estimatedTuning = 446.0f;

    AutoPitch::apply (chords, dsp);

    EXPECT_EQ (dsp.tuningOctaves.get(), 0);
    EXPECT_EQ (dsp.tuningSemitones.get(), 0);
    EXPECT_EQ (dsp.tuningCents.get(), -23);
}

TEST (PhraseTrainerValues, PercentagesOfTheSongTempo)
{
    EXPECT_FLOAT_EQ (PhraseTrainerValues::percentToBpm (130.0f, 100.0), 130.0f);
    EXPECT_FLOAT_EQ (PhraseTrainerValues::percentToBpm (50.0f, 120.0), 60.0f);
    EXPECT_EQ (PhraseTrainerValues::bpmToPercent (60.0, 120.0), 50);
    // 91 / 120 is 75.83 %, so cutting off the fraction would give 75.
    EXPECT_EQ (PhraseTrainerValues::bpmToPercent (91.0, 120.0), 76) << "rounded to the nearest percent";
    EXPECT_EQ (PhraseTrainerValues::bpmToPercent (91.0, 0.0), 0) << "a song without a tempo";
}

TEST (PhraseTrainerValues, IncrementForANumberOfLoops)
{
    // The step is (end - start) / (loops - 1), because the first loop already plays the start
    // tempo: 40 / 4 = 10 for five loops. 5.9 loops are cut to 5; rounding to 6 would give 8.
    // nullopt means there is no step to give, unlike 0, which is a valid step when several loops
    // share one tempo.
    const struct
    {
        float start, end, loops;
        std::optional<float> increment;
    } cases[] = {
        { 60.0f, 100.0f, 5.0f, 10.0f },  // five tempos: 60, 70, 80, 90, 100
        { 60.0f, 100.0f, 5.9f, 10.0f },  // counted as a whole number
        { 60.0f, 100.0f, 1.0f, 40.0f },  // start and end take at least two loops
        { 80.0f, 80.0f, 4.0f, 0.0f },    // one tempo
        { 80.0f, 80.0f, 1.0f, std::nullopt }, // no step to divide into
    };

    for (const auto& c : cases)
        EXPECT_EQ (PhraseTrainerValues::incrementForLoops (c.start, c.end, c.loops), c.increment)
            << c.start << " to " << c.end << " in " << c.loops;
}

TEST (NumericTextEditor, DragCoversTheRangeOverItsDragDistance)
{
    const juce::NormalisableRange<double> keyReps (0.0, 20.0, 1.0);
    const juce::NormalisableRange<double> startBpm (10.0, 250.0, 1.0);

    // A drag adds pixels * range / drag distance to the start value: for startBpm, 100 * 240 /
    // 2000 = 12, so 120 becomes 132. The clamp also applies when nothing moved, which pulls 45
    // back to 20.
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (keyReps, 0.0, 500.0f, 500), 20.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (keyReps, 0.0, 800.0f, 500), 20.0) << "clamped";
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (keyReps, 10.0, -250.0f, 500), 0.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (startBpm, 120.0, 100.0f, 2000), 132.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (startBpm, 120.0, 0.0f, 2000), 120.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (keyReps, 45.0, 0.0f, 500), 20.0) << "a typed value beyond the range";

    // 100 pixels up over a 0..100 range spread across 200 pixels: from 20 to 70, and no further than the end.
    const juce::NormalisableRange<double> percent (0.0, 100.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (percent, 20.0, 100.0f, 200), 70.0);
    EXPECT_DOUBLE_EQ (NumericTextEditor::dragValueFor (percent, 20.0, 300.0f, 200), 100.0);
}

TEST (NumericTextEditor, MouseDragMovesPastAThresholdAndWritesWholeNumbers)
{
    lyrevale::test::TestAppContext context;
    NumericTextEditor editor ("keyReps", 0.0, 20.0, 1.0, {}, 3, 500, false);
    editor.setBounds (0, 0, 35, 28);
    editor.setText ("0", juce::dontSendNotification);

    juce::StringArray reported;
    int dragStarts = 0;
    editor.onDragStart = [&] (const juce::MouseEvent&) { ++dragStarts; };
    editor.onDragValue = [&] (NumericTextEditor&, float v) { reported.add (juce::String (v)); };

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The press stays fixed at y = 600 and only the current position changes. Screen y grows
    // downwards, so a smaller y is a drag up and raises the value.
    const auto event = [&] (float y) {
        return juce::MouseEvent (source, { 10.0f, y }, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f,
                                 0.0f, &editor, &editor, juce::Time::getCurrentTime(), { 10.0f, 600.0f },
                                 juce::Time::getCurrentTime(), 1, false);
    };

    editor.mouseDown (event (600.0f));
    editor.mouseDrag (event (598.0f));
    EXPECT_EQ (dragStarts, 0) << "2 pixels are no drag";
    EXPECT_EQ (editor.getText(), "0");

    editor.mouseDrag (event (597.0f));
    EXPECT_EQ (dragStarts, 1);
    // This is 250 pixels above the previous event and 253 above the press. With 500 pixels for a
    // range of 20 that is 10 or 10.12, and the step of 1 makes both "10".
    editor.mouseDrag (event (347.0f));
    EXPECT_EQ (editor.getText(), "10");
    editor.mouseDrag (event (97.0f));
    EXPECT_EQ (editor.getText(), "20");
    EXPECT_EQ (reported.joinIntoString (" "), "0 10 20");
}

// The context is declared first, so it is built before the models and destroyed after them. Both
// models are in its store before connectModels runs; keep that order when adding another.
struct KeyTrainerSettingsFixture : ::testing::Test
{
    KeyTrainerSettingsFixture()
    {
        context.store.add (dsp);
        context.store.add (chords);
        keyModel.connectModels();
    }

    lyrevale::test::TestAppContext context;
    DspDataModel dsp;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    KeyTrainerDataModel keyModel;
};

TEST_F (KeyTrainerSettingsFixture, AnInvalidKeyIsNamedInTheWarning)
{
    EXPECT_EQ (KeyTrainerSettings::findProblem (keyModel, "C F# Bb g"), std::nullopt);
    EXPECT_EQ (KeyTrainerSettings::findProblem (keyModel, "C X"),
               "'X' is NOT a valid Key.\n\nValid key names are 'A', 'B', 'C', 'D', 'E', 'F', and 'G' which may be "
               "followed by either '#' or 'b'.\n\nUse a space to separate multiple key names.");
    EXPECT_EQ (KeyTrainerSettings::findProblem (keyModel, "   "), "Must enter at least ONE Key");
}

TEST_F (KeyTrainerSettingsFixture, StoringKeepsThePredefinedIdOnlyWhileTheTextIsThatSequence)
{
    const auto circle = keyModel.buildPredefinedSequence (1, {});
    EXPECT_TRUE (circle.startsWith ("C G D ")) << circle;

    KeyTrainerSettings::store (keyModel, 3, 2, circle, 1);
    EXPECT_EQ (keyModel.predefinedSequence.get(), 1);
    EXPECT_EQ (keyModel.sequence.get(), circle);
    EXPECT_EQ (keyModel.repeatKey.get(), 3);
    EXPECT_EQ (keyModel.repeatSequence.get(), 2);

    // "C G D " becomes "C Ab D ", still a valid list but no longer sequence 1. The id 1 is passed
    // again and must be dropped to 0, or id and text would disagree.
    const auto edited = circle.replace ("G ", "Ab ");
    KeyTrainerSettings::store (keyModel, 0, 1, edited, 1);
    EXPECT_EQ (keyModel.predefinedSequence.get(), 0);
    EXPECT_EQ (keyModel.sequence.get(), edited);
    EXPECT_EQ (keyModel.repeatKey.get(), 0);

    KeyTrainerSettings::store (keyModel, 4, 4, "C X", 0);
    EXPECT_EQ (keyModel.sequence.get(), edited) << "an invalid text is not stored";
    EXPECT_EQ (keyModel.repeatKey.get(), 4) << "the repeats are";

    // A minus sign may be typed; a count below 0 is stored as 0, as the song reopens it.
    KeyTrainerSettings::store (keyModel, -2, -1, edited, 0);
    EXPECT_EQ (keyModel.repeatKey.get(), 0);
    EXPECT_EQ (keyModel.repeatSequence.get(), 0);
}
} // namespace
