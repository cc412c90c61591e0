#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small round help button: while the mouse is over it, a bubble shows its help text beside it.
    The pop-up is as wide as the text in a 17-pixel font, at most 300 pixels. Message thread only.
*/
class InfoButton : public juce::Button
{
public:
    InfoButton();
    ~InfoButton() override;

    /** Sets the help text (also the button's tooltip); an empty text changes nothing. */
    void setHelpText (const juce::String& text);
    const juce::String& getHelpText() const noexcept { return helpText; }

    /** The pop-up's width for the current text. */
    int getPopupWidth() const;

    /** True while the help bubble is on the screen. */
    bool isShowingHelp() const noexcept { return bubble != nullptr; }

    void showHelp();
    void hideHelp();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    juce::String helpText;
    std::unique_ptr<juce::BubbleMessageComponent> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoButton)
};
