/*
 * Checks two tabbed panels: a bottom one with four fixed tabs and a side one whose tabs depend on
 * the page factories it is given. The room for the controls right of the bottom tabs is tested
 * first as a plain calculation, then on a live panel. Both panels keep their selected tab in the
 * settings' uiState, from which a panel built later restores it. Tests with live panels therefore
 * create a TimelineRig, whose context holds those settings, before any panel.
 */
#include "TimelineRig.h"
#include "document/Identifiers.h"
#include "ui/lookandfeel/SvgButton.h"
#include "ui/workspace/BottomPanelContent.h"
#include "ui/workspace/RightSidebarContent.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Blank components are enough, since the tests look only at tab indexes and names. With all three
// supplied, "Song Info" is the last tab, index 2.
WorkspacePages pagesWithSideBar()
{
    WorkspacePages pages;
    pages.browser = [] { return std::make_unique<juce::Component>(); };
    pages.playlist = [] { return std::make_unique<juce::Component>(); };
    pages.songInfo = [] { return std::make_unique<juce::Component>(); };
    return pages;
}
} // namespace

TEST (BottomPanelContent, ExtrasShowRightOfTheTabsWhenThereIsRoom)
{
    struct Case
    {
        const char* what;
        int barWidth;
        bool pitches;
        bool toolbar, piano;
        // Alone, the toolbar is 24 wide whether 38 or 65 pixels are free. Together with the piano
        // toggle it gets the free width less 42: 66 - 42 = 24, and for a bar of 1000, 396 - 42 =
        // 354.
        int toolbarWidth;
    };
    // The tabs end at 600 in a tab bar 30 high; "free" is the width after the tabs less 4.
    const Case cases[] = {
        { "Tools, free 39", 643, false, false, false, 0 },
        { "Tools, free 40", 644, false, false, true, 0 },
        { "Pitches, free 37", 641, true, false, false, 0 },
        { "Pitches, free 38: only Help", 642, true, true, false, 24 },
        { "Pitches, free 65", 669, true, true, false, 24 },
        { "Pitches, free 66: both", 670, true, true, true, 24 },
        { "Pitches with plenty of room", 1000, true, true, true, 354 },
        { "Tools with plenty of room", 1000, false, false, true, 0 },
    };

    // The rows come in pairs one pixel either side of a limit. For example, a bar of 644 leaves
    // 644 - 600 - 4 = 40 free, the least at which Tools shows the piano toggle, and 643 leaves one
    // too few.
    for (const auto& c : cases)
    {
        const auto layout = BottomPanelContent::computeExtrasLayout ({ 0, 0, c.barWidth, 30 }, 600, c.pitches);
        EXPECT_EQ (layout.showToolbar, c.toolbar) << c.what;
        EXPECT_EQ (layout.showPianoToggle, c.piano) << c.what;

        // Bounds are compared only for parts that are shown, so the zero widths in the other rows
        // are never used.
        if (layout.showToolbar)
        {
            EXPECT_EQ (layout.toolbarBounds.getX(), 614) << c.what << ": 14 pixels right of the last tab";
            EXPECT_EQ (layout.toolbarBounds.getWidth(), c.toolbarWidth) << c.what;
        }

        if (layout.showPianoToggle)
        {
            EXPECT_EQ (layout.pianoToggleBounds, juce::Rectangle<int> (c.barWidth - 42, 2, 40, 24))
                << c.what << ": 2 pixels from the top and the right";
        }
    }
}

TEST (BottomPanelContent, ThePitchesPageActivatesTheToolbarAndTheOthersHideIt)
{
    lyrevale::test::TimelineRig rig;
    BottomPanelContent panel (&rig.models.dsp, {});
    // Wide enough for the toolbar and the piano toggle together, so what is visible depends on the
    // page alone.
    panel.setBounds (0, 0, 1400, 260);

    std::vector<std::pair<int, juce::String>> changes;
    // Attached after the panel is built and sized, so the list holds just the two switches made
    // below.
    panel.onTabChanged = [&] (int index, const juce::String& name) { changes.emplace_back (index, name); };

    panel.showTab (BottomPanelContent::pitchesPage);
    auto& toolbar = panel.getNoteEditorToolbar();
    EXPECT_TRUE (toolbar.active);
    EXPECT_TRUE (toolbar.isVisible());
    EXPECT_TRUE (panel.getPianoToggle().isVisible());
    // The same 2 pixel margin as in the layout cases, measured here on the real tab bar.
    EXPECT_EQ (panel.getPianoToggle().getRight(), panel.getTabbedButtonBar().getWidth() - 2);

    panel.showTab (BottomPanelContent::toolsPage);
    EXPECT_FALSE (toolbar.active);
    EXPECT_FALSE (toolbar.isVisible()) << "switching away hides the toolbar at once";
    EXPECT_TRUE (panel.getPianoToggle().isVisible());

    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0], (std::pair<int, juce::String> (2, "Pitches")));
    EXPECT_EQ (changes[1], (std::pair<int, juce::String> (0, "Tools")));

    EXPECT_EQ (panel.getTabNames(), juce::StringArray ({ "Tools", "Mixer/Stems", "Pitches", "Analyzers" }));
    EXPECT_EQ (panel.getTabbedButtonBar().getName(), "BottomPanelContentTabs");
}

