/*
 * Drives a song sheet viewer through zooming, disabling and scrolling, and reads the results back
 * from the viewer, its sheet and the data model. Apart from the zoom table test, which calls a
 * static function, the tests build a rig that joins a viewer to its own model. The scrolling tests
 * bind a fixture song to that model, rebuild the layout, show and resize the viewer, and only then
 * follow a time. Scrolling is animated, so they pump messages until it ends before they compare
 * final positions.
 */
#include "songsheet/SongSheetFixture.h"
#include "songsheet/SongSheetViewer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The viewer is given a pointer to the model, so the model is declared first and outlives it on
// destruction. The callback set in the constructor captures this, so a rig must stay where it was
// built and not be copied or moved.
struct ViewerRig
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetViewer viewer;
    // The callback returns the current value, so a test can flip this after construction and the
    // next wheel call follows it.
    bool reverse = false;

    ViewerRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        SongSheetViewer::Services services;
        services.reverseMouseWheel = [this] { return reverse; };
        viewer.setServices (services);
        viewer.setDataModel (&model);
        viewer.setSize (800, 600);
    }

    // Calls zoomByWheel directly with a made-up event, so neither a real mouse nor the message
    // loop is involved. The result tells whether the viewer consumed the wheel, which is not the
    // same as whether the zoom changed.
    bool wheel (float deltaY, juce::ModifierKeys mods, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &viewer, &viewer, now, {}, now, 0, false);
        return viewer.zoomByWheel (event, details);
    }
};
} // namespace

