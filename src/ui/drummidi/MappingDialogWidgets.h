#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DrumMidi
{
/** The colours of the drum mapping dialogs, taken from the look-and-feel in force. */
struct MappingDialogColours
{
    juce::Colour background, text, accent, outline, error;

    static MappingDialogColours of (const juce::Component& component);
};

/** A label of the drum mapping dialogs: its text only, dimmed when disabled, up to two lines. */
class MappingDialogLabel : public juce::Label
{
public:
    MappingDialogLabel() : juce::Label ({}, {}) {}
    void paint (juce::Graphics& g) override;
};

/** A button of the drum mapping dialogs. The property "mappingPrimary" makes it the panel's
    primary button (accent fill); the component name "Text" makes it a text button without frame.
*/
class MappingDialogButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace DrumMidi
