/*
 * Exercises TimeSigLaneEdits, which decides where a time signature marker may stand and keeps the
 * bar lines in step as markers are dragged and deleted. A drag goes from beginDrag through dragTo
 * calls, which move the marker without recording anything, to endDrag, which either records one
 * undo step or puts everything back. On a bar list the addedBar flag ties a marker to a bar line
 * it made, so that deleting the marker can take the line away. The cases cover both an exact beat
 * grid and a plain bar list.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"
#include "ui/markers/TimeSigLaneEdits.h"

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;

namespace
{
enum class Song
{
    mixedMetre, // exact beats: 4/4 bars from 0.3 s every 2 s, 3/4 bars from 10.3 s every 1.5 s
    barList     // bar lines every 2 s from 0 s, 3/4 from 10 s
};

void load (GridEditSong& s, Song song)
{
    if (song == Song::mixedMetre)
        s.loadMixedMetre();
    else
        s.loadBarList();
}

// Builds an expected list from a copy: lines equal to removed are dropped, then added goes in at
// its sorted place. With 12.3 added and 10 removed, 8, 10, 12, 14 becomes 8, 12, 12.3, 14. The
// default of -1 removes nothing, as the lists used here start at 0.
std::vector<double> withLine (std::vector<double> lines, double added, double removed = -1.0)
{
    lines.erase (std::remove (lines.begin(), lines.end(), removed), lines.end());
    lines.insert (std::upper_bound (lines.begin(), lines.end(), added), added);
    return lines;
}
} // namespace

TEST (TimeSigLanePlacement, KeepsBarZeroAloneAndTimeSignaturesATenthApart)
{
    struct Case
    {
        const char* what;
        Song song;
        int marker; // -1 a new marker, -2 a marker of bar 1 not yet in the lane
        double time;
        bool allowed;
    };

    // The limits are inclusive, and since 10.4 - 10.3 comes out a hair under 0.1 in doubles, that
    // row needs a check with room for rounding. Bar 0 starts at 0.3 s, so the marker of bar 1 may
    // shorten it to 0.2 s (at 0.5 s) but not to 0.19 s (at 0.49 s). A marker on its own start is
    // allowed because its distance to itself does not count.
    const Case cases[] = {
        { "new, at the start of bar 1", Song::mixedMetre, -1, 2.3, true },
        { "new, just before bar 1", Song::mixedMetre, -1, 2.29, false },
        { "new, 0.05 s after a time signature", Song::mixedMetre, -1, 10.35, false },
        { "new, 0.05 s before a time signature", Song::mixedMetre, -1, 10.25, false },
        { "new, 0.1 s after a time signature", Song::mixedMetre, -1, 10.4, true },
        { "new, 0.1 s before a time signature", Song::mixedMetre, -1, 10.2, true },
        { "a marker of bar 5 moved to bar 1", Song::mixedMetre, 1, 2.3, true },
        { "a marker of bar 5 moved into bar 0", Song::mixedMetre, 1, 2.0, false },
        { "a marker on its own start", Song::mixedMetre, 1, 10.3, true },
        { "the marker of bar 1, 0.2 s into bar 0", Song::mixedMetre, -2, 0.5, true },
        { "the marker of bar 1, 0.19 s into bar 0", Song::mixedMetre, -2, 0.49, false },
        { "new on a bar list, at bar 1", Song::barList, -1, 2.0, true },
        { "new on a bar list, in bar 0", Song::barList, -1, 1.9, false },
        { "new on a bar list, 0.05 s after 3/4", Song::barList, -1, 10.05, false },
    };

    for (const auto& c : cases)
    {
        GridEditSong s;
        load (s, c.song);
        TimeSigLaneEdits lane (s.beats, s.timeSignatures);

        juce::ValueTree marker;

        if (c.marker >= 0)
            marker = s.marker (c.marker);
        else if (c.marker == -2)
            marker = TimeSignatureDataModel::createMarker ({ 2.3, 3, 4, 1, false });

        EXPECT_EQ (lane.canPlaceMarkerAt (marker, c.time), c.allowed) << c.what;
    }
}

TEST (TimeSigLanePlacement, ANewMarkerTakesTheTimeSignatureInForceAndItsBar)
{
    GridEditSong s;
    s.loadMixedMetre();
    TimeSigLaneEdits lane (s.beats, s.timeSignatures);

    juce::ValueTree inFourFour (IDs::Marker), inThreeFour (IDs::Marker);
    // The trees are filled in but not added to the lane, so the second call still sees the song's
    // own time signatures. Bars count from zero: 5.0 s falls in the bar from 4.3 s, number 2, and
    // 12.0 s in the one from 11.8 s, number 6.
    lane.initNewMarkerTree (inFourFour, 5.0, "0xff112233");
    lane.initNewMarkerTree (inThreeFour, 12.0, "0xff112233");

    EXPECT_EQ (inFourFour[IDs::markerText].toString(), "4/4");
    EXPECT_EQ ((int) inFourFour[IDs::barNumber], 2);
    EXPECT_EQ (inFourFour[IDs::markerColor].toString(), "0xff112233");
    EXPECT_EQ (inThreeFour[IDs::markerText].toString(), "3/4");
    EXPECT_EQ ((int) inThreeFour[IDs::barNumber], 6);
}

TEST (TimeSigLaneDrag, AnExactGridDragIsOneStepThatUndoPutsBackBitForBit)
{
    struct Case
    {
        const char* what;
        std::vector<double> path;
        bool shownAllowed;
        bool kept;
        double start;
        int bar;
    };

    // Once the line at 10.3 s is gone, the later ones count one lower: 11.8 s becomes bar 5, and a
    // new line at 12.4 s is bar 6. A drag to -3.0 s is not refused but held at 2.3 s, the start of
    // bar 1.
    const Case cases[] = {
        // Its own bar line (10.3 s) goes with it.
        { "onto the next bar line", { 11.0, 11.8 }, true, true, 11.8, 5 },
        { "to a bar line of its own", { 12.4 }, true, true, 12.4, 6 },
        { "far left stops at bar 1", { 12.0, -3.0 }, true, true, 2.3, 1 },
        { "released where it is shown refused", { 12.4 }, false, false, 10.3, 5 },
        { "a click", {}, true, false, 10.3, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.loadMixedMetre();
        TimeSigLaneEdits lane (s.beats, s.timeSignatures);
        auto marker = s.marker (1);
        const auto before = GridState::capture (s.models);

        lane.beginDrag (marker, &s.undo);

        for (auto t : c.path)
            EXPECT_TRUE (lane.dragTo (marker, t, true, nullptr));

        EXPECT_FALSE (s.undo.canUndo()) << "nothing is recorded while the mouse moves";
        // The result says whether the move was kept. A click gives false although its place is
        // allowed, so no empty step reaches the undo list.
        EXPECT_EQ (lane.endDrag (marker, true, c.shownAllowed, true, &s.undo), c.kept);
        EXPECT_FALSE (lane.isDragging());
        EXPECT_FALSE (s.beats.isGridEditInProgress());

        // ValueTree equality compares identity: the lane must still hold the dragged tree itself,
        // not a copy, or this handle would no longer follow the lane's marker.
        EXPECT_EQ (s.marker (1), marker);
        EXPECT_FLOAT_EQ ((float) (double) marker[IDs::startTime], (float) c.start);
        EXPECT_EQ ((int) marker[IDs::barNumber], c.bar);

        if (!c.kept)
        {
            EXPECT_FALSE (s.undo.canUndo());
            EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
            continue;
        }

        EXPECT_EQ (s.undo.getUndoDescriptions(), juce::StringArray ("Move Time Signature"));
        const auto after = GridState::capture (s.models);

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        s.undo.redo();
        EXPECT_TRUE (haveSameGrid (after, GridState::capture (s.models)));
    }
}

TEST (TimeSigLaneDrag, OnABarListTheMarkerTakesItsBarLineAlongAndUndoPutsItBack)
{
    struct Case
    {
        const char* what;
        std::vector<double> path;
        bool carriesBarLine;
        double start;
        bool addedBar;
        int bar;
        std::vector<double> lines;
    };

    const std::vector<double> original { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 };

    // At 12.3 s the lines run 0, 2, 4, 6, 8, 12, 12.3, so the marker starts bar 6. At 12.05 s it
    // is too close to the line at 12 to make another and counts in bar 5, which begins there. With
    // the line at 10 kept, 13.0 s starts bar 7.
    const Case cases[] = {
        { "0.3 s after a bar line makes one", { 11.0, 12.3 }, true, 12.3, true, 6,
          withLine (original, (double) 12.3f, 10.0) },
        { "0.05 s from a bar line makes none", { 12.05 }, true, 12.05, false, 5,
          { 0, 2, 4, 6, 8, 12, 14, 16, 18, 20 } },
        { "with Ctrl the old bar line stays", { 13.0 }, false, 13.0, true, 7, withLine (original, 13.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.loadBarList();
        TimeSigLaneEdits lane (s.beats, s.timeSignatures);
        auto marker = s.marker (1);
        marker.setProperty (IDs::endTime, 10.5, nullptr);
        const auto before = GridState::capture (s.models);

        lane.beginDrag (marker, &s.undo);
        marker.setProperty (IDs::addedBar, c.carriesBarLine, nullptr);

        for (auto t : c.path)
            EXPECT_TRUE (lane.dragTo (marker, t, c.carriesBarLine, nullptr));

        EXPECT_FLOAT_EQ ((float) (double) marker[IDs::startTime], (float) c.start) << "the marker follows at once";
        EXPECT_TRUE (lane.endDrag (marker, true, true, c.carriesBarLine, &s.undo));

        // The step has another name than on an exact grid, where it is "Move Time Signature", so
        // code that looks for a move by name has to know both.
        EXPECT_EQ (s.undo.getUndoDescriptions(), juce::StringArray ("Time Signature Move"));
        EXPECT_EQ (s.marker (1), marker);
        EXPECT_FLOAT_EQ ((float) (double) marker[IDs::startTime], (float) c.start);
        EXPECT_EQ ((bool) marker[IDs::addedBar], c.addedBar);
        EXPECT_EQ (getBarLineTimes (s.beats), c.lines);
        EXPECT_EQ ((int) marker[IDs::barNumber], c.bar);
        const auto after = GridState::capture (s.models);

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        s.undo.redo();
        EXPECT_TRUE (haveSameGrid (after, GridState::capture (s.models)));
    }
}

TEST (TimeSigLaneDrag, ARefusedPlaceOnABarListPutsEverythingBack)
{
    GridEditSong s;
    s.loadBarList();
    // Puts a 2/4 at 14.0 s as the neighbour to run into, without the undo manager, so the undo
    // list can be expected to stay empty.
    s.timeSignatures.insertMarkerAtBar ({ 14.0, 2, 4, 7, false }, nullptr, true);
    TimeSigLaneEdits lane (s.beats, s.timeSignatures);
    auto marker = s.marker (1);
    const auto before = GridState::capture (s.models);

    lane.beginDrag (marker, &s.undo);
    EXPECT_TRUE (lane.dragTo (marker, 13.0, true, nullptr));
    EXPECT_FALSE (lane.dragTo (marker, 13.95, true, nullptr)) << "0.05 s before the next time signature";
    // The move to 13.0 s was accepted before, so the refused release has to take that back too and
    // not just ignore the last position.
    EXPECT_FALSE (lane.endDrag (marker, true, false, true, &s.undo));

    EXPECT_FALSE (s.undo.canUndo());
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
}

TEST (TimeSigLaneDeletion, TakesTheAddedBarLineAndNeverLeavesTheLaneEmpty)
{
    GridEditSong s;
    s.loadBarList();
    TimeSigLaneEdits lane (s.beats, s.timeSignatures);
    const auto original = getBarLineTimes (s.beats);

    // The marker and its bar line go in by separate calls. The true flag marks the line at 13.0 s
    // as the marker's own, which is what allows releaseBarLineOf to remove it.
    s.timeSignatures.insertMarkerAtBar ({ 13.0, 2, 4, 7, true }, nullptr, true);
    s.beats.insertBarLineAt (13.0f, nullptr, true);
    ASSERT_EQ (getBarLineTimes (s.beats), withLine (original, 13.0));

    auto added = s.marker (2);
    lane.releaseBarLineOf (added);
    s.timeSignatures.getTree().removeChild (added, nullptr);
    EXPECT_EQ (getBarLineTimes (s.beats), original);

    lane.releaseBarLineOf (s.marker (1));
    EXPECT_EQ (getBarLineTimes (s.beats), original) << "a marker on a bar line it found leaves it";

    s.timeSignatures.getTree().removeAllChildren (nullptr);
    // The bar line of this marker is gone already, so what is left for the call is to refill the
    // empty lane: it puts back a 4/4 at 0 s in bar 0.
    lane.releaseBarLineOf (added);
    ASSERT_EQ (s.timeSignatures.getTree().getNumChildren(), 1) << "the lane's last marker taken away";
    const auto first = TimeSignatureDataModel::parseMarker (s.marker (0));
    EXPECT_EQ (first, (TimeSignature { 0.0, 4, 4, 0, false }));
}
