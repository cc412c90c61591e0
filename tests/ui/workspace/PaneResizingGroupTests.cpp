/*
 * Checks how a group divides its bounds among panes and bars, and how a dragged bar passes length
 * between its two neighbours. The tests give makePaneItem a minimum, a maximum and a preferred
 * length, run layout and read the components' bounds; a negative preferred length is a share in
 * percent. Sizes carry over from one layout to the next, so the order of layouts and drags within
 * a test matters. The last test puts a bar in a desktop window, sends it pointer events and checks
 * the repaint requests and the painted pixels.
 */
#include "TimelineRig.h"
#include "support/RepaintRecorder.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/PaneResizingGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace
{
using vrdn::PaneResizeBar;
using vrdn::PaneResizingGroup;

/** Presses the bar, drags it by `distance` pixels along its axis and releases it, as the mouse would. */
void dragBar (PaneResizeBar& bar, int distance)
{
    // A negative distance moves the bar left, or up in a stack, which shortens the item before it
    // and lengthens the one after.
    lyrevale::test::dragResizeBar (bar, distance);
}

/** The workspace's row: main panels (200..10000 at 100 %), a 5-pixel bar and a side panel
    (80..550, 218 wide).
*/
struct WorkspaceRow : ::testing::Test
{
    WorkspaceRow()
    {
        // The share of -100 gives the main panels whatever the two other items leave: in a
        // 1000-pixel row, 1000 - 5 - 218 = 777.
        group.addItem (PaneResizingGroup::makePaneItem (&main, 200, 10000, -100));
        group.addItem (PaneResizingGroup::makePaneItem (&bar, 5, 5, 5));
        group.addItem (PaneResizingGroup::makePaneItem (&side, 80, 550, 218));
        group.onLayout = [this] { ++layouts; };
    }

    std::array<juce::Rectangle<int>, 3> boundsNow() const
    {
        return { main.getBounds(), bar.getBounds(), side.getBounds() };
    }

    juce::Component main, side;
    PaneResizeBar bar { 1 };
    PaneResizingGroup group;
    int layouts = 0;
};

TEST_F (WorkspaceRow, TheSidePanelKeepsItsWidthAtTheRightEdge)
{
    struct Case
    {
        int width;
        int mainWidth, sideX;
    };
    // At 300 pixels only 77 would be left for the main panels, so they take 200 and the side panel
    // runs from 205 to 423, past the bounds.
    for (const auto& c : { Case { 1000, 777, 782 }, Case { 1600, 1377, 1382 }, Case { 600, 377, 382 },
                           Case { 300, 200, 205 } }) // too narrow: the main panels keep their minimum
    {
        for (int pass = 0; pass < 2; ++pass) // the first pass already places the side panel at 218
        {
            group.layout ({ 0, 10, c.width, 400 });
            EXPECT_EQ (boundsNow(),
                       (std::array<juce::Rectangle<int>, 3> { juce::Rectangle<int> (0, 10, c.mainWidth, 400),
                                                              { c.mainWidth, 10, 5, 400 },
                                                              { c.sideX, 10, 218, 400 } }))
                << c.width << " pass " << pass;
        }
    }
    // Four widths with two passes each: onLayout is called once per layout, even when the second
    // pass moves nothing.
    EXPECT_EQ (layouts, 8);
    EXPECT_EQ (group.getLastBounds(), juce::Rectangle<int> (0, 10, 300, 400));
}

TEST_F (WorkspaceRow, DraggingTheBarGivesTheSidePanelsRangePriority)
{
    struct Case
    {
        int windowWidth, distance;
        int mainWidth, sideWidth;
    };
    // The bar only moves length between its neighbours. In the 1000-pixel row they share 995
    // pixels, so a side panel of 550 leaves 445 and one of 80 leaves 915. In the 250-pixel row the
    // pair starts as 200 + 218 = 418, which leaves 418 - 80 = 338.
    for (const auto& c : { Case { 1000, -2000, 445, 550 }, // far left: the side panel stops at 550
                           Case { 1000, 2000, 915, 80 },   // far right: at 80
                           Case { 1000, -100, 677, 318 },
                           Case { 250, 2000, 338, 80 } }) // the pair keeps its length, past the window's edge
    {
        // Clears the sizes left by the case before, which the layout would carry on. The -100 case
        // shows the need: it expects 218 + 100 = 318, although the side panel was just dragged to
        // 80.
        side.setSize (0, 0);
        main.setSize (0, 0);
        group.layout ({ 0, 0, c.windowWidth, 300 });
        const auto farEdge = side.getRight();

        // The layout above has called onLayout too, so the count restarts here to hold the drag's
        // calls alone.
        layouts = 0;
        dragBar (bar, c.distance);
        EXPECT_EQ (main.getWidth(), c.mainWidth) << c.distance;
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (c.mainWidth, 0, 5, 300)) << c.distance;
        EXPECT_EQ (side.getBounds(), juce::Rectangle<int> (c.mainWidth + 5, 0, c.sideWidth, 300)) << c.distance;
        EXPECT_EQ (side.getRight(), farEdge);
        EXPECT_EQ (layouts, 2); // the move and the release
    }
}

