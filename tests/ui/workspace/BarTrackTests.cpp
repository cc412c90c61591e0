/*
 * Drives a BarTrack with made-up mouse events, key presses, menu choices and task callbacks, then
 * reads the outcome from the rig's models, its undo history and the ruler itself. The fixture
 * loads a grid of 2 s bars and shows 20 s on 1000 px, so a pixel x stands for x / 50 seconds until
 * a test changes the view. The height picks the gesture: y = 30 lies in the lower zone with the
 * bar lines and y = 5 in the upper one, where a drag selects a range. Several tests run a table of
 * cases on the same ruler, so they reload the grid, empty the undo history or leave the edit modes
 * between cases. What the ruler does later, such as a posted update or a gauge for a job, is
 * waited for or run at once before it is checked.
 */
#include "ui/workspace/BarTrack.h"

#include "TimelineRig.h"
#include "app/CommandIDs.h"
#include "document/SongDocument.h"
#include "jobs/JobWithTaskMonitoring.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"
#include "ui/workspace/TimelineCommands.h"

#include <gtest/gtest.h>

#include <functional>

// The command numbers are declared in two headers. Comparing them here at compile time stops the
// build as soon as one side is renumbered without the other.
static_assert (TimelineCommands::toggleLoop == CommandIDs::toggleLoop);
static_assert (TimelineCommands::zoomToFitLoop == CommandIDs::zoomToFitLoop);
static_assert (TimelineCommands::halveBpm == CommandIDs::halveBpm);
static_assert (TimelineCommands::doubleBpm == CommandIDs::doubleBpm);
static_assert (TimelineCommands::shiftBeatsLeft == CommandIDs::shiftBeatsLeft);
static_assert (TimelineCommands::shiftBeatsRight == CommandIDs::shiftBeatsRight);
static_assert (TimelineCommands::modifyBarsInLoop == CommandIDs::modifyBarsInLoop);

namespace
{
using Mods = juce::ModifierKeys;
using lyrevale::test::mouseEvent;
// An int, so that it can be joined with the shift, ctrl and alt flags, and taken out again with &
// ~left for a pointer that only hovers.
constexpr int left = Mods::leftButtonModifier;

/** A ruler 1000 px wide over the first 20 s of a song: 50 px a second. */
struct BarTrackTest : ::testing::Test
{
    // The grid is loaded before the ruler is made, so most tests start with bars shown. The
    // ruler's start without bars has its own test, which takes this ruler away first.
    BarTrackTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);
        makeTrack();
    }

    // Also called by tests that change what a ruler finds when it is made, such as the job pool or
    // a song without beats. A ruler still held in track is destroyed only after its successor has
    // been constructed, since the assignment comes last.
    void makeTrack()
    {
        track = std::make_unique<BarTrack> (rig.models.viewArea, rig.models.transport, rig.models.beats);
        track->setUndoManager (&rig.undo);
        track->setBounds (0, 0, 1000, 40);
        rig.show (0.0, 20.0);
    }

    // Gives false both for a disabled item and for an id that is not in the menu, so an expected
    // false does not tell the two apart. The iterator stays on the menu's top level; an item
    // inside a submenu would count as missing.
    static bool isEnabled (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    }

    // The case's text becomes the failure message, so it should say where x lies in the song.
    struct MenuCase
    {
        const char* what;
        int x;
        bool offered;
    };

    /** Opens the context menu at each case's x and checks whether the item is offered there. */
    void expectOffered (int id, std::initializer_list<MenuCase> cases)
    {
        for (const auto& c : cases)
        {
            // A new menu for each case: isEnabled answers from the first item with the id, so an
            // entry left from the case before could hide the one just added.
            juce::PopupMenu menu;
            track->fillContextMenu (menu, { c.x, 30 });
            EXPECT_EQ (isEnabled (menu, id), c.offered) << c.what;
        }
    }

    // The same bar lines as the fixture's exact grid, at 0, 2, 4 … 20 s, but given as a plain list
    // of times. A test can thus expect the same numbers from both kinds of grid.
    void loadBarList()
    {
        std::vector<double> times;
        // Ten bars need eleven lines: the time at bar = 10, 20 s, closes the last bar and lies
        // past the song's end at 19.5 s.
        for (int bar = 0; bar <= 10; ++bar)
            times.push_back (bar * 2.0);
        rig.loadBarList (times, 19.5);
        rig.show (0.0, 20.0);
    }

    /** Moves over a point, presses, drags to another point in steps and releases there. */
    void drag (float fromX, float toX, float y, int modifiers)
    {
        const juce::Point<float> from (fromX, y);
        // The pointer hovers before it presses, as a real one does, so the left button is taken
        // out of the flags here while shift, ctrl and alt stay in.
        track->mouseMove (mouseEvent (*track, from, modifiers & ~left, from, false));
        track->mouseDown (mouseEvent (*track, from, modifiers, from, false));

        // Four equal steps, the last exactly on the target: 300 to 325 px goes over 306.25, 312.5
        // and 318.75. An edit that added up the moves, or recorded an undo step for each, would
        // show here. With equal ends the events are flagged as not dragged, which makes the
        // gesture a click.
        for (auto step = 1; step <= 4; ++step)
            track->mouseDrag (mouseEvent (*track, { fromX + (toX - fromX) * (float) step / 4.0f, y }, modifiers, from,
                                          toX != fromX));

        track->mouseUp (mouseEvent (*track, { toX, y }, modifiers, from, toX != fromX));
    }

    // Declared before the ruler and therefore destroyed after it: the ruler is given the rig's
    // models and a pointer to its undo manager.
    lyrevale::test::TimelineRig rig;
    std::unique_ptr<BarTrack> track;
};
} // namespace

