/*
 * Covers copying markers and pasting them back, on free lanes, where markers may overlap or leave
 * gaps, and on contiguous lanes, where each marker ends where the next begins. A test fills a rig,
 * copies by selection or by time range, pastes, and compares the resulting markers with a plan.
 * Many tests also keep a copy of the marker list from before the paste and expect undo to restore
 * it exactly. After an undo or redo the lane's layout is updated before that comparison. The bar
 * tests use a grid that slows down halfway, so that moving by bars and moving by seconds give
 * different results.
 */
#include "MarkerLaneRig.h"

#include "document/Identifiers.h"

#include <gtest/gtest.h>

using lyrevale::test::expectMarkers;
using lyrevale::test::MarkerLaneRig;
using lyrevale::test::MarkerPlan;

namespace
{
/** Four bars of four 0.5 s beats from 0 s, then four bars of four 1 s beats from 8 s. */
ExactBeatGrid::Ptr makeSlowingGrid()
{
    std::vector<double> times;
    // This loop includes the beat at 8 s, so the next one starts at 9 s and the beat where the
    // tempo changes is not added twice.
    for (int i = 0; i <= 16; ++i)
        times.push_back (0.5 * i);
    for (int i = 1; i <= 16; ++i)
        times.push_back (8.0 + i);

    // The bar lines are indices into the beats. Index 16 is 8 s, the start of bar 4, and index 20
    // is 12 s, the start of bar 5; bars last 2 s before 8 s and 4 s after it.
    return lyrevale::test::makeGrid (times, { 0, 4, 8, 12, 16, 20, 24, 28, 32 });
}

// A contiguous layout that fills the whole 120 s song, so a paste at any place before the end has
// to displace something.
const std::vector<MarkerPlan> sections { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 40, "C" }, { 40, 120, "D" } };

// Clears the selection first, so that exactly the given markers are copied whatever was selected
// before.
void copyMarkers (MarkerLaneRig& rig, std::initializer_list<int> indices)
{
    rig.lane->deselectAllMarkers();
    for (auto i : indices)
        rig.lane->selectMarker (rig.lane->getMarker (i));
    rig.lane->copySelectedMarkers();
}
} // namespace

TEST (MarkerClipboardTest, PastingTwiceOnAFreeLaneAddsTheMarkersTwice)
{
    MarkerLaneRig rig (false, { { 10, 11, "A" }, { 20, 21, "B" } });
    copyMarkers (rig, { 0, 1 });

    // The first copied marker lands at the paste time and the others keep their distance from it:
    // A goes to 50 s, and B, 10 s later, to 60 s.
    rig.lane->pasteMarkers (50.0f, true, "Paste marker(s)", -1.0f, false, false, false);
    rig.lane->pasteMarkers (50.0f, true, "Paste marker(s)", -1.0f, false, false, false);

    auto markers = rig.getMarkers();
    // Sorting by start makes the comparison independent of the lane's order. Markers with equal
    // starts are identical here, so their order among themselves does not matter.
    std::sort (markers.begin(), markers.end(), [] (auto& a, auto& b) { return a.start < b.start; });
    expectMarkers (
        markers,
        { { 10, 11, "A" }, { 20, 21, "B" }, { 50, 51, "A" }, { 50, 51, "A" }, { 60, 61, "B" }, { 60, 61, "B" } });
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Paste marker(s)", "Paste marker(s)" }));
}

