/*
 * Checks a help button at three levels: the width and line estimate derived from its text, the
 * region its pop-up may use, and its behaviour and painting on screen. The placement test is pure
 * arithmetic on rectangles. The last test needs the message loop, since the pop-up opens and
 * closes through it, and paints the button under two themes.
 */
#include "ui/widgets/InfoButton.h"

#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

TEST (InfoButton, HelpTextSetsThePreferredWidthAndLineEstimate)
{
    lyrevale::test::TestAppContext context;
    InfoButton button;
    EXPECT_EQ (button.getPopupWidth(), 300);
    EXPECT_EQ (button.getLineEstimate(), 1);

    const juce::String shortText ("Short help");
    const int shortWidth = juce::roundToInt (juce::Font (17.0f).getStringWidthFloat (shortText));
    button.setHelpText (shortText);
    EXPECT_EQ (button.getPopupWidth(), shortWidth);
    // Integer division: a text 70 pixels wide adds 90 / 70 = 1 to the initial estimate of 1,
    // giving 2.
    EXPECT_EQ (button.getLineEstimate(), 1 + (shortWidth + 20) / shortWidth);

    button.setHelpText ({});
    EXPECT_EQ (button.getHelpText(), shortText) << "an empty text keeps the help";

    const auto longText = juce::String ("A help text far wider than three hundred pixels at seventeen pixels, ")
                          + "which the pop-up wraps.\nWith a second line.";
    const int longWidth = juce::roundToInt (juce::Font (17.0f).getStringWidthFloat (longText));
    // The estimate adds up over successive texts instead of starting afresh, so the expected value
    // builds on the one before.
    const int before = button.getLineEstimate();
    button.setHelpText (longText);
    EXPECT_EQ (button.getPopupWidth(), 300);
    // A width of 700 gives 720 / 300 = 2 lines with no extra, while 900 gives 3 and then one more,
    // 4.
    int lines = (longWidth + 20) / 300;
    lines += lines > 2 ? 1 : 0;
    EXPECT_EQ (button.getLineEstimate(), before + lines + 1);

    // The plain pop-up wraps at 400 pixels whatever the preferred width.
    const auto size = InfoButton::InfoWindow::plainSize (longText);
    // The upper limit is the 400 pixel wrap plus 20 of margin, and the margin alone is what an
    // empty text measures.
    EXPECT_GT (size.getWidth(), 300);
    EXPECT_LE (size.getWidth(), 420);
    EXPECT_GE (size.getHeight(), 3 * 17);
    EXPECT_EQ (InfoButton::InfoWindow::plainSize ("").getWidth(), 20);
}

TEST (InfoButton, PlacementBelowTheTopOpensRightOfTheButton)
{
    // The first button leaves 500 - 30 = 470 pixels above it, enough for the 200 high call-out; at
    // y 100 only 70 remain. Right of the button the region starts at 700 + 18 = 718. For the
    // button at 1500 that would leave just 82 pixels, so the start moves back to 1600 - 320 =
    // 1280.
    const juce::Rectangle<int> userArea (0, 30, 1600, 970), callOut (0, 0, 320, 200);
    // Room above: the region from the user area's top down to the button.
    EXPECT_EQ (InfoButton::placementArea ({ 700, 500, 18, 18 }, userArea, callOut),
               juce::Rectangle<int> (0, 30, 1600, 470));
    // Too little room above: right of the button, over the user area's whole height.
    EXPECT_EQ (InfoButton::placementArea ({ 700, 100, 18, 18 }, userArea, callOut),
               juce::Rectangle<int> (718, 30, 882, 970));
    // Near the right edge the region starts early enough to hold the call-out.
    EXPECT_EQ (InfoButton::placementArea ({ 1500, 100, 18, 18 }, userArea, callOut),
               juce::Rectangle<int> (1280, 30, 320, 970));
}

TEST (InfoButton, ClickOpensThePopupAndTheButtonIsDrawnInPrismAndLights)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::getOutputDir().getChildFile ("widgets").createDirectory();
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // The inner scope destroys the window and button before the default look and feel is reset
        // and the local one goes.
        juce::Component window;
        window.setSize (200, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        InfoButton button;
        button.setHelpText ("Some help");
        button.setBounds (100, 100, 18, 18);
        window.addAndMakeVisible (button);

        button.triggerClick();
        // The click is delivered through the message queue, so the loop pumps for up to 200 rounds
        // of 10 ms and stops as soon as the pop-up shows.
        for (int i = 0; i < 200 && !button.isShowingHelp(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_TRUE (button.isShowingHelp());
        button.hideHelp();
        for (int i = 0; i < 200 && button.isShowingHelp(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_FALSE (button.isShowingHelp());

        for (const auto* themeName : { "Prism", "Lights" })
        {
            AppTheme theme (true);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // The button is told of the change so that it takes up the theme just loaded before it
            // is painted.
            button.sendLookAndFeelChange();
            button.setSize (36, 36);
            // At 36 by 36 the centre is (18, 18): the point (7, 18) falls inside the ring and (18,
            // 2) on its upper edge.
            const auto image = button.createComponentSnapshot (button.getLocalBounds());
            lyrevale::test::savePng (image, juce::String ("widgets/Info Button - ") + themeName + ".png");
            EXPECT_EQ (image.getPixelAt (7, 18).getAlpha(), 0) << themeName << ": a ring, not filled";
            EXPECT_GT (image.getPixelAt (18, 2).getAlpha(), 0) << themeName << ": the ring at the top";

            // Under the mouse the ring is filled with the darkened primary colour.
            juce::Image hovered (juce::Image::ARGB, 36, 36, true);
            {
                juce::Graphics g (hovered);
                // Painting directly with the highlighted flag set shows the hover state without
                // moving a real pointer.
                button.paintButton (g, true, false);
            }
            lyrevale::test::savePng (hovered, juce::String ("widgets/Info Button hovered - ") + themeName + ".png");
            const auto primary = ThemeColours::find (button, ThemeColours::controlPrimary);
            EXPECT_EQ (hovered.getPixelAt (7, 18), primary.darker (0.6f)) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