TEST_F (BarTrackTest, DraggingBarLinesInEitherEditModeIsOneUndoStepOnEitherKindOfGrid)
{
    struct Case
    {
        const char* what;
        bool barList;
        bool fixedBpm;
        int modifiers;
        std::vector<std::pair<int, double>> expectedLines; // bar line, time after the drag
    };

    // Bar line 3 (6 s) is dragged 25 px right (0.5 s); a fixed-tempo drag moves at a quarter of the
    // mouse, so 40 px put it near 6.2 s: bar 2 (4 s) then ends at 109 BPM, every later bar follows.
    const auto atTempo = [] (int bar) { return 4.0 + (bar - 2) * 4.0 * 60.0 / 109.0; };
    const Case cases[] = {
        { "all bars", false, false, left, { { 0, 0.5 }, { 3, 6.5 }, { 9, 18.5 } } },
        { "one bar (shift)", false, false, left | Mods::shiftModifier, { { 2, 4.0 }, { 3, 6.5 }, { 4, 8.0 } } },
        { "following bars (ctrl)", false, false, left | Mods::ctrlModifier, { { 2, 4.0 }, { 3, 6.5 }, { 4, 8.5 } } },
        { "following bars (alt)", false, false, left | Mods::altModifier, { { 2, 4.0 }, { 3, 6.5 }, { 5, 10.5 } } },
        { "fixed tempo", false, true, left, { { 2, 4.0 }, { 3, atTempo (3) }, { 4, atTempo (4) } } },
        { "bar list, one bar", true, false, left | Mods::shiftModifier, { { 2, 4.0 }, { 3, 6.5 }, { 4, 8.0 } } },
        { "bar list, following bars", true, false, left | Mods::ctrlModifier, { { 2, 4.0 }, { 3, 6.5 }, { 4, 8.5 } } },
        { "bar list, fixed tempo", true, true, left, { { 2, 4.0 }, { 3, atTempo (3) }, { 4, atTempo (4) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.barList)
            loadBarList();
        else
            rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);

        // Emptied after the grid is loaded, so that the count below holds nothing but the drag.
        // Looping is switched on because the test wants to find it on again after the drag;
        // passing no undo manager keeps that switch out of the history.
        rig.undo.clearUndoHistory();
        rig.models.transport.setLooping (true, nullptr);
        const auto before = rig.barLineTimes();

        if (c.fixedBpm)
            track->setEditAsFixedBpm (true);
        else
            track->setEditBarTimes (true);

        drag (300.0f, c.fixedBpm ? 340.0f : 325.0f, 30.0f, c.modifiers);

        const auto after = rig.barLineTimes();
        for (const auto& [line, time] : c.expectedLines)
            EXPECT_NEAR (after[(size_t) line], time, c.fixedBpm ? 0.002 : 1.0e-4) << "bar line " << line;

        EXPECT_EQ (rig.numUndoSteps(), 1);
        EXPECT_FALSE (rig.models.beats.isGridEditInProgress());
        EXPECT_TRUE (rig.models.transport.isLooping.get()) << "looping is back as it was";
        EXPECT_EQ (track->getHighlightLo(), -1);

        // Compared exactly, not within a tolerance: undo has to bring back the very times from
        // before, not ones worked out again from the moved lines.
        rig.undo.undo();
        EXPECT_EQ (rig.barLineTimes(), before);

        // The next case loads its grid into the same ruler, so both modes are left first and no
        // case starts in the mode of the one before.
        track->setEditBarTimes (false);
        track->setEditAsFixedBpm (false);
    }
}

TEST_F (BarTrackTest, PressingABarLineWithoutMovingRecordsNothing)
{
    // The exact grid has to come first: it is the one the fixture loaded, and the bar list
    // replaces it for the second round.
    for (const auto barList : { false, true })
    {
        if (barList)
            loadBarList();

        for (const auto fixedBpm : { false, true })
        {
            SCOPED_TRACE (juce::String (barList ? "bar list, " : "exact grid, ") +
                          (fixedBpm ? "fixed tempo" : "bar times"));
            rig.undo.clearUndoHistory();
            const auto before = rig.barLineTimes();
            // The mode from the round before needs no switching off, since entering one mode ends
            // the other.
            fixedBpm ? track->setEditAsFixedBpm (true) : track->setEditBarTimes (true);
            // Start and end are the same point, so the bar line is pressed and released in place.
            // Even a grid edit that is begun and closed without a change must leave no empty undo
            // step behind.
            drag (300.0f, 300.0f, 30.0f, left);
            EXPECT_EQ (rig.numUndoSteps(), 0);
            EXPECT_EQ (rig.barLineTimes(), before);
            EXPECT_FALSE (rig.models.beats.isGridEditInProgress());
        }
    }
}

TEST_F (BarTrackTest, EscapeDuringABarLineDragPutsTheGridBack)
{
    const auto before = rig.barLineTimes();
    track->setEditBarTimes (true);
    const juce::Point<float> from (300.0f, 30.0f);
    track->mouseMove (mouseEvent (*track, from, 0, from, false));
    track->mouseDown (mouseEvent (*track, from, left, from, false));
    track->mouseDrag (mouseEvent (*track, { 340.0f, 30.0f }, left, from, true));
    // The drag on an exact grid may leave its change to an update posted to the message loop,
    // which does not run here. Running it at once makes sure that the grid has really moved;
    // otherwise the check after Escape would pass without anything having been put back.
    track->handleUpdateNowIfNeeded();
    EXPECT_NE (rig.barLineTimes(), before);

    // True means the ruler used up the key. During a range selection the same key returns false
    // and is passed on.
    EXPECT_TRUE (track->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.barLineTimes(), before);
    // The button is still down when Escape is pressed, so its release arrives afterwards. It must
    // not apply the cancelled drag after all, nor record a step for it.
    track->mouseUp (mouseEvent (*track, { 340.0f, 30.0f }, left, from, true));
    EXPECT_EQ (rig.barLineTimes(), before);
    EXPECT_EQ (rig.numUndoSteps(), 0);
}

TEST_F (BarTrackTest, ABeatAnalysisStartingDuringADragPutsTheGridBackAndEndsTheEditModes)
{
    const auto before = rig.barLineTimes();
    rig.models.transport.setLooping (true, nullptr);
    track->setEditBarTimes (true);
    const juce::Point<float> from (300.0f, 30.0f);
    track->mouseMove (mouseEvent (*track, from, 0, from, false));
    track->mouseDown (mouseEvent (*track, from, left, from, false));
    track->mouseDrag (mouseEvent (*track, { 340.0f, 30.0f }, left, from, true));
    track->handleUpdateNowIfNeeded();

    // Called directly, with no job behind it, so the analysis starts at a known moment in the
    // middle of the drag. The order to keep is that the unfinished edit is undone and looping
    // restored although the ruler is now disabled.
    track->beatAnalysisStarted();
    EXPECT_FALSE (track->isEnabled());
    EXPECT_FALSE (track->isEditingBarTimes());
    EXPECT_FALSE (rig.models.beats.isGridEditInProgress());
    EXPECT_EQ (rig.barLineTimes(), before);
    EXPECT_TRUE (rig.models.transport.isLooping.get());

    // The release reaches a ruler that is disabled and has no drag any more, and must change
    // nothing.
    track->mouseUp (mouseEvent (*track, { 340.0f, 30.0f }, left, from, true));
    EXPECT_EQ (rig.barLineTimes(), before);
    EXPECT_EQ (rig.numUndoSteps(), 0);
}

namespace
{
/** A job that runs until it is released or aborted, under the name given. */
class HeldJob : public JobWithTaskMonitoring
{
public:
    explicit HeldJob (const juce::String& name, juce::WaitableEvent& releaseToUse)
        : JobWithTaskMonitoring (name), release (releaseToUse)
    {
    }

    // Looks for an abort between waits of 5 ms, so the job ends soon after either the event or an
    // abort, and a pool that stops its jobs is not held up by a test that failed before
    // signalling.
    JobStatus runJob() override
    {
        setProgress (0.5);
        while (!shouldAbort() && !release.wait (5))
        {
        }
        finishTask();
        return jobHasFinished;
    }

private:
    // Owned by the test and shared by its jobs; it has to live until runJob has returned.
    juce::WaitableEvent& release;
};
} // namespace

TEST_F (BarTrackTest, TheSongsBeatAnalysisShowsItsGaugeOnTheRulerAndEndsTheEditModes)
{
    // Both held jobs have to run side by side, and each keeps its thread until it is released,
    // hence room for two.
    ProgressMonitoredThreadPool pool (2);
    rig.context.jobPool = &pool;
    // Declared after the pool, so it runs before the pool is destroyed, also when an ASSERT leaves
    // the test early. The ruler goes first, while the pool it was made with still exists, and then
    // the context lets go of the pool.
    const juce::ScopeGuard leavePool { [this]
                                       {
                                           track.reset();
                                           rig.context.jobPool = nullptr;
                                       } };
    // With manual reset, one signal releases both jobs and the event stays signalled. It must
    // therefore be reset before another job can be held.
    juce::WaitableEvent release (true);
    // The fixture's ruler was made before the context had a pool, so a new one is needed. Making
    // it also raises the number of rulers made, which is why the job's name is put together
    // afterwards.
    makeTrack();
    track->setEditBarTimes (true);
    ASSERT_TRUE (track->isEnabled());

    // The song's beat analysis runs under the ruler's name; a reference lane's runs under its own.
    const auto name = "Bars " + juce::String (BarTrack::getNumRulersMade());
    // Started first, so that a ruler which took any job whose name begins with "Bars" would pick
    // up the wrong one.
    pool.addJob (new HeldJob ("Bars (reference lane 7)", release), true);
    pool.addJob (new HeldJob (name, release), true);
    // The gauge appears through the message loop, not inside addJob, so messages are pumped until
    // it is there, for 10 s at most.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return track->getGauge() != nullptr; }, 10000));
    EXPECT_EQ (track->getGauge()->getParentComponent(), track.get());
    EXPECT_FALSE (track->isEnabled()) << "no edits while the grid is being made";
    EXPECT_FALSE (track->isEditingBarTimes());

    release.signal();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return track->getGauge() == nullptr; }, 10000));
    EXPECT_TRUE (track->isEnabled()) << "an analysis that brought no new grid leaves the ruler as it found it";

    // Another song shown while the analysis runs keeps the ruler waiting for that song's grid.
    release.reset();
    pool.addJob (new HeldJob (name, release), true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return track->getGauge() != nullptr; }, 10000));
    // Comes while the job is still held. After this call the end of the analysis alone no longer
    // enables the ruler, unlike in the round before.
    track->waitForSongsGrid();
    release.signal();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return track->getGauge() == nullptr; }, 10000));
    EXPECT_FALSE (track->isEnabled());
}