TEST (MarkerClipboardTest, AFreePasteAmongOtherMarkersUndoesToExactlyWhatWasThere)
{
    struct Case
    {
        const char* name;
        std::vector<MarkerPlan> markers;
        bool snap;
        std::vector<MarkerPlan> pasted;
    };

    // In the second case B would land at 50.6 s, after X at 50.55 s, but snapping moves its start
    // to 50.5 s, before X. The tidying thus changes the order of the markers, which undo and redo
    // must reproduce. The end at 50.8 s is not snapped.
    const Case cases[] = {
        { "the copies land at 50 s and 60 s, on either side of X",
          { { 10, 11, "A" }, { 20, 21, "B" }, { 55, 56, "X" }, { 90, 91, "Y" } },
          false,
          { { 10, 11, "A" }, { 20, 21, "B" }, { 50, 51, "A" }, { 55, 56, "X" }, { 60, 61, "B" }, { 90, 91, "Y" } } },
        { "the copy at 50.6 s is tidied onto the beat at 50.5 s, before X",
          { { 10, 10.2f, "A" }, { 10.6f, 10.8f, "B" }, { 50.55f, 50.6f, "X" } },
          true,
          { { 10, 10.2f, "A" },
            { 10.6f, 10.8f, "B" },
            { 50, 50.2f, "A" },
            { 50.5f, 50.8f, "B" },
            { 50.55f, 50.6f, "X" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (false, c.markers);
        copyMarkers (rig, { 0, 1 });
        // A deep copy, because the list itself changes with the paste. Comparing whole trees also
        // covers the order of the children.
        const auto before = rig.list.createCopy();

        rig.lane->pasteMarkers (50.0f, true, "Paste marker(s)", -1.0f, false, c.snap, false);
        rig.lane->updateMarkerLayout (true, true);
        expectMarkers (rig.getMarkers(), c.pasted);
        const auto after = rig.list.createCopy();

        ASSERT_TRUE (rig.undo.undo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (before));

        ASSERT_TRUE (rig.undo.redo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (after));
    }
}

TEST (MarkerClipboardTest, ContiguousPastesOverwriteTheirSpanWithoutGaps)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> copied;
        float at;
        std::vector<MarkerPlan> expected;
    };

    // At 45 s the 10 s paste leaves D on both sides, 40 to 45 and 55 to 120. At 20.05 s a split
    // would leave a 0.05 s remnant of C, so B is stretched to 20.05 s instead. A paste of 10 s
    // then trims C to start at 30.05 s, while one of 20 s reaches 40.05 s, removes C and moves the
    // start of D.
    const Case cases[] = {
        { "inside a marker: it is split around the paste",
          { 1 },
          45.0f,
          { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 40, "C" }, { 40, 45, "D" }, { 45, 55, "B" }, { 55, 120, "D" } } },
        { "near a start, span shorter than the marker: it is trimmed, the previous one stretched",
          { 0 },
          20.05f,
          { { 0, 10, "A" }, { 10, 20.05f, "B" }, { 20.05f, 30.05f, "A" }, { 30.05f, 40, "C" }, { 40, 120, "D" } } },
        { "near a start, span covering the marker: it goes",
          { 0, 1 },
          20.05f,
          { { 0, 10, "A" },
            { 10, 20.05f, "B" },
            { 20.05f, 30.05f, "A" },
            { 30.05f, 40.05f, "B" },
            { 40.05f, 120, "D" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (true, sections);
        copyMarkers (rig, c.copied);
        const auto before = rig.list.createCopy();

        rig.lane->pasteMarkers (c.at, true, "Paste marker(s)", -1.0f, false, false, false);

        expectMarkers (rig.getMarkers(), c.expected);
        // Splitting, trimming, removing and inserting all count as one step, so a single undo must
        // restore the list.
        EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Paste marker(s)" }));

        EXPECT_TRUE (rig.undo.undo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerClipboardTest, AContiguousPasteAtOrAfterTheSongsEndChangesNothing)
{
    // 119.8 s snaps to the 120 s beat at the song's end.
    for (const auto& [at, snap] :
         { std::pair { 119.8f, true }, std::pair { 120.0f, false }, std::pair { 125.0f, false } })
    {
        SCOPED_TRACE (at);
        MarkerLaneRig rig (true, sections);
        copyMarkers (rig, { 1, 2 });

        rig.lane->pasteMarkers (at, true, "Paste marker(s)", -1.0f, false, snap, false);

        expectMarkers (rig.getMarkers(), sections);
        // A paste that is turned down must not leave an empty step behind for the user to undo.
        EXPECT_FALSE (rig.undo.canUndo());
    }
}

TEST (MarkerClipboardTest, MarkersCopiedApartArePastedWithTheirPlacesAndLengths)
{
    // A and C are copied without B; pasted at 50 s, C starts 20 s after A as it did and keeps its
    // 20 s, and the copy of A reaches over B's place.
    MarkerLaneRig rig (true, sections);
    copyMarkers (rig, { 0, 2 });
    const auto before = rig.list.createCopy();

    rig.lane->pasteMarkers (50.0f, true, "Paste marker(s)", -1.0f, false, false, false);

    // The paste spans 50 to 90 s and cuts D in two. A grows from 10 s to 20 s, because a
    // contiguous lane cannot keep the hole where B was.
    expectMarkers (rig.getMarkers(), { { 0, 10, "A" },
                                       { 10, 20, "B" },
                                       { 20, 40, "C" },
                                       { 40, 50, "D" },
                                       { 50, 70, "A" },
                                       { 70, 90, "C" },
                                       { 90, 120, "D" } });

    EXPECT_TRUE (rig.undo.undo());
    rig.lane->updateMarkerLayout (true, true);
    EXPECT_TRUE (rig.list.isEquivalentTo (before));
}

TEST (MarkerClipboardTest, RangeCopiesClipContiguousMarkersAndDropSlivers)
{
    struct Case
    {
        juce::Range<float> range;
        std::vector<MarkerPlan> copied;
    };

    // The first range touches A and C by just 0.005 s each, and such slivers are dropped. The
    // second cuts A down to 5 to 10 s and C to 20 to 25 s. The third lies past the last marker and
    // copies nothing.
    const Case cases[] = {
        { { 9.995f, 20.005f }, { { 10, 20, "B" } } },
        { { 5.0f, 25.0f }, { { 5, 10, "A" }, { 10, 20, "B" }, { 20, 25, "C" } } },
        { { 200.0f, 300.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range.getStart());
        MarkerLaneRig rig (true, sections);

        // The return value is the number of markers copied, which the clipboard contents below
        // must match.
        EXPECT_EQ (rig.lane->copyMarkersInRange (c.range, false), (int) c.copied.size());

        std::vector<MarkerPlan> copied;
        // The clipboard keeps the markers' original song times, clipped to the range but not
        // shifted to zero.
        for (const auto& child : rig.lane->getMarkerClipboard())
            copied.push_back (
                { (float) child[IDs::startTime], (float) child[IDs::endTime], child[IDs::markerText].toString() });
        expectMarkers (copied, c.copied);
    }
}

TEST (MarkerClipboardTest, FreePastesFromABarLineKeepTheirPlaceInTheBar)
{
    MarkerLaneRig rig (false, { { 0, 0.5f, "x" }, { 2.5f, 3, "y" } });
    rig.loadExactGrid (makeSlowingGrid(), 120.0);
    copyMarkers (rig, { 0, 1 });

    // y lies a quarter into bar 1; pasted at bar 4 it lies a quarter into bar 5 (12 s + 1 s), where
    // a plain shift would have put it at 10.5 s.
    rig.lane->pasteMarkers (8.0f, true, "Paste marker(s)", -1.0f, false, false, false);
    // Only the start is placed by bars: y begins at 13 s but keeps its length of 0.5 s, although
    // the bars there are twice as long.
    expectMarkers (rig.getMarkers(), { { 0, 0.5f, "x" }, { 2.5f, 3, "y" }, { 8, 8.5f, "x" }, { 13, 13.5f, "y" } });

    // Off a bar line, the copies are shifted by the time between.
    rig.lane->pasteMarkers (20.3f, true, "Paste marker(s)", -1.0f, false, false, false);
    const auto markers = rig.getMarkers();
    EXPECT_NEAR (markers[4].start, 20.3f, 1.0e-4);
    EXPECT_NEAR (markers[5].start, 22.8f, 1.0e-4);
}

TEST (MarkerClipboardTest, RangePastesMapTheSourceSpanByBars)
{
    MarkerLaneRig rig (true, { { 0, 1, "x" }, { 1, 4, "y" }, { 4, 30, "z" } });
    rig.loadExactGrid (makeSlowingGrid(), 30.0);
    const auto before = rig.list.createCopy();

    // Two bars from 0 s copied into the section from 8 s fill its first two (slower) bars.
    ASSERT_EQ (rig.lane->copyMarkersInRange ({ 0.0f, 4.0f }, true), 2);
    rig.lane->pasteAtRange ({ 8.0f, 20.0f }, "Paste marker(s)");

    // A source bar of 2 s becomes one of 4 s, so here lengths double as well: x fills 8 to 10 s
    // and y 10 to 16 s. The paste ends there although the target range runs to 20 s, and z is
    // split around it.
    expectMarkers (rig.getMarkers(),
                   { { 0, 1, "x" }, { 1, 4, "y" }, { 4, 8, "z" }, { 8, 10, "x" }, { 10, 16, "y" }, { 16, 30, "z" } });
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Paste marker(s)" }));

    EXPECT_TRUE (rig.undo.undo());
    rig.lane->updateMarkerLayout (true, true);
    EXPECT_TRUE (rig.list.isEquivalentTo (before));
}

TEST (MarkerClipboardTest, EmptyClipboardsAndSelectionsDoNothing)
{
    MarkerLaneRig rig (true, sections);
    // With nothing selected the clipboard stays empty, and the paste that follows must neither
    // change the lane nor add an undo step.
    rig.lane->copySelectedMarkers();
    EXPECT_TRUE (rig.lane->isClipboardEmpty());

    rig.lane->pasteMarkers (15.0f, true, "Paste marker(s)", -1.0f, false, true, false);
    expectMarkers (rig.getMarkers(), sections);
    EXPECT_FALSE (rig.undo.canUndo());
}

TEST (MarkerClipboardTest, ASnappedPasteTidiesOnlyTheMarkersItPastes)
{
    struct Case
    {
        const char* name;
        bool contiguous;
        float at;
        std::vector<MarkerPlan> expected;
    };

    // Markers off the 0.5 s beats; one of them is copied and pasted with snapping to beats.
    const Case cases[] = {
        { "one marker on a free lane",
          false,
          50.2f,
          { { 0, 10.3f, "A" }, { 10.3f, 20.7f, "B" }, { 20.7f, 30.2f, "C" }, { 30.2f, 31, "D" }, { 50, 60.3f, "A" } } },
        { "one marker at the end of a contiguous lane",
          true,
          119.2f,
          { { 0, 10.3f, "A" }, { 10.3f, 20.7f, "B" }, { 20.7f, 30.2f, "C" }, { 30.2f, 119, "D" }, { 119, 120, "A" } } },
        { "nothing, past the end of a free lane",
          false,
          125.0f,
          { { 0, 10.3f, "A" }, { 10.3f, 20.7f, "B" }, { 20.7f, 30.2f, "C" }, { 30.2f, 31, "D" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // D has to reach 120 s on the contiguous lane to fill the song; on the free lane it may
        // end at 31 s.
        MarkerLaneRig rig (c.contiguous, { { 0, 10.3f, "A" },
                                           { 10.3f, 20.7f, "B" },
                                           { 20.7f, 30.2f, "C" },
                                           { 30.2f, c.contiguous ? 120.0f : 31.0f, "D" } });
        copyMarkers (rig, { 0 });
        const auto before = rig.list.createCopy();

        rig.lane->pasteMarkers (c.at, true, "Paste marker(s)", -1.0f, false, true, false);
        expectMarkers (rig.getMarkers(), c.expected);

        // The paste at 125 s records nothing, so there is no step to undo; the comparison below
        // then shows that the list was never changed.
        if (rig.undo.canUndo())
        {
            EXPECT_TRUE (rig.undo.undo());
            rig.lane->updateMarkerLayout (true, true);
        }

        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}