TEST (BottomPanelContent, SuppliedPagesAreShownAndScaled)
{
    lyrevale::test::TimelineRig rig;
    WorkspacePages pages;
    // Ownership of the page passes to the panel; this plain pointer is kept only to compare
    // addresses, which shows that the panel uses the supplied component itself.
    juce::Component* made = nullptr;
    pages.analyzers = [&]
    {
        auto page = std::make_unique<juce::Label> ("AnalyzersPanel", "analyzers");
        made = page.get();
        return page;
    };
    std::vector<std::pair<juce::String, float>> scaled;
    pages.setPageScale = [&] (juce::Component& page, float scale) { scaled.emplace_back (page.getName(), scale); };

    // The factories capture made and scaled by reference, so both are declared before the panel
    // and outlive it.
    BottomPanelContent panel (&rig.models.dsp, pages);
    EXPECT_EQ (&panel.getPage (BottomPanelContent::analyzersPage), made);
    EXPECT_EQ (panel.getTabContentComponent (BottomPanelContent::analyzersPage), made);

    panel.setPagesScale (1.2f);
    // One call for each tab, in tab order, although only one factory was supplied; hence index 3
    // is the analyzers page and 0 is Tools.
    ASSERT_EQ (scaled.size(), 4u);
    EXPECT_EQ (scaled[3], (std::pair<juce::String, float> ("AnalyzersPanel", 1.2f)));
    EXPECT_EQ (scaled[0], (std::pair<juce::String, float> ("Tools", 1.2f))) << "an empty page still gets the scale";
}

TEST (BottomPanelContent, TheBottomAndSidePagesAreRememberedAcrossARestart)
{
    lyrevale::test::TimelineRig rig;
    auto& context = rig.context;

    {
        // Both panels are gone at the end of this block, as when the program closes, before the
        // stored values are read and the settings reopened.
        BottomPanelContent bottom (&rig.models.dsp, {});
        RightSidebarContent side (pagesWithSideBar());
        EXPECT_EQ (bottom.getCurrentTabIndex(), 0) << "fresh settings";
        EXPECT_EQ (side.getCurrentTabIndex(), 0);
        bottom.showTab (BottomPanelContent::analyzersPage);
        side.setCurrentTabIndex (2);
    }
    EXPECT_EQ ((int) context.settings->uiState[IDs::BP_ActiveTab], 3);
    EXPECT_EQ ((int) context.settings->uiState[IDs::SB_ActiveTab], 2);

    context.reopenSettings();

    BottomPanelContent bottom (&rig.models.dsp, {});
    RightSidebarContent side (pagesWithSideBar());
    EXPECT_EQ (bottom.getCurrentTabIndex(), 3);
    EXPECT_EQ (side.getCurrentTabIndex(), 2);
    EXPECT_EQ (side.getCurrentTabName(), "Song Info");

    // A stored page beyond the pages there are selects the last one.
    context.settings->uiState.setProperty (IDs::BP_ActiveTab, 9, nullptr);
    BottomPanelContent clamped (&rig.models.dsp, {});
    // The stored 9 becomes 3, the last index of four tabs.
    EXPECT_EQ (clamped.getCurrentTabIndex(), 3);
}

// The side panel makes a tab only for a factory that is set, so an index does not identify a page:
// "Song Info" is tab 2 when all three are supplied, but the only tab here. findPage goes by name
// and gives null for a page that was left out.
TEST (RightSidebarContent, PagesTheProgramDoesNotSupplyAreLeftOut)
{
    // Not used by name, but it supplies the settings from which the panels read their last tab.
    lyrevale::test::TimelineRig rig;

    RightSidebarContent empty ({});
    EXPECT_EQ (empty.getNumTabs(), 0);
    EXPECT_EQ (empty.findPage ("Browser"), nullptr);

    WorkspacePages pages;
    pages.songInfo = [] { return std::make_unique<juce::Component>(); };
    RightSidebarContent one (pages);
    EXPECT_EQ (one.getTabNames(), juce::StringArray ("Song Info"));
    EXPECT_NE (one.findPage ("Song Info"), nullptr);
}
