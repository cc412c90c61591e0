/*
 * Checks one controller marker without a lane: the width its text needs, the outline of its banner
 * and the points at which the mouse hits it. The first two are static calls on plain numbers,
 * while the hit test needs a marker object whose bounds are set by hand.
 */
#include "document/Identifiers.h"
#include "ui/markers/ControllerMarker.h"

#include <gtest/gtest.h>

TEST (ControllerMarker, IsAsWideAsItsLongestLine)
{
    const auto height = 14.0f;
    EXPECT_EQ (ControllerMarker::getWidthForText ("", height), 6);
    // The longer line is tried both last and first, so a width taken from only one end of the text
    // would fail one of the two checks.
    EXPECT_EQ (ControllerMarker::getWidthForText ("PC 5\nProgram change", height),
               ControllerMarker::getWidthForText ("Program change", height));
    EXPECT_EQ (ControllerMarker::getWidthForText ("Program change\nPC 5", height),
               ControllerMarker::getWidthForText ("Program change", height));
    EXPECT_GT (ControllerMarker::getWidthForText ("Program change", height),
               ControllerMarker::getWidthForText ("PC 5", height));
    EXPECT_GT (ControllerMarker::getWidthForText ("Midi", height), 6);
}

TEST (ControllerMarker, HangsAsABannerWhoseLeftEdgeMarksTheTime)
{
    // A lane 30 pixels high: the banner's bottom rises 6 pixels right of its first 8 pixels.
    const auto banner = ControllerMarker::makeBannerPath ({ 10.0f, 0.0f, 40.0f, 30.0f });
    EXPECT_TRUE (banner.contains (30.0f, 10.0f));
    EXPECT_FALSE (banner.contains (30.0f, 27.0f));
    EXPECT_TRUE (banner.contains (11.0f, 27.0f));

    // In a lane 4 pixels high only the triangle at the left edge is left.
    const auto flat = ControllerMarker::makeBannerPath ({ 10.0f, 0.0f, 40.0f, 4.0f });
    EXPECT_TRUE (flat.contains (11.0f, 1.0f));
    EXPECT_FALSE (flat.contains (30.0f, 1.0f));
    // The outline keeps the full 40 pixel width even though the point at x 30 is outside the
    // filled shape.
    EXPECT_EQ (flat.getBounds(), juce::Rectangle<float> (10.0f, 0.0f, 40.0f, 4.0f));
}

TEST (ControllerMarker, IsHitOnlyAsAWholeAndNeverByAnEdge)
{
    juce::ValueTree tree (IDs::Marker);
    ControllerMarker marker (tree, nullptr, nullptr);
    marker.bounds = { 100.0f, 0.0f, 40.0f, 30.0f };

    // Left and top edges count as inside, right and bottom do not: x runs from 100 to 139 and y
    // from 0 to 29.
    const std::pair<juce::Point<int>, bool> cases[] = {
        { { 100, 5 }, true },  { { 139, 29 }, true }, { { 120, 15 }, true },
        { { 140, 5 }, false }, { { 99, 5 }, false },  { { 120, 30 }, false },
    };
    for (const auto& [point, hit] : cases)
    {
        const auto result = marker.hitTestMarker (point);
        EXPECT_EQ (result.marker == &marker, hit) << point.toString();
        EXPECT_EQ (result.part, hit ? MarkerHitPart::body : MarkerHitPart::none) << point.toString();
    }

    marker.setVisible (false);
    EXPECT_EQ (marker.hitTestMarker ({ 120, 15 }).marker, nullptr);
}
