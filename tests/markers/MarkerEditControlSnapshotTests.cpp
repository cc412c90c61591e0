/*
 * Renders the marker popup off screen in two themes and checks single pixels and small areas of
 * the picture against the current theme's colours. The default look and feel and the app context
 * are set up once. For each theme the theme file is loaded first, then a fresh lane and popup are
 * built, loaded, laid out and drained of posted messages before the snapshot is taken. Each
 * picture is also saved as a PNG, so a failed check can be compared by eye.
 */
#include "markers/MarkerLaneRig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/widgets/ColorEditorComponent.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;

/** Pixels of an area that differ clearly from a colour. */
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Sums the three channel differences and leaves alpha out. A pixel off by 30 in each
            // channel gives 90 and is not counted; one more step in one channel is. This keeps
            // faint blending at glyph edges out of the count.
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue())
                > 90)
                ++count;
        }
    return count;
}
} // namespace

TEST (MarkerEditControlSnapshot, ThePopupIsDrawnInTheThemesColours)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        lyrevale::test::TestAppContext context;
        auto theme = std::make_unique<AppTheme> (false);
        lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();

        juce::ValueTree scheme ("Sections");
        for (const auto& [name, colour] : { std::pair ("Verse*", "ff2e7d32"), std::pair ("Chorus", "ffc62828") })
            scheme.appendChild (juce::ValueTree (IDs::Label)
                                    .setProperty (IDs::name, name, nullptr)
                                    .setProperty (IDs::color, colour, nullptr),
                                nullptr);
        auto labelSet = std::make_shared<MarkerLabelSet> (scheme);

        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
            lyrevale::test::MarkerLaneRig rig ({ "Intro", "Verse 1", "Chorus" });
            rig.list.getChild (1).setProperty (IDs::markerColor, "ff2e7d32", nullptr);

            MarkerEditControl popup (rig.lane.get(), 1, true, false, true, labelSet, nullptr, true);
            popup.onFinished = [] (bool) {};
            std::vector<GenericMarker*> markers { rig.lane->getMarker (1) };
            popup.setMarkers (markers, 0);
            popup.layoutControls();
            lyrevale::test::drainPostedMessages();

            const auto image = popup.createComponentSnapshot (popup.getLocalBounds());
            lyrevale::test::savePng (image, juce::String ("markers/Marker Edit Popup - ") + themeName + ".png");

            // Both probes lie outside the controls, which start 10 pixels in from the left and
            // top, so they read bare background: one near the top, one near the bottom.
            EXPECT_EQ (image.getPixelAt (2, 2), T::findCurrent (T::surface0)) << themeName;
            EXPECT_EQ (image.getPixelAt (7, image.getHeight() - 7), T::findCurrent (T::surface1)) << themeName;

            // The colour field shows the marker's colour (checked left of its centred text).
            const auto field = popup.getColourEditor().getBounds();
            EXPECT_EQ (image.getPixelAt (field.getX() + 3, field.getCentreY()), juce::Colour (0xff2e7d32)) << themeName;

            // The label text is drawn in the text field, and the captions and buttons beside it.
            auto& textField = popup.getEditor().getTextEditor();
            const auto text = popup.getLocalArea (&textField, textField.getLocalBounds());
            // The background is sampled near the field's right end, which the short text "Verse 1"
            // does not reach, so the check needs no theme colour. The strip counted below is
            // trimmed by 2 pixels to keep the field's edge out.
            const auto fieldBackground = image.getPixelAt (text.getRight() - 4, text.getCentreY());
            EXPECT_GT (countPixelsUnlike (image, text.withWidth (60).reduced (2), fieldBackground), 20) << themeName;

            const auto surface1 = T::findCurrent (T::surface1);
            EXPECT_GT (countPixelsUnlike (image, popup.getChangeAllToggle().getBounds(), surface1), 20) << themeName;
            EXPECT_GT (countPixelsUnlike (image, popup.getDeleteButton().getBounds(), surface1), 20) << themeName;
            ASSERT_NE (popup.getEditor().getLabelListButton(), nullptr);
        }
    }
    // The default must be let go while lookAndFeel still exists; the inner block has already
    // destroyed the context and the theme.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
