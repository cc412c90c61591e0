/*
 * Checks how MainPanels shares out its height and which page it shows. From the top come the
 * overview band, the main viewer, the piano bar cut from the viewer's lower end, and the bottom
 * panel. Two static helpers are tested on plain numbers; the other tests build the panels on a
 * TimelineRig and read the bounds after a resize, a model change or a page switch. WorkspacePages
 * supplies factories for the optional components, and the layout tree keeps the chosen pages.
 */
#include "TimelineRig.h"
#include "document/Identifiers.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/OverviewWaveformComponent.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <gtest/gtest.h>

TEST (MainPanels, TheOverviewBandGrowsWithTheMarkerLaneScale)
{
    struct Case
    {
        float scale;
        int height;
    };
    // The band grows more slowly than the scale: at 2.0 it is 53 high, not 80.
    for (const auto& c : { Case { 1.0f, 40 }, Case { 1.3f, 44 }, Case { 1.6f, 48 }, Case { 2.0f, 53 } })
        EXPECT_EQ (MainPanels::getOverviewHeight (c.scale), c.height) << c.scale;
}

TEST (MainPanels, ThePianoBarCoversTheBottomOfTheViewer)
{
    struct Case
    {
        juce::Rectangle<int> viewer, expectedViewer, expectedBar;
    };
    // The bar takes 64 px from the bottom: 400 - 64 leaves the viewer 336, and the bar starts at
    // 40 + 336 = 376. A viewer of 64 px or less goes to the bar entirely and keeps a height of 0,
    // never a negative one.
    const Case cases[] = {
        { { 0, 40, 800, 400 }, { 0, 40, 800, 336 }, { 0, 376, 800, 64 } },
        { { 0, 40, 800, 64 }, { 0, 40, 800, 0 }, { 0, 40, 800, 64 } },
        { { 0, 40, 800, 30 }, { 0, 40, 800, 0 }, { 0, 40, 800, 30 } },
    };
    for (const auto& c : cases)
    {
        const auto [viewer, bar] = MainPanels::splitForPianoBar (c.viewer);
        EXPECT_EQ (viewer, c.expectedViewer) << c.viewer.toString();
        EXPECT_EQ (bar, c.expectedBar) << c.viewer.toString();
    }
}

TEST (MainPanels, AShortWindowKeepsTheViewersMinimumAndPushesTheBottomPanelOut)
{
    // Declared before the panels so that it is destroyed after them; they are built on its
    // settings and models.
    lyrevale::test::TimelineRig rig;
    MainPanels panels (rig.context.settings->layout, rig.models.dsp, {});
    panels.setBottomPanelVisible (true);
    panels.setBounds (0, 0, 800, 300);

    int minimum = 0, maximum = 0, preferred = 0;
    auto& viewer = panels.getWorkArea();
    viewer.getPaneLimits (minimum, maximum, preferred);
    // With a minimum of 0, a viewer squeezed to nothing would pass the next check.
    ASSERT_GT (minimum, 0);
    EXPECT_EQ (viewer.getHeight(), minimum) << "the main viewer keeps its minimum";
    EXPECT_EQ (panels.getBottomPanel().getY(), 40 + minimum);
    EXPECT_GT (panels.getBottomPanel().getBottom(), panels.getHeight()) << "pushed below the visible area";

    const auto before = viewer.getBounds();
    panels.setSize (800, 0);
    EXPECT_EQ (viewer.getBounds(), before) << "a minimised window lays nothing out";
}