TEST (PaneResizingGroup, StackedItemsLongerThanTheBoundsRunPastTheBottom)
{
    juce::Component strip, viewer, bottom;
    PaneResizingGroup group;
    // Orientation 1 stacks the items: their lengths are heights, while x and width come straight
    // from the bounds.
    group.orientation = 1;
    group.addItem (PaneResizingGroup::makePaneItem (&strip, 40, 40, 40));
    group.addItem (PaneResizingGroup::makePaneItem (&viewer, 100, 10000, -100));
    group.addItem (PaneResizingGroup::makePaneItem (&bottom, 50, 400, 150));

    struct Case
    {
        int height;
        int viewerHeight, bottomY;
    };
    // The viewer gets what the others leave, 500 - 40 - 150 = 310. At a height of 200 that would
    // be 10, so it stays at its minimum of 100 and the bottom item runs from 140 to 290.
    for (const auto& c : { Case { 500, 310, 350 }, Case { 200, 100, 140 }, Case { 100, 100, 140 } })
    {
        group.layout ({ 5, 0, 300, c.height });
        EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (5, 0, 300, 40)) << c.height;
        EXPECT_EQ (viewer.getBounds(), juce::Rectangle<int> (5, 40, 300, c.viewerHeight)) << c.height;
        EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (5, c.bottomY, 300, 150)) << c.height;
    }
}

TEST (PaneResizingGroup, ProportionalItemsShareTheRestWithinTheirRanges)
{
    juce::Component a, b, c, fixed;
    PaneResizingGroup group;
    group.addItem (PaneResizingGroup::makePaneItem (&a, 0, 10000, -50));
    group.addItem (PaneResizingGroup::makePaneItem (&b, 0, 150, -25));
    group.addItem (PaneResizingGroup::makePaneItem (&c, 0, 10000, -25));
    group.addItem (PaneResizingGroup::makePaneItem (&fixed, 100, 100, 100));

    // The shares are taken from what the fixed item leaves: of 400 pixels, a gets half, 200, and b
    // and c a quarter each, 100.
    group.layout ({ 0, 0, 500, 10 });
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 200, 10));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (200, 0, 100, 10));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (300, 0, 100, 10));
    EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (400, 0, 100, 10));

    // b's quarter of 1000 is above its maximum: it keeps its width and the others share again.
    group.layout ({ 0, 0, 1100, 10 });
    EXPECT_EQ (a.getWidth(), 500);
    EXPECT_EQ (b.getWidth(), 100);
    EXPECT_EQ (c.getWidth(), 500);
    // The three widths add up to 1100, so the fixed item starts exactly where the bounds end.
    EXPECT_EQ (fixed.getX(), 1100);

    // A component that has gone takes no space.
    {
        auto gone = std::make_unique<juce::Component>();
        PaneResizingGroup withGone;
        withGone.addItem (PaneResizingGroup::makePaneItem (gone.get(), 50, 50, 50));
        withGone.addItem (PaneResizingGroup::makePaneItem (&fixed, 100, 100, 100));
        // Deleted after it was added and before the layout, so the group has to notice that the
        // component is gone. Counting its 50 pixels would put the fixed item at 50 instead of 0.
        gone.reset();
        withGone.layout ({ 0, 0, 400, 10 });
        EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (0, 0, 100, 10));
    }

    // A single proportional item at its minimum pushes the following items past the edge.
    juce::Component only, after;
    PaneResizingGroup single;
    single.addItem (PaneResizingGroup::makePaneItem (&only, 300, 1000, -100));
    single.addItem (PaneResizingGroup::makePaneItem (&after, 60, 60, 60));
    // Only 200 - 60 = 140 pixels are left for the proportional item, which therefore takes its
    // minimum of 300. In the 2000-pixel row below it stops at its maximum of 1000 instead of
    // filling the space.
    single.layout ({ 0, 0, 200, 10 });
    EXPECT_EQ (only.getBounds(), juce::Rectangle<int> (0, 0, 300, 10));
    EXPECT_EQ (after.getBounds(), juce::Rectangle<int> (300, 0, 60, 10));
    single.layout ({ 0, 0, 2000, 10 });
    EXPECT_EQ (only.getWidth(), 1000);
}

