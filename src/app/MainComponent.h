#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content: hosts the workspace, the control bar and the side panels. */
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
