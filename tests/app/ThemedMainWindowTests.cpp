#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "document/NotesDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using T = ThemeColours;

struct NoRecentFiles : MainMenuModel::Host
{
    juce::RecentlyOpenedFilesList* getRecentFiles() override { return &recent; }
    void openRecentFile (int) override {}
    juce::RecentlyOpenedFilesList recent;
};

/** The application's menus, noting each one the menu bar asks for as it opens it. */
struct OpenedMenus : MainMenuModel
{
    using MainMenuModel::MainMenuModel;

    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override
    {
        opened.add (menuName);
        return MainMenuModel::getMenuForIndex (topLevelMenuIndex, menuName);
    }

    juce::StringArray opened;
};

/** The real main window with its menu bar, drawn by the application's look-and-feel in a theme. */
struct ThemedMainWindowTest : ::testing::Test
{
    ThemedMainWindowTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        context.store.add (transport);
        context.store.add (beats);
        context.store.add (viewArea);
        context.store.add (notes);
        context.commandManager = &commands;
        menu = std::make_unique<OpenedMenus> (commands, menuHost);
        window = std::make_unique<MainWindow> ("Lyrevale Pro 5", commands, nullptr, menu.get());
        window->setBounds (0, 0, 1280, 720);
        context.mainWindow = window.get();
        theme = std::make_unique<AppTheme> (true);
    }

    ~ThemedMainWindowTest() override
    {
        theme.reset();
        context.mainWindow = nullptr;
        window.reset();
        menu.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::Image snapshot (const juce::String& themeName)
    {
        EXPECT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        const auto image = settledSnapshot();
        lyrevale::test::getOutputDir().getChildFile ("themes").createDirectory();
        lyrevale::test::savePng (image, "themes/MainWindow - " + themeName + ".png");
        return image;
    }

    /** The window once its pending repaints and menu updates have run: every message posted so far
        has been handled and two pictures in a row agree (a loaded machine can deliver those
        messages later than any fixed wait). The menu bar is drawn as in the active window: an
        inactive window dims its captions, and with several test windows on one display which one
        is active is up to the others. */
    juce::Image settledSnapshot() const
    {
        juce::Image previous;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            EXPECT_TRUE (lyrevale::test::drainPostedMessages());
            window->getMenuBarComponent()->setEnabled (true);
            auto image = window->createComponentSnapshot (window->getLocalBounds());
            if (previous.isValid() && sameImage (previous, image))
                return image;
            previous = image;
        }
        return previous;
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** A pixel of the content below the menu bar, away from anything drawn on it. */
    juce::Colour contentPixel (const juce::Image& image) const
    {
        const auto content = window->getContentComponent()->getBoundsInParent();
        return image.getPixelAt (content.getCentreX(), content.getBottom() - 20);
    }

    /** The most common colour of the menu bar's strip, its background. */
    juce::Colour menuBarBackground (const juce::Image& image) const
    {
        const auto bar = window->getMenuBarComponent()->getBoundsInParent();
        std::map<juce::uint32, int> counts;
        for (int x = bar.getX(); x < bar.getRight(); x += 3)
            ++counts[image.getPixelAt (x, bar.getCentreY()).getARGB()];
        return juce::Colour (std::max_element (counts.begin(), counts.end(),
                                               [] (auto& a, auto& b) { return a.second < b.second; })
                                 ->first);
    }

    /** Presses the mouse on the menu bar at a point of it, as a user's click there does, and closes
        whatever menu that opened again.
    */
    void clickMenuBarAt (juce::Point<int> where) const
    {
        auto* bar = window->getMenuBarComponent();
        const auto now = juce::Time::getCurrentTime();
        const auto position = where.toFloat();
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), position,
                                      juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, bar, bar, now, position, now, 1, false);
        bar->mouseDown (press);
        bar->mouseUp (press.withNewPosition (position));
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    TransportModel transport;
    BeatsDataModel beats;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    juce::ApplicationCommandManager commands;
    NoRecentFiles menuHost;
    std::unique_ptr<OpenedMenus> menu;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AppTheme> theme;
};
} // namespace

TEST_F (ThemedMainWindowTest, TheMainWindowTakesEachBuiltInThemesColours)
{
    theme->getAvailableThemes();
    const auto names = theme->getThemeNames();
    ASSERT_EQ (names.size(), 14);

    for (const auto& name : names)
    {
        const auto image = snapshot (name);
        juce::Colour surface0;
        ASSERT_TRUE (theme->getColourByName ("Surface 0", surface0));

        // The window's content is drawn in the theme's lowest surface.
        EXPECT_EQ (contentPixel (image), surface0) << name;

        // The menu captions stand out from the bar behind them.
        const auto barColour = menuBarBackground (image);
        const auto bar = window->getMenuBarComponent()->getBoundsInParent();
        float strongest = 0.0f;
        for (int x = bar.getX(); x < bar.getX() + 200; ++x)
            for (int y = bar.getY(); y < bar.getBottom(); ++y)
                strongest = juce::jmax (strongest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness() -
                                                             barColour.getPerceivedBrightness()));
        EXPECT_GT (strongest, 0.35f) << name << ": menu captions barely differ from their bar";
    }
}

