/*
 * Draws dialogs and widgets in two built-in themes, saves each picture as a PNG and checks single
 * pixels against the theme's colours. Small subclasses supply fixed swatches and list rows, so the
 * pictures don't depend on user data. The fixture installs the look-and-feel that the components
 * draw with, and each pass loads a theme before creating its widgets.
 */
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/AppTipDialog.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/settings/FilePathPropertyComponent.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/ExtListbox.h"
#include "ui/widgets/ExtListboxItem.h"
#include "ui/widgets/SongInfoDialog.h"
#include "ui/workspace/BarEditorInLoopRegion.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;

class PaletteSwatches : public ColorPicker
{
public:
    explicit PaletteSwatches (int flags)
        : ColorPicker (flags, 4, 7)
    {
        // While the base constructor runs, virtual calls can't reach the overrides below. In this
        // body they can, so the swatches are cleared only now.
        clearSwatches();
    }
    int getNumSwatches() const override { return 12; }
    // The hue rises by a twelfth for each index, so swatch 3 has hue 0.25. Swatch 0 has hue 0, the
    // colour that the compact picker's pixel is compared with.
    juce::Colour getSwatchColour (int i) const override { return juce::Colour::fromHSV (i / 12.0f, 0.7f, 0.9f, 1.0f); }
};

struct Playlist : ExtListboxContentData
{
    Playlist()
    {
        tree = juce::ValueTree ("Songs");
        // The tree supplies the rows, one child for each name; nullptr means that no undo manager
        // records the additions.
        for (auto name : { "Blue Moon Rising", "Harbour Lights", "Paper Kites", "Slow Train" })
            tree.appendChild (juce::ValueTree ("Song", { { "name", name } }), nullptr);
    }

    void paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area, ExtListboxItem& item) override
    {
        // The colour is looked up through the row's component, so the text follows the theme in
        // use when the row is painted.
        g.setColour (T::find (item, T::onSurface));
        g.setFont (15.0f);
        g.drawText (tree.getChild (row)["name"].toString(), area.reduced (12, 0), juce::Justification::centredLeft,
                    true);
    }
};

AppTip makeTip()
{
    AppTip tip;
    tip.key = "project_files_intro";
    tip.title = "Project Files";
    tip.text = "Lyrevale can keep song data and related audio together in one folder so everything stays "
               "self-contained.";
    tip.detailsHeading = "Enable options in Settings to:";
    tip.details.add ("Store stem audio in the project folder");
    tip.details.add ("Store a copy of the main audio in the project folder");
    tip.actionButtonText = "Open Settings...";
    tip.closeButtonText = "Got it";
    tip.showDontShowAgain = true;
    return tip;
}

/** The application's look-and-feel in a built-in theme, the settings in a temporary folder. */
struct ThemedWidgets : ::testing::Test
{
    ThemedWidgets() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    ~ThemedWidgets() override
    {
        // The theme is released while its look-and-feel is still the default. The default is then
        // cleared before the look-and-feel, declared first and so destroyed last, goes away.
        theme.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Saves the picture under the widget's and the theme's names, so the two passes don't
    // overwrite each other, and returns it for the pixel checks.
    juce::Image snap (juce::Component& component, const juce::String& themeName, const juce::String& name)
    {
        lyrevale::test::getOutputDir().getChildFile ("widgets").createDirectory();
        const auto image = component.createComponentSnapshot (component.getLocalBounds());
        lyrevale::test::savePng (image, "widgets/" + name + " - " + themeName + ".png");
        return image;
    }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    std::unique_ptr<AppTheme> theme = std::make_unique<AppTheme> (false);
};
} // namespace

TEST_F (ThemedWidgets, DialogsAndWidgetsTakeTheirThemesColours)
{
    std::map<juce::String, juce::Colour> backgrounds;

    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        // These are read after loading, because the same colour role gives a different colour in
        // each theme.
        const auto surface1 = T::findCurrent (T::surface1);
        const auto surface2 = T::findCurrent (T::surface2);

        DialogPanelWithOkClose tip (std::make_unique<AppTipDialog> (makeTip()), 12, T::surface1, "Open Settings...",
                                    "Got it", true);
        auto image = snap (tip, themeName, "Tip");
        EXPECT_EQ (image.getPixelAt (4, tip.getHeight() / 2), surface1);
        // Kept for the comparison after the loop, which needs the same pixel from both passes.
        backgrounds[themeName] = image.getPixelAt (4, 4);

        DialogPanelWithOkClose info (std::make_unique<SongInfoDialog> ("Paper Kites", "Harbour", "The Lanterns"), 10,
                                     T::surface2, "Ok", "Cancel", true);
        image = snap (info, themeName, "Song Information");
        EXPECT_EQ (image.getPixelAt (3, 3), surface2);

        PaletteSwatches full (58);
        full.setSize (300, 400);
        full.setCurrentColour (juce::Colour (0xff3a7bd5), juce::dontSendNotification);
        image = snap (full, themeName, "Colour Picker");
        EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff3a7bd5)) << "the preview";

        PaletteSwatches compact (224);
        // The compact picker is given the size it asks for, so the swatch position checked below
        // follows from its own layout.
        const auto size = compact.getPreferredSize();
        compact.setSize (size.x, size.y);
        image = snap (compact, themeName, "Colour Swatches");
        EXPECT_EQ (image.getPixelAt (10, 14).getARGB(), juce::Colour::fromHSV (0.0f, 0.7f, 0.9f, 1.0f).getARGB());

        Playlist playlist;
        ExtListboxDraggable list (&playlist);
        // The height holds four rows of 40 pixels. Row 1 covers y = 40 to 79 and row 2 starts at
        // 80, so y = 50 tests the selected row and y = 90 an unselected one. At x = 3 the pixel
        // lies left of the text, which is inset by 12.
        list.setSize (360, 4 * 40);
        list.getListbox().selectRow (1);
        image = snap (list, themeName, "List");
        EXPECT_EQ (image.getPixelAt (3, 2 * 40 + 10), surface2) << "an unselected row";
        EXPECT_NE (image.getPixelAt (3, 40 + 10), surface2) << "the selected row";

        juce::Value path (juce::String ("/home/user/Music/Lyrevale"));
        juce::PropertyPanel panel;
        // The panel takes ownership of the property component, so nothing here deletes it.
        panel.addProperties ({ new FilePathPropertyComponent (path, "Song Path", true) });
        panel.setSize (420, 25);
        snap (panel, themeName, "File Path Row");

        // The editor on its window's background.
        struct OnSurface : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (T::find (*this, T::surface2)); }
        } window;
        // Declared after its parent, the editor is destroyed first and removes itself from the
        // window.
        BarEditorInLoopRegion barEditor (8, 120.0f);
        window.addAndMakeVisible (barEditor);
        window.setSize (barEditor.getWidth(), barEditor.getHeight());
        image = snap (window, themeName, "Modify Bars in Region");
        // The pixel lies within the editor's bounds but shows the window's colour, so the editor
        // leaves that spot unpainted.
        EXPECT_EQ (image.getPixelAt (barEditor.getWidth() - 3, 2), surface2);
    }

    // The checks in the loop compare with whatever theme is current, so they would also pass if
    // loading changed nothing. Only this comparison shows that the two themes really differ.
    EXPECT_NE (backgrounds["Prism"], backgrounds["Lights"]);
}