TEST (SongSheetViewer, WheelZoomStepsAlongTheZoomTable)
{
    struct Case
    {
        int from;
        float direction;
        int to;
    };
    // A value between two entries acts like the entry above it: 95 acts like 100, so it goes down
    // to 90 and up to 120, and 15 acts like 20, giving 10 or 30. The table ends at 10 and 150,
    // where a step outwards changes nothing. 200 lies past the end: up keeps it, down gives 120.
    const Case cases[] {
        { 100, 1.0f, 120 }, { 100, -1.0f, 90 }, { 150, 1.0f, 150 }, { 10, -1.0f, 10 }, { 95, -1.0f, 90 },
        { 95, 1.0f, 120 },  { 110, 1.0f, 150 }, { 110, -1.0f, 100 }, { 15, -1.0f, 10 }, { 15, 1.0f, 30 },
        { 200, -1.0f, 120 }, { 200, 1.0f, 200 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SongSheetViewer::wheelZoomStep (c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST (SongSheetViewer, WheelZoomsOnlyWithShiftOrCtrlAndFollowsTheReverseSetting)
{
    ViewerRig rig;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    EXPECT_FALSE (rig.wheel (0.1f, {}));
    EXPECT_EQ (rig.model.getZoomLevel(), 100);

    EXPECT_TRUE (rig.wheel (0.1f, shift));
    EXPECT_EQ (rig.model.getZoomLevel(), 120);
    EXPECT_TRUE (rig.wheel (0.1f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (rig.model.getZoomLevel(), 150);
    EXPECT_TRUE (rig.wheel (0.1f, shift)); // consumed at the end of the table
    EXPECT_EQ (rig.model.getZoomLevel(), 150);
    // A zero movement has no direction, so it is not consumed even with shift held, unlike the
    // step at the end of the table above.
    EXPECT_FALSE (rig.wheel (0.0f, shift));

    rig.reverse = true;
    EXPECT_TRUE (rig.wheel (0.1f, shift));
    EXPECT_EQ (rig.model.getZoomLevel(), 120);

    // A sideways wheel counts when it moves more than the vertical one.
    EXPECT_TRUE (rig.wheel (0.01f, shift, -0.2f));
    // Reversal is still on, so the sideways -0.2 counts as a step up, from 120 to 150. The
    // vertical 0.01 would have stepped down instead.
    EXPECT_EQ (rig.model.getZoomLevel(), 150);
}

TEST (SongSheetViewer, MagnifyScalesFromTheZoomAtTheGesturesStart)
{
    ViewerRig rig;
    // A factor of zero is refused and must not disturb the gesture that the next call begins.
    EXPECT_FALSE (rig.viewer.zoomByMagnify (0.0f));

    EXPECT_TRUE (rig.viewer.zoomByMagnify (3.0f));
    EXPECT_EQ (rig.model.getZoomLevel(), 200); // 300 % is clamped to 200
    EXPECT_TRUE (rig.viewer.zoomByMagnify (0.5f));
    EXPECT_EQ (rig.model.getZoomLevel(), 100); // the clamped scale 2 times 0.5, from 100

    juce::Thread::sleep (300);
    EXPECT_TRUE (rig.viewer.zoomByMagnify (0.5f)); // a new gesture from 100
    EXPECT_EQ (rig.model.getZoomLevel(), 50);

    // This viewer has neither services nor a data model, so even a valid factor has no zoom to act
    // on and is refused.
    SongSheetViewer empty;
    EXPECT_FALSE (empty.zoomByMagnify (2.0f));
}

TEST (SongSheetViewer, AStatusMessageDisablesTheSheetUntilItIsCleared)
{
    ViewerRig rig;
    rig.viewer.setStatusMessage ("Analyzing audio...");
    EXPECT_FALSE (rig.viewer.isEnabled());
    EXPECT_FALSE (rig.viewer.getSheet().isEnabled());

    // The main panels enable their views when the song's audio has loaded, while the analyses run.
    rig.viewer.setEnabled (true);
    // Enabling the viewer from outside must not override the message: both the viewer and its
    // sheet stay disabled until the message is cleared.
    EXPECT_FALSE (rig.viewer.isEnabled());
    EXPECT_FALSE (rig.viewer.getSheet().isEnabled());

    rig.viewer.clearStatusMessage();
    EXPECT_TRUE (rig.viewer.isEnabled());
    EXPECT_TRUE (rig.viewer.getStatusMessage().isEmpty());
}

TEST (SongSheetViewer, FollowingScrollsOnlyWhenTheBarIsNotComfortablyInView)
{
    ViewerRig rig;
    SongSheetFixture song;
    // With 128 bars of 2 seconds, a time falls in bar t / 2, counted from 0: 3.0 is in bar 1 and
    // 100.0 in bar 50.
    song.setBars (128, 2.0);
    for (int i = 0; i < 128; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
    song.addSection (0.0, 256.0, "A");
    song.bind (rig.model);
    rig.viewer.getSheet().rebuildLayout();
    rig.viewer.setVisible (true);
    rig.viewer.resized();

    rig.viewer.followTime (3.0, true, 0); // bar 1, near the top: stays
    EXPECT_FALSE (rig.viewer.isScrollAnimating());

    rig.viewer.followTime (100.0, true, 0); // far below: animates towards it
    EXPECT_TRUE (rig.viewer.isScrollAnimating());
    // Read while the animation is still running, so that the final position can be compared with
    // the target announced at its start.
    const auto target = rig.viewer.getScrollTargetY();
    EXPECT_GT (target, 0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.viewer.isScrollAnimating(); }, 5000));
    EXPECT_EQ (rig.viewer.getViewport().getViewPositionY(), target);
}

TEST (SongSheetViewer, APlayheadBetweenTwoSectionsIsFollowedOnTheBarsBetweenThem)
{
    // Bars 20 to 29 lie in no section: an unnamed block between "A" and "B" lays them out.
    ViewerRig rig;
    SongSheetFixture song;
    song.setBars (128, 2.0);
    for (int i = 0; i < 128; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
    song.addSection (0.0, 40.0, "A");
    song.addSection (60.0, 256.0, "B");
    song.bind (rig.model);
    rig.viewer.getSheet().rebuildLayout();
    rig.viewer.setVisible (true);
    rig.viewer.resized();

    const auto& sheet = rig.viewer.getSheet();
    // Bar 25 covers 50 to 52 seconds, between the end of "A" at 40 and the start of "B" at 60.
    // Index -1 marks a block that belongs to no section.
    const auto* gap = sheet.getBlockOfBar (25);
    ASSERT_NE (gap, nullptr);
    EXPECT_EQ (gap->index, -1);

    // Moves the view down to bar 75, inside "B", so that the return to the gap has to scroll back
    // up.
    rig.viewer.followTime (150.0, true, 0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.viewer.isScrollAnimating(); }, 5000));
    ASSERT_GT (rig.viewer.getViewport().getViewPositionY(), 0);

    // Back in the gap the marker stands on its bar there, below the header, and the view goes to it.
    for (const auto t : { 45.0, 50.0, 59.0 })
    {
        // The three times fall in bars 22, 25 and 29, the last being the final bar before "B".
        rig.viewer.followTime (t, true, 0);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.viewer.isScrollAnimating(); }, 5000)) << t;
        const auto marker = sheet.getCurrentBarBounds();
        EXPECT_EQ (marker.getWidth(), 4) << t;
        EXPECT_GT (marker.getY(), 100) << t;
        EXPECT_TRUE (gap->bounds.contains (marker.getPosition())) << t;
        EXPECT_EQ (sheet.getCurrentSectionIndex(), -1) << t;
    }

    // Opening the sheet over the gap shows the gap's row.
    rig.viewer.followTime (150.0, true, 0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.viewer.isScrollAnimating(); }, 5000));
    rig.viewer.jumpToTime (50.0);
    // The position is read straight after the jump without pumping messages, so jumpToTime has to
    // move the view at once. The top of the view may lie at most one row height below the top of
    // the gap's row.
    const auto gapRow = sheet.getBarGeometry()[25].rowTop;
    EXPECT_NE (rig.viewer.getViewport().getViewPositionY(), 0);
    EXPECT_LE (rig.viewer.getViewport().getViewPositionY(), gapRow + sheet.getRowHeight());

    // In a section the marker shows on its bar and that section is the current one.
    rig.viewer.followTime (61.0, true, 0);
    EXPECT_GT (sheet.getCurrentBarBounds().getWidth(), 0);
    EXPECT_GT (sheet.getCurrentBarBounds().getY(), 100);
    // 61.0 falls in bar 30, the first bar of "B", which is the second section and so has index 1.
    EXPECT_EQ (sheet.getCurrentSectionIndex(), 1);
}

