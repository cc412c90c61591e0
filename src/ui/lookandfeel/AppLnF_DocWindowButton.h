#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A close, minimise or maximise button of a window's own title bar. In the main window it is a
    dark button with an accent icon; in every other window the colours swap (accent face, dark icon).
*/
class AppLnF_DocWindowButton : public juce::Button
{
public:
    /** The button for a juce::DocumentWindow button type (closeButton, minimiseButton or
        maximiseButton); nullptr for any other type.
    */
    static AppLnF_DocWindowButton* create (int buttonType);

    AppLnF_DocWindowButton (const juce::String& name, juce::Colour colour, juce::Path normalShape,
                            juce::Path toggledShape);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool isInMainWindow() const noexcept { return inMainWindow; }

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;
    bool inMainWindow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLnF_DocWindowButton)
};
