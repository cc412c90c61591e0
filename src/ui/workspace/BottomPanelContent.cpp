/*
 * Builds four pages from factories, hangs them in a tab bar and places two extras beside the tabs:
 * the note editor toolbar and the piano toggle. The pages belong to this class and the tabs merely
 * point at them, so they are made before the tabs and outlive them. Tab changes and resizes both
 * end in the layout of the extras, which measures the tabs and asks a pure function what fits. The
 * selected page is read from the settings tree in the constructor and written back in the
 * destructor.
 */
#include "ui/workspace/BottomPanelContent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/SvgButton.h"

namespace BottomPanelContentDetail
{
// Gives an invalid tree when the context or its settings do not exist, so callers test isValid()
// before they read or write.
juce::ValueTree findUiState()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->uiState : juce::ValueTree();
}

// The result is never null: an empty factory, or one that returns nothing, gives a plain
// component. The other methods dereference the pages without a check and rely on this.
std::unique_ptr<juce::Component> makePage (const WorkspacePages::Factory& factory, const char* name)
{
    auto page = factory ? factory() : nullptr;

    // A page whose panel the program does not supply yet stays empty.
    if (page == nullptr)
        page = std::make_unique<juce::Component>();

    // A page that brings its own name keeps it.
    if (page->getName().isEmpty())
        page->setName (name);
    return page;
}
} // namespace BottomPanelContentDetail

BottomPanelContent::BottomPanelContent (DspDataModel*, const WorkspacePages& pages)
    : LvTabbedComponent (juce::TabbedButtonBar::TabsAtTop)
    , setPageScale (pages.setPageScale)
{
    using namespace BottomPanelContentDetail;
    pagesHeld[toolsPage] = makePage (pages.tools, "Tools");
    pagesHeld[mixerPage] = makePage (pages.mixer, "Mixer/Stems");
    pagesHeld[pitchesPage] = makePage (pages.pitches, "Pitches");
    pagesHeld[analyzersPage] = makePage (pages.analyzers, "Analyzers");

    setName ("BottomPanelContent");
    setOutline (0);
    getTabbedButtonBar().setName ("BottomPanelContentTabs");
    getTabbedButtonBar().setMinimumTabScaleFactor (0.5);
    setIndent (5);

    const char* names[] = { "Tools", "Mixer/Stems", "Pitches", "Analyzers" };
    // The last argument, false, leaves ownership with pagesHeld; with true the tabs would delete
    // the pages a second time.
    for (int i = 0; i < numPages; ++i)
        addTab (juce::translate (names[i]), juce::Colours::transparentBlack, pagesHeld[(size_t) i].get(), false);

    getTabbedButtonBar().addAndMakeVisible (toolbar);
    // Adding the first tab selects it and so calls currentTabChanged. Until this flag is set that
    // call is ignored, and listeners hear nothing of a half-built panel.
    built = true;

    const auto uiState = findUiState();
    const auto stored = uiState.isValid() ? (int) uiState.getProperty (IDs::BP_ActiveTab, 0) : 0;
    // A stored index outside the pages is pulled to the nearest one: 7 becomes 3, and -1 becomes
    // 0.
    setCurrentTabIndex (juce::jlimit (0, numPages - 1, stored), true);
    // Needed even after the selection above: when the stored page is 0 it is already current, so
    // no change callback comes to lay out the extras.
    layoutTabBarExtras();
}

BottomPanelContent::~BottomPanelContent()
{
    // The index has to be saved before clearTabs(), which leaves no current tab. It is written
    // without an undo manager, so it does not become an undo step.
    auto uiState = BottomPanelContentDetail::findUiState();
    if (uiState.isValid() && getCurrentTabIndex() >= 0)
        uiState.setProperty (IDs::BP_ActiveTab, getCurrentTabIndex(), nullptr);

    // Clearing the tabs can report a tab change; with the flag down it is ignored. The tabs go
    // while the pages they point at still exist.
    built = false;
    clearTabs();
}

void BottomPanelContent::showTab (int index)
{
    setCurrentTabIndex (index, true);
}

void BottomPanelContent::setPagesScale (float scale)
{
    if (!setPageScale)
        return;

    for (auto& page : pagesHeld)
        setPageScale (*page, scale);
}

void BottomPanelContent::resized()
{
    LvTabbedComponent::resized();
    layoutTabBarExtras();
}

void BottomPanelContent::currentTabChanged (int newIndex, const juce::String& name)
{
    if (!built)
        return;

    // The bar lays out its tabs first, because the extras are placed from the tabs' right edges.
    getTabbedButtonBar().resized();
    layoutTabBarExtras();

    if (onTabChanged)
        onTabChanged (newIndex, name);
}

// Takes the largest right edge instead of the last tab's, and gives 0 for a bar without tabs.
int BottomPanelContent::getTabsEdge()
{
    auto& bar = getTabbedButtonBar();
    int edge = 0;

    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (auto* button = bar.getTabButton (i))
            edge = juce::jmax (edge, button->getRight());

    return edge;
}

// Works on sizes alone and touches no component. Example for a 600 x 28 bar whose tabs end at 300:
// the free width is 296 and the toolbar's room 282, so on the pitches page the toolbar starts at x
// 314; the toggle, if shown, lies at x 558, y 2, 40 wide.
BottomPanelContent::ExtrasLayout BottomPanelContent::computeExtrasLayout (juce::Rectangle<int> bar, int tabsEdge,
                                                                          bool pitches)
{
    ExtrasLayout result;
    auto area = bar.withZeroOrigin().reduced (2);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    const auto freeWidth = juce::jmax (0, bar.getWidth() - tabsEdge - 4);
    const auto room = juce::jmax (0, freeWidth - toolbarGap);
    const auto toolbarWidth = NoteEditorToolbar::arrange (room, area.getHeight(), pitches).width;

    result.showToolbar = pitches && room >= 24;
    // Beside a toolbar the toggle needs the toolbar's width plus 42: with a toolbar 200 wide, a
    // free width of 242 shows it and 241 does not.
    result.showPianoToggle = pitches ? (freeWidth >= toolbarWidth + 42 || (!result.showToolbar && freeWidth >= 40))
                                     : freeWidth >= 40;

    if (result.showPianoToggle)
    {
        const auto p = juce::jmin (area.getWidth(), pianoToggleWidth);
        result.pianoToggleBounds = { area.getRight() - p, area.getY(), p, 24 };
        area.removeFromRight (p);
        area.removeFromRight (juce::jmin (2, area.getWidth()));
    }

    if (result.showToolbar)
        result.toolbarBounds = { tabsEdge + toolbarGap, area.getY(), toolbarWidth, area.getHeight() };

    return result;
}

void BottomPanelContent::layoutTabBarExtras()
{
    auto& bar = getTabbedButtonBar();
    const auto pitches = getCurrentTabIndex() == pitchesPage;

    // The buttons are arranged again just when the page switches to or from the pitches, since
    // this method also runs on each resize.
    if (toolbar.active != pitches)
    {
        toolbar.active = pitches;
        toolbar.layoutButtons();
    }

    toolbar.refreshState();

    const auto layout = computeExtrasLayout (bar.getLocalBounds(), getTabsEdge(), pitches);
    toolbar.setVisible (layout.showToolbar);
    getPianoToggle().setVisible (layout.showPianoToggle);

    // A hidden extra keeps its old bounds, as its rectangle in the layout is empty.
    if (layout.showPianoToggle)
        getPianoToggle().setBounds (layout.pianoToggleBounds);

    if (layout.showToolbar)
        toolbar.setBounds (layout.toolbarBounds);
}
