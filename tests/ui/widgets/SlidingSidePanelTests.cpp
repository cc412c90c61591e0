/*
 * Tests a panel that slides in and out at the edge of its parent, can be resized by its inner edge
 * and closes on a press beside it. The fixture passes mouse events straight to the panel's
 * handlers and cuts slides short, so most checks need no running message loop. The last test lets
 * the animation run in real time, because it resizes the parent in the middle of a slide.
 */
#include "../workspace/TimelineRig.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/widgets/SidePanelHeader.h"
#include "ui/widgets/SlidingSidePanel.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::mouseEvent;

constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;

/** A 218-pixel panel on the right of a 1000 by 600 parent, as the workspace places its "Browsers". */
struct SlidingSidePanelFixture : ::testing::Test
{
    SlidingSidePanelFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 1000, 600);
        parent.addAndMakeVisible (beside);
        beside.setBounds (0, 0, 700, 600);
        parent.addAndMakeVisible (panel);
    }

    // This runs before the members are destroyed, so the default never points to a look-and-feel
    // that is gone.
    ~SlidingSidePanelFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Slides the panel and lets the slide run to its end. */
    void slide (bool show)
    {
        panel.setPanelShowing (show);
        // The true moves the panel to the slide's destination at once; a plain cancel would leave
        // it where it was.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, true);
    }

    void press (juce::Component& component, juce::Point<float> at)
    {
        // The event names the component that was pressed, but the panel handles it. That is how a
        // press on a neighbour, or on an unrelated component, reaches the panel. Down and up share
        // one position, so this is a click and not a drag.
        const auto event = mouseEvent (component, at, leftButton, at, false);
        panel.handleMouseDown (event);
        panel.handleMouseUp (event);
    }

    /** Drags the panel's inner edge by `distance` pixels. */
    void dragEdge (int distance)
    {
        // The panel is on the right, so its inner edge is the left one, and x = 5 lies close
        // enough to grip it. A negative distance pulls the edge left and widens the panel.
        const juce::Point<float> grip (5.0f, 100.0f);
        panel.handleMouseDown (mouseEvent (panel, grip, leftButton, grip, false));
        const auto to = grip.translated ((float) distance, 0.0f);
        panel.handleMouseDrag (mouseEvent (panel, to, leftButton, grip, true));
        panel.handleMouseUp (mouseEvent (panel, to, leftButton, grip, true));
    }

    // Members are destroyed in reverse order: the panel leaves its parent before the parent goes,
    // and the look-and-feel outlives them both.
    AppLookAndFeel lookAndFeel;
    juce::Component parent, beside;
    SlidingSidePanel panel { "Browsers", 218, false };
};
} // namespace

TEST_F (SlidingSidePanelFixture, SlidesInAtTheRightEdgeAndOutBeyondIt)
{
    std::vector<bool> reported;
    panel.onPanelShowHide = [&] (bool showing) { reported.push_back (showing); };

    slide (true);
    // The left edge is the parent's width less the panel's: 1000 - 218 = 782.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (782, 0, 218, 600));
    EXPECT_TRUE (panel.isVisible());

    parent.setSize (1200, 500);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (982, 0, 218, 500)) << "a shown panel follows the parent";

    slide (false);
    // A hidden panel keeps its size and starts exactly at the parent's right edge, here 1200, so
    // none of it shows.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1200, 0, 218, 500));
    // There is one report for each slide; the parent's resize in between adds none.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));

    // Narrower than the panel: it covers the whole parent.
    EXPECT_EQ (panel.calculateBoundsInParent ({ 0, 0, 150, 300 }), juce::Rectangle<int> (150, 0, 218, 300));
    // The result depends on the showing state as well as on the rectangle passed in. Hidden, the
    // panel keeps its 218 pixels and waits at x = 150; shown, it is cut down to 150.
    slide (true);
    EXPECT_EQ (panel.calculateBoundsInParent ({ 0, 0, 150, 300 }), juce::Rectangle<int> (0, 0, 150, 300));

    // A panel on the left hides at minus its own width, so its right edge touches x = 0.
    SlidingSidePanel left ("Left", 120, true);
    EXPECT_EQ (left.calculateBoundsInParent ({ 0, 0, 1000, 300 }), juce::Rectangle<int> (-120, 0, 120, 300));
}

TEST_F (SlidingSidePanelFixture, ShowingWithoutAParentDoesNothing)
{
    SlidingSidePanel orphan ("Browsers", 218, false);
    bool told = false;
    orphan.onPanelShowHide = [&] (bool) { told = true; };

    orphan.setPanelShowing (true);
    EXPECT_FALSE (orphan.isPanelShowing());
    EXPECT_FALSE (told);
}

