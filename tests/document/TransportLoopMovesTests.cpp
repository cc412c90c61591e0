/*
 * Tests how TransportModel moves its loop, a pair of ranges in which an outer region surrounds an
 * inner one. Free moves go through moveLoopRegion; steps go through stepLoop, which uses the
 * current loop mode, or stepLoopBy, which is given the kind of step. The fixture wires one
 * transport to a known beat grid, a song length and an undo manager. Tests then place the loop
 * with setLoops, move it and compare both regions, and in some tests the playhead, play state or
 * undo history too.
 */
#include "document/AudioDataModel.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

namespace
{
using FloatRange = juce::Range<float>;

// A transport over a 100 s song with an exact 4/4 grid of 0.5 s beats (2 s bars from 0 s), no
// snapping, a device and a player ready, stopped with the playhead at 0.
struct LoopMovesFixture : ::testing::Test
{
    LoopMovesFixture()
    {
        grid.beats.setAudioLength (100.0);
        grid.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }), nullptr, false);
        // Fifty bars of four 0.5 s beats fill the 100 s exactly. The last bar therefore runs from
        // 98 to 100 s, which the test of steps at the song end relies on.
        grid.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 50)), false,
                                     true, false, false, nullptr, nullptr, false);
        // With snapping off, moves give the plain arithmetic results. Tests that need the grid
        // switch on Beat or Bar themselves.
        grid.beats.setSnapping (SnappingValue::None, nullptr);

        audioModelTree.setProperty (IDs::audioLength, 100.0, nullptr);
        audioLength.referTo (audioModelTree, IDs::audioLength, nullptr, 0.0);
        // The transport is given a pointer to the cached value, so audioLength must stay bound to
        // the tree and outlive the transport's use of it. This length sets the 100 s limit at
        // which moved loops are cut.
        transport.setSongLengthSource (&audioLength);
        transport.beatsModel = &grid.beats;
        transport.undoManager = &undo;

        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);
        transport.setPlayState ((int) PlayState::stopped);
    }

    // Places both regions directly, with no undo manager, so the starting position adds nothing to
    // the undo history a test looks at. The gaps between the two ranges become the lead-in and
    // lead-out that later moves carry along: inner 10 to 20 with outer 8 to 22 gives 2 s on each
    // side.
    void setLoops (FloatRange inner, FloatRange outer)
    {
        transport.setLoopInnerRegion (inner, nullptr);
        transport.setLoopRegion (outer, nullptr);
    }

    FloatRange inner() const { return transport.loopInnerRegion.get(); }

    // One step of the loop in its current mode: whether it moves and the inner loop after it.
    struct Step
    {
        bool forward, moves;
        float start, end;
    };

    void expectSteps (std::initializer_list<Step> steps);
    FloatRange outer() const { return transport.loopRegion.get(); }

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::BeatGridModels grid;
    juce::ValueTree audioModelTree { "AudioData" };
    juce::CachedValue<double> audioLength;
    juce::UndoManager undo;
    // Declared last and so destroyed first, while the grid, song length and undo manager it points
    // to still exist.
    TransportModel transport;
};

// Compares with a small tolerance because the expected values are floats such as 99.8 that
// arithmetic need not hit exactly. The text names the case in tests that loop over a table.
void expectRange (const FloatRange& actual, float start, float end, const juce::String& what)
{
    EXPECT_NEAR (actual.getStart(), start, 1.0e-4f) << what;
    EXPECT_NEAR (actual.getEnd(), end, 1.0e-4f) << what;
}

// The steps build on each other: each starts from the loop the one before left behind, with no
// reset between. The range is checked after refused steps too, which proves that a false result
// leaves the loop untouched. As the checks don't abort, one wrong step can make the following ones
// fail as well, so read the lowest step number first.
void LoopMovesFixture::expectSteps (std::initializer_list<Step> steps)
{
    int i = 0;
    for (const auto& step : steps)
    {
        EXPECT_EQ (transport.stepLoop (step.forward), step.moves) << "step " << i;
        expectRange (inner(), step.start, step.end, "step " + juce::String (i));
        ++i;
    }
}
} // namespace

