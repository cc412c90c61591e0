#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button showing a triangle arrow that points left when its name holds "<" and right otherwise,
    with an optional text beside it; a disabled arrow is drawn grey at 30 % opacity.
*/
class ArrowButton2 : public juce::Button
{
public:
    ArrowButton2 (const juce::String& name, const juce::String& text);

    /** The colour the arrow is drawn in for the button's current state. */
    juce::Colour getArrowColour() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Path arrow;
    float inset = 6.0f;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrowButton2)
};
