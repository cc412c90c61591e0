#pragma once

#include "ui/widgets/FloatingToolWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "Keyboard Help" tool window: the title, a link to the documentation of every
    mouse and key command (when the deployment names one) and the keyboard map.
*/
class KeyboardHelpWindow : public juce::Component
{
public:
    KeyboardHelpWindow();
    ~KeyboardHelpWindow() override;

    /** Brings the keyboard help in `slot` to the front, or opens it there ("Keyboard Help", its place
        remembered under "KeyHelpPos", 830 by 470, centred over the main window the first time).
    */
    static FloatingToolWindow& show (FloatingToolWindow::OwnerSlot& slot);

    juce::HyperlinkButton& getShortcutsLink() noexcept { return shortcuts; }
    juce::ImageComponent& getMapImage() noexcept { return map; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label title;
    juce::HyperlinkButton shortcuts;
    juce::ImageComponent map;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardHelpWindow)
};