TEST_F (LoopMovesFixture, MovesCarryTheOuterLoopAndStayInsideTheSong)
{
    struct Case
    {
        float start, end;
        float innerStart, innerEnd, outerStart, outerEnd;
    };
    // An end of -1 keeps the loop's length. Each case starts with inner 10 to 20 and outer 8 to
    // 22, so a start of 30 gives inner 30 to 40 and outer 28 to 42. The outer region is cut at the
    // song's ends separately: a start of -3 shifts the inner loop to 0 to 10, leaving no room for
    // the lead-in but keeping the lead-out, hence 0 to 12.
    const Case cases[] = {
        { 30.0f, -1.0f, 30.0f, 40.0f, 28.0f, 42.0f },
        { 95.0f, -1.0f, 95.0f, 100.0f, 93.0f, 100.0f }, // cut at the song end
        { 99.9f, -1.0f, 99.8f, 100.0f, 97.8f, 100.0f }, // starts 0.2 s before the end at the latest
        { 150.0f, -1.0f, 99.8f, 100.0f, 97.8f, 100.0f },
        { -3.0f, -1.0f, 0.0f, 10.0f, 0.0f, 12.0f },   // shifted into the song, length kept
        { 30.0f, 25.0f, 25.0f, 25.0f, 23.0f, 27.0f }, // an end before the start: an empty loop
        { 40.0f, 60.0f, 40.0f, 60.0f, 38.0f, 62.0f },
    };
    for (const auto& c : cases)
    {
        // Set afresh for each case, since a loop cut at the song end would otherwise bring its
        // remembered length into the next one.
        setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });
        transport.moveLoopRegion (c.start, c.end, false, false);

        const auto what = juce::String (c.start) + " to " + juce::String (c.end);
        expectRange (inner(), c.innerStart, c.innerEnd, "inner " + what);
        expectRange (outer(), c.outerStart, c.outerEnd, "outer " + what);
    }

    setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });
    transport.moveLoopRegion (30.0f, 25.0f, false, false);
    // The remembered request is collapsed to the given end as well, not just the visible region,
    // so later moves start from an empty loop at 25 s. The comparison is exact because these
    // values come straight from the input.
    EXPECT_EQ (transport.requestedInnerRegion, FloatRange (25.0f, 25.0f));
}

// Moves work from the requested loop, not from what was left after cutting. At 95 s only 5 of the
// 10 s fit, yet the next move to 30 s gives 30 to 40 again. The lead-in lost at the song start
// returns in the same way.
TEST_F (LoopMovesFixture, ALoopPushedAgainstTheSongEndGetsItsLengthBack)
{
    setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });

    transport.moveLoopRegion (95.0f, -1.0f, false, false);
    expectRange (inner(), 95.0f, 100.0f, "at the end");
    transport.moveLoopRegion (30.0f, -1.0f, false, false);
    expectRange (inner(), 30.0f, 40.0f, "back inside");
    expectRange (outer(), 28.0f, 42.0f, "with its lead-in and lead-out");

    transport.moveLoopRegion (-5.0f, -1.0f, false, false);
    expectRange (outer(), 0.0f, 12.0f, "the lead-in is cut at the song start");
    transport.moveLoopRegion (30.0f, -1.0f, false, false);
    expectRange (outer(), 28.0f, 42.0f, "and comes back");
}

TEST_F (LoopMovesFixture, SnappedMovesLandOnTheGrid)
{
    grid.beats.setSnapping (SnappingValue::Beat, nullptr);
    setLoops ({ 10.0f, 20.0f }, { 9.0f, 21.0f });

    // The third argument turns snapping on for this move. On 0.5 s beats 30.2 lies nearer to 30.0
    // than to 30.5, and the length of 10 s is then kept from the snapped start.
    transport.moveLoopRegion (30.2f, -1.0f, true, false);
    expectRange (inner(), 30.0f, 40.0f, "inner");
    expectRange (outer(), 29.0f, 41.0f, "outer");

    transport.moveLoopRegion (30.2f, 30.6f, true, false);
    expectRange (inner(), 30.0f, 30.5f, "the end lands on the grid too");
}

// The outer region starts 2 s after the inner one here, which would be a negative lead-in. The
// move treats it as zero, so both start at 30 s, while the 2 s lead-out is kept and ends the outer
// loop at 42 s.
TEST_F (LoopMovesFixture, TheOuterLoopNeverStartsAfterTheInnerOne)
{
    setLoops ({ 10.0f, 20.0f }, { 12.0f, 22.0f });

    transport.moveLoopRegion (30.0f, -1.0f, false, false);

    expectRange (inner(), 30.0f, 40.0f, "inner");
    expectRange (outer(), 30.0f, 42.0f, "outer");
}

