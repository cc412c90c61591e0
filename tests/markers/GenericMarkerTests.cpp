/*
 * Exercises one marker at a time: which part a pointer position hits, how times and colour pass
 * between the marker and its value tree, how it is filled and how it is copied. Most tests build
 * the marker without a lane, either bare with bounds set by hand or over a tree from MarkerTree.
 * The copy test uses a lane, because it checks what a copy takes over from a selected marker that
 * lives in one.
 */
#include "MarkerLaneRig.h"

#include "document/Identifiers.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerTree.h"

#include <gtest/gtest.h>

using lyrevale::test::MarkerLaneRig;

TEST (GenericMarkerTest, EdgeToleranceFollowsTheWidth)
{
    // The expected reach is half the width, rounded down and held between 1 and 5 pixels: 11 gives
    // 5, 3 gives 1, 1 would give 0 and is raised to 1, 40 would give 20 and is cut to 5.
    struct Case
    {
        float width;
        int tolerance;
    };

    for (const auto& c : { Case { 8.0f, 4 }, Case { 3.0f, 1 }, Case { 11.0f, 5 }, Case { 1.0f, 1 }, Case { 10.0f, 5 },
                           Case { 40.0f, 5 } })
    {
        SCOPED_TRACE (c.width);
        GenericMarker marker (nullptr);
        marker.bounds = { 100.0f, 0.0f, c.width, 40.0f };

        const auto at = [&marker] (int px) { return marker.hitTestMarker ({ px, 20 }).part; };

        // The start edge wins where both edges reach.
        if ((float) c.tolerance < c.width)
        {
            EXPECT_EQ (at (100 + c.tolerance), MarkerHitPart::startEdge);
        }
        EXPECT_EQ (at (100), MarkerHitPart::startEdge);
        EXPECT_EQ (at (99), MarkerHitPart::none);
        // The right border is exclusive: a marker at 100 that is 8 wide is already missed at 108.
        EXPECT_EQ (at ((int) std::ceil (100.0f + c.width)), MarkerHitPart::none);

        // Of these widths only 40 passes: the start edge reaches 105, the body begins at 106 and
        // the end edge takes over at 135.
        if (c.width > 2.0f * (float) c.tolerance + 1.0f)
        {
            EXPECT_EQ (at (101 + c.tolerance), MarkerHitPart::body);
            EXPECT_EQ (at ((int) (100.0f + c.width) - c.tolerance), MarkerHitPart::endEdge);
        }
    }
}

TEST (GenericMarkerTest, HiddenMarkersAndPointsOutsideTheRowHitNothing)
{
    GenericMarker marker (nullptr);
    marker.bounds = { 0.0f, 10.0f, 50.0f, 20.0f };

    EXPECT_EQ (marker.hitTestMarker ({ 25, 9 }).part, MarkerHitPart::none);
    EXPECT_EQ (marker.hitTestMarker ({ 25, 30 }).part, MarkerHitPart::none);
    EXPECT_EQ (marker.hitTestMarker ({ 25, 15 }).marker, &marker);

    marker.setVisible (false);
    EXPECT_EQ (marker.hitTestMarker ({ 25, 15 }).marker, nullptr);
}

TEST (GenericMarkerTest, TimeRangeReadsAnEarlyEndAsTheStartAndStoresOrderedTimes)
{
    juce::UndoManager undo;
    auto tree = MarkerTree::create (5.0f, 2.0f);
    GenericMarker marker (tree, nullptr, &undo);

    // The tree holds end 2 before start 5; reading gives an empty range at 5, whereas setTimeRange
    // below swaps the two.
    EXPECT_EQ (marker.getTimeRange(), juce::Range<float> (5.0f, 5.0f));

    marker.setTimeRange (5.0f, 2.0f, &undo);
    EXPECT_FLOAT_EQ ((float) tree[IDs::startTime], 2.0f);
    EXPECT_FLOAT_EQ ((float) tree[IDs::endTime], 5.0f);

    // Unchanged times record nothing.
    undo.beginNewTransaction();
    const auto steps = undo.getNumActionsInCurrentTransaction();
    marker.setTimeRange (2.0f, 5.0f, &undo);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), steps);

    // The second call recorded nothing, so this undo reaches the swap and the end goes from 5 back
    // to 2.
    EXPECT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ ((float) tree[IDs::endTime], 2.0f);
}

TEST (GenericMarkerTest, ColoursReadFromTextAndDefaultToWhite)
{
    auto prefixed = MarkerTree::create (0.0f, 1.0f, "A", "0xFF102030");
    GenericMarker withPrefix (prefixed, nullptr, nullptr);
    EXPECT_EQ (withPrefix.markerColor.get(), juce::Colour (0xff102030));

    auto missing = MarkerTree::create (0.0f, 1.0f, "A");
    GenericMarker withoutColour (missing, nullptr, nullptr);
    EXPECT_EQ (withoutColour.markerColor.get(), juce::Colours::white);
}

TEST (GenericMarkerTest, FillStylesAndLabelContrast)
{
    auto tree = MarkerTree::create (0.0f, 1.0f, "A", "ff8c8c8c");
    GenericMarker marker (tree, nullptr, nullptr);

    marker.fillAlpha = 0.5f;
    EXPECT_NEAR (marker.getFillColour().getFloatAlpha(), 0.5f, 0.01f);
    marker.fillStyle = 1;
    EXPECT_NEAR (marker.getFillColour().getFloatAlpha(), 0.3f, 0.01f);
    marker.fillStyle = 2;
    // Style 2 darkens the colour: red 0x8c is 140, and 140 / 1.4 is 100, so about 0.39 of full red
    // is expected.
    EXPECT_NEAR (marker.getFillColour().getFloatRed(), 0x8c / 255.0f / 1.4f, 0.01f);
    marker.fillStyle = 3;
    EXPECT_EQ (marker.getFillColour(), juce::Colours::transparentBlack);

    EXPECT_EQ (GenericMarker::getLabelTextColour (juce::Colour (0xfff0e68c)), juce::Colours::black);
    EXPECT_EQ (GenericMarker::getLabelTextColour (juce::Colour (0xff202060)), juce::Colours::white);
}

TEST (GenericMarkerTest, CopyIsADetachedUnselectedMarkerWithTheSameValues)
{
    MarkerLaneRig rig (true, { { 0.0f, 10.0f, "Verse" }, { 10.0f, 30.0f, "Chorus" } });
    auto* source = rig.lane->getMarker (1);
    rig.lane->selectMarker (source);
    source->fillStyle = 2;

    GenericMarker copy (*source);

    // A tree without a parent is outside the lane's list, so changing the copy's times cannot
    // alter that list.
    EXPECT_FALSE (copy.state.getParent().isValid());
    EXPECT_EQ (copy.markerText.get(), "Chorus");
    EXPECT_EQ (copy.getTimeRange(), juce::Range<float> (10.0f, 30.0f));
    EXPECT_EQ (copy.owner, rig.lane.get());
    EXPECT_EQ (copy.fillStyle, 2);
    EXPECT_FALSE (copy.selected);

    // Moving the copy leaves the source alone.
    copy.setTimeRange (12.0f, 14.0f, nullptr);
    EXPECT_EQ (source->getTimeRange(), juce::Range<float> (10.0f, 30.0f));
}
