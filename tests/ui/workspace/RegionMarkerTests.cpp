#include "ui/workspace/RegionMarker.h"

#include "TimelineRig.h"

#include <gtest/gtest.h>

namespace
{
using Handle = RegionMarker::Handle;
using lyrevale::test::mouseEvent;
constexpr int left = juce::ModifierKeys::leftButtonModifier;

/** A lens 1016 px wide (a 1000-pixel track) over a 100 s song showing 20..40 s: 10 px a second,
    time t sits at x = 10 t + 8.
*/
struct RegionMarkerTest : ::testing::Test
{
    RegionMarkerTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 50), 100.0);
        rig.show (20.0, 20.0);
        marker.setBounds (0, 0, 1016, 40);
    }

    /** Presses a handle at a marker x, drags it to another and releases it there. */
    void drag (BaseMarker& handle, float fromX, float toX, float y = 5.0f)
    {
        const auto at = [&] (float x) { return marker.getLocalPoint (&handle, juce::Point<float>()) * -1.0f + juce::Point<float> (x, y); };
        handle.mouseDown (mouseEvent (handle, at (fromX), left, at (fromX), false));
        handle.mouseDrag (mouseEvent (handle, at ((fromX + toX) / 2.0f), left, at (fromX), true));
        handle.mouseDrag (mouseEvent (handle, at (toX), left, at (fromX), true));
        handle.mouseUp (mouseEvent (handle, at (toX), left, at (fromX), true));
    }

    juce::Range<double> visible() const { return rig.models.viewArea.visibleRange.get(); }

    lyrevale::test::TimelineRig rig;
    RegionMarker marker { rig.models.viewArea, rig.models.beats, rig.models.transport, juce::Colours::lime, nullptr };
};
} // namespace

