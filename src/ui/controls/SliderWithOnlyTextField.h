#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small whole-number entry field of the bottom panels (level boxes, loop counters, the count-in
    bar count): an editable 34 x 22 text box on the left of increment buttons that can also be
    dragged vertically, stepping by 1 between the minimum and the maximum.
*/
class SliderWithOnlyTextField : public juce::Slider
{
public:
    SliderWithOnlyTextField (const juce::String& name, double minimum, double maximum);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithOnlyTextField)
};
