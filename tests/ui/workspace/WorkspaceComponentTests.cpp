#include "TimelineRig.h"
#include "app/CommandIDs.h"
#include "app/WorkspaceCommands.h"
#include "document/Identifiers.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/OverviewWaveformComponent.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkspaceComponent.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using lyrevale::test::dragResizeBar;

/** A workspace over the application's models and fresh settings, 1000 by 700 pixels. */
struct WorkspaceFixture : ::testing::Test
{
    juce::ValueTree& layout() { return rig.context.settings->layout; }

    /** Pages with a side-panel page, so that the side panel has something to show. */
    static WorkspacePages withSidePage()
    {
        WorkspacePages pages;
        pages.browser = [] { return std::make_unique<juce::Component>(); };
        return pages;
    }

    WorkspaceComponent& build (const WorkspacePages& pages = withSidePage())
    {
        workspace.emplace (layout(), rig.models.audio, rig.models.dsp, &rig.models.transport, pages);
        workspace->setBounds (0, 0, 1000, 700);
        return *workspace;
    }

    /** Lets a slide of the sliding panel run to its end. */
    void finishSlide()
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&workspace->getSlidingPanel(), true);
    }

    lyrevale::test::TimelineRig rig;
    std::optional<WorkspaceComponent> workspace;
};
} // namespace

TEST_F (WorkspaceFixture, FreshSettingsGiveTheDefaultLayoutAndStoreItsKeys)
{
    auto& ws = build();
    auto& panels = ws.getMainPanels();

    EXPECT_TRUE (ws.isSidePanelDocked());
    EXPECT_TRUE (ws.isBottomPanelVisible());
    EXPECT_EQ (ws.getMainViewerDisplaying(), 0);

    // 1000 pixels: main panels 777, the splitter 5 and the side panel 218 at the right edge.
    EXPECT_EQ (panels.getBounds(), juce::Rectangle<int> (0, 0, 777, 700));
    EXPECT_EQ (ws.getSplitterBar().getBounds(), juce::Rectangle<int> (777, 0, 5, 700));
    EXPECT_EQ (ws.getSidePanelContent().getBounds(), juce::Rectangle<int> (782, 0, 218, 700));

    // Overview 40, the bottom panel 260 at the bottom, the main viewer between them.
    EXPECT_EQ (panels.getOverviewStrip().getBounds(), juce::Rectangle<int> (0, 0, 777, 40));
    EXPECT_EQ (panels.getBottomPanel().getBounds(), juce::Rectangle<int> (0, 440, 777, 260));
    EXPECT_EQ (panels.getWorkArea().getBounds(), juce::Rectangle<int> (0, 40, 777, 400));

    for (const auto& key : { IDs::IsBottomPanelVisible, IDs::IsSidePanelDocked, IDs::SidePanelWidth })
        EXPECT_TRUE (layout().hasProperty (key)) << key.toString();
    EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], 218);

    // A wider window keeps the docked side panel's width.
    ws.setSize (1400, 700);
    EXPECT_EQ (ws.getSidePanelContent().getBounds(), juce::Rectangle<int> (1182, 0, 218, 700));
}

// Without pages the side panel would be an empty column beside the song: it stays closed and its
// command can do nothing, while the stored choice waits for pages.
TEST_F (WorkspaceFixture, ASidePanelWithoutPagesStaysClosed)
{
    auto& ws = build (WorkspacePages {});

    EXPECT_FALSE (ws.hasSidePanelPages());
    EXPECT_EQ (ws.getMainPanels().getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_EQ (ws.getSidePanelContent().getParentComponent(), nullptr);
    EXPECT_FALSE (ws.getSplitterBar().isShowing());
    EXPECT_FALSE (ws.getSlidingPanel().isVisible());

    ws.performSidePanelCommand (std::nullopt);
    ws.performSidePanelCommand (true);
    ws.performDockSidePanelCommand (false);
    ws.performSidePanelCommand (true);
    finishSlide();
    EXPECT_EQ (ws.getMainPanels().getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_FALSE (ws.getSlidingPanel().isVisible());
    EXPECT_TRUE (ws.isSidePanelDocked()) << "the stored choice is left alone";
}

TEST_F (WorkspaceFixture, AStoredSidePanelWidthIsRepairedAndStored)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };
    for (const auto& c : { Case { juce::var(), 218 }, Case { 40, 80 }, Case { 900, 550 }, Case { 300, 300 },
                           Case { 80, 80 }, Case { 550, 550 }, Case { "lots", 80 } })
    {
        EXPECT_EQ (WorkspaceComponent::repairSidePanelWidth (c.stored), c.expected) << c.stored.toString();

        workspace.reset();
        if (c.stored.isVoid())
            layout().removeProperty (IDs::SidePanelWidth, nullptr);
        else
            layout().setProperty (IDs::SidePanelWidth, c.stored, nullptr);

        auto& ws = build();
        EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], c.expected) << "stored for " << c.stored.toString();
        EXPECT_EQ (ws.getSidePanelContent().getWidth(), c.expected) << c.stored.toString();
    }
}

