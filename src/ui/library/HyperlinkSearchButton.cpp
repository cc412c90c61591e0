#include "ui/library/HyperlinkSearchButton.h"

#include "document/UserDialogs.h"

HyperlinkSearchButton::HyperlinkSearchButton (juce::String serviceAddress)
    : service (std::move (serviceAddress))
{
    // The framework's launcher hands the address to a shell, which would expand a "$" or a backquote
    // in an article's name; the program's opener passes it on as one argument.
    openInBrowser = [] (const juce::URL& url) { getUserDialogs().openInBrowser (url); };
}

HyperlinkSearchButton::~HyperlinkSearchButton() = default;

void HyperlinkSearchButton::setSearch (juce::Colour colour, const juce::String& text, const juce::String& primary,
                                       const juce::String& qualifierText, float fontHeight, int fontStyleFlags)
{
    setVisible (text.isNotEmpty());
    if (text.isEmpty())
        return;

    setColour (juce::HyperlinkButton::textColourId, colour);
    setButtonText (text);
    setFont (juce::Font (fontHeight, fontStyleFlags), false, juce::Justification::centredLeft);
    primarySearch = primary;
    qualifier = qualifierText;
    setEnabled (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HyperlinkSearchButton::clicked()
{
    if (search != nullptr)
        return;

    search = std::make_unique<WebSearchApi> (service);
    search->onFinished = [this] { searchFinished(); };
    search->search (primarySearch, primarySearch + " " + qualifier, true);
}

void HyperlinkSearchButton::searchFinished()
{
    // The search object is still in its own callback here: it goes once that has returned.
    std::shared_ptr<WebSearchApi> finished (std::move (search));
    juce::MessageManager::callAsync ([finished] {});

    const auto link = finished->getResultLink();
    if (link.isEmpty() || !WebSearchApi::isOpenableLink (link, service) || !juce::URL (link).isWellFormed())
    {
        setEnabled (false);
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else if (openInBrowser != nullptr)
    {
        openInBrowser (juce::URL (link));
    }

    if (onSearchFinished != nullptr)
        onSearchFinished();
}
