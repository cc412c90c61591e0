#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The speed slider: a horizontal slider whose track, tick scale and pointer the look-and-feel
    draws; its value box is outlined in the thumb colour.
*/
class TempoSlider : public juce::Slider
{
public:
    explicit TempoSlider (const juce::String& name = {})
        : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
    {
        setName (name);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSlider)
};