TEST_F (BarTrackTest, AnOlderAnalysisEndingLeavesTheNewerOnesGaugeAndTheRulerWaiting)
{
    // A beat analysis stopped for a new one can end after the new one has started.
    ASSERT_TRUE (track->isEnabled());
    const auto name = ("Bars " + juce::String (BarTrack::getNumRulersMade())).toStdString();
    // Two tasks with the same name: the ruler has to tell them apart by the object, because a
    // comparison of names would let the older one's end remove the newer one's gauge.
    const auto older = std::make_shared<ProgressMonitorTask> (name);
    const auto newer = std::make_shared<ProgressMonitorTask> (name);

    // The pool's callbacks are made by hand here, which fixes their order without threads: the
    // older task is removed after the newer one was added.
    track->taskAdded (older);
    track->taskAdded (newer);
    track->taskRemoved (older);
    ASSERT_NE (track->getGauge(), nullptr);
    EXPECT_EQ (track->getGauge()->getTask(), newer);
    EXPECT_FALSE (track->isEnabled()) << "no edits while the newer analysis makes the grid";

    track->taskRemoved (newer);
    EXPECT_EQ (track->getGauge(), nullptr);
    EXPECT_TRUE (track->isEnabled());
}

TEST_F (BarTrackTest, FixedTempoEditsNeedTwoBarsAndTheModesExcludeEachOther)
{
    // The modes are switched without leaving the first one, in both directions, so each setter
    // must end the other mode itself. The line colour shows which of them is in force.
    track->setEditAsFixedBpm (true);
    EXPECT_TRUE (track->isEditingAsFixedBpm());
    track->setEditBarTimes (true);
    EXPECT_TRUE (track->isEditingBarTimes());
    EXPECT_FALSE (track->isEditingAsFixedBpm());
    EXPECT_EQ (track->getBarLineColour(), juce::Colour (0xffffa500));

    track->setEditAsFixedBpm (true);
    EXPECT_FALSE (track->isEditingBarTimes());
    EXPECT_EQ (track->getBarLineColour(), juce::Colour (0xffff4500));

    // A song without bars cannot be edited at a fixed tempo.
    rig.models.beats.loadState (juce::ValueTree (IDs::Beats), juce::ValueTree (IDs::TimeSigs), nullptr);
    ASSERT_LT (rig.models.beats.getBeatTimings()->bars.size(), 2u);
    // Fixed-tempo mode was on when the bars were taken away, so this checks both that the request
    // is refused and that the earlier mode does not linger. The setter reports nothing; callers
    // have to ask isEditingAsFixedBpm.
    track->setEditAsFixedBpm (true);
    EXPECT_FALSE (track->isEditingAsFixedBpm());
}

