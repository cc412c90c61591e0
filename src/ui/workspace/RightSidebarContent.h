#pragma once

#include "ui/workspace/WorkspacePages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The side panel's content: the pages "Browser", "Playlist" and "Song Info", in this order, of
    those the application supplies. The current page survives a restart through "SB.ActiveTab" of
    the settings tree "UiState": read when the content is built, written when it is destroyed.
    Message thread only.
*/
class RightSidebarContent : public juce::TabbedComponent
{
public:
    explicit RightSidebarContent (const WorkspacePages& pages);
    ~RightSidebarContent() override;

    /** The page of that name ("Browser", "Playlist", "Song Info"), or nullptr when it is not shown. */
    juce::Component* findPage (const juce::String& name) const;

    void paint (juce::Graphics& g) override;

private:
    std::vector<std::unique_ptr<juce::Component>> pages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightSidebarContent)
};
