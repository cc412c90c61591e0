#pragma once

#include "models/PianoBarDataModel.h"
#include "ui/workspace/BottomPanelContent.h"
#include "ui/workspace/PaneResizingGroup.h"
#include "ui/workspace/WorkspacePages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DspDataModel;
class OverviewWaveformComponent;
class WaveformWorkArea;

/** The left part of the workspace: the overview strip, the main viewer and the bottom panel stacked
    top to bottom. The main viewer is the timeline work area (waveform, stems or pitches) or the
    song sheet viewer, exactly one of them visible; while the on-screen piano is on, its keyboard bar
    covers the bottom of the visible viewer (at most 64 pixels).

    It stores the bottom panel's current tab as "BottomPanelActiveTab" in the current layout tree
    (the settings' "Layout" tree until a song binds its "Workspace" tree). Message thread only.
*/
class MainPanels : public juce::Component,
                   private PianoBarDataModel::Listener
{
public:
    static constexpr int overviewBaseHeight = 40;
    static constexpr int bottomPanelBaseHeight = 260;
    static constexpr int pianoBarMaxHeight = 64;
    static constexpr int songSheetMinimumHeight = 100;
    static constexpr int songSheetProportion = 1280;

    /** The models come from the data-model store (a missing one throws the store's error). */
    MainPanels (const juce::ValueTree& layoutTree, DspDataModel& dsp, const WorkspacePages& pages);
    ~MainPanels() override;

    //==============================================================================
    /** The overview band's height for a marker-lane scale t: 40 × (1 + (t − 1) / 3), rounded. */
    static int getOverviewHeight (float markerTracksScale) noexcept;

    /** The bottom panel's height at a bottom-panel scale: 260 × scale, rounded. */
    static int getBottomPanelHeight (float scale) noexcept;

    /** The bottom-panel scale shown: the chosen one, or less (never below 1) where the main panels are
        too low to hold the overview, the main viewer's minimum height and the bottom panel at the
        chosen scale, so that the bottom panel is never cut off.
    */
    static float getFittingBottomPanelScale (float chosen, int panelsHeight, int overviewHeight,
                                             int viewerMinimum) noexcept;

    /** Splits a viewer's bounds into the viewer and the piano bar at its bottom. */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> splitForPianoBar (juce::Rectangle<int> viewer) noexcept;

    //==============================================================================
    void updateLayout();
    void placePianoBar();
    void setPianoBarVisible (bool shown);

    void showWorkArea();
    void showSongSheet();
    bool isSongSheetShowing() const;

    void setLayoutTree (const juce::ValueTree& tree);
    const juce::ValueTree& getLayoutTree() const noexcept { return layoutTree; }

    void setBottomPanelVisible (bool shown);
    bool isBottomPanelVisible() const noexcept { return bottomPanelShown; }
    void setBottomPanelScale (float scale);
    float getBottomPanelScale() const noexcept { return bottomPanelScale; }
    /** The scale the bottom panel is shown at (getFittingBottomPanelScale for the current height). */
    float getShownBottomPanelScale() const noexcept { return shownBottomPanelScale; }

    /** Enables or disables the song's panels: overview, work area, song sheet and the bottom pages. */
    void setPanelsEnabled (bool enabled);

    /** The main viewer's view mode: 0 waveform, 1 stems, 2 pitches, 3 song sheet. */
    int getViewMode() const;
    void setViewMode (int mode);

    OverviewWaveformComponent& getOverviewStrip() noexcept { return *overview; }
    WaveformWorkArea& getWorkArea() noexcept { return *workArea; }
    juce::Component* getSongSheetViewer() noexcept { return songSheetViewer.get(); }
    juce::Component* getPianoBar() noexcept { return pianoBar.get(); }
    BottomPanelContent& getBottomPanel() noexcept { return bottomPanel; }
    vrdn::PaneResizingGroup& getPaneGroup() noexcept { return paneGroup; }

    /** Shows or hides the overview strip's lens over the work area's visible range. */
    void setOverviewLensVisible (bool visible);

    void resized() override;

private:
    void pianoBarShownChanged (bool shown) override;
    void showStoredBottomPage();

    std::unique_ptr<juce::Component> pianoBar;
    WorkspacePages::Factory makePianoBar;
    PianoBarDataModel* pianoModel = nullptr;
    vrdn::PaneResizingGroup paneGroup;
    std::unique_ptr<OverviewWaveformComponent> overview;
    std::unique_ptr<WaveformWorkArea> workArea;
    std::unique_ptr<juce::Component> songSheetViewer;
    BottomPanelContent bottomPanel;
    float bottomPanelScale = 1.0f;
    float shownBottomPanelScale = 1.0f;
    juce::ValueTree layoutTree;
    bool bottomPanelShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanels)
};