TEST_F (BarTrackTest, ASelectionInTheUpperZoneBecomesTheLoopWhenWideEnough)
{
    auto& transport = rig.models.transport;
    transport.setLoopRegion ({ 1.0f, 2.0f }, nullptr);
    transport.setLoopInnerRegion ({ 1.0f, 2.0f }, nullptr);
    // Guards the test's own premise: were the split line moved up to y = 5, the drags below would
    // land in the lower zone and test something else.
    ASSERT_LT (5, track->getSplitLine() - 1);

    // 15 px are 0.3 s, too narrow to be meant as a loop, so the region stays at 1 to 2 s and
    // looping stays off.
    drag (200.0f, 215.0f, 5.0f, left); // 15 px
    EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (1.0f, 2.0f));
    EXPECT_FALSE (transport.isLooping.get());

    drag (200.0f, 500.0f, 5.0f, left); // 4 s to 10 s
    EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (4.0f, 10.0f));
    EXPECT_EQ (transport.loopInnerRegion.get(), juce::Range<float> (4.0f, 10.0f));
    EXPECT_TRUE (transport.isLooping.get());
    EXPECT_EQ (transport.selectedRange.get(), juce::Range<float> (4.0f, 4.0f)) << "collapsed to its start";

    // Runs from 10.4 s, which snaps to 10 s, back to 5.2 s, which snaps to 5 s. The loop must
    // still come out with the smaller time as its start.
    drag (520.0f, 260.0f, 5.0f, left); // leftwards, snapped to half notes: 5.2 s becomes 5 s
    EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (5.0f, 10.0f));
}

TEST_F (BarTrackTest, EscapeDuringASelectionLeavesTheLoopAndCollapsesTheSelection)
{
    auto& transport = rig.models.transport;
    transport.setLoopRegion ({ 1.0f, 2.0f }, nullptr);
    const juce::Point<float> from (200.0f, 5.0f);
    track->mouseDown (mouseEvent (*track, from, left, from, false));
    track->mouseDrag (mouseEvent (*track, { 500.0f, 5.0f }, left, from, true));
    EXPECT_EQ (transport.selectedRange.get(), juce::Range<float> (4.0f, 10.0f));

    // False lets the key go on to whoever handles it next, although the ruler has already
    // collapsed the selection to its start at 4 s.
    EXPECT_FALSE (track->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "the key goes on";
    EXPECT_EQ (transport.selectedRange.get(), juce::Range<float> (4.0f, 4.0f));
    track->mouseUp (mouseEvent (*track, { 500.0f, 5.0f }, left, from, true));
    EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (1.0f, 2.0f));
    EXPECT_FALSE (transport.isLooping.get());
}

// Shift keeps the exact time under the pointer. In the noAudio state the click leaves the playhead
// at the 0 s it was set to before the case.
TEST_F (BarTrackTest, AClickMovesThePlayheadSnappedUnlessShiftIsHeldOrTheSongPlays)
{
    struct Case
    {
        int modifiers;
        PlayState state;
        double expected;
    };

    // 310 px is 6.2 s; the song's snapping (half notes of 0.5 s beats) puts it on 6 s.
    const Case cases[] = {
        { left, PlayState::stopped, 6.0 },
        { left | Mods::shiftModifier, PlayState::stopped, 6.2 },
        { left, PlayState::noAudio, 0.0 },
    };

    for (const auto& c : cases)
    {
        rig.models.transport.playheadTime = 0.0;
        rig.models.transport.playState = c.state;
        // Equal ends make this a click, in the lower zone and with no edit mode on, so it does not
        // take hold of a bar line.
        drag (310.0f, 310.0f, 30.0f, c.modifiers);
        EXPECT_NEAR (rig.models.transport.playheadTime.get(), c.expected, 1.0e-4);
    }
}