TEST_F (ThemedMainWindowTest, TwoThemesDrawTheWindowAsEachOneSays)
{
    const auto dark = snapshot ("Prism");
    const auto light = snapshot ("Lights");

    EXPECT_EQ (contentPixel (dark), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (contentPixel (light), juce::Colour (0xffcecece));
    EXPECT_NE (menuBarBackground (dark), menuBarBackground (light));
    EXPECT_LT (menuBarBackground (dark).getPerceivedBrightness(), menuBarBackground (light).getPerceivedBrightness());

    // Back to the first theme: the same picture again, nothing of the second one left. The menu
    // captions are left out of the pixel comparison: when several test windows share one display,
    // a caption can be drawn hovered or the bar inactive, which has nothing to do with the theme.
    const auto again = snapshot ("Prism");
    EXPECT_EQ (menuBarBackground (again), menuBarBackground (dark));

    const auto bar = window->getMenuBarComponent()->getBoundsInParent();
    int differing = 0;
    juce::Rectangle<int> where;
    for (int y = 0; y < dark.getHeight(); y += 2)
        for (int x = 0; x < dark.getWidth(); x += 2)
            if (! bar.contains (x, y) && dark.getPixelAt (x, y) != again.getPixelAt (x, y))
            {
                ++differing;
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }
    EXPECT_EQ (differing, 0) << "differing pixels within " << where.toString();
}

TEST_F (ThemedMainWindowTest, EveryMenuOpensFromTheBarAtEveryWindowWidth)
{
    ASSERT_TRUE (theme->loadThemeFile ("Prism")) << theme->getLastError();
    const auto allMenus = MainMenuModel::getAllMenuNames();
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);

    struct Case
    {
        int width;
        bool everyTitleInTheBar;
    };
    for (const auto& c : { Case { 500, false }, Case { 640, false }, Case { 800, true }, Case { 1280, true },
                           Case { 2560, true }, Case { 500, false } })
    {
        window->setSize (c.width, 400);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        ASSERT_EQ (bar->getWidth(), c.width);
        const auto titles = menu->getMenuBarNames();
        ASSERT_EQ (bar->getNumChildComponents(), titles.size()) << c.width;
        EXPECT_EQ (titles.size() == allMenus.size(), c.everyTitleInTheBar) << titles.joinIntoString (", ");

        // Every title of the bar lies whole within it, where a click opens its menu; the bar's items
        // are its children in the titles' order, each named by its accessible title.
        menu->opened.clear();
        int titlesWidth = 0;
        for (int i = 0; i < titles.size(); ++i)
        {
            auto* item = bar->getChildComponent (i);
            ASSERT_NE (item->getAccessibilityHandler(), nullptr);
            EXPECT_EQ (item->getAccessibilityHandler()->getTitle(), titles[i]) << c.width;

            const auto bounds = item->getBounds();
            EXPECT_TRUE (bar->getLocalBounds().contains (bounds))
                << titles[i] << " lies at " << bounds.toString() << " in a bar " << c.width << " wide";
            EXPECT_LT (lookAndFeel.getMenuBarFont (*bar, i, titles[i]).getStringWidth (titles[i]), bounds.getWidth())
                << titles[i] << " at " << c.width;
            titlesWidth += bounds.getWidth();

            menu->opened.removeString (titles[i]);
            clickMenuBarAt (bounds.getCentre());
            EXPECT_TRUE (menu->opened.contains (titles[i])) << "a click on " << titles[i] << " at " << c.width;
        }

        // The titles the bar has no room for are sub-menus of its last one, each as its title
        // would open it.
        auto reached = titles;
        if (!c.everyTitleInTheBar)
        {
            ASSERT_EQ (titles[titles.size() - 1], MainMenuModel::moreMenusName);
            reached.remove (titles.size() - 1);
            const auto more = menu->getMenuForIndex (titles.size() - 1, MainMenuModel::moreMenusName);
            for (juce::PopupMenu::MenuItemIterator it (more); it.next();)
            {
                const auto& entry = it.getItem();
                ASSERT_NE (entry.subMenu, nullptr) << entry.text;
                EXPECT_EQ (entry.subMenu->getNumItems(), menu->getMenuForIndex (0, entry.text).getNumItems())
                    << entry.text;
                reached.add (entry.text);
            }
        }
        EXPECT_EQ (reached, allMenus) << "at " << c.width << " px: " << reached.joinIntoString (", ");

        // A window wide enough for every title at its usual margin shows them as always.
        const juce::Font full ((float) bar->getHeight() * 0.7f);
        int fullWidth = 0;
        for (const auto& name : allMenus)
            fullWidth += full.getStringWidth (name) + bar->getHeight() + 6;
        if (fullWidth <= c.width)
        {
            EXPECT_EQ (titlesWidth, fullWidth) << c.width;
        }
    }
}