TEST (PaneResizingGroup, ADraggedBarRescalesItsProportionalNeighbours)
{
    juce::Component upper, lower;
    PaneResizeBar bar { 0 };
    PaneResizingGroup group;
    group.orientation = 1;
    group.addItem (PaneResizingGroup::makePaneItem (&upper, 10, 1000, -50));
    group.addItem (PaneResizingGroup::makePaneItem (&bar, 4, 4, 4));
    group.addItem (PaneResizingGroup::makePaneItem (&lower, 10, 1000, -50));

    // The bar's 4 pixels come off first, which leaves 200 to halve.
    group.layout ({ 0, 0, 100, 204 });
    ASSERT_EQ (upper.getHeight(), 100);
    // The upper pane shrinks to 50, the bar follows to 50 and the lower pane fills 54 to 204. The
    // drag also has to change the shares, or the next layout would split its 400 pixels into 200
    // and 200 rather than 100 and 300.
    dragBar (bar, -50);
    EXPECT_EQ (upper.getHeight(), 50);
    EXPECT_EQ (lower.getBounds(), juce::Rectangle<int> (0, 54, 100, 150));

    // The next pass, at twice the size, keeps the dragged one-to-three split.
    group.layout ({ 0, 0, 100, 404 });
    EXPECT_EQ (upper.getHeight(), 100);
    EXPECT_EQ (lower.getHeight(), 300);
    EXPECT_FLOAT_EQ (group.getItems()[0].scale, 1.0f);
}

