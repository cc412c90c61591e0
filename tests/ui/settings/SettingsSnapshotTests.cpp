/*
 * Renders the settings dialog and the Simplify Chords panel under named themes, saves the
 * pictures, and compares chosen pixels with the colours of the theme just loaded. Both tests build
 * up in the same order: the default look-and-feel, a command manager filled with sample commands,
 * a player rig whose context points at the engine and that manager, and last the theme. They then
 * open the dialog, let posted messages run and take the picture. The dialog is closed and
 * confirmed gone before the objects behind it are released.
 */
#include "support/SongPlayerRig.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/SimplifyChordOptions.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/settings/GeneralSettingsComponent.h"
#include "ui/settings/KeystrokSettingsComponent.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/ThemeSettings.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using T = ThemeColours;

// Samples every second pixel in both directions, so a 10 by 10 area costs 25 reads. The result is
// a lower bound, since a one-pixel detail between the samples is missed. An area wholly outside
// the image gives 0.
int countColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    // Pixels outside the image read as transparent, which would add a colour that was never drawn.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** A few commands in two categories, so the key page lists something. */
struct ListedCommands : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ 0x7e01, 0x7e02, 0x7e03 }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The offset from 0x7e01 is the index: 0x7e02 gives 1, "Open Song...". A command added to
        // getAllCommands() needs a name here as well, or the index runs past the array.
        const char* names[] { "Play/Pause", "Open Song...", "Zoom In" };
        info.setInfo (names[id - 0x7e01], "", id == 0x7e02 ? "File" : "Transport", 0);
        // The same offset yields Ctrl with a, b and c, so no two commands share a key.
        info.addDefaultKeypress ('a' + (id - 0x7e01), juce::ModifierKeys::ctrlModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }
};

juce::Point<int> inWindow (juce::Component& window, juce::Component& part, juce::Point<int> point)
{
    return window.getLocalPoint (&part, point);
}
} // namespace

TEST (SettingsSnapshots, EveryTabInADarkAndALightTheme)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // This inner scope ends before the default look-and-feel is taken away, so everything
        // built in it is destroyed while that look still exists.
        juce::ApplicationCommandManager commandManager;
        ListedCommands commands;
        commandManager.registerAllCommandsForTarget (&commands);
        lyrevale::test::SongPlayerRig rig;
        rig.context.audioEngine = rig.engine.get();
        rig.context.commandManager = &commandManager;
        AppTheme theme (false);
        lyrevale::test::getOutputDir().getChildFile ("settings").createDirectory();
        std::map<juce::String, juce::Colour> pageBackgrounds;

        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            SettingsDialog::showSettings (theme);
            auto* window = SettingsDialog::getOpenWindow();
            auto* tabs = SettingsDialog::getOpenTabs();
            ASSERT_NE (window, nullptr);

            for (int tab = 0; tab < tabs->getNumTabs(); ++tab)
            {
                tabs->setCurrentTabIndex (tab);
                // Work posted by the tab change has to run first, or the picture could show a page
                // that is not finished.
                ASSERT_TRUE (lyrevale::test::drainPostedMessages());
                const auto image = window->createComponentSnapshot (window->getLocalBounds());
                lyrevale::test::savePng (image, "settings/" + tabs->getTabNames()[tab] + " - " + themeName + ".png");
                auto* page = tabs->getTabContentComponent (tab);
                const auto pageArea = window->getLocalArea (page, page->getLocalBounds());
                // A page that painted nothing but its background would give a single colour.
                EXPECT_GT (countColours (image, pageArea), 6) << "tab " << tab << " in " << themeName;

                if (tab == 0)
                {
                    auto& group = dynamic_cast<GeneralSettingsComponent*> (page)->getGroup();
                    auto* header = group.getRow (0);
                    // The probe sits at the far right of the row, 5 pixels from its edge, to meet
                    // the row's fill and not its text.
                    const auto headerProbe = inWindow (*window, *header, { header->getWidth() - 5, 4 });
                    EXPECT_EQ (image.getPixelAt (headerProbe.x, headerProbe.y), T::findCurrent (T::controlPrimary))
                        << "the header row in " << themeName;
                    const auto background = inWindow (*window, group, { 5, 5 });
                    EXPECT_EQ (image.getPixelAt (background.x, background.y), T::findCurrent (T::surface2));
                    pageBackgrounds[themeName] = image.getPixelAt (background.x, background.y);
                }
                if (tab == 1)
                {
                    auto& list = dynamic_cast<ThemeSettings*> (page)->getList();
                    const auto rowProbe = inWindow (*window, list, { list.getWidth() - 20, 4 });
                    EXPECT_EQ (image.getPixelAt (rowProbe.x, rowProbe.y), T::findCurrent (T::controlSurface))
                        << "an unselected theme row in " << themeName;
                }
            }

            // The second theme needs a newly opened dialog, so the pass waits until the first one
            // is really gone.
            static_cast<juce::DocumentWindow*> (window)->closeButtonPressed();
            ASSERT_TRUE (
                lyrevale::test::pumpMessagesUntil ([] { return SettingsDialog::getOpenWindow() == nullptr; }, 10000));

            auto options = std::make_unique<SimplifyChordOptions> (1, false);
            // The panel is drawn without ever being put on screen. The surface2 handed over here
            // is what the pixel at (3, 3) must show.
            DialogPanelWithOkClose body (std::move (options), 10, T::surface2, "Simplify All", "Close", true);
            const auto chordImage = body.createComponentSnapshot (body.getLocalBounds());
            lyrevale::test::savePng (chordImage, juce::String ("settings/Simplify Chords - ") + themeName + ".png");
            EXPECT_EQ (chordImage.getPixelAt (3, 3), T::findCurrent (T::surface2));
            EXPECT_GT (countColours (chordImage, body.getLocalBounds()), 6);
        }

        // Guards against both passes having painted with the same colours, which the checks within
        // one pass could not reveal.
        EXPECT_NE (pageBackgrounds["Prism"], pageBackgrounds["Lights"]);
        rig.context.commandManager = nullptr;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// A theme is loaded from the Themes page while the dialog stays open: the other pages show it too,
