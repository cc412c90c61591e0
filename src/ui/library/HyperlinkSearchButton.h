#pragma once

#include "library/WebSearchApi.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A link whose click looks its text up in the on-line encyclopedia and opens the first article found
    in the web browser. The search runs on its own thread; the message thread never waits for it. A
    link that found nothing (or only an address outside the service) disables itself until setSearch
    is called again. Message thread only.
*/
class HyperlinkSearchButton : public juce::HyperlinkButton
{
public:
    /** `serviceAddress`: the encyclopedia's origin (see WebSearchApi). */
    explicit HyperlinkSearchButton (juce::String serviceAddress = {});
    ~HyperlinkSearchButton() override;

    /** Shows the link when `text` is not empty and enables it; `primarySearch` is looked up with
        `qualifier` (after a blank) first and alone second.
    */
    void setSearch (juce::Colour colour, const juce::String& text, const juce::String& primarySearch,
                    const juce::String& qualifier, float fontHeight, int fontStyleFlags);

    void setServiceAddress (const juce::String& address) { service = address; }

    /** Hands a found article to the browser (the program's browser opener unless replaced). */
    std::function<void (const juce::URL&)> openInBrowser;

    /** Called on the message thread after a search ended (whatever it found). */
    std::function<void()> onSearchFinished;

    bool isSearching() const noexcept { return search != nullptr; }
    const juce::String& getPrimarySearch() const noexcept { return primarySearch; }
    const juce::String& getQualifier() const noexcept { return qualifier; }

    void clicked() override;

private:
    void searchFinished();

    juce::String service, primarySearch, qualifier;
    std::unique_ptr<WebSearchApi> search;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HyperlinkSearchButton)
};
