#pragma once

#include "ui/workspace/LvTabbedComponent.h"
#include "ui/workspace/NoteEditorToolbar.h"
#include "ui/workspace/WorkspacePages.h"

#include <array>
#include <functional>
#include <memory>

class DspDataModel;

/** The workspace's bottom panel: the tabs "Tools", "Mixer/Stems", "Pitches" and "Analyzers" with
    two extras right of the tabs, the note editor toolbar (only on the "Pitches" page) and the
    on-screen piano toggle, each shown when the tab bar has room for it.

    The current page survives a restart through "BP.ActiveTab" of the settings tree "UiState":
    read when the panel is built and written when it is destroyed. Message thread only.
*/
class BottomPanelContent : public LvTabbedComponent
{
public:
    enum Page
    {
        toolsPage,
        mixerPage,
        pitchesPage,
        analyzersPage,
        numPages
    };

    static constexpr int pianoToggleWidth = 40;
    static constexpr int toolbarGap = 14;

    BottomPanelContent (DspDataModel* dsp, const WorkspacePages& pages);
    ~BottomPanelContent() override;

    /** Called after every tab change with the new index and name. */
    std::function<void (int index, const juce::String& name)> onTabChanged;

    /** Selects a page, with change notification. */
    void showTab (int index);

    /** Places the note editor toolbar and the piano toggle right of the tabs. */
    void layoutTabBarExtras();

    /** Hands the scale to every page that takes one. */
    void setPagesScale (float scale);

    juce::Component& getPage (Page page) noexcept { return *pagesHeld[(size_t) page]; }
    NoteEditorToolbar& getNoteEditorToolbar() noexcept { return toolbar; }

    void resized() override;
    void currentTabChanged (int newIndex, const juce::String& name) override;

    /** Where the extras go for a tab bar of that size whose tabs end at `tabsEdge`. */
    struct ExtrasLayout
    {
        bool showToolbar = false;
        bool showPianoToggle = false;
        juce::Rectangle<int> toolbarBounds;
        juce::Rectangle<int> pianoToggleBounds;
    };
    static ExtrasLayout computeExtrasLayout (juce::Rectangle<int> tabBarBounds, int tabsEdge, bool pitchesPage);

private:
    int getTabsEdge();

    std::array<std::unique_ptr<juce::Component>, numPages> pagesHeld;
    std::function<void (juce::Component&, float)> setPageScale;
    NoteEditorToolbar toolbar;
    bool built = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomPanelContent)
};