// What counts is the outer region, before and after the move. The playhead stays if it was in the
// old loop and is not past the new one; otherwise it jumps to the new outer start. The next start
// position follows the outer start in any case.
TEST_F (LoopMovesFixture, ThePlayheadFollowsOnlyWhenLeftOutsideOrBehind)
{
    setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });

    transport.setPlayheadTime (15.0, nullptr, false);
    transport.moveLoopRegion (12.0f, -1.0f, false, false);
    EXPECT_EQ (transport.playheadTime.get(), 15.0) << "still inside the loop";
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 10.0) << "the next start is the loop start";

    transport.moveLoopRegion (40.0f, -1.0f, false, false);
    EXPECT_EQ (transport.playheadTime.get(), 15.0) << "playback runs on into a loop moved ahead of it";
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 38.0);

    // The previous move left the outer loop at 38 to 52, so the playhead at 15 is now outside it
    // and goes to the new outer start, 50 less the 2 s lead-in.
    transport.moveLoopRegion (50.0f, -1.0f, false, false);
    EXPECT_EQ (transport.playheadTime.get(), 48.0) << "a playhead outside the old loop jumps to the new one";

    transport.setPlayheadTime (55.0, nullptr, false);
    transport.moveLoopRegion (20.0f, -1.0f, false, false);
    EXPECT_EQ (transport.playheadTime.get(), 18.0) << "a loop moved back behind the playhead takes it along";
}

TEST_F (LoopMovesFixture, UndoableMovesUndoBothRegions)
{
    setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });
    undo.beginNewTransaction();

    // The fourth argument records the move in the transport's undo manager. Both regions must land
    // in the same transaction, or the single undo below would bring back only one of them.
    transport.moveLoopRegion (50.0f, -1.0f, false, true);
    undo.undo();
    expectRange (inner(), 10.0f, 20.0f, "inner");
    expectRange (outer(), 8.0f, 22.0f, "outer");

    undo.beginNewTransaction();
    transport.moveLoopRegion (50.0f, -1.0f, false, false);
    EXPECT_FALSE (undo.canUndo()) << "a drag records nothing";
}

// Undo and redo change the regions without going through a move, so the remembered length and
// lead-in must be taken anew from the restored loop. If the 50 to 80 loop were still remembered
// after the undo, the move to 30 s would give a 30 s loop without a lead-in.
TEST_F (LoopMovesFixture, ALoopBroughtBackByUndoOrRedoMovesWithItsOwnLengthAndLeadIn)
{
    setLoops ({ 10.0f, 20.0f }, { 8.0f, 22.0f });

    // The loop's edges dragged to 50 to 80 as one step, then undone.
    undo.beginNewTransaction();
    transport.setLoopInnerRegion ({ 50.0f, 80.0f }, &undo);
    transport.setLoopRegion ({ 50.0f, 80.0f }, &undo);
    undo.undo();
    ASSERT_EQ (inner(), FloatRange (10.0f, 20.0f));

    transport.moveLoopRegion (30.0f, -1.0f, false, false);
    expectRange (inner(), 30.0f, 40.0f, "a centre drag after undo keeps the loop's length");
    expectRange (outer(), 28.0f, 42.0f, "and its lead-in and lead-out");

    // The drag in between was not recorded, so the undone edge change can still be redone.
    undo.redo();
    ASSERT_EQ (inner(), FloatRange (50.0f, 80.0f));

    transport.loopMode = LoopMode::moveByPercent;
    transport.looperPercentOfLoop = 50;
    // Half of the redone loop's 30 s is a step of 15 s, from 50 to 65.
    EXPECT_TRUE (transport.stepLoop (true));
    expectRange (inner(), 65.0f, 95.0f, "a step after redo moves the redone loop");
    expectRange (outer(), 65.0f, 95.0f, "without the lead-in of the loop before it");
}

