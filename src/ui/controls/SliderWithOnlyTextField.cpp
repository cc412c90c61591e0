/*
 * Sets up a juce::Slider as a whole-number field; the interval of 1.0 makes values snap to whole
 * steps counted from the minimum.
 */
#include "ui/controls/SliderWithOnlyTextField.h"

SliderWithOnlyTextField::SliderWithOnlyTextField (const juce::String& name, double minimum, double maximum)
    : juce::Slider (name)
{
    setNumDecimalPlacesToDisplay (0);
    setRange (minimum, maximum, 1.0);
    setSliderStyle (juce::Slider::IncDecButtons);
    setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    setTextBoxStyle (juce::Slider::TextBoxLeft, false, 34, 22);
}