TEST (SongSheetViewer, TheFollowedBarStaysInViewWhenTheSheetIsZoomedOrNarrowed)
{
    ViewerRig rig;
    SongSheetFixture song;
    song.setBars (128, 2.0);
    for (int i = 0; i < 128; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
    song.addSection (0.0, 256.0, "A");
    song.bind (rig.model);
    rig.viewer.getSheet().rebuildLayout();
    rig.viewer.setVisible (true);
    rig.viewer.resized();

    rig.viewer.followTime (150.0, true, 0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.viewer.isScrollAnimating(); }, 5000));

    // Takes the marker from the sheet's own coordinates through its transform and position, then
    // compares it with the visible part of the viewport. The whole height of the marker must fit;
    // the horizontal position is not checked.
    const auto markerInView = [&rig]
    {
        auto& sheet = rig.viewer.getSheet();
        const auto marker = sheet.getCurrentBarBounds().toFloat().transformedBy (sheet.getTransform())
                            + sheet.getPosition().toFloat();
        const auto& viewport = rig.viewer.getViewport();
        return marker.getY() >= (float) viewport.getViewPositionY()
               && marker.getBottom() <= (float) (viewport.getViewPositionY() + viewport.getViewHeight());
    };
    ASSERT_TRUE (markerInView());

    // The steps build on each other: the viewer is narrowed while the zoom is still 150 from the
    // step before.
    for (const auto step : { 0, 1, 2 })
    {
        if (step == 0)
            rig.model.setZoomLevel (50);
        else if (step == 1)
            rig.model.setZoomLevel (150);
        else
            rig.viewer.setSize (500, 600);
        // Waiting for the animation alone could end before a scroll has started, so the marker
        // must be in view as well.
        const auto settled = [&] { return !rig.viewer.isScrollAnimating() && markerInView(); };
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (settled, 5000)) << step;
    }
}