TEST_F (LoopMovesFixture, StepsByPercentOfTheLoop)
{
    struct Case
    {
        LoopMode mode;
        int percent;
        bool forward;
        float innerStart, innerEnd;
    };
    // The step is a share of the inner loop's length: 25 percent of 10 s moves it back by 2.5 s,
    // from 10 to 7.5. LoopMode::stop also steps by percent here, just like moveByPercent.
    const Case cases[] = {
        { LoopMode::moveByPercent, 100, true, 20.0f, 30.0f }, { LoopMode::stop, 100, true, 20.0f, 30.0f },
        { LoopMode::moveByPercent, 50, true, 15.0f, 25.0f },  { LoopMode::moveByPercent, 50, false, 5.0f, 15.0f },
        { LoopMode::stop, 25, false, 7.5f, 17.5f },
    };
    for (const auto& c : cases)
    {
        setLoops ({ 10.0f, 20.0f }, { 10.0f, 20.0f });
        transport.loopMode = c.mode;
        transport.looperPercentOfLoop = c.percent;

        EXPECT_TRUE (transport.stepLoop (c.forward));
        expectRange (inner(), c.innerStart, c.innerEnd, juce::String (c.percent) + "%");
    }

    // Percent steps snap to the grid.
    grid.beats.setSnapping (SnappingValue::Bar, nullptr);
    setLoops ({ 10.2f, 20.2f }, { 10.2f, 20.2f });
    transport.looperPercentOfLoop = 100;
    // stepLoopBy takes the kind as an argument and ignores loopMode, still at stop from the last
    // case. The step leads to 20.2 s, which snaps to the bar line at 20, and the 10 s length
    // follows from there.
    EXPECT_TRUE (transport.stepLoopBy (true, (int) LoopMode::moveByPercent));
    expectRange (inner(), 20.0f, 30.0f, "snapped");

    transport.looperPercentOfLoop = 0;
    EXPECT_FALSE (transport.stepLoop (true)) << "a step of nothing does not move";
}

TEST_F (LoopMovesFixture, AStepThatFindsNoRoomAtTheSongEndsDoesNotMove)
{
    // After its repeats the practice controller steps the loop on and pauses when it cannot move; a
    // loop at the song end that "moved" onto its last 0.2 s again and again played that for ever.
    transport.loopMode = LoopMode::moveByPercent;
    transport.looperPercentOfLoop = 100;
    setLoops ({ 85.0f, 95.0f }, { 85.0f, 95.0f });
    expectSteps ({
        { true, true, 95.0f, 100.0f }, // cut at the song end
        { true, false, 95.0f, 100.0f },
        { true, false, 95.0f, 100.0f },
    });

    setLoops ({ 90.0f, 99.9f }, { 90.0f, 99.9f });
    // A full step of 9.9 s would start at 99.9 s, later than the latest start of 99.8. The step is
    // refused, whereas moveLoopRegion would squeeze the loop into the last 0.2 s.
    expectSteps ({ { true, false, 90.0f, 99.9f } });

    // Back from the song start the loop is held at 0 s: no move either.
    setLoops ({ 0.0f, 10.0f }, { 0.0f, 10.0f });
    expectSteps ({ { false, false, 0.0f, 10.0f } });

    // One bar on from the last bar.
    setLoops ({ 96.0f, 98.0f }, { 96.0f, 98.0f });
    EXPECT_TRUE (transport.stepLoopBy (true, TransportModel::barStepKind));
    expectRange (inner(), 98.0f, 100.0f, "the last bar");
    EXPECT_FALSE (transport.stepLoopBy (true, TransportModel::barStepKind));
    expectRange (inner(), 98.0f, 100.0f, "no bar after the last");

    // A snapped step too short to reach the next bar line lands on the old place.
    grid.beats.setSnapping (SnappingValue::Bar, nullptr);
    transport.looperPercentOfLoop = 10;
    setLoops ({ 10.0f, 12.0f }, { 10.0f, 12.0f });
    // Ten percent of 2 s leads to 10.2 s, which snaps back to the bar line at 10. A step that ends
    // where it began counts as no move.
    EXPECT_FALSE (transport.stepLoop (true));
    expectRange (inner(), 10.0f, 12.0f, "snapped back");
}

TEST_F (LoopMovesFixture, StepsByBeatsAlongTheExactGrid)
{
    transport.loopMode = LoopMode::moveByBeats;
    transport.looperBeatsToMove = 8;
    // Playback has to be running first, so that the checks can tell a successful step, which
    // leaves it on, from a refused one, which stops it.
    transport.setPlayState ((int) PlayState::playing);

    setLoops ({ 10.0f, 14.0f }, { 10.0f, 14.0f });
    EXPECT_TRUE (transport.stepLoop (true));
    expectRange (inner(), 14.0f, 18.0f, "eight beats on, still on a beat");

    // Eight beats of 0.5 s are 4 s. The start lies halfway between two beats and does so again
    // after the step, at 6.25 s.
    setLoops ({ 10.25f, 14.25f }, { 10.25f, 14.25f });
    EXPECT_TRUE (transport.stepLoop (false));
    expectRange (inner(), 6.25f, 10.25f, "a loop between beats keeps its place between them");
    EXPECT_EQ (transport.playState.get(), PlayState::playing);

    // Eight beats back would be -2 s. The loop is held at 0 with its 2 s length, and since it did
    // get nearer to the start this still counts as a move; only the next attempt is refused.
    setLoops ({ 2.0f, 4.0f }, { 2.0f, 4.0f });
    EXPECT_TRUE (transport.stepLoop (false));
    expectRange (inner(), 0.0f, 2.0f, "held at the first bar line");

    EXPECT_FALSE (transport.stepLoop (false)) << "no beat before the first bar line";
    expectRange (inner(), 0.0f, 2.0f, "unchanged");
    EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "a loop that cannot move stops playback";
}