TEST_F (BarTrackTest, ThePlayheadHandlesPointStaysOverThePlayheadWhenTheViewChanges)
{
    // The handle is moved by a transform, so its place is the sum of translation, x and half its
    // width. Its middle is expected 2 px right of the playhead: 7 s is 350 px at first, and (7 -
    // 5) * 100 = 200 px once 10 s from 5 s on fill the ruler.
    auto& handle = track->getPlayheadHandle();
    rig.models.transport.playheadTime = 7.0;
    EXPECT_NEAR (handle.getTransform().getTranslationX() + handle.getX() + handle.getWidth() * 0.5f, 352.0f, 1.0f);
    rig.show (5.0, 10.0);
    EXPECT_NEAR (handle.getTransform().getTranslationX() + handle.getX() + handle.getWidth() * 0.5f, 202.0f, 1.0f);

    // Dragging it while stopped snaps; while playing it does not.
    const auto drag = [&] (float x, int modifiers)
    {
        // The handle receives events in its own coordinates, and it moves with the playhead, so
        // the ruler's x is converted anew for each drag.
        const auto at = handle.getLocalPoint (track.get(), juce::Point<float> (x, 30.0f));
        handle.mouseDrag (mouseEvent (handle, at, modifiers, at, true));
    };
    // 330 px at 100 px a second from 5 s on is 8.3 s, and half notes of 1 s snap it to 8 s. The
    // same point during playback then has to give 8.3 s.
    drag (330.0f, left); // 8.3 s
    EXPECT_NEAR (rig.models.transport.playheadTime.get(), 8.0, 1.0e-4);
    rig.models.transport.playState = PlayState::playing;
    drag (330.0f, left);
    EXPECT_NEAR (rig.models.transport.playheadTime.get(), 8.3, 1.0e-3);
}

TEST_F (BarTrackTest, FindsBarLinesWithinFivePixels)
{
    for (const auto barList : { false, true })
    {
        if (barList)
            loadBarList();

        const std::pair<int, int> cases[] = { { 300, 3 }, { 296, 3 }, { 304, 3 }, { 295, -1 }, { 305, -1 },
                                              { 350, -1 }, { 0, 0 }, { 402, 4 } };

        for (const auto& [x, bar] : cases)
        {
            const auto hit = track->findBarLineAt (x);
            EXPECT_EQ (hit.has_value() ? hit->index : -1, bar) << x << (barList ? " (bar list)" : "");
        }
    }
}

TEST_F (BarTrackTest, TheContextMenusAddBarIsDisabledOnABarLineAndInsertsOneStep)
{
    juce::PopupMenu onLine, between;
    track->fillContextMenu (onLine, { 302, 30 });
    track->fillContextMenu (between, { 350, 30 });

    EXPECT_FALSE (isEnabled (onLine, BarTrack::addBarItem));
    EXPECT_TRUE (isEnabled (between, BarTrack::addBarItem));

    const auto before = rig.barLineTimes();
    track->handleMenuResult (BarTrack::addBarItem);
    EXPECT_EQ (rig.barLineTimes().size(), before.size() + 1);
    EXPECT_EQ (rig.numUndoSteps(), 1);
    rig.undo.undo();
    EXPECT_EQ (rig.barLineTimes(), before);

    track->handleMenuResult (BarTrack::editBarTimesItem);
    EXPECT_TRUE (track->isEditingBarTimes());

    // Without a loop there are no loop bars to modify; the grid's beats can always be saved, one
    // line per beat with its number in the bar.
    EXPECT_FALSE (isEnabled (between, BarTrack::modifyBarsItem));
    EXPECT_TRUE (isEnabled (between, BarTrack::saveBeatsFileItem));
    lyrevale::test::TemporaryFolder folder;
    // Queued as the answer to the save dialog. The name has no extension, yet the file is read
    // back as "ruler.beats", so saving has to append it.
    rig.context.dialogs.files.push_back (folder.getFile().getChildFile ("ruler"));
    track->handleMenuResult (BarTrack::saveBeatsFileItem);
    juce::StringArray lines;
    lines.addLines (folder.getFile().getChildFile ("ruler.beats").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_FALSE (lines.isEmpty());
    const auto grid = rig.models.beats.getBarGridLines();
    ASSERT_NE (grid.times, nullptr);
    EXPECT_EQ ((size_t) lines.size(), grid.times->size());
    for (const auto& line : lines)
        EXPECT_TRUE (line.containsChar ('\t')) << line;
}

// Playlist playback moves on to the next song when one ends, also while the bar lane's menu is open:
// "Add a bar" chosen for one song's bars adds none to the next song's.
TEST_F (BarTrackTest, TheContextMenuChosenAfterTheSongChangedLeavesTheNewSongsBarsAlone)
{
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    // A copy of the menu for the same point, used to find the item's place; the menu on screen is
    // opened by the right click below.
    juce::PopupMenu shownMenu;
    track->fillContextMenu (shownMenu, { 350, 30 });
    const auto before = rig.barLineTimes();

    // Each round opens the menu for the first song and changes the shown song before the choice.
    // The round with the other song must add nothing and the second one a single bar, which the
    // totals after the loop check together.
    for (auto* shownAtChoice : { &second, &first })
    {
        SCOPED_TRACE (shownAtChoice == &second ? "another song shown" : "the same song shown");
        auto& desktop = juce::Desktop::getInstance();
        // An open menu is a window on the desktop, so a rising count shows that it has opened and
        // a return to the old count that it has closed.
        const auto windowsBefore = desktop.getNumComponents();
        rig.context.shownSong = &first;
        track->mouseDown (mouseEvent (*track, { 350.0f, 30.0f }, Mods::rightButtonModifier, { 350.0f, 30.0f }, false));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; },
                                                        10000));
        rig.context.shownSong = shownAtChoice;
        ASSERT_TRUE (lyrevale::test::chooseFromOpenMenu (shownMenu, BarTrack::addBarItem));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windowsBefore; },
                                                        10000));
        // The choice is carried out by posted messages. They have to run before the next round
        // changes the shown song, or before the bars are counted.
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    }
    // Only the choice made for the song still shown added its bar.
    EXPECT_EQ (rig.barLineTimes().size(), before.size() + 1);
    EXPECT_EQ (rig.numUndoSteps(), 1);
    // The rig outlives the two local songs, so its pointer to one of them is cleared before they
    // go.
    rig.context.shownSong = nullptr;
}