TEST_F (WorkspaceFixture, DraggingTheSplitterStopsAtTheSidePanelsLimitsAndStoresTheWidth)
{
    auto& ws = build();

    dragResizeBar (ws.getSplitterBar(), -2000);
    EXPECT_EQ (ws.getSidePanelContent().getWidth(), 550);
    EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], 550);

    dragResizeBar (ws.getSplitterBar(), 2000);
    EXPECT_EQ (ws.getSidePanelContent().getWidth(), 80);
    EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], 80);

    dragResizeBar (ws.getSplitterBar(), -40);
    EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], 120);
    EXPECT_EQ (ws.getSidePanelContent().getRight(), 1000);
}

TEST_F (WorkspaceFixture, TheSidePanelCommandUndocksThenSlidesThePanelInAndPinDocksIt)
{
    auto& ws = build();
    auto& sliding = ws.getSlidingPanel();

    ws.performSidePanelCommand (std::nullopt);
    finishSlide();
    EXPECT_FALSE (ws.isSidePanelDocked());
    EXPECT_FALSE ((bool) layout()[IDs::IsSidePanelDocked]);
    EXPECT_FALSE (sliding.isPanelShowing()) << "undocking leaves the panel hidden";
    EXPECT_EQ (sliding.getContentComponent(), &ws.getSidePanelContent());
    EXPECT_EQ (sliding.getPanelWidth(), 238) << "20 pixels wider than the stored width";
    EXPECT_EQ (ws.getMainPanels().getWidth(), 1000) << "the main panels take the whole width";
    EXPECT_GE (sliding.getX(), 1000) << "hidden beyond the right edge";

    ws.performSidePanelCommand (std::nullopt);
    finishSlide();
    EXPECT_TRUE (sliding.isPanelShowing());
    EXPECT_EQ (sliding.getBounds(), juce::Rectangle<int> (762, 0, 238, 700));

    ws.performSidePanelCommand (false);
    finishSlide();
    EXPECT_FALSE (sliding.isPanelShowing()) << "a remote control's off slides it out";
    ws.performSidePanelCommand (false);
    finishSlide();
    EXPECT_FALSE (sliding.isPanelShowing()) << "off twice stays off";

    sliding.onPinClicked();
    finishSlide();
    EXPECT_TRUE (ws.isSidePanelDocked());
    EXPECT_EQ (sliding.getContentComponent(), nullptr);
    EXPECT_EQ (ws.getSidePanelContent().getParentComponent(), &ws);
    EXPECT_EQ (ws.getSidePanelContent().getBounds(), juce::Rectangle<int> (782, 0, 218, 700))
        << "docked again at the stored width";
    EXPECT_EQ ((int) layout()[IDs::SidePanelWidth], 218);

    ws.performSidePanelCommand (true);
    EXPECT_TRUE (ws.isSidePanelDocked()) << "an explicit on keeps a docked panel docked";

    ws.performDockSidePanelCommand (false);
    EXPECT_FALSE (ws.isSidePanelDocked()) << "an explicit off undocks";
    ws.performSidePanelCommand (true);
    finishSlide();
    EXPECT_TRUE (sliding.isPanelShowing()) << "an explicit on slides the undocked panel in";
    ws.performDockSidePanelCommand (std::nullopt);
    EXPECT_TRUE (ws.isSidePanelDocked());
}

