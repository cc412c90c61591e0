/*
 * Checks a marker lane by calling its methods directly, without mouse events: lookup, hit-testing,
 * adding, removing, selecting and painting. Each case builds a fresh MarkerLaneRig, whose first
 * argument chooses between a contiguous lane, where neighbours share boundaries, and a free one,
 * where gaps may stay. The tests act on rig.lane and then check the results, often against the
 * marker list or the undo history. The numbers rest on a 120 s song and a view that starts out ten
 * pixels to the second. Where updateMarkerLayout is called, its place matters, because it can
 * rewrite the list.
 */
#include "MarkerLaneRig.h"

#include "support/TestEnvironment.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/markers/MarkerTree.h"

#include <gtest/gtest.h>

using lyrevale::test::colourDistance;
using lyrevale::test::expectMarkers;
using lyrevale::test::MarkerLaneRig;
using lyrevale::test::MarkerPlan;

namespace
{
// Keeps only the starts, in list order, so that a comparison tests the order of the markers
// whatever their ends and labels are.
std::vector<float> startsOf (const std::vector<MarkerPlan>& markers)
{
    std::vector<float> starts;
    for (const auto& m : markers)
        starts.push_back (m.start);
    return starts;
}
} // namespace

// The lookup gives the last marker that starts at or before the time, and ends play no part: 5 s
// on the free lane still gives A, which ended at 1 s, and 35 s on the contiguous lane gives C,
// which ended at 30 s. Before the first start, or with no markers, the index is -1.
TEST (MarkerTrackTest, LooksMarkersUpByTime)
{
    struct Case
    {
        bool contiguous;
        std::vector<MarkerPlan> markers;
        double time;
        int index;
    };

    const std::vector<MarkerPlan> tiled { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" } };
    const std::vector<MarkerPlan> apart { { 0, 1, "A" }, { 10, 11, "B" } };

    // The times of 10 s less 5 microseconds must already give the marker starting at 10 s, so a
    // small rounding error does not pick the one before it.
    const Case cases[] = {
        { true, tiled, 15.0, 1 },  { true, tiled, 5.0, 0 },    { true, tiled, -1.0, -1 },
        { true, tiled, 25.0, 2 },  { true, tiled, 35.0, 2 },   { true, tiled, 10.0 - 5.0e-6, 1 },
        { false, apart, 5.0, 0 },  { false, apart, -0.5, -1 }, { false, apart, 10.0 - 5.0e-6, 1 },
        { false, apart, 12.0, 1 }, { false, {}, 3.0, -1 },
    };

    for (const auto& c : cases)
    {
        // Six decimals keep 9.999995 apart from 10 in a failure message.
        SCOPED_TRACE (juce::String (c.contiguous ? "contiguous " : "free ") + juce::String (c.time, 6));
        MarkerLaneRig rig (c.contiguous, c.markers);
        EXPECT_EQ (rig.lane->indexOfMarkerAtTime (c.time), c.index);
        // Both lookups have to agree, also for -1, where getMarker is asked for an index outside
        // the list.
        EXPECT_EQ (rig.lane->getMarkerAtTime (c.time), rig.lane->getMarker (c.index));
    }
}

TEST (MarkerTrackTest, HitTestingReportsSharedBoundariesOnlyOnContiguousLanes)
{
    const std::vector<MarkerPlan> markers { { 0, 10, "A" }, { 10, 20, "B" }, { 30, 40, "C" } };

    MarkerLaneRig tiled (true, markers);
    // Lane x 101 is 10.1 s, one pixel to the right of the boundary that A and B share at 10 s. The
    // hit names both markers, the left one as marker and the right one as other.
    const auto boundary = tiled.lane->hitTestAt ({ 101, 20 });
    EXPECT_EQ (boundary.part, MarkerHitPart::boundary);
    EXPECT_EQ (boundary.marker, tiled.lane->getMarker (0));
    EXPECT_EQ (boundary.other, tiled.lane->getMarker (1));
    EXPECT_EQ (tiled.lane->hitTestAt ({ 2, 20 }).part, MarkerHitPart::none) << "the first marker's start";
    EXPECT_EQ (tiled.lane->hitTestAt ({ 150, 20 }).part, MarkerHitPart::body);

    MarkerLaneRig free (false, markers);
    // The same pixel lies as close to A's end as to B's start, and on a free lane the start edge
    // is the part reported.
    EXPECT_EQ (free.lane->hitTestAt ({ 101, 20 }).part, MarkerHitPart::startEdge);
    EXPECT_EQ (free.lane->hitTestAt ({ 2, 20 }).part, MarkerHitPart::startEdge);
    // Lane x 250 is 25 s, in the gap between B and C.
    EXPECT_EQ (free.lane->hitTestAt ({ 250, 20 }).marker, nullptr);

    // Scrolled by 10 s, lane x 0 is whole-song pixel 100.
    free.show (10.0, 100.0);
    // Lane x 50 is now 10 s + 5 s = 15 s, the middle of B; without the scroll it would be 5 s,
    // inside A.
    EXPECT_EQ (free.lane->hitTestAt ({ 50, 20 }).marker, free.lane->getMarker (1));
}

TEST (MarkerTrackTest, InsertingSplitsTheMarkerOfAContiguousLane)
{
    struct Case
    {
        float start;
        float end;
        std::vector<MarkerPlan> expected;
    };

    // At 12 the marker 10-20 ends at 12 and the new one takes its end; at exactly 10 the old one
    // moves to start where the new one ends.
    const Case cases[] = {
        { 12.0f, 12.5f, { { 0, 10, "A" }, { 10, 12, "B" }, { 12, 20, "new" }, { 20, 30, "C" } } },
        { 10.0f, 14.0f, { { 0, 10, "A" }, { 10, 14, "new" }, { 14, 20, "B" }, { 20, 30, "C" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        MarkerLaneRig rig (true, { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" } });
        const auto before = rig.list.createCopy();

        // The end passed in counts only in the second case: 12.5 gives way to 20, the end of the
        // marker that was split, while 14 is kept and becomes B's new start.
        rig.lane->insertMarkerTree (MarkerTree::create (c.start, c.end, "new"));

        expectMarkers (rig.getMarkers(), c.expected);

        // Starting a transaction records no change by itself, so the undo below still reaches the
        // insertion. That one undo has to take back the new marker together with the changed time
        // of its neighbour.
        rig.undo.beginNewTransaction();
        EXPECT_TRUE (rig.undo.undo());
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerTrackTest, AddingWhereNoContiguousMarkerHasRoomAddsNothing)
{
    struct Case
    {
        const char* name;
        std::vector<MarkerPlan> markers;
        float at;
    };

    // The song is 120 s long. At the last marker's end a new marker would have no length; past it,
    // or before a lane's first marker, it would cover the whole lane and push the others out of
    // the song.
    const Case cases[] = {
        { "at the song's end", { { 0, 10, "A" }, { 10, 120, "B" } }, 120.0f },
        { "past the song's end", { { 0, 10, "A" }, { 10, 120, "B" } }, 125.0f },
        { "past the last marker", { { 0, 10, "A" }, { 10, 60, "B" } }, 80.0f },
        { "before the first marker", { { 5, 10, "A" }, { 10, 120, "B" } }, 2.0f },
    };

    // The case at 80 s shows that room in the song is not enough: the time has to lie inside an
    // existing marker, and the last one ends at 60 s.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (true, c.markers);

        EXPECT_EQ (rig.lane->addMarker (c.at, -1, -1, nullptr), nullptr);
        // The expected list is the starting list, so a refused marker must not have resized a
        // neighbour either.
        expectMarkers (rig.getMarkers(), c.markers);
        EXPECT_TRUE (rig.undoNames().empty());
    }
}

// On a free lane the song's end is the limit, not the other markers: 119 s is accepted far away
// from A, while 120 s, the end itself, is already outside.
TEST (MarkerTrackTest, AFreeMarkerIsAddedOnlyInsideTheSong)
{
    // The song is 120 s long.
    for (const auto at : { 120.0f, 130.0f })
    {
        SCOPED_TRACE (at);
        MarkerLaneRig rig (false, { { 10, 11, "A" } });

        EXPECT_EQ (rig.lane->addMarker (at, -1, -1, nullptr), nullptr);
        expectMarkers (rig.getMarkers(), { { 10, 11, "A" } });
        EXPECT_TRUE (rig.undoNames().empty());
    }

    MarkerLaneRig rig (false, { { 10, 11, "A" } });
    ASSERT_NE (rig.lane->addMarker (119.0f, -1, -1, nullptr), nullptr);
    EXPECT_EQ (rig.getMarkers().size(), 2u);
}

TEST (MarkerTrackTest, RemovingGivesTheTimeToANeighbour)
{
    struct Case
    {
        int removed;
        std::vector<MarkerPlan> expected;
    };

    // The marker before the removed one is extended over its time. The first marker has none
    // before it, so there B's start moves back to 0 instead. The lane covers 0 to 30 s in each
    // case.
    const Case cases[] = {
        { 1, { { 0, 20, "A" }, { 20, 30, "C" } } },
        { 0, { { 0, 20, "B" }, { 20, 30, "C" } } },
        { 2, { { 0, 10, "A" }, { 10, 30, "B" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.removed);
        MarkerLaneRig rig (true, { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" } });
        rig.lane->removeMarker (rig.lane->getMarker (c.removed));

        expectMarkers (rig.getMarkers(), c.expected);
    }
}

TEST (MarkerTrackTest, DeleteAllLeavesAContiguousLaneOneMarkerFromZero)
{
    struct Case
    {
        bool contiguous;
        size_t left;
    };

    for (const auto& c : { Case { true, 1 }, Case { false, 0 } })
    {
        SCOPED_TRACE (c.contiguous);
        MarkerLaneRig rig (c.contiguous, { { 0, 10, "A" }, { 10, 20, "B" }, { 30, 35, "C" } });
        // With B selected beforehand, the check of the current marker also shows that a free lane
        // drops its selection when the selected marker goes.
        rig.lane->selectMarker (rig.lane->getMarker (1));

        rig.lane->deleteAllMarkers();

        const auto markers = rig.getMarkers();
        ASSERT_EQ (markers.size(), c.left);
        EXPECT_EQ (rig.lane->hasCurrentMarker(), c.contiguous) << "the new marker is selected";

        if (c.contiguous)
        {
            EXPECT_FLOAT_EQ (markers[0].start, 0.0f);
            // The old markers reached only to 35 s; the new one covers the whole song.
            EXPECT_FLOAT_EQ (markers[0].end, 120.0f);
            EXPECT_EQ (markers[0].text, "A");
        }
    }
}

TEST (MarkerTrackTest, DeleteAllIsOneStepThatUndoPutsEveryMarkerBack)
{
    for (bool contiguous : { true, false })
    {
        SCOPED_TRACE (contiguous);
        MarkerLaneRig rig (contiguous, { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 120, "C" } });
        // This change is closed off as a step of its own before the copy is taken. If undoing the
        // deletion took back the text as well, B2 would turn into B and the comparison with the
        // copy would fail.
        rig.lane->getMarker (1)->setText ("B2", &rig.undo);
        rig.undo.beginNewTransaction();
        const auto before = rig.list.createCopy();

        rig.lane->handleMenuResult (MarkerMenuIds::deleteAll);
        const auto after = rig.list.createCopy();
        EXPECT_EQ (rig.undoNames().front(), "Delete all markers");

        ASSERT_TRUE (rig.undo.undo());
        // A layout can write to the list, for example to join ends, so the comparison comes after
        // it and shows that it leaves the restored markers as they were.
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (before)) << "one undo puts back the markers and no more";

        ASSERT_TRUE (rig.undo.redo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (after));
    }
}

TEST (MarkerTrackTest, FreeLanesKeepTheirListSortedAndContiguousLanesJoinEnds)
{
    // The later marker is given first, and no layout is asked for here: the list is expected in
    // time order as soon as the rig is built.
    MarkerLaneRig free (false, { { 10, 11, "late" }, { 0, 1, "early" } });
    EXPECT_EQ (startsOf (free.getMarkers()), (std::vector<float> { 0.0f, 10.0f }));

    MarkerLaneRig tiled (true, { { 0, 5, "A" }, { 10, 20, "B" }, { 30, 40, "C" } });
    // Gaps close by moving ends, not starts: A's end goes from 5 to 10 and B's from 20 to 30.
    tiled.lane->updateMarkerLayout (true, true);
    const auto markers = tiled.getMarkers();
    EXPECT_FLOAT_EQ (markers[0].end, 10.0f);
    EXPECT_FLOAT_EQ (markers[1].end, 30.0f);
    EXPECT_FLOAT_EQ (markers[2].end, 40.0f) << "the last marker keeps its end";
}

TEST (MarkerTrackTest, SelectionModes)
{
    MarkerLaneRig rig (true, { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" } });
    auto& lane = *rig.lane;
    // One vector serves all the queries, which works because getSelectedMarkers replaces its
    // contents; the check for an empty selection would fail if it appended.
    std::vector<GenericMarker*> selection;

    // Multiple selection is on from the start, so the second call adds to the first, and the
    // marker selected last is the current one. Once the mode is off, each call replaces the
    // selection.
    lane.selectMarker (lane.getMarker (0));
    lane.selectMarker (lane.getMarker (2));
    lane.getSelectedMarkers (selection);
    EXPECT_EQ (selection.size(), 2u);
    EXPECT_EQ (lane.getCurrentMarker(), lane.getMarker (2));

    lane.setMultipleSelection (false);
    lane.getSelectedMarkers (selection);
    EXPECT_TRUE (selection.empty()) << "turning multiple selection off clears it";

    lane.selectMarker (lane.getMarker (0));
    lane.selectMarker (lane.getMarker (1));
    lane.getSelectedMarkers (selection);
    ASSERT_EQ (selection.size(), 1u);
    EXPECT_EQ (selection[0], lane.getMarker (1));
}

// The minimum is a number of pixels turned into seconds, so it changes with width and zoom. 100 s
// over 500 pixels is 0.2 s a pixel, and three pixels make 0.6 s; 50 s over the same width is 0.1 s
// a pixel, and five make 0.5 s.
TEST (MarkerTrackTest, MinimumLengthIsThreePixelsAfterAResizeAndFiveAfterAScroll)
{
    MarkerLaneRig rig (true);
    rig.lane->setBounds (0, 0, 500, 40);
    EXPECT_NEAR (rig.lane->getMinimumLength(), 3 * 100.0 / 500.0, 1e-9);

    rig.show (10.0, 50.0);
    EXPECT_NEAR (rig.lane->getMinimumLength(), 5 * 50.0 / 500.0, 1e-9);
}

TEST (MarkerTrackTest, PaintsMarkersAndTheEmptyLaneText)
{
    MarkerLaneRig rig (false, { { 10, 30, "Verse" }, { 50, 52, "x" } });
    const auto image = rig.lane->createComponentSnapshot (rig.lane->getLocalBounds(), true, 1.0f);
    lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
    EXPECT_TRUE (lyrevale::test::savePng (image, "markers/Marker lane.png").existsAsFile());

    const auto background = rig.lane->getLookAndFeel().findColour (AppLookAndFeel::sectionLaneColourIds);
    const auto fill = juce::Colour (0xffcc3333);
    // At scale 1 an image pixel is a lane pixel: x 5 is 0.5 s, before the first marker, x 120 is
    // 12 s, inside Verse and above the rows searched for its label, and x 700 is 70 s, after the
    // last marker.
    EXPECT_LT (colourDistance (image.getPixelAt (5, 20), background), 0.05f);
    EXPECT_LT (colourDistance (image.getPixelAt (120, 6), fill), 0.05f) << "the marker's body";
    EXPECT_LT (colourDistance (image.getPixelAt (700, 20), background), 0.05f);

    // The label is drawn in white on the dark red fill.
    auto labelPixels = 0;
    // Verse spans x 100 to 300; the search stays ten pixels inside it, so its edges are not
    // counted as label.
    for (int x = 110; x < 290; ++x)
        for (int y = 10; y < 30; ++y)
            labelPixels += image.getPixelAt (x, y).getPerceivedBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (labelPixels, 20);

    MarkerLaneRig empty (false);
    const auto emptyImage = empty.lane->createComponentSnapshot (empty.lane->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (lyrevale::test::savePng (emptyImage, "markers/Empty marker lane.png").existsAsFile());

    auto textPixels = 0;
    // The text is looked for in the middle 200 pixels of the lane, while x 50 must still show
    // plain background.
    for (int x = 400; x < 600; ++x)
        for (int y = 5; y < 35; ++y)
            textPixels += colourDistance (emptyImage.getPixelAt (x, y), background) > 0.1f ? 1 : 0;
    EXPECT_GT (textPixels, 20) << "\"No markers\"";
    EXPECT_LT (colourDistance (emptyImage.getPixelAt (50, 20), background), 0.05f);
}