TEST_F (BarTrackTest, TheContextMenusDeleteBarIsOfferedOnlyForABarThatCanGo)
{
    // 4/4 bars of 2 s, with 3/4 bars of 1.5 s from bar 5 (10 s); 50 px a second.
    rig.loadExactGrid (lyrevale::test::makeMetreGrid (0.0, 0.5, { 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3 }), 19.5,
                       { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 5, false } });
    rig.show (0.0, 20.0);

    // A bar can go when there is one before it to join and no time signature begins at it. Bar 5
    // starts at 500 px, so 540 px (10.8 s) lies inside it; bar 6 runs from 11.5 to 13 s, 575 to
    // 650 px, so 620 px does too.
    expectOffered (BarTrack::deleteBarItem, {
        { "in bar 0, which has no bar before it to join", 50, false },
        { "in bar 3", 350, true },
        { "in bar 5, where the 3/4 begins", 540, false },
        { "in bar 6", 620, true },
    });

    juce::PopupMenu menu;
    // Filling the menu also sets the place that the deletion below works on: 350 px is 7 s, in bar
    // 3, whose opening line at 6 s is the one that disappears.
    track->fillContextMenu (menu, { 350, 30 });
    track->handleMenuResult (BarTrack::deleteBarItem);
    const auto lines = rig.barLineTimes();
    EXPECT_EQ (std::find (lines.begin(), lines.end(), 6.0), lines.end()) << "bar 3 joins bar 2";
    EXPECT_EQ (rig.numUndoSteps(), 1);
}

TEST_F (BarTrackTest, TheContextMenusAddBarIsOfferedOnlyInsideTheBars)
{
    // Eight bars of 2 s from 1 s to 17 s, the song 19.5 s; 50 px a second.
    rig.loadExactGrid (lyrevale::test::makeRegularGrid (1.0, 0.5, 4, 8), 19.5);
    rig.show (0.0, 20.0);

    // 20 px is 0.4 s, before the line at 1 s; 375 px is 7.5 s, inside bar 3 from 7 to 9 s; 900 px
    // is 18 s, past the last line at 17 s though still within the song.
    expectOffered (BarTrack::addBarItem, {
        { "before the first bar line", 20, false },
        { "inside bar 3", 375, true },
        { "after the closing bar line", 900, false },
    });
}

TEST_F (BarTrackTest, TheContextMenusZoomToFitLoopWidensALoopAndLeavesTheViewOverAnEmptyOne)
{
    struct Case
    {
        const char* what;
        juce::Range<float> loop;
        juce::Range<double> expected;
    };

    // Looping over an empty loop happens when the loop key is pressed before there are bars to build
    // a loop from: the view must not shrink to a single instant then.
    const Case cases[] = {
        { "four seconds", { 4.0f, 8.0f }, { 3.9, 8.1 } },
        { "empty", { 5.0f, 5.0f }, { 0.0, 20.0 } },
        { "empty at the start", { 0.0f, 0.0f }, { 0.0, 20.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The view is put back for each case, because the two empty loops are expected to leave it
        // exactly as it was.
        rig.show (0.0, 20.0);
        rig.models.transport.setLoopRegion (c.loop, nullptr);
        rig.models.transport.setLoopInnerRegion (c.loop, nullptr);
        rig.models.transport.setLooping (true, nullptr);

        track->handleMenuResult (TimelineCommands::zoomToFitLoop);

        const auto visible = rig.models.viewArea.visibleRange.get();
        EXPECT_NEAR (visible.getStart(), c.expected.getStart(), 1.0e-6);
        EXPECT_NEAR (visible.getEnd(), c.expected.getEnd(), 1.0e-6);
        // The view area also keeps its length as a value of its own, which must agree with the
        // range: 8.1 - 3.9 = 4.2 s for the four-second loop with its margin of 0.1 s on each side.
        EXPECT_NEAR (rig.models.viewArea.visibleLength, c.expected.getLength(), 1.0e-6);
    }
}

TEST_F (BarTrackTest, ShowsTheTimeRulerUntilTheFirstGridArrives)
{
    // The fixture's ruler has already shown a grid, so it goes before the beats are removed and a
    // new one starts on a song without bars.
    track.reset();
    rig.models.beats.loadState (juce::ValueTree (IDs::Beats), juce::ValueTree (IDs::TimeSigs), nullptr);
    ASSERT_TRUE (rig.models.beats.getBeatTimings()->bars.empty());
    makeTrack();
    EXPECT_EQ (track->getDisplayMode(), 0);

    // Nothing is called on the ruler here: it has to notice the new grid in the beats model and
    // change its display by itself.
    rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);
    EXPECT_EQ (track->getDisplayMode(), 1);
}

TEST (BarTrackCursors, AreDrawnInWhiteOverBlackAroundTheirMiddle)
{
    const BarTrackCursors cursors;
    // One 40 px cell for each of the four cursors, drawn on grey so that both the white shape and
    // its black edge stand out in the saved picture.
    juce::Image strip (juce::Image::ARGB, 4 * 40, 40, true);
    {
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::grey);
        auto x = 4;
        for (const auto* image : { &cursors.moveAllBarsImage, &cursors.moveFollowingBarsImage,
                                   &cursors.moveOneBarImage, &cursors.rangeSelectImage })
        {
            g.drawImageAt (*image, x, 4);
            x += 40;
        }
    }
    lyrevale::test::savePng (strip, "workspace/BarTrackCursors.png");

    for (const auto* image : { &cursors.moveAllBarsImage, &cursors.moveFollowingBarsImage, &cursors.moveOneBarImage,
                               &cursors.rangeSelectImage })
    {
        ASSERT_EQ (image->getWidth(), BarTrackCursors::size);
        auto white = 0, black = 0;
        for (auto y = 0; y < image->getHeight(); ++y)
            for (auto x = 0; x < image->getWidth(); ++x)
            {
                const auto pixel = image->getPixelAt (x, y);
                // Both counts take nearly opaque pixels alone, so soft edges and the transparent
                // surroundings count as neither white nor black.
                white += pixel.getAlpha() > 200 && pixel.getBrightness() > 0.9f ? 1 : 0;
                black += pixel.getAlpha() > 200 && pixel.getBrightness() < 0.1f ? 1 : 0;
            }
        EXPECT_GT (white, 20);
        EXPECT_GT (black, 20);
        // The pointer's exact spot is (16, 16); the image must not be fully transparent there.
        EXPECT_GT (image->getPixelAt (16, 16).getAlpha(), 0) << "something under the hot spot";
    }
}

