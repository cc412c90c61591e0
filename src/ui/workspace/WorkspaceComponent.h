#pragma once

#include "document/AudioDataModel.h"
#include "settings/AppSettings.h"
#include "ui/widgets/SlidingSidePanel.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/PaneResizeBar.h"
#include "ui/workspace/PaneResizingGroup.h"
#include "ui/workspace/RightSidebarContent.h"
#include "ui/workspace/WorkspacePages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class DataModelStore;
class DspDataModel;
class TransportModel;

/** Everything of the main window below the control bar: the main panels (overview strip, main
    viewer, bottom panel) and beside them the side panel, docked behind a splitter bar or undocked
    into a panel that slides in over the workspace on demand.

    It keeps the window-wide layout choices in the settings tree "Layout" it is built with ("IsBottomPanelVisible",
    "IsSidePanelDocked", "SidePanelWidth"), while the per-song view state ("MainViewerDisplaying",
    "BottomPanelActiveTab") follows the layout tree that setLayoutTree binds. The song's panels are
    enabled only while the audio model holds audio. Message thread only.
*/
class WorkspaceComponent : public juce::Component,
                           private AudioDataModel::Listener,
                           private AppSettings::ScaleListener
{
public:
    static constexpr int defaultSidePanelWidth = 218;
    static constexpr int minimumSidePanelWidth = 80;
    static constexpr int maximumSidePanelWidth = 550;
    static constexpr int splitterWidth = 5;
    static constexpr int slidingPanelExtraWidth = 20;
    static constexpr juce::CommandID showSongSheetCommand = 0x20001b;

    /** `layoutTree` is the settings tree "Layout"; the audio model must outlive the workspace. */
    WorkspaceComponent (juce::ValueTree& layoutTree, AudioDataModel& audio, DspDataModel& dsp,
                        TransportModel* transport, const WorkspacePages& pages = {});

    /** True when the store holds every model the workspace's panels are built with. */
    static bool hasRequiredModels (const DataModelStore& store);
    ~WorkspaceComponent() override;

    /** A stored side-panel width made valid: 218 when missing, else clamped to 80..550. */
    static int repairSidePanelWidth (const juce::var& stored);

    //==============================================================================
    /** Binds the view state of an opened song (its "Workspace" tree). */
    void setLayoutTree (const juce::ValueTree& tree);
    const juce::ValueTree& getLayoutTree() const noexcept { return layoutTree; }

    void setupSidePanel();
    /** Docks or undocks the side panel and stores the choice; while it has no pages the side panel
        stays closed whatever is asked and nothing is stored.
    */
    void setSidePanelDocked (bool docked);

    /** True when the side panel has a page to show. */
    bool hasSidePanelPages() const;
    bool isSidePanelDocked() const { return sidePanelDocked.get(); }

    void setBottomPanelVisible (bool visible);
    bool isBottomPanelVisible() const { return bottomPanelVisible.get(); }

    /** Switches the main viewer: 0 waveform, 1 stems, 2 pitches, 3 song sheet. */
    void showMainViewer (int viewer);
    int getMainViewerDisplaying() const;

    void setBottomPanelScale (float scale);
    void relayoutForTrackScale();
    void setPanelsEnabled (bool enabled);

    //==============================================================================
    // The View commands; `explicitState` is the state a remote-control invocation asks for.

    /** "Side panel": a docked panel undocks (hidden in the sliding panel), or docks again for an
        explicit on; an undocked one slides in or out.
    */
    void performSidePanelCommand (std::optional<bool> explicitState);

    /** "Dock the Side Panel": docks, or undocks for an explicit off. */
    void performDockSidePanelCommand (std::optional<bool> explicitState);

    /** "Bottom panel": shows or hides the bottom panel. */
    void performBottomPanelCommand (std::optional<bool> explicitState);

    /** True when the song sheet can be shown (a song sheet viewer exists and is not visible). */
    bool canShowSongSheet();

    //==============================================================================
    MainPanels& getMainPanels() noexcept { return panels; }
    RightSidebarContent& getSidePanelContent() noexcept { return sidePanelContent; }
    SlidingSidePanel& getSlidingPanel() noexcept { return slidingPanel; }
    vrdn::PaneResizeBar& getSplitterBar() noexcept { return splitterBar; }
    vrdn::PaneResizingGroup& getPaneGroup() noexcept { return paneGroup; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;
    void storeSidePanelWidthIfChanged();

    // AppSettings::ScaleListener: the settings dialog's choices take effect at once.
    void bottomPanelScaleChanged (float scale) override;
    void markerTracksScaleChanged (float scale) override;

    juce::ValueTree layoutTree;
    AudioDataModel& audioModel;
    MainPanels panels;
    vrdn::PaneResizingGroup paneGroup;
    vrdn::PaneResizeBar splitterBar { 1 };
    RightSidebarContent sidePanelContent;
    SlidingSidePanel slidingPanel { "Browsers", defaultSidePanelWidth, false };
    juce::CachedValue<bool> bottomPanelVisible;
    juce::CachedValue<bool> sidePanelDocked;
    juce::CachedValue<int> sidePanelWidth;
    juce::ValueTree settingsLayoutTree;
    AppSettings* scaleSettings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceComponent)
};
