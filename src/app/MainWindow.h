#pragma once

#include "ui/widgets/KeyListenerForwarder.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's single top-level document window.

    The command manager's key mappings listen to its keys; tool windows that forward their keys
    reach the same mappings through it.
*/
class MainWindow : public juce::DocumentWindow, public KeyListenerForwarder::Source
{
public:
    MainWindow (const juce::String& name, juce::ApplicationCommandManager& commandManager);
    ~MainWindow() override;

    void closeButtonPressed() override;

    juce::Array<juce::KeyListener*> getForwardedKeyListeners() const override;

private:
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
