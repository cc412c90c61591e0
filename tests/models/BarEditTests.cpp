/*
 * Edits time signatures and bar lines directly on the beats model, without a lane, and checks the
 * bars, beats, markers and undo steps that result. Each case builds its own song, either an exact
 * beat grid or a plain bar list, so no edit carries over. Single edits record their own undo step,
 * while a drag runs from beginGridEdit through previews to a commit or a cancel. A comparison of
 * getBeatTimings results asks for the same timings object, which is stricter than equal values.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;
using lyrevale::test::makeRegularGrid;

namespace
{
// Only for songs with an exact grid, since the pointer is dereferenced unchecked; bar-list songs
// are read through getBarLineTimes. The result is a reference into the current timings, so copy
// what has to be compared after an edit.
const ExactBeatGrid& gridOf (const BeatsDataModel& beats)
{
    return *beats.getBeatTimings()->exactGrid;
}

// Mixed metre with a third marker: 4/4 from 0.3 s, 3/4 from bar 5 (10.3 s) and again from bar 8 (14.8 s).
void loadThreeSignatures (GridEditSong& s)
{
    // Five bars of 2 s from 0.3 s reach 10.3 s, three of 1.5 s reach 14.8 s, and two more close
    // the grid at 17.8 s.
    s.models.loadExactGrid (lyrevale::test::makeMetreGrid (0.3, 0.5, { 4, 4, 4, 4, 4, 3, 3, 3, 3, 3 }), 17.5,
                            { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 5, false }, { 0.0, 3, 4, 8, false } });
    s.undo.clearUndoHistory();
}
} // namespace

TEST (TimeSignatureEdits, AMovedTimeSignatureSnapsToNearBarLinesOrMakesItsOwn)
{
    // A target within 0.1 s of a bar line moves onto it: 11.85 and 11.71 both become 11.8. At
    // 11.91 the distance is 0.11 s, so a bar line is added there, right after bar 6, which makes
    // it bar 7 and gives 11 bars. 7.0 falls between bars 3 (6.3) and 4 (8.3) and becomes the new
    // bar 4.
    struct Case
    {
        double target;
        double start;
        int bar;
        // Marks a bar line that exists only because of this marker. Deleting the marker later
        // takes such a line away and leaves other lines alone.
        bool addedBar;
        size_t bars;
    };

    // Bar lines of the mixed song: 0.3, 2.3, 4.3, 6.3, 8.3, 10.3 (3/4 from here), 11.8, 13.3, ...
    const Case cases[] = {
        { 11.85, 11.8, 6, false, 10 },
        { 11.71, 11.8, 6, false, 10 },
        { 11.91, 11.91, 7, true, 11 },
        { 7.0, 7.0, 4, true, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        GridEditSong s;
        s.loadMixedMetre();
        auto marker = s.marker (1);

        s.beats.moveTimeSignature (marker, c.target, false, &s.undo);

        EXPECT_EQ (s.undo.getUndoDescription(), "Move Time Signature");
        // Comparing ValueTrees asks for the same underlying object. The move has to change the
        // marker in place, or handles to it, like the one above, would go stale.
        EXPECT_EQ (s.marker (1), marker) << "the same marker object";
        EXPECT_EQ ((double) marker[IDs::startTime], c.start);
        EXPECT_EQ ((int) marker[IDs::barNumber], c.bar);
        EXPECT_EQ ((bool) marker[IDs::addedBar], c.addedBar);

        const auto& grid = gridOf (s.beats);
        EXPECT_EQ (grid.getNumBars(), c.bars);
        // Exact equality: the marker and its bar line must hold the same double.
        EXPECT_EQ (grid.getBarLineTime ((size_t) c.bar), c.start);
        EXPECT_EQ (grid.barInfos[(size_t) c.bar - 1].numerator, 4u) << "4/4 up to the moved time signature";
        EXPECT_EQ (grid.barInfos[(size_t) c.bar].numerator, 3u);
    }
}

TEST (TimeSignatureEdits, DeletingATimeSignatureTakesTheBarLineItMadeWithIt)
{
    GridEditSong s;
    s.loadMixedMetre();
    const auto original = getBarLineTimes (s.beats);

    s.beats.moveTimeSignature (s.marker (1), 7.0, false, &s.undo);
    ASSERT_TRUE ((bool) s.marker (1)[IDs::addedBar]);
    // Starts a new transaction so that the deletion gets its own step and description instead of
    // joining the move.
    s.undo.beginNewTransaction();

    s.beats.deleteTimeSignature (s.marker (1), &s.undo);
    EXPECT_EQ (s.undo.getUndoDescription(), "Delete Time Signature");
    EXPECT_EQ (s.timeSignatures.getTree().getNumChildren(), 1);
    EXPECT_EQ (getBarLineTimes (s.beats), original) << "the bar line at 7 s went with it";
    EXPECT_EQ (gridOf (s.beats).barInfos.back().numerator, 4u);

    GridEditSong kept;
    kept.loadMixedMetre();
    kept.beats.deleteTimeSignature (kept.marker (1), &kept.undo);
    EXPECT_EQ (getBarLineTimes (kept.beats), original) << "a marker on an existing bar line leaves the bar lines";
    // Bar 6 runs from 11.8 to 13.3 s. With the 3/4 gone it counts as 4/4, so its beats become
    // 0.375 s long instead of 0.5 s.
    EXPECT_EQ (gridOf (kept.beats).barInfos[6].numerator, 4u);
    EXPECT_EQ (gridOf (kept.beats).getBeatsInBar (6), 4u) << "the 1.5 s bar now holds four even beats";
}

TEST (TimeSignatureEdits, RefusedEditsChangeNothing)
{
    struct Case
    {
        const char* what;
        // Index in the marker list, or -1 for a marker made for the case that the list does not
        // contain.
        int marker;
        double target;
        bool isDelete;
    };

    // The neighbour of marker 1 stands at 14.8 s. 14.85 s is only 0.05 s away and would snap onto
    // it, so it is refused like a direct hit.
    const Case cases[] = {
        { "onto another time signature", 1, 14.8, false },   { "next to another time signature", 1, 14.85, false },
        { "the first time signature moved", 0, 4.3, false }, { "the first time signature deleted", 0, 0.0, true },
        { "onto the first bar line", 1, 0.3, false },        { "before the first bar line", 1, 0.1, false },
        { "onto the closing bar line", 1, 17.8, false },     { "a marker not in the list", -1, 6.3, false },
    };

    for (const auto& c : cases)
    {
        GridEditSong s;
        loadThreeSignatures (s);
        const auto before = GridState::capture (s.models);
        // The made marker has the same time, metre and bar as the real one at 10.3 s. It must be
        // refused because it is another object, not because its values differ.
        auto marker = c.marker >= 0 ? s.marker (c.marker) : TimeSignatureDataModel::createMarker ({ 10.3, 3, 4, 5 });

        EXPECT_FALSE (s.beats.editTimeSignature (marker, c.target, c.isDelete, false, &s.undo, false)) << c.what;
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << c.what;
        EXPECT_FALSE (s.undo.canUndo()) << c.what;
    }
}

TEST (TimeSignatureEdits, ADragOfATimeSignaturePreviewsAndGoesBackToItsStart)
{
    GridEditSong s;
    s.loadMixedMetre();
    auto marker = s.marker (1);
    const auto before = GridState::capture (s.models);

    EXPECT_FALSE (s.beats.previewMoveTimeSignature (marker, 12.0, false)) << "no drag under way";

    // Opens the drag. From here on previews are accepted, and the timings of this moment are what
    // a return to the start gives back.
    s.beats.beginGridEdit();
    EXPECT_TRUE (s.beats.previewMoveTimeSignature (marker, 12.0, false));
    EXPECT_EQ ((double) marker[IDs::startTime], 12.0) << "the live marker shows the preview";
    // During a preview the marker already shows the new place, but the stored bar timings stay
    // untouched until the commit.
    EXPECT_TRUE (s.models.beatsTree.getChildWithName (IDs::BeatTimings).isEquivalentTo (before.barTree));
    EXPECT_FALSE (s.undo.canUndo());

    // The cast gives 10.3 with the rounding of a float, about 0.0000002 s off. That must still
    // count as back at the start, or a drag returned to its origin would record a step.
    EXPECT_TRUE (s.beats.previewMoveTimeSignature (marker, (double) (float) 10.3, false));
    EXPECT_EQ (s.beats.getBeatTimings(), before.timings) << "back at its start: the snapshot itself";

    s.beats.commitBarTimings (&s.undo);
    EXPECT_FALSE (s.undo.canUndo()) << "a drag that ended where it began";
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
}

TEST (TimeSignatureEdits, ReBarringKeepsTheBeatsAndCutsTheLastBarAtTheRangeEnd)
{
    GridEditSong s;
    // Ten bars of three 0.5 s beats: bar lines every 1.5 s from 0 to 15 s.
    s.models.loadExactGrid (makeRegularGrid (0.0, 0.5, 3, 10), 14.5, { { 0.0, 3, 4, 0, false } });
    s.undo.clearUndoHistory();
    // A copy of the beat times, not a reference, so it still holds the old values after the edit.
    const auto beatsBefore = gridOf (s.beats).beatTimes;

    s.beats.insertTimeSignatureGrid ({ 3.0, 7.0 }, 3, 4, &s.undo, true);

    EXPECT_EQ (s.undo.getUndoDescription(), "Change bar timings");
    // The lines at 4.5 and 6 s give way to two four-beat bars, 3 to 5 and 5 to 7 s. The old bar
    // from 6 to 7.5 s is cut at 7 s and keeps its final 0.5 s as a bar of one beat. From 7.5 s on
    // nothing moves.
    EXPECT_EQ (getBarLineTimes (s.beats), (std::vector<double> { 0, 1.5, 3, 5, 7, 7.5, 9, 10.5, 12, 13.5, 15 }));

    const auto& grid = gridOf (s.beats);
    EXPECT_EQ (grid.beatTimes, beatsBefore) << "the beats themselves stay";
    EXPECT_EQ (grid.barInfos[2], (BarInfo { 4, 4, 0 }));
    EXPECT_EQ (grid.barInfos[3], (BarInfo { 4, 4, 0 }));
    EXPECT_EQ (grid.barInfos[4], (BarInfo { 3, 4, 2 })) << "the rest of the cut bar: its third beat";
    EXPECT_EQ (grid.getBeatsInBar (4), 1u);
    EXPECT_EQ (grid.barInfos[5], (BarInfo { 3, 4, 0 }));

    const auto current = s.beats.getBeatTimings();
    // The nearest beat to both 7.0 and 7.1 s is the one at 7.0 s, so the range is empty and the
    // timings object is not even replaced.
    s.beats.insertTimeSignatureGrid ({ 7.0, 7.1 }, 3, 4, &s.undo, true);
    EXPECT_EQ (s.beats.getBeatTimings(), current) << "start and end on the same beat";
}

TEST (BarLineEdits, AMovedBarLineKeepsATenthOfASecondFromItsNeighbours)
{
    struct Case
    {
        bool exact;
        double target, expected;
    };

    const Case cases[] = {
        { true, 3.0, 4.4 },  { true, 9.0, 8.2 },  { true, 7.0, 7.0 },
        { false, 3.0, 4.1 }, { false, 9.0, 7.9 }, { false, 7.0, 7.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.exact ? "exact, to " : "bar list, to ") + juce::String (c.target));
        GridEditSong s;

        if (c.exact)
            s.loadFourFour();
        else
            s.loadBarList();

        const auto before = getBarLineTimes (s.beats);
        BeatsDataModel::BarSelection selection { 3, 3 };
        s.beats.repositionSelectedBars (selection, c.target, false, &s.undo, true);
        const auto after = getBarLineTimes (s.beats);

        EXPECT_EQ (s.undo.getUndoDescription(), c.exact ? "Change beat timings" : "Change bar timings");
        EXPECT_NEAR (after[3], c.expected, 1.0e-5);
        EXPECT_NEAR (after[2], before[2], 1.0e-5);
        EXPECT_NEAR (after[4], before[4], 1.0e-5);
    }
}

TEST (BarLineEdits, ABlockOfBarLinesMovesTogether)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = getBarLineTimes (s.beats);
    BeatsDataModel::BarSelection selection { 2, 3 };
    s.beats.repositionSelectedBars (selection, 5.0, false, &s.undo, true);
    const auto after = getBarLineTimes (s.beats);

    EXPECT_DOUBLE_EQ (after[2], 5.0);
    EXPECT_DOUBLE_EQ (after[3], before[3] + 0.7);
    EXPECT_EQ (after[1], before[1]);
    EXPECT_EQ (after[4], before[4]);
    EXPECT_EQ (gridOf (s.beats).getBeatsInBar (1), 4u) << "the bar before is stretched, not cut";

    // Moving the last bar line of a list earlier extends the list again, and the selection follows.
    GridEditSong list;
    list.loadBarList();
    BeatsDataModel::BarSelection last { 10, 10 };
    // The selection is passed as a variable because the call updates it. The list now ends at 19.5
    // s, and the selection grows from bar 10 alone to bars 10 to 12.
    list.beats.repositionSelectedBars (last, 18.5, false, nullptr, true);
    EXPECT_EQ (getBarLineTimes (list.beats).back(), 19.5);
    EXPECT_EQ (last.firstBar, 10);
    EXPECT_EQ (last.lastBar, 12);
}

TEST (BarLineEdits, FixedTempoDragsNeedADragAndABarBeforeTheDraggedOne)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = s.beats.getBeatTimings();

    s.beats.moveBarLine (3, 7.0);
    EXPECT_EQ (s.beats.getBeatTimings(), before) << "no drag under way";

    s.beats.beginGridEdit();
    // Bar 0 has no bar before it whose tempo could take up the move, and 42 is past the end. Both
    // calls must be ignored even though a drag is open.
    s.beats.moveBarLine (0, 1.0);
    s.beats.moveBarLine (42, 1.0);
    EXPECT_EQ (s.beats.getBeatTimings(), before) << "bar 0 and bars beyond the grid";
    // Closes the drag without recording anything.
    s.beats.cancelGridEdit();
}