TEST_F (LoopMovesFixture, StepsByBeatsOfABarList)
{
    // Beat length follows from the bar the loop is in: the first three bars last 2 s with four
    // beats of 0.5 s, the bars from 6 s on last 3 s with three beats of 1 s. Two beats therefore
    // move a loop by 1 s at 2 s, but by 2 s at 6.5 s.
    grid.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 9.0, 12.0 }, 100.0, { { 0.0, 4, 4, 0, false }, { 6.0, 3, 4, 3, false } });
    transport.looperBeatsToMove = 2;
    transport.setPlayState ((int) PlayState::playing);

    setLoops ({ 2.0f, 4.0f }, { 2.0f, 4.0f });
    EXPECT_TRUE (transport.stepLoopBy (true, (int) LoopMode::moveByBeats));
    expectRange (inner(), 3.0f, 5.0f, "two beats of a 4/4 bar of 2 s");

    setLoops ({ 6.5f, 8.0f }, { 6.5f, 8.0f });
    EXPECT_TRUE (transport.stepLoopBy (true, (int) LoopMode::moveByBeats));
    expectRange (inner(), 8.5f, 10.0f, "two beats of a 3/4 bar of 3 s");

    BeatsDataModel withoutBars;
    withoutBars.setAudioLength (100.0);
    transport.beatsModel = &withoutBars;
    EXPECT_FALSE (transport.stepLoopBy (true, (int) LoopMode::moveByBeats)) << "without bars no beat length";
    expectRange (inner(), 8.5f, 10.0f, "unchanged");
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);
    // The local model ends with this test body while the transport lives on in the fixture, so the
    // pointer goes back to the fixture's grid.
    transport.beatsModel = &grid.beats;
}

TEST_F (LoopMovesFixture, StepsByOneBarAndRefusesUnknownKinds)
{
    struct Case
    {
        float start;
        bool forward;
        float newStart;
    };
    // A bar step goes to the neighbouring bar line, not by a bar's length: from 10.5 on to 12, and
    // back first to 10, the start of its own bar. Only a loop already on a bar line goes back a
    // whole bar, from 10 to 8. The 3 s length is kept, and this works with snapping off.
    const Case cases[] = {
        { 10.5f, true, 12.0f }, { 10.5f, false, 10.0f }, { 10.0f, false, 8.0f }, { 10.0f, true, 12.0f }
    };
    for (const auto& c : cases)
    {
        setLoops ({ c.start, c.start + 3.0f }, { c.start, c.start + 3.0f });
        EXPECT_TRUE (transport.stepLoopBy (c.forward, TransportModel::barStepKind));
        expectRange (inner(), c.newStart, c.newStart + 3.0f, juce::String (c.start) + (c.forward ? " on" : " back"));
    }

    setLoops ({ 10.0f, 13.0f }, { 10.0f, 13.0f });
    for (const auto kind : { -1, 6, 100 })
    {
        EXPECT_FALSE (transport.stepLoopBy (true, kind)) << kind;
        expectRange (inner(), 10.0f, 13.0f, "unchanged by kind " + juce::String (kind));
    }
}

TEST_F (LoopMovesFixture, BarStepsOfASongWithoutBarsLeaveTheLoopWhereItIs)
{
    // Before the beat analysis has run there is no bar to step to: "Move loop one bar right" put
    // the loop on the song start, and "left" did the same from anywhere in the song.
    BeatsDataModel withoutBars;
    withoutBars.setAudioLength (100.0);
    transport.beatsModel = &withoutBars;

    for (const auto forward : { true, false })
    {
        setLoops ({ 30.0f, 34.0f }, { 30.0f, 34.0f });
        EXPECT_FALSE (transport.stepLoopBy (forward, TransportModel::barStepKind)) << forward;
        expectRange (inner(), 30.0f, 34.0f, forward ? "on" : "back");
        expectRange (outer(), 30.0f, 34.0f, forward ? "on" : "back");
    }

    transport.beatsModel = &grid.beats;
}