TEST (MainPanels, ThePianoBarFollowsThePianoModel)
{
    lyrevale::test::TimelineRig rig;
    WorkspacePages pages;
    // The factory counts its calls here, which shows whether the bar is made late and only once.
    int made = 0;
    pages.pianoBar = [&]
    {
        ++made;
        return std::make_unique<juce::Component>();
    };

    MainPanels panels (rig.context.settings->layout, rig.models.dsp, pages);
    panels.setBottomPanelVisible (false);
    panels.setBounds (0, 0, 800, 500);
    EXPECT_EQ (panels.getPianoBar(), nullptr) << "made on first use";

    rig.models.pianoBar.setShown (true);
    ASSERT_NE (panels.getPianoBar(), nullptr);
    // The bar's top is 500 - 64 = 436, and the viewer keeps what lies between 40 and 436, which is
    // 396 px.
    EXPECT_EQ (panels.getPianoBar()->getBounds(), juce::Rectangle<int> (0, 436, 800, 64));
    EXPECT_EQ (panels.getWorkArea().getBounds(), juce::Rectangle<int> (0, 40, 800, 396));

    rig.models.pianoBar.setShown (false);
    // Hiding takes the bar out of its parent but does not delete it, so the pointer stays valid.
    // The viewer gets the 64 px back: 500 - 40 = 460.
    EXPECT_EQ (panels.getPianoBar()->getParentComponent(), nullptr);
    EXPECT_EQ (panels.getWorkArea().getBounds(), juce::Rectangle<int> (0, 40, 800, 460));

    rig.models.pianoBar.setShown (true);
    EXPECT_EQ (made, 1) << "the bar is kept for the next time";
    EXPECT_EQ (panels.getPianoBar()->getParentComponent(), &panels);
}

TEST (MainPanels, TheSongSheetReplacesTheWorkAreaWhenThereIsOne)
{
    lyrevale::test::TimelineRig rig;
    auto& layout = rig.context.settings->layout;

    // Built with empty pages, so there is no factory to make a song sheet from.
    MainPanels without (layout, rig.models.dsp, {});
    without.showSongSheet();
    EXPECT_TRUE (without.getWorkArea().isVisible()) << "no song sheet viewer, nothing to switch to";

    WorkspacePages pages;
    pages.songSheetViewer = [] { return std::make_unique<juce::Component>(); };
    MainPanels panels (layout, rig.models.dsp, pages);
    panels.setBottomPanelVisible (true);
    panels.setBounds (0, 0, 800, 600);

    panels.showSongSheet();
    ASSERT_NE (panels.getSongSheetViewer(), nullptr);
    EXPECT_TRUE (panels.isSongSheetShowing());
    EXPECT_FALSE (panels.getWorkArea().isVisible());
    // The song sheet gets the same rectangle the work area has once it is shown again below, so
    // switching does not move the bottom panel.
    EXPECT_EQ (panels.getSongSheetViewer()->getBounds(), juce::Rectangle<int> (0, 40, 800, 300));
    // The switch is also written to the layout tree, with 3 standing for the song sheet.
    EXPECT_EQ ((int) layout[IDs::MainViewerDisplaying], 3);

    panels.showWorkArea();
    EXPECT_FALSE (panels.isSongSheetShowing());
    EXPECT_EQ (panels.getWorkArea().getBounds(), juce::Rectangle<int> (0, 40, 800, 300));
}

// A song file's bottom page beyond the four pages (written by hand or by another version) still
// shows a page, and what is stored back is that page.
TEST (MainPanels, ASongsUnknownBottomPageShowsTheNearestPage)
{
    lyrevale::test::TimelineRig rig;
    MainPanels panels (rig.context.settings->layout, rig.models.dsp, {});
    panels.setBottomPanelVisible (true);
    panels.setBounds (0, 0, 800, 700);
    auto& bottom = panels.getBottomPanel();

    const std::pair<juce::var, int> cases[] { { 9, BottomPanelContent::numPages - 1 }, { -1, 0 }, { 2, 2 } };
    for (const auto& [stored, shown] : cases)
    {
        // A new tree for each case, filled before it is handed over, so the stored page is already
        // there when the panels read it.
        juce::ValueTree song (IDs::Workspace);
        song.setProperty (IDs::BottomPanelActiveTab, stored, nullptr);
        panels.setLayoutTree (song);

        EXPECT_EQ (bottom.getCurrentTabIndex(), shown) << stored.toString();
        // A ValueTree is a handle to shared data, so the corrected page the panels write back can
        // be read through song: 9 has become the last page and -1 has become 0.
        EXPECT_EQ ((int) song[IDs::BottomPanelActiveTab], shown) << stored.toString();
        EXPECT_TRUE (bottom.getCurrentContentComponent() != nullptr) << stored.toString();
    }
}
