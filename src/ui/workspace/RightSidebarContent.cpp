/*
 * Builds a tab for each page the supplied factories deliver and keeps the chosen tab index in the
 * settings tree. The pages belong to this object, and the tabs merely refer to them.
 */
#include "ui/workspace/RightSidebarContent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace RightSidebarContentDetail
{
// Returns an invalid tree without a context or settings. A ValueTree shares its data, so writing
// to the returned one changes the settings.
juce::ValueTree findUiState()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->uiState : juce::ValueTree();
}
} // namespace RightSidebarContentDetail

RightSidebarContent::RightSidebarContent (const WorkspacePages& supplied)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setName ("RightSidebarContent");
    setOutline (0);
    getTabbedButtonBar().setMinimumTabScaleFactor (0.25);
    setIndent (0);

    const std::pair<const char*, const WorkspacePages::Factory*> candidates[] = {
        { "Browser", &supplied.browser }, { "Playlist", &supplied.playlist }, { "Song Info", &supplied.songInfo }
    };

    for (const auto& [name, factory] : candidates)
    {
        auto page = *factory ? (*factory)() : nullptr;
        // Skipped pages take no index: without "Browser", "Playlist" is tab 0.
        if (page == nullptr)
            continue;

        // The name stays untranslated, so findPage works in any language.
        page->setName (name);
        addTab (juce::translate (name), juce::Colours::transparentBlack, page.get(), false);
        pages.push_back (std::move (page));
    }

    const auto uiState = RightSidebarContentDetail::findUiState();
    const auto stored = uiState.isValid() ? (int) uiState.getProperty (IDs::SB_ActiveTab, 0) : 0;
    // The stored index may come from a run with more pages: 2 becomes 1 when two tabs exist.
    if (getNumTabs() > 0)
        setCurrentTabIndex (juce::jlimit (0, getNumTabs() - 1, stored), true);
}

RightSidebarContent::~RightSidebarContent()
{
    auto uiState = RightSidebarContentDetail::findUiState();
    if (uiState.isValid() && getCurrentTabIndex() >= 0)
        uiState.setProperty (IDs::SB_ActiveTab, getCurrentTabIndex(), nullptr);

    // The tabs must let go of the pages before the vector deletes them.
    clearTabs();
}

juce::Component* RightSidebarContent::findPage (const juce::String& name) const
{
    for (auto& page : pages)
        if (page->getName() == name)
            return page.get();
    return nullptr;
}

void RightSidebarContent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));
    juce::TabbedComponent::paint (g);
}