TEST_F (BarTrackTest, ThePlayheadDraggedPastTheSongsEndsStartsPlaybackAtThatEnd)
{
    // The song is 19.5 s long; the ruler shows 0 … 20 s at 50 px a second.
    auto& handle = track->getPlayheadHandle();
    // Shift keeps snapping out of it: the song's end at 19.5 s is not on a half note, so a snapped
    // drag could not be expected to stop there.
    const auto dragHandleTo = [&] (float x)
    {
        const auto at = handle.getLocalPoint (track.get(), juce::Point<float> (x, 30.0f));
        handle.mouseDrag (mouseEvent (handle, at, left | Mods::shiftModifier, at, true));
    };

    // Holding the gesture as a function lets the handle and the ruler go through the same checks,
    // so that both keep the same limits.
    struct Case
    {
        const char* what;
        std::function<void (float)> moveTo;
    };

    const Case cases[] = {
        { "the playhead handle", dragHandleTo },
        { "a drag along the ruler", [this] (float x) { drag (300.0f, x, 30.0f, left | Mods::shiftModifier); } },
    };

    for (const auto& c : cases)
    {
        rig.models.transport.playState = PlayState::stopped;
        // -200 px would be -4 s and 1400 px 28 s, both outside the song, so the playhead is held
        // at 0 s and 19.5 s. The time from which playback starts has to follow it, not keep the
        // time outside.
        c.moveTo (-200.0f);
        EXPECT_DOUBLE_EQ (rig.models.transport.playheadTime.get(), 0.0) << c.what;
        EXPECT_DOUBLE_EQ (rig.models.transport.lastPlayheadStartTime.get(), 0.0) << c.what;

        c.moveTo (1400.0f);
        EXPECT_NEAR (rig.models.transport.playheadTime.get(), 19.5, 1.0e-6) << c.what;
        EXPECT_NEAR (rig.models.transport.lastPlayheadStartTime.get(), 19.5, 1.0e-6) << c.what;
    }
}

TEST_F (BarTrackTest, SaveToBeatsFileIsOfferedOnlyForASongWithBeats)
{
    expectOffered (BarTrack::saveBeatsFileItem, { { "a song with a grid", 300, true } });

    // A song whose beats are not found yet has none to write: the file would be empty.
    rig.models.beats.loadState (juce::ValueTree (IDs::Beats), juce::ValueTree (IDs::TimeSigs), nullptr);
    // The list of times exists but is empty, which is what separates a song without beats from one
    // with a grid.
    ASSERT_TRUE (rig.models.beats.getBarGridLines().times->empty());
    expectOffered (BarTrack::saveBeatsFileItem, { { "a song without beats", 300, false } });
}

