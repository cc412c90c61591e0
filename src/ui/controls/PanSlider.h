#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The balance slider of the mixer strips: -1 (left) to 1 (right), a double-click returns to the
    centre. The span between the centre and the value is filled in the accent colour.
*/
class PanSlider : public juce::Slider
{
public:
    PanSlider();

    /** The x coordinate of a value on a track rectangle, the value clamped to the range. */
    float valueToPosition (double value, juce::Rectangle<float> track) const;

    void setSkew (float newSkew) noexcept { skew = newSkew; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;

    juce::Colour getAccentColour() const noexcept { return accentColour; }

private:
    void drawPanThumb (juce::Graphics& g, float left, float top, float height) const;

    juce::Colour trackColour { juce::Colour (0xff2a2a2a).brighter (0.1f) };
    juce::Colour accentColour { juce::Colour::fromRGB (255, 122, 24) };
    juce::Colour capColour { 0xff2e2e2e };
    float skew = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanSlider)
};