TEST_F (WorkspaceFixture, TheBottomPanelCommandHidesAndShowsItAndTheChoiceIsStored)
{
    auto& ws = build();
    auto& panels = ws.getMainPanels();

    ws.performBottomPanelCommand (std::nullopt);
    EXPECT_FALSE (ws.isBottomPanelVisible());
    EXPECT_FALSE ((bool) layout()[IDs::IsBottomPanelVisible]);
    EXPECT_EQ (panels.getBottomPanel().getParentComponent(), nullptr);
    EXPECT_EQ (panels.getWorkArea().getBounds(), juce::Rectangle<int> (0, 40, 777, 660));

    ws.performBottomPanelCommand (true);
    EXPECT_TRUE (ws.isBottomPanelVisible());
    EXPECT_EQ (panels.getBottomPanel().getBounds(), juce::Rectangle<int> (0, 440, 777, 260));

    workspace.reset();
    layout().setProperty (IDs::IsBottomPanelVisible, false, nullptr);
    build();
    EXPECT_EQ (workspace->getMainPanels().getBottomPanel().getParentComponent(), nullptr)
        << "a new workspace follows the stored choice";
}

TEST_F (WorkspaceFixture, TheBottomPanelScaleSetsItsHeight)
{
    struct Case
    {
        float scale;
        int height;
        int indent;
    };
    // Tall enough for the overview, the work area's minimum and the largest bottom panel.
    auto& ws = build();
    ws.setSize (1000, 900);
    for (const auto& c : { Case { 1.0f, 260, 5 }, Case { 1.2f, 312, 2 }, Case { 1.5f, 390, 2 } })
    {
        ws.setBottomPanelScale (c.scale);
        const auto& bottom = ws.getMainPanels().getBottomPanel();
        EXPECT_EQ (bottom.getHeight(), c.height) << c.scale;
        EXPECT_EQ (bottom.getBottom(), 900) << c.scale;
        EXPECT_EQ (MainPanels::getBottomPanelHeight (c.scale), c.height);
    }

    workspace.reset();
    rig.context.settings->appSettings.setProperty (IDs::BottomPanelScaleFactor, 1.5f, nullptr);
    build().setSize (1000, 900);
    EXPECT_EQ (workspace->getMainPanels().getBottomPanel().getHeight(), 390) << "the stored scale applies at once";
}

TEST_F (WorkspaceFixture, TheSettingsScalesActAtOnceAndTheBottomPanelFitsALowWindow)
{
    auto& ws = build();
    ws.setSize (1000, 900);
    auto& settings = *rig.context.settings;
    auto& panels = ws.getMainPanels();

    settings.setBottomPanelScaleFactor (1.2f);
    EXPECT_EQ (panels.getBottomPanel().getHeight(), 312) << "no restart needed";
    settings.setMarkerTracksScaleFactor (2.0f);
    EXPECT_EQ (AppLookAndFeel::getMarkerTracksScale(), 2.0f);
    EXPECT_EQ (panels.getOverviewStrip().getHeight(), 53);
    EXPECT_EQ (panels.getWorkArea().getY(), 53);
    settings.setMarkerTracksScaleFactor (1.0f);
    EXPECT_EQ (panels.getOverviewStrip().getHeight(), 40);

    // Too low for the overview, the viewer's minimum and a 1.5 bottom panel: the panel is shown
    // smaller, wholly inside the window, and at its chosen size again once there is room.
    settings.setBottomPanelScaleFactor (1.5f);
    int minimum = 0, maximum = 0, preferred = 0;
    panels.getWorkArea().getPaneLimits (minimum, maximum, preferred);
    const auto low = 40 + minimum + 300;
    ws.setSize (1000, low);
    EXPECT_EQ (panels.getBottomPanel().getBottom(), low);
    EXPECT_GE (panels.getBottomPanel().getY(), panels.getWorkArea().getY() + minimum);
    EXPECT_LT (panels.getShownBottomPanelScale(), 1.5f);
    EXPECT_GE (panels.getShownBottomPanelScale(), 1.0f);
    ws.setSize (1000, 900);
    EXPECT_EQ (panels.getBottomPanel().getHeight(), 390);
    EXPECT_EQ (panels.getShownBottomPanelScale(), 1.5f);

    // Never below the normal size, and the settings dialog's own calls change nothing more.
    EXPECT_EQ (MainPanels::getFittingBottomPanelScale (1.5f, 300, 40, 200), 1.0f);
    EXPECT_EQ (MainPanels::getFittingBottomPanelScale (1.0f, 300, 40, 200), 1.0f);
    EXPECT_EQ (MainPanels::getFittingBottomPanelScale (1.5f, 40 + 200 + 390, 40, 200), 1.5f);
}