TEST_F (BarTrackTest, AGestureHeldWhileAnotherSongIsShownLeavesThatSongAsItIs)
{
    struct Case
    {
        const char* what;
        bool barList;
        float y; // in the lower zone a bar-line drag, in the upper zone a range selection
    };

    const Case cases[] = {
        { "bar-line drag, exact grid", false, 30.0f },
        { "bar-line drag, bar list", true, 30.0f },
        { "range selection", false, 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& transport = rig.models.transport;

        if (c.barList)
            loadBarList();
        else
            rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);

        track->setEditBarTimes (true);
        const juce::Point<float> from (300.0f, c.y);
        track->mouseMove (mouseEvent (*track, from, 0, from, false));
        track->mouseDown (mouseEvent (*track, from, left | Mods::shiftModifier, from, false));
        track->mouseDrag (mouseEvent (*track, { 325.0f, c.y }, left | Mods::shiftModifier, from, true));
        // Brings the first song's drag to the point where its change is applied, so that there is
        // something to drop when the song changes.
        track->handleUpdateNowIfNeeded();

        // The next song is shown, with its own grid and loop, while the button is still held.
        if (c.barList)
            rig.loadBarList ({ 0.0, 2.4, 4.8, 7.2, 9.6, 12.0, 14.4, 16.8 }, 19.5);
        else
            rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.6, 4, 8), 19.5);

        rig.undo.clearUndoHistory();
        transport.setLoopRegion ({ 1.0f, 2.0f }, nullptr);
        transport.setLoopInnerRegion ({ 1.0f, 2.0f }, nullptr);
        transport.setLooping (true, nullptr);
        // The new bars last 2.4 s instead of 2 s, so a line written back from the first song's
        // grid would show up in the comparison at the end.
        const auto nextSongsLines = rig.barLineTimes();
        track->waitForSongsGrid();
        // Lets the ruler take edits again while the button is still down. The moves that follow
        // are therefore not simply blocked; the old gesture itself must have been dropped.
        track->setTakesEditsForSong (true);

        track->mouseDrag (mouseEvent (*track, { 600.0f, c.y }, left | Mods::shiftModifier, from, true));
        track->handleUpdateNowIfNeeded();
        track->mouseUp (mouseEvent (*track, { 600.0f, c.y }, left | Mods::shiftModifier, from, true));

        EXPECT_EQ (rig.barLineTimes(), nextSongsLines);
        EXPECT_EQ (rig.numUndoSteps(), 0);
        EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (1.0f, 2.0f));
        EXPECT_TRUE (transport.isLooping.get());
        EXPECT_FALSE (rig.models.beats.isGridEditInProgress());

        // A later fixed-tempo drag on the song's bars is undone to this song's grid, not the one before.
        track->setEditAsFixedBpm (true);
        drag (300.0f, 340.0f, 30.0f, left);
        rig.undo.undo();
        EXPECT_EQ (rig.barLineTimes(), nextSongsLines);

        track->setEditAsFixedBpm (false);
        rig.undo.clearUndoHistory();
    }
}

TEST_F (BarTrackTest, ABarListDragLeftByItsModeOrABeatAnalysisPutsTheBarsAndLoopingBack)
{
    struct Case
    {
        const char* what;
        bool fixedBpm;
        std::function<void (BarTrack&)> leave;
    };

    const Case cases[] = {
        { "edit bar times switched off", false, [] (BarTrack& t) { t.setEditBarTimes (false); } },
        { "fixed tempo switched off", true, [] (BarTrack& t) { t.setEditAsFixedBpm (false); } },
        { "beat analysis started", false, [] (BarTrack& t) { t.beatAnalysisStarted(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadBarList();
        // beatAnalysisStarted leaves the ruler disabled. Enabling it here keeps the cases
        // independent of their order.
        track->setEnabled (true);
        rig.undo.clearUndoHistory();
        rig.models.transport.setLooping (true, nullptr);
        const auto before = rig.barLineTimes();
        c.fixedBpm ? track->setEditAsFixedBpm (true) : track->setEditBarTimes (true);

        const juce::Point<float> from (300.0f, 30.0f);
        track->mouseMove (mouseEvent (*track, from, 0, from, false));
        track->mouseDown (mouseEvent (*track, from, left | Mods::ctrlModifier, from, false));
        track->mouseDrag (mouseEvent (*track, { 340.0f, 30.0f }, left | Mods::ctrlModifier, from, true));
        // No posted update has to be run first: a drag on a bar list is expected in the model at
        // once. Without this check, a drag that moved nothing would pass the rest of the test.
        ASSERT_NE (rig.barLineTimes(), before) << "the drag shows its bars";

        // The drag is cut off by the mode or the analysis, not by Escape, and the release that
        // follows finds it already ended.
        c.leave (*track);
        track->mouseUp (mouseEvent (*track, { 340.0f, 30.0f }, left | Mods::ctrlModifier, from, true));

        EXPECT_EQ (rig.barLineTimes(), before);
        EXPECT_EQ (rig.numUndoSteps(), 0);
        EXPECT_TRUE (rig.models.transport.isLooping.get());
    }
}

TEST_F (BarTrackTest, APressAfterTheViewMovedUnderTheRestingPointerTakesTheBarLineUnderItNow)
{
    struct Case
    {
        const char* what;
        double viewStart;
        std::vector<std::pair<int, double>> expectedLines; // bar line, time after the drag
    };

    // Over 10 s of the song, the pointer rests on bar line 3 (6 s at 600 px); the view then scrolls
    // (a wheel, playback following the playhead) without the pointer moving. A shift drag of 25 px
    // moves one bar line by 0.25 s.
    const Case cases[] = {
        { "onto bar line 4", 2.0, { { 3, 6.0 }, { 4, 8.25 } } },
        { "between bar lines", 1.0, { { 3, 6.0 }, { 4, 8.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);
        rig.show (0.0, 10.0);
        rig.undo.clearUndoHistory();
        track->setEditBarTimes (true);
        const juce::Point<float> from (600.0f, 30.0f);
        track->mouseMove (mouseEvent (*track, from, 0, from, false));

        rig.show (c.viewStart, 10.0);
        const auto mods = left | Mods::shiftModifier;
        track->mouseDown (mouseEvent (*track, from, mods, from, false));
        track->mouseDrag (mouseEvent (*track, { 625.0f, 30.0f }, mods, from, true));
        track->mouseUp (mouseEvent (*track, { 625.0f, 30.0f }, mods, from, true));

        const auto after = rig.barLineTimes();
        for (const auto& [line, time] : c.expectedLines)
            EXPECT_NEAR (after[(size_t) line], time, 1.0e-4) << "bar line " << line;

        track->setEditBarTimes (false);
    }
}
