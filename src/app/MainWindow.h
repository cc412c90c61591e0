#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's single top-level document window. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& name, juce::ApplicationCommandManager& commandManager);
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