TEST_F (WorkspaceFixture, ViewerCommandsSelectTheBottomPageAndAnOpenedSongKeepsItsOwnState)
{
    auto& ws = build();
    auto& bottom = ws.getMainPanels().getBottomPanel();

    ws.showMainViewer (2);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 2);
    EXPECT_EQ ((int) layout()[IDs::MainViewerDisplaying], 2);
    EXPECT_EQ ((int) layout()[IDs::BottomPanelActiveTab], 2) << "before a song, the settings hold the page";

    // A song without a "Workspace" state gets one with an empty "Layout" child and the waveform view.
    juce::ValueTree songWorkspace (IDs::Workspace);
    ws.setLayoutTree (songWorkspace);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 0);
    EXPECT_TRUE (songWorkspace.getChildWithName (IDs::Layout).isValid());
    EXPECT_EQ (songWorkspace.getChildWithName (IDs::Layout).getNumProperties(), 0);

    bottom.showTab (3);
    EXPECT_EQ ((int) songWorkspace[IDs::BottomPanelActiveTab], 3) << "after a song is bound, its tree holds the page";
    EXPECT_EQ ((int) layout()[IDs::BottomPanelActiveTab], 2);

    juce::ValueTree another (IDs::Workspace);
    another.setProperty (IDs::BottomPanelActiveTab, 1, nullptr);
    ws.setLayoutTree (another);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 1);
    ws.setLayoutTree (songWorkspace);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 3);
}

// The overview's lens frames what the work area shows: it goes with the song sheet and comes back
// with the work area, also when the next song opened brings the work area back.
TEST_F (WorkspaceFixture, TheOverviewLensComesBackWithTheWorkAreaOfTheNextSong)
{
    auto pages = withSidePage();
    pages.songSheetViewer = [] { return std::make_unique<juce::Component>(); };
    auto& ws = build (pages);
    ASSERT_TRUE (rig.models.audio.setExtractedVideoAudio ("song.wav", std::make_shared<juce::AudioBuffer<float>> (2, 4410),
                                                          44100.0)
                     .wasOk());
    auto& panels = ws.getMainPanels();
    auto& lens = panels.getOverviewStrip().getRegionMarker();

    ws.showMainViewer (3);
    ASSERT_TRUE (panels.isSongSheetShowing());
    ASSERT_FALSE (lens.isVisible());

    for (const auto viewer : { 0, 2 })
    {
        ws.showMainViewer (3);
        juce::ValueTree song (IDs::Workspace);
        song.setProperty (IDs::MainViewerDisplaying, viewer, nullptr);
        ws.setLayoutTree (song);

        EXPECT_TRUE (panels.getWorkArea().isVisible()) << "viewer " << viewer;
        EXPECT_EQ (panels.getWorkArea().getViewMode(), viewer);
        EXPECT_TRUE (lens.isVisible()) << "viewer " << viewer;
    }
}

// Before any song the viewer is kept in the settings: the song sheet left showing comes back at the
// next start as the song sheet, not as the waveform view that the control bar and the View menu
// would call the song sheet.
TEST_F (WorkspaceFixture, TheSongSheetLeftShowingBeforeASongComesBackAtTheNextStart)
{
    auto pages = withSidePage();
    pages.songSheetViewer = [] { return std::make_unique<juce::Component>(); };

    {
        auto& ws = build (pages);
        ws.showMainViewer (3);
        ASSERT_EQ ((int) layout()[IDs::MainViewerDisplaying], 3);
    }

    workspace.reset();
    auto& ws = build (pages);
    auto& panels = ws.getMainPanels();
    EXPECT_EQ (ws.getMainViewerDisplaying(), 3);
    EXPECT_TRUE (panels.isSongSheetShowing());
    EXPECT_FALSE (panels.getWorkArea().isVisible());
    EXPECT_FALSE (panels.getOverviewStrip().getRegionMarker().isVisible());
    EXPECT_FALSE (ws.canShowSongSheet());
    EXPECT_EQ (panels.getSongSheetViewer()->getBounds(), juce::Rectangle<int> (0, 40, 777, 400))
        << "the song sheet takes the viewer's place";

    // Back to the waveform, which the next start shows as well.
    ws.showMainViewer (0);
    workspace.reset();
    EXPECT_FALSE (build (pages).getMainPanels().isSongSheetShowing());
}