// the key list included (its editor hands its colours on only when it is built).
TEST (SettingsSnapshots, AThemeLoadedWhileTheDialogIsOpenReachesTheKeyCommandsPage)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        juce::ApplicationCommandManager commandManager;
        ListedCommands commands;
        commandManager.registerAllCommandsForTarget (&commands);
        lyrevale::test::SongPlayerRig rig;
        rig.context.audioEngine = rig.engine.get();
        rig.context.commandManager = &commandManager;
        AppTheme theme (false);

        ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
        SettingsDialog::showSettings (theme);
        auto* window = SettingsDialog::getOpenWindow();
        auto* tabs = SettingsDialog::getOpenTabs();
        ASSERT_NE (window, nullptr);
        // The key page is fetched while Prism is in force, so its editor already exists when the
        // theme changes below.
        auto* keys = dynamic_cast<KeystrokSettingsComponent*> (tabs->getTabContentComponent (2));
        ASSERT_TRUE (keys != nullptr && keys->getEditor() != nullptr);

        ASSERT_TRUE (theme.loadThemeFile ("Lights")) << theme.getLastError();
        tabs->setCurrentTabIndex (2);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        lyrevale::test::savePng (image, "settings/Key Commands - Lights loaded while open.png");

        // Below the few listed commands the list shows its background: the light theme's.
        auto* editor = keys->getEditor();
        // Probes 30 pixels from the left and 60 above the bottom edge. The expected colour is
        // looked up after the second load, so an editor still holding Prism's colours fails.
        const auto probe = inWindow (*window, *editor, { 30, editor->getHeight() - 60 });
        EXPECT_EQ (image.getPixelAt (probe.x, probe.y), T::findCurrent (T::controlSurface));

        static_cast<juce::DocumentWindow*> (window)->closeButtonPressed();
        ASSERT_TRUE (
            lyrevale::test::pumpMessagesUntil ([] { return SettingsDialog::getOpenWindow() == nullptr; }, 10000));
        rig.context.commandManager = nullptr;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