// Steps differ from free moves here: moveLoopRegion leaves a playhead in place when the loop moves
// ahead of it, but a step takes it to the new outer start. The loop steps to 20 to 30 with a
// lead-in of 1 s, so the playhead goes from 15 to 19.
TEST_F (LoopMovesFixture, AStepThatLeavesThePlayheadBehindTakesItAlong)
{
    setLoops ({ 10.0f, 20.0f }, { 9.0f, 21.0f });
    transport.setPlayheadTime (15.0, nullptr, true);
    transport.looperPercentOfLoop = 100;

    EXPECT_TRUE (transport.stepLoopBy (true, (int) LoopMode::moveByPercent));

    EXPECT_EQ (transport.playheadTime.get(), 19.0);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 19.0);

    transport.looperPercentOfLoop = 10;
    transport.setPlayheadTime (21.0, nullptr, false);
    // One second on, the outer loop is 20 to 32, so the playhead at 21 is still within it.
    EXPECT_TRUE (transport.stepLoopBy (true, (int) LoopMode::moveByPercent));
    EXPECT_EQ (transport.playheadTime.get(), 21.0) << "a playhead inside the moved loop stays";
}

TEST_F (LoopMovesFixture, StepsAlongTheTextNotes)
{
    NotesDataModel notes;
    transport.notesModel = &notes;
    transport.loopMode = LoopMode::toNextNoteMarker;
    setLoops ({ 0.0f, 5.0f }, { 0.0f, 5.0f });

    EXPECT_FALSE (transport.stepLoop (true)) << "without notes nothing moves";
    expectRange (inner(), 0.0f, 5.0f, "no notes");

    juce::ValueTree markers (IDs::Markers);
    for (const auto time : { 10.0, 25.0, 40.0 })
        markers.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, time } }), nullptr);
    notes.setSongData (markers, nullptr);

    // The loop takes the span between two neighbouring notes, whatever its length was before, so 0
    // to 5 becomes 10 to 25. The stretch from the song start to the first note is a stop too,
    // reached only by going back from 10 s.
    expectSteps ({
        { true, true, 10.0f, 25.0f },
        { true, true, 25.0f, 40.0f },
        { true, true, 40.0f, 100.0f }, // the last to the end
        { true, false, 40.0f, 100.0f },
        { false, true, 25.0f, 40.0f },
        { false, true, 10.0f, 25.0f },
        { false, true, 0.0f, 10.0f },
        { false, false, 0.0f, 10.0f },
    });
}

TEST_F (LoopMovesFixture, StepsFromSectionToSection)
{
    ViewAreaDataModel viewArea;
    AudioDataModel audio;
    SectionsDataModel sections;
    context.store.add (viewArea);
    context.store.add (audio);
    context.store.add (sections);
    viewArea.totalRange = juce::Range<double> (0.0, 100.0);
    audio.audioLength = 100.0;
    transport.sectionsModel = &sections;
    transport.loopMode = LoopMode::toNextSection;
    setLoops ({ 0.0f, 5.0f }, { 0.0f, 5.0f });

    EXPECT_FALSE (transport.stepLoop (true)) << "without sections nothing moves";
    expectRange (inner(), 0.0f, 5.0f, "no sections");

    juce::ValueTree tree (IDs::Sections);
    tree.appendChild (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0, 30, "A" }, { 30, 60, "B" }, { 60, 100, "C" } }),
        nullptr);
    sections.setTree (tree, nullptr);

    // The loop takes on the bounds of the whole section, so the first step from 0 to 5 in the
    // first section gives 30 to 60.
    expectSteps ({
        { true, true, 30.0f, 60.0f },
        { true, true, 60.0f, 100.0f },
        { true, false, 60.0f, 100.0f }, // no section after the last
        { false, true, 30.0f, 60.0f },
        { false, true, 0.0f, 30.0f },
        { false, false, 0.0f, 30.0f },
    });

    // This loop starts inside the second section, so a step back first returns to that section's
    // start at 30 s. A loop already starting there goes on to the section before, as in the steps
    // above.
    setLoops ({ 45.0f, 50.0f }, { 45.0f, 50.0f });
    EXPECT_TRUE (transport.stepLoop (false));
    expectRange (inner(), 30.0f, 60.0f, "back to the start of the section the loop is in");
}