TEST_F (WorkspaceFixture, TheSongPanelsAreEnabledOnlyWhileThereIsAudio)
{
    auto& ws = build();
    auto& panels = ws.getMainPanels();
    auto& tools = panels.getBottomPanel().getPage (BottomPanelContent::toolsPage);

    EXPECT_FALSE (panels.getWorkArea().isEnabled()) << "no audio loaded";
    EXPECT_FALSE (panels.getOverviewStrip().isEnabled());
    EXPECT_FALSE (tools.isEnabled());

    // A soundtrack installed at once, as a video's is, then the audio dropped again.
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, 44100);
    audio->clear();
    ASSERT_TRUE (rig.models.audio.setExtractedVideoAudio ("song.wav", audio, 44100.0).wasOk());
    EXPECT_TRUE (panels.getWorkArea().isEnabled());
    EXPECT_TRUE (panels.getOverviewStrip().isEnabled());
    EXPECT_TRUE (tools.isEnabled());

    rig.models.audio.clearAudio();
    EXPECT_FALSE (panels.getWorkArea().isEnabled());
    EXPECT_FALSE (tools.isEnabled());

    // A workspace built while audio is loaded starts enabled.
    ASSERT_TRUE (rig.models.audio.setExtractedVideoAudio ("song.wav", std::make_shared<juce::AudioBuffer<float>> (2, 4410),
                                                          44100.0)
                     .wasOk());
    workspace.reset();
    EXPECT_TRUE (build().getMainPanels().getWorkArea().isEnabled());
}

// Opening the Mixer/Stems page brings the stems into the main viewer, except over the song sheet.
TEST_F (WorkspaceFixture, OpeningTheMixerPageAsksForTheStemsViewUnlessTheSongSheetIsShown)
{
    auto& ws = build();
    ws.setVisible (true);

    const std::pair<int, bool> cases[] { { 0, true }, { 1, false }, { 2, true }, { 3, false } };
    for (auto [viewer, asks] : cases)
    {
        if (viewer == 3) // the song sheet (this workspace has no song sheet viewer to show)
            layout().setProperty (IDs::MainViewerDisplaying, 3, nullptr);
        else
            ws.showMainViewer (viewer);

        std::vector<juce::CommandID> invoked;
        WorkspaceCommands::mixerPageShown (ws, rig.context, [&] (juce::CommandID id) { invoked.push_back (id); });
        EXPECT_EQ (invoked, asks ? std::vector<juce::CommandID> { CommandIDs::showStems } : std::vector<juce::CommandID> {})
            << "viewer " << viewer;
    }
}

// The player switching between the song's audio and the stem mixer brings the matching viewer,
// except over the pitch viewer and the song sheet.
TEST_F (WorkspaceFixture, TheViewerFollowsThePlayersSwitchBetweenTheSongAndItsStems)
{
    auto pages = withSidePage();
    pages.songSheetViewer = [] { return std::make_unique<juce::Component>(); };
    auto& ws = build (pages);
    ASSERT_TRUE (rig.models.audio.setExtractedVideoAudio ("song.wav", std::make_shared<juce::AudioBuffer<float>> (2, 4410),
                                                          44100.0)
                     .wasOk());
    auto& area = ws.getMainPanels().getWorkArea();
    auto& view = area.getWaveformView();
    auto& bottom = ws.getMainPanels().getBottomPanel();
    ws.showMainViewer (0);
    ASSERT_EQ (area.getViewMode(), 0);

    view.playerSourceSwitched (nullptr, true);
    EXPECT_EQ (area.getViewMode(), 1) << "the stems view for the stem mixer";
    EXPECT_EQ (ws.getMainViewerDisplaying(), 1);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 1);

    view.playerSourceSwitched (nullptr, false);
    EXPECT_EQ (area.getViewMode(), 0) << "the waveform view for the song's audio";
    EXPECT_EQ (bottom.getCurrentTabIndex(), 0);

    ws.showMainViewer (2);
    view.playerSourceSwitched (nullptr, true);
    EXPECT_EQ (area.getViewMode(), 2);
    EXPECT_EQ (bottom.getCurrentTabIndex(), 2);

    ws.showMainViewer (1);
    ws.showMainViewer (3);
    view.playerSourceSwitched (nullptr, false);
    EXPECT_EQ (ws.getMainViewerDisplaying(), 3);
    EXPECT_FALSE (area.isVisible());
}
