#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SlidingSidePanel;

/** The header strip of a SlidingSidePanel: the panel's title and two icon buttons, "Pin" and
    "Dismiss", drawn in the theme's "Control Primary" (recoloured on every look-and-feel change).
*/
class SidePanelHeader : public juce::Component
{
public:
    explicit SidePanelHeader (SlidingSidePanel& owner);
    ~SidePanelHeader() override;

    juce::DrawableButton& getPinButton() noexcept { return pinButton; }
    juce::DrawableButton& getDismissButton() noexcept { return dismissButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void updateIcons();

    SlidingSidePanel& panel;
    juce::Label titleLabel;
    juce::DrawableButton pinButton { "Pin", juce::DrawableButton::ImageFitted };
    juce::DrawableButton dismissButton { "Dismiss", juce::DrawableButton::ImageFitted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanelHeader)
};