TEST_F (SlidingSidePanelFixture, DraggingTheInnerEdgeStaysWithinItsLimitsAndLastsForTheNextSlide)
{
    slide (true);

    struct Case
    {
        int distance;
        int expectedWidth;
    };
    // Each case starts from the width the one before left: 218 + 100 = 318, then 1318 is held at
    // 550, then 550 - 1000 is held at 100. The order therefore matters.
    for (const auto& c : { Case { -100, 318 }, Case { -1000, 550 }, Case { 1000, 100 } })
    {
        dragEdge (c.distance);
        EXPECT_EQ (panel.getWidth(), c.expectedWidth) << "dragged by " << c.distance;
        EXPECT_EQ (panel.getRight(), 1000) << "the outer edge stays";
        // The stored width must follow the drag too, since later slides use it rather than the
        // current bounds.
        EXPECT_EQ (panel.getPanelWidth(), c.expectedWidth);
    }

    slide (false);
    slide (true);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (900, 0, 100, 600)) << "the next slide-in takes the new width";
}

TEST_F (SlidingSidePanelFixture, APressBesideTheShownPanelSlidesItOutAndOneInsideDoesNot)
{
    press (beside, { 300.0f, 100.0f });
    EXPECT_FALSE (panel.isPanelShowing()) << "nothing happens while hidden";

    slide (true);
    press (panel, { 100.0f, 100.0f });
    EXPECT_TRUE (panel.isPanelShowing()) << "inside the panel";

    juce::Component elsewhere; // a window of its own, such as a menu
    elsewhere.setBounds (0, 0, 100, 100);
    press (elsewhere, { 10.0f, 10.0f });
    EXPECT_TRUE (panel.isPanelShowing()) << "a press outside the parent leaves the panel alone";

    press (beside, { 300.0f, 100.0f });
    EXPECT_FALSE (panel.isPanelShowing());
}

TEST_F (SlidingSidePanelFixture, HeaderButtonsPinAndDismissAndFollowTheTheme)
{
    auto* header = dynamic_cast<SidePanelHeader*> (panel.getTitleBarComponent());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getTitleLabel().getText(), "Browsers");

    int pins = 0;
    panel.onPinClicked = [&] { ++pins; };
    header->getPinButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (pins, 1);

    slide (true);
    // The posted click has to run first, because it starts the slide that the next call then
    // finishes.
    header->getDismissButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, true);
    EXPECT_FALSE (panel.isPanelShowing()) << "without a hook, Dismiss slides the panel out";

    // The icons are drawn in "Control Primary": a new theme colour repaints them in it.
    panel.setSize (218, 300);
    // Counts the pin button's pixels by exact colour. Blended edge pixels fall under other keys,
    // so only fully covered ones count as the theme's colour.
    auto pinColourIn = [&]
    {
        const auto image = header->getPinButton().createComponentSnapshot (header->getPinButton().getLocalBounds());
        std::map<juce::uint32, int> counts;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];
        return counts;
    };
    const auto red = juce::Colour (0xffff0000);
    lookAndFeel.setColour (ThemeColours::controlPrimary, red);
    // Setting a colour only stores it. This call tells the header and its children, which lets
    // them redraw their icons.
    header->sendLookAndFeelChange();
    const auto counts = pinColourIn();
    // The count() guard keeps at() from throwing when the colour is absent, so the test reports a
    // failed comparison instead.
    EXPECT_GT (counts.count (red.getARGB()) ? counts.at (red.getARGB()) : 0, 20)
        << "the pin is drawn in the new colour";
}

// The window resized while the panel slides (just after the side panel command, say): the slide
// ends where the new size puts the panel, not where the old one did.
TEST_F (SlidingSidePanelFixture, AResizeDuringTheSlideEndsItWhereTheNewSizePutsIt)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    struct Case
    {
        bool show;
        juce::Rectangle<int> parentBounds, expected;
    };
    // The cases form a sequence: the second slides out the panel that the first left showing. In
    // both the new parent size decides the end, 1200 - 218 = 982 for showing and x = 900 for
    // hidden.
    for (const auto& c : { Case { true, { 0, 0, 1200, 500 }, { 982, 0, 218, 500 } },
                           Case { false, { 0, 0, 900, 400 }, { 900, 0, 218, 400 } } })
    {
        panel.setPanelShowing (c.show);
        // Without a slide in progress the resize would only repeat the plain case of a still
        // panel.
        ASSERT_TRUE (animator.isAnimating (&panel));
        parent.setBounds (c.parentBounds);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !animator.isAnimating (&panel); }, 10000));
        EXPECT_EQ (panel.getBounds(), c.expected) << (c.show ? "sliding in" : "sliding out");
    }
}
