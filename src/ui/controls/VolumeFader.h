#pragma once

#include "ui/controls/SliderOscSender.h"

/** The vertical gain fader of the mixer strips and the tools panel: 0 is silence, 1 unity and 2
    double, on a logarithmic travel that puts unity gain at about two thirds of the way up. The
    value box below shows two decimals; a double-click or an Alt-click returns to 1.0.
*/
class VolumeFader : public SliderOscSender
{
public:
    explicit VolumeFader (const juce::String& oscParameterName);

    /** A range from `start` to `end` whose value grows as 2^(steepness × proportion). */
    static juce::NormalisableRange<double> logarithmicRange (float start, float end, float steepness);

    /** The fader's range: 0 to 2 with steepness 2. */
    static const juce::NormalisableRange<double>& getVolumeFaderRange();

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;

    juce::Colour getFillTopColour() const noexcept { return fillTop; }
    juce::Colour getFillBottomColour() const noexcept { return fillBottom; }

    /** The cap drawn at the top `y` of its 24 x 14 box, centred on `centreX`. */
    static void drawFaderThumb (juce::Graphics& g, float centreX, float y, juce::Colour capColour,
                                juce::Colour fillTopColour);

private:
    juce::Colour trackColour { juce::Colour (0xff2a2a2a).brighter (0.1f) };
    juce::Colour fillTop { 0xff8a8a8a };
    juce::Colour fillBottom { 0xff3a3a3a };
    juce::Colour capColour { 0xff2e2e2e };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeFader)
};
