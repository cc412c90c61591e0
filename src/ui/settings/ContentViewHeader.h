#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title band over a panel's content: the title in "On Primary" on a darkened "Control Primary". */
class ContentViewHeader : public juce::Component
{
public:
    explicit ContentViewHeader (const juce::String& title);

    const juce::String& getTitle() const noexcept { return title; }

    void paint (juce::Graphics& g) override;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentViewHeader)
};