TEST (RegionMarkerMaths, HandleDragsScrollZoomAndStopAtTheEnds)
{
    struct Case
    {
        const char* what;
        Handle handle;
        bool symmetric;
        double pressX, mouseX;
        double start, end;
    };

    // Track 1000 px over 100 s showing 20..40 s; x = 10 t + 8.
    const Case cases[] = {
        { "centre scrolls", Handle::centre, false, 308, 358, 25, 45 },
        { "centre stops at the end, keeping its length", Handle::centre, false, 308, 2000, 80, 100 },
        { "centre stops at 0", Handle::centre, false, 308, -500, 0, 20 },
        { "left end zooms out", Handle::left, false, 208, 108, 10, 40 },
        { "left end past the right leaves one pixel", Handle::left, false, 208, 608, 39.9, 40 },
        { "right end zooms in", Handle::right, false, 408, 308, 20, 30 },
        { "right end past the left leaves one pixel", Handle::right, false, 408, 8, 20, 20.1 },
        { "symmetric: both ends move", Handle::left, true, 208, 158, 15, 45 },
        { "symmetric right end", Handle::right, true, 408, 458, 15, 45 },
        { "symmetric collapse around the middle", Handle::left, true, 208, 608, 29.95, 30.05 },
        { "symmetric collapse from the right", Handle::right, true, 408, 8, 29.95, 30.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const RegionMarker::DragInput input { 1000.0, 0.0, 100.0, { 20.0, 40.0 }, c.pressX };
        const auto range = RegionMarker::computeDragRange (input, c.handle, c.mouseX, c.symmetric);
        EXPECT_NEAR (range.getStart(), c.start, 1.0e-9);
        EXPECT_NEAR (range.getEnd(), c.end, 1.0e-9);
    }

    // Without a track or a song the range stays as it was.
    for (const auto& [width, end] : { std::pair { 0.0, 100.0 }, std::pair { 1000.0, 0.0 } })
    {
        const RegionMarker::DragInput input { width, 0.0, end, { 20.0, 40.0 }, 208.0 };
        EXPECT_EQ (RegionMarker::computeDragRange (input, Handle::left, 100.0, false), juce::Range<double> (20.0, 40.0));
    }
}

TEST_F (RegionMarkerTest, TheLensFramesTheVisibleRange)
{
    auto& lens = marker.getLens();
    EXPECT_EQ (marker.getTrackWidth(), 1000);
    EXPECT_EQ (lens.getLeftHandle().getBounds(), juce::Rectangle<int> (0, 0, 8, 39));
    EXPECT_EQ (lens.getCentre().getBounds(), juce::Rectangle<int> (6, 0, 201, 39));
    EXPECT_EQ (lens.getRightHandle().getBounds(), juce::Rectangle<int> (206, 0, 8, 39));

    // The lens' handles stand over 20 s (x 208) and 40 s (x 408).
    const auto leftEdge = marker.getLocalPoint (&lens.getLeftHandle(), juce::Point<int> (8, 0));
    const auto rightEdge = marker.getLocalPoint (&lens.getRightHandle(), juce::Point<int> (0, 0));
    EXPECT_EQ (leftEdge, juce::Point<int> (209, 1));
    EXPECT_EQ (rightEdge, juce::Point<int> (407, 1));

    rig.show (50.0, 50.0);
    EXPECT_EQ (lens.getCentre().getWidth(), 501) << "the lens follows the view";

    // Only the handles take the mouse: the lower half of the frame's middle lets clicks through.
    EXPECT_TRUE (lens.getCentre().hitTest (100, 5));
    EXPECT_FALSE (lens.getCentre().hitTest (100, 30));
    bool markerTakesClicks = true, handlesTakeClicks = false;
    marker.getInterceptsMouseClicks (markerTakesClicks, handlesTakeClicks);
    EXPECT_FALSE (markerTakesClicks);
    EXPECT_TRUE (handlesTakeClicks);
}

TEST_F (RegionMarkerTest, DraggingTheLensScrollsAndItsEndsZoom)
{
    drag (marker.getLens().getCentre(), 308.0f, 408.0f);
    EXPECT_NEAR (visible().getStart(), 30.0, 1.0e-6);
    EXPECT_NEAR (visible().getEnd(), 50.0, 1.0e-6);

    drag (marker.getLens().getRightHandle(), 508.0f, 708.0f);
    EXPECT_NEAR (visible().getStart(), 30.0, 1.0e-6);
    EXPECT_NEAR (visible().getEnd(), 70.0, 1.0e-6);

    drag (marker.getLens().getLeftHandle(), 308.0f, 108.0f);
    EXPECT_NEAR (visible().getStart(), 10.0, 1.0e-6);
    EXPECT_NEAR (visible().getEnd(), 70.0, 1.0e-6);
}

TEST_F (RegionMarkerTest, ALensDragHoldsAutoScrollOffUntilThePlayheadIsBackInView)
{
    auto& viewArea = rig.models.viewArea;
    auto& transport = rig.models.transport;
    viewArea.setAutoScrollMode ((int) AutoScrollType::jump);
    transport.setPlayheadTime (25.0, nullptr, false);

    // Scrolled away from the playhead: auto-scroll stays off after the release.
    drag (marker.getLens().getCentre(), 308.0f, 608.0f);
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::none);
    EXPECT_TRUE (marker.isAutoScrollSuspended());

    // A mode chosen meanwhile is the one that comes back.
    viewArea.setAutoScrollMode ((int) AutoScrollType::continuous);
    transport.setPlayheadTime (10.0, nullptr, false);
    EXPECT_TRUE (marker.isAutoScrollSuspended()) << "the playhead is still out of view";

    transport.setPlayheadTime (55.0, nullptr, false);
    EXPECT_FALSE (marker.isAutoScrollSuspended());
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::continuous);

    // A drag that ends with the playhead in view restores the mode at once; a play-state change
    // restores it too.
    drag (marker.getLens().getCentre(), 608.0f, 558.0f);
    EXPECT_FALSE (marker.isAutoScrollSuspended());
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::continuous);

    drag (marker.getLens().getCentre(), 558.0f, 958.0f);
    EXPECT_TRUE (marker.isAutoScrollSuspended());
    transport.setPlayState ((int) PlayState::playing);
    EXPECT_FALSE (marker.isAutoScrollSuspended());
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::continuous);
}