TEST (PaneResizingGroup, ABarWithoutTwoNeighboursOnlyFollowsTheMouse)
{
    juce::Component pane;
    PaneResizeBar bar { 1 };
    PaneResizingGroup group;
    group.addItem (PaneResizingGroup::makePaneItem (&pane, 10, 500, 100));
    group.addItem (PaneResizingGroup::makePaneItem (&bar, 5, 5, 5));
    group.layout ({ 0, 0, 300, 50 });
    int layouts = 0;
    group.onLayout = [&] { ++layouts; };

    // Nothing follows the bar, so it has no pair to trade length between: it moves from 100 to 140
    // by itself and no layout runs.
    dragBar (bar, 40);
    EXPECT_EQ (bar.getX(), 140);
    EXPECT_EQ (pane.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (layouts, 0);

    // Cleared, the group no longer hears the bar.
    group.clear();
    EXPECT_TRUE (group.getItems().empty());
}

TEST (PaneResizingGroup, ItemsScaleTheirLengthsButNotTheirShare)
{
    juce::Component pane;
    // A scale of 1.5 turns 80, 550 and 218 into 120, 825 and 327. A positive preferred length is
    // absolute, so the proportion is 0.
    const auto item = PaneResizingGroup::makePaneItem (&pane, 80, 550, 218, 1.5f);
    EXPECT_EQ (item.minimum, 120);
    EXPECT_EQ (item.maximum, 825);
    EXPECT_EQ (item.preferred, 327);
    EXPECT_FLOAT_EQ (item.proportion, 0.0f);

    // The preferred value is scaled to -80, but the share comes from the unscaled -40. Taken after
    // scaling, it would double to 0.8.
    const auto shared = PaneResizingGroup::makePaneItem (&pane, 10, 100, -40, 2.0f);
    EXPECT_EQ (shared.preferred, -80);
    EXPECT_FLOAT_EQ (shared.proportion, 0.4f);

    // The constructor argument is 1 for a bar dragged sideways and 0 for one dragged up and down.
    // This runs opposite to the group's orientation, where 1 means a stack.
    EXPECT_EQ (PaneResizeBar (1).getName(), "PaneResizeBar");
    EXPECT_EQ (PaneResizeBar (1).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_EQ (PaneResizeBar (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}
} // namespace

// The bar lights up while the pointer is over it or drags it, and goes dark again when the pointer
// leaves or lets go: each of these asks for a repaint, or the window keeps the old look.
TEST (PaneResizeBar, RepaintsAsThePointerComesPressesLetsGoAndLeaves)
{
    lyrevale::test::TimelineRig rig;
    juce::Component window;
    PaneResizeBar bar (1);
    window.addAndMakeVisible (bar);
    window.setBounds (100, 100, 60, 100);
    // The bar covers x 20 to 25 in the window, so the pointer is on it at 22 and beside it at 5.
    bar.setBounds (20, 0, 5, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (window);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([peer] { return peer->contains ({ 22, 50 }, true); }, 10000))
        << "the window is on the screen";
    const auto move = [peer, &window] (float x, juce::ModifierKeys mods)
    {
        // The framework asks the display where the pointer is as well as taking the event.
        juce::Desktop::setMousePosition (window.localPointToGlobal (juce::Point<int> ((int) x, 50)));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { x, 50.0f }, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    const auto barArea = bar.getBounds();
    // One single request has to cover the whole bar; several partial ones do not count. Each call
    // empties the recorder, so a check sees only what was asked for since the one before.
    const auto askedForBar = [&recorder, barArea]
    {
        const auto asked = std::any_of (recorder.areas.begin(), recorder.areas.end(),
                                        [barArea] (const auto& area) { return area.contains (barArea); });
        recorder.clear();
        return asked;
    };
    const auto shade = [&bar] { return bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (2, 50); };

    AppTheme theme (true);
    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        window.sendLookAndFeelChange();

        move (5.0f, {});
        // Drops the requests made by the theme change and the move away, which could otherwise
        // satisfy the first check below.
        recorder.clear();
        const auto dark = bar.createComponentSnapshot (bar.getLocalBounds());

        move (22.0f, {});
        EXPECT_TRUE (askedForBar()) << "the pointer comes over the bar";
        EXPECT_TRUE (bar.isMouseOver());
        const auto lit = bar.createComponentSnapshot (bar.getLocalBounds());
        EXPECT_GT (lyrevale::test::colourDistance (lit.getPixelAt (2, 50), dark.getPixelAt (2, 50)), 0.05f)
            << "lit while the pointer is over it";

        // The bar dark and lit, side by side on the theme's background.
        juce::Image picture (juce::Image::RGB, 40, 100, true);
        {
            // The graphics context ends with this block, so the drawing is complete before the
            // picture is saved.
            juce::Graphics g (picture);
            g.fillAll (ThemeColours::find (bar, ThemeColours::surface0));
            g.drawImageAt (dark, 10, 0);
            g.drawImageAt (lit, 25, 0);
        }
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (picture, juce::String ("workspace/PaneResizeBar - ") + name + ".png");

        // The pointer stays at 22 while the button goes down and up again, so the requests checked
        // here come from the press and the release, not from a movement.
        move (22.0f, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (askedForBar()) << "pressed";
        move (22.0f, {});
        EXPECT_TRUE (askedForBar()) << "let go";

        move (5.0f, {});
        EXPECT_TRUE (askedForBar()) << "the pointer leaves the bar";
        EXPECT_FALSE (bar.isMouseOver());
        EXPECT_LT (lyrevale::test::colourDistance (shade(), dark.getPixelAt (2, 50)), 0.01f)
            << "dark again once the pointer has gone";
    }

    window.removeFromDesktop();
}
