/*
 * These tests pin how times snap to a musical grid: which step sizes a snapping value stands for,
 * where a time lands, and how markers are moved. Two kinds of model feed them, an exact beat grid
 * and a plain list of bar lines, because some values behave differently on the two. A stored
 * setting and a value passed per call compete, and several tests fix which one wins. The bars last
 * 4 s in both models, so the expected times can be worked out by hand.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/SnappingValue.h"
#include "support/BeatGridFixtures.h"

using lyrevale::test::BeatGridModels;
using lyrevale::test::makeRegularGrid;

namespace
{
// An exact 4/4 grid with 4 s bars (1 s beats) from 0 s, 8 bars, in a song of 30 s.
void installExactGrid (BeatGridModels& models)
{
    // The 8 bars of 4 s reach 32 s, so the grid runs past the end of the 30 s song.
    models.beats.setAudioLength (30.0);
    models.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }), nullptr, false);
    models.beats.applyBeatTimings (makeBeatTimingsFromGrid (makeRegularGrid (0.0, 1.0, 4, 8)), false, true, false,
                                   false, nullptr, nullptr, false);
}

// Bars stay 4 s long whatever the numerator, so the beat length changes instead: 1 s with 4, but
// 4/3 s with 3.
void loadBarList (BeatGridModels& models, int numerator)
{
    models.loadBarList ({ 0.0, 4.0, 8.0, 12.0, 16.0 }, 15.0, { { 0.0, numerator, 4, 0, false } });
}
} // namespace

// The step is a length in beats and the other two numbers are steps in bars of three and four
// beats. Usually they are beats divided by step, as 3 / 0.25 = 12 for 1/16. Half note, 1/2 Triplet
// and 1/4 Triplet do not divide three beats evenly (3 / 2 = 1.5) and keep their four-beat count,
// so both columns match.
TEST (SnappingValue, StepsNamesAndChoicesFollowTheTable)
{
    struct Row
    {
        SnappingValue value;
        double step;
        int stepsIn3, stepsIn4;
        const char* name;
    };

    const Row rows[] = {
        { SnappingValue::None, 0.0, 1, 1, "None" },
        { SnappingValue::Auto, 0.0, 2, 2, "Auto" },
        { SnappingValue::Bar, 0.0, 1, 1, "Bar" },
        { SnappingValue::HalfNote, 2.0, 2, 2, "Half note" },
        { SnappingValue::Beat, 1.0, 3, 4, "Beat" },
        { SnappingValue::BarIfClose, 0.0, 1, 1, "Bar if close" },
        { SnappingValue::CurrentSetting, 0.0, 1, 1, "" },
        { SnappingValue::DefaultBeat, 0.0, 1, 1, "" },
        { SnappingValue::Eighth, 0.5, 6, 8, "1/8" },
        { SnappingValue::Sixteenth, 0.25, 12, 16, "1/16" },
        { SnappingValue::ThirtySecond, 0.125, 24, 32, "1/32" },
        { SnappingValue::SixtyFourth, 0.0625, 48, 64, "1/64" },
        { SnappingValue::HundredTwentyEighth, 0.03125, 96, 128, "1/128" },
        { SnappingValue::HalfTriplet, 4.0 / 3.0, 3, 3, "1/2 Triplet" },
        { SnappingValue::QuarterTriplet, 2.0 / 3.0, 6, 6, "1/4 Triplet" },
        { SnappingValue::EighthTriplet, 1.0 / 3.0, 9, 12, "1/8 Triplet" },
        { SnappingValue::SixteenthTriplet, 1.0 / 6.0, 18, 24, "1/16 Triplet" },
        { SnappingValue::ThirtySecondTriplet, 1.0 / 12.0, 36, 48, "1/32 Triplet" },
        { SnappingValue::SixtyFourthTriplet, 1.0 / 24.0, 72, 96, "1/64 Triplet" },
    };

    for (const auto& row : rows)
    {
        const auto value = (int) row.value;
        EXPECT_EQ (getSnapFraction (row.value), row.step) << value;
        EXPECT_EQ (getSnapStepsInBar (row.value, 3), row.stepsIn3) << value;
        EXPECT_EQ (getSnapStepsInBar (row.value, 4), row.stepsIn4) << value;
        EXPECT_EQ (getSnappingDisplayName (row.value), row.name) << value;
        // An empty name marks the values a user cannot pick: CurrentSetting and DefaultBeat.
        EXPECT_EQ (isUserSnappingValue (row.value), juce::String (row.name).isNotEmpty()) << value;
        EXPECT_EQ (snappingValueFromInt (value), row.value);
    }

    EXPECT_EQ (snappingValueFromInt (19), SnappingValue::Auto) << "an unknown stored value reads as the default";
    EXPECT_EQ (snappingValueFromInt (-1), SnappingValue::Auto);
}

// Auto depends on the model. In the exact 4/4 grid it uses half notes 2 s apart, so 1.1 goes to 2.
// In the 3/4 bar list it uses beats 4/3 s apart, so 3.2 goes to 2.667, being 0.53 s away from it
// and 0.8 s from the bar line at 4.
TEST (Snapping, AutoSnapsToHalfNotesAndTiesGoLater)
{
    struct Case
    {
        double time;
        float exact4, list3; // exact 4/4 grid with 4 s bars; bar list in 3/4 with 4 s bars
    };

    const Case cases[] = {
        { 0.9, 0.0f, 1.3333334f }, { 1.1, 2.0f, 1.3333334f }, { 3.2, 4.0f, 2.6666667f },
        { 1.0, 2.0f, 1.3333334f }, // half-way between two half notes of the exact grid: the later
        { 4.6, 4.0f, 4.0f },       { 5.5, 6.0f, 5.3333335f },
    };

    BeatGridModels exact;
    installExactGrid (exact);
    BeatGridModels list;
    loadBarList (list, 3);

    // Neither model is given a setting here, so CurrentSetting resolves to Auto.
    for (const auto& c : cases)
    {
        EXPECT_EQ (exact.beats.snapTime (c.time, SnappingValue::CurrentSetting, 0.0), c.exact4) << c.time;
        EXPECT_EQ (list.beats.snapTime (c.time, SnappingValue::CurrentSetting, 0.0), c.list3) << c.time;
    }

    EXPECT_EQ (list.beats.snapTime (2.0, SnappingValue::Beat, 0.0), 2.6666667f) << "half-way between beats: the later";
    EXPECT_EQ (exact.beats.snapTime (6.0, SnappingValue::Bar, 0.0), 8.0f) << "half-way between bar lines: the later";
    EXPECT_EQ (list.beats.snapTime (6.0, SnappingValue::Bar, 0.0), 8.0f);
    EXPECT_EQ (exact.beats.snapTime (2.3, SnappingValue::Sixteenth, 0.0), 2.25f);
    EXPECT_EQ (exact.beats.snapTime (2.37, SnappingValue::None, 0.0), 2.37f);
    EXPECT_EQ (list.beats.snapTime (2.37, SnappingValue::None, 0.0), 2.37f);
}

TEST (Snapping, BarIfCloseReachesAnEighthOfTheBarOrTheTolerance)
{
    BeatGridModels exact;
    installExactGrid (exact);
    BeatGridModels list;
    loadBarList (list, 4);

    struct Case
    {
        double time, tolerance, snapped;
    };

    // An eighth of a 4 s bar is 0.5 s. 4.4 is 0.4 s from the line at 4 and snaps, while 4.6 is 0.6
    // s away and stays until a tolerance of 0.7 widens the reach. A tolerance of 0 does not narrow
    // it.
    const Case cases[] = {
        { 4.4, 0.0, 4.0 }, { 4.6, 0.0, 4.6 }, { 7.6, 0.0, 8.0 }, { 4.6, 0.7, 4.0 }, { 6.0, 0.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (exact.beats.snapToBarIfClose (c.time, c.tolerance), c.snapped) << c.time;
        EXPECT_DOUBLE_EQ (list.beats.snapToBarIfClose (c.time, c.tolerance), c.snapped) << c.time;
        EXPECT_FLOAT_EQ (exact.beats.snapTime (c.time, SnappingValue::BarIfClose, c.tolerance), (float) c.snapped)
            << c.time;
    }

    EXPECT_EQ (BeatsDataModel().snapToBarIfClose (4.4, 0.0), 4.4) << "no bar lines: unchanged";
}

TEST (Snapping, AStoredDefaultBeatSnapsOnlyWithAnExactGrid)
{
    BeatGridModels list;
    loadBarList (list, 4);
    // Written straight into the tree, as a stored setting would be found. Read through
    // CurrentSetting it leaves 1.3 unsnapped in a bar list.
    list.beatsTree.setProperty (IDs::Snapping, (int) SnappingValue::DefaultBeat, nullptr);
    EXPECT_EQ (list.beats.snapTime (1.3, SnappingValue::CurrentSetting, 0.0), 1.3f);
    EXPECT_EQ (list.beats.snapTime (1.3, SnappingValue::DefaultBeat, 0.0), 1.0f) << "asked for directly it means Beat";

    BeatGridModels exact;
    installExactGrid (exact);
    exact.beats.setSnapping (SnappingValue::DefaultBeat, nullptr);
    EXPECT_EQ (exact.beats.snapTime (1.3, SnappingValue::CurrentSetting, 0.0), 1.0f);
}

TEST (Snapping, StepsPerBarAndStepLengths)
{
    BeatGridModels models;
    loadBarList (models, 4);
    auto& beats = models.beats;

    // A quarter triplet gives 6 steps for either numerator, so the Beat passed as fallback, worth
    // 3 or 4, plainly has no effect.
    beats.setSnapping (SnappingValue::QuarterTriplet, nullptr);
    EXPECT_EQ (beats.getSnapStepsPerBar (3, SnappingValue::Beat), 6);
    EXPECT_EQ (beats.getSnapStepsPerBar (4, SnappingValue::Beat), 6);

    beats.setSnapping (SnappingValue::Beat, nullptr);
    EXPECT_EQ (beats.getSnapStepsPerBar (3, SnappingValue::Sixteenth), 3)
        << "the song's setting wins over the value passed";

    beats.setSnapping (SnappingValue::Auto, nullptr);
    EXPECT_EQ (beats.getSnapStepsPerBar (3, SnappingValue::Sixteenth), 12) << "only Auto uses the value passed";

    beats.setSnapping (SnappingValue::Eighth, nullptr);
    EXPECT_FLOAT_EQ (beats.getSnapStepDuration (5.0, SnappingValue::CurrentSetting), 0.5f) << "4 s bar / 8 steps";
    // 99 s lies far past the last bar line at 16 s, so the last bar's length is used.
    EXPECT_FLOAT_EQ (beats.getSnapStepDuration (99.0, SnappingValue::CurrentSetting), 0.5f)
        << "clamped into the bar list";

    BeatGridModels exact;
    installExactGrid (exact);
    // Unlike getSnapStepsPerBar, the step length follows the value passed.
    EXPECT_FLOAT_EQ (exact.beats.getSnapStepDuration (5.0, SnappingValue::Eighth), 0.5f);
    EXPECT_FLOAT_EQ (exact.beats.getSnapStepDuration (5.0, SnappingValue::Bar), 4.0f) << "no step: the bar's length";
    // Past its end the exact grid reports 0 where the bar list clamps, so callers must not divide
    // by the result unchecked.
    EXPECT_FLOAT_EQ (exact.beats.getSnapStepDuration (40.0, SnappingValue::Bar), 0.0f) << "after the closing line";
}

TEST (Snapping, SnappingMarkersKeepsThemApartAndLeavesTheStartAlone)
{
    BeatGridModels models;
    installExactGrid (models);
    juce::UndoManager undo;

    juce::ValueTree markers (IDs::Markers);

    // 2.2 and 2.4 both round to the beat at 2 s, which forces the collision. Appending without the
    // undo manager keeps the setup out of the later undo.
    for (auto t : { 0.0, 2.2, 2.4, 5.7 })
        markers.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, t } }), nullptr);

    models.beats.snapMarkerTimes (markers, SnappingValue::Beat, 0.05, &undo);

    EXPECT_EQ ((double) markers.getChild (0)[IDs::startTime], 0.0);
    EXPECT_EQ ((double) markers.getChild (1)[IDs::startTime], 2.0);
    // The gap is measured from the previous marker's snapped time: 2.0 + 0.05.
    EXPECT_DOUBLE_EQ ((double) markers.getChild (2)[IDs::startTime], 2.05)
        << "snapped onto the previous one: the minimum gap later";
    EXPECT_EQ ((double) markers.getChild (3)[IDs::startTime], 6.0);

    undo.undo();
    EXPECT_EQ ((double) markers.getChild (3)[IDs::startTime], 5.7) << "written through the undo manager";
}

TEST (Snapping, SettingTheResolutionWritesOnlyAChange)
{
    BeatsDataModel model;
    juce::UndoManager undo;

    model.setSnapping (SnappingValue::Auto, &undo);
    EXPECT_TRUE (model.getStateForSaving().hasProperty (IDs::Snapping))
        << "a missing property is written even with the default";

    // Without a new transaction the count would still include the first write.
    undo.beginNewTransaction();
    model.setSnapping (SnappingValue::Auto, &undo);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0) << "the same value again writes nothing";

    model.setShowGrid (true);
    EXPECT_TRUE ((bool) model.getStateForSaving()[IDs::ShowGrid]);
}
