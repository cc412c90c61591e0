/*
 * Maps a vertical fader's travel to gain on an exponential curve and draws the fader itself. The
 * constructor installs the shared range, after which the slider converts between position and
 * value through its two functions, and paint asks the slider where the current value lies. The
 * fill colours come from the look and feel and are taken again whenever it changes.
 */
#include "ui/controls/VolumeFader.h"

#include <cmath>

juce::NormalisableRange<double> VolumeFader::logarithmicRange (float start, float end, float steepness)
{
    // Every step is computed in single precision, so the fader's travel matches the gains that the
    // strips have always shown. A steepness of 0 would divide by zero: the travel is linear then.
    const float k = steepness;
    // Dividing by this makes the curve end exactly at 1. Testing it rather than the steepness also
    // covers a steepness so small that the power rounds to 1.
    const float denominator = std::exp2 (k) - 1.0f;
    const bool linear = denominator == 0.0f;

    juce::NormalisableRange<double> range (
        (double) start, (double) end,
        [k, denominator, linear] (double s, double e, double proportion)
        {
            const float fs = (float) s;
            const float fe = (float) e;
            const float p = (float) proportion;
            // With 0 to 2 and steepness 2, half way up gives (2 - 1) / 3 = 0.333 of the span, a
            // gain of 0.667.
            const float grown = linear ? p : (std::exp2 (k * p) - 1.0f) / denominator;
            return (double) (fs + (fe - fs) * grown);
        },
        [k, denominator, linear] (double s, double e, double value)
        {
            const float fs = (float) s;
            const float fe = (float) e;
            if (fe == fs)
                return 0.0;
            // The inverse of the function above: a gain of 1 is 0.5 of the span, so inner is 3 x
            // 0.5 + 1 = 2.5 and log2 (2.5) / 2 gives a position of 0.661.
            const float relative = ((float) value - fs) / (fe - fs);
            if (linear)
                return (double) relative;
            const float inner = denominator * relative + 1.0f;
            // The floor keeps the logarithm finite for a value far enough below the start to make
            // inner zero or negative.
            return (double) (std::log2 (juce::jmax (inner, 1.0e-30f)) / k);
        });
    range.interval = 0.0;
    return range;
}

const juce::NormalisableRange<double>& VolumeFader::getVolumeFaderRange()
{
    // Built once on first use, so the returned reference stays valid and faders copy the same
    // curve.
    static const auto volumeFaderRange = logarithmicRange (0.0f, 2.0f, 2.0f);
    return volumeFaderRange;
}

VolumeFader::VolumeFader (const juce::String& oscParameterName) : SliderOscSender (oscParameterName)
{
    setNormalisableRange (getVolumeFaderRange());
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
    setDoubleClickReturnValue (true, 1.0);
    setValue (1.0, juce::dontSendNotification);
}

juce::String VolumeFader::getTextFromValue (double value)
{
    return juce::String (value, 2);
}

double VolumeFader::getValueFromText (const juce::String& text)
{
    // "nan" reads as a number that no range check stops: it would reach the gain as it stands.
    const auto value = text.getDoubleValue();
    // Text that does not begin with a number reads as 0, which is silence; NaN keeps the present
    // value.
    return std::isnan (value) ? getValue() : value;
}

void VolumeFader::lookAndFeelChanged()
{
    // The slider's own handling makes the value box again in the new colours.
    SliderOscSender::lookAndFeelChanged();
    const auto accent = getLookAndFeel().findColour (juce::Slider::rotarySliderFillColourId);
    fillTop = accent.brighter (0.2f);
    fillBottom = accent.darker (1.9f);
    repaint();
}

void VolumeFader::drawFaderThumb (juce::Graphics& g, float centreX, float y, juce::Colour cap, juce::Colour fillTopColour)
{
    const juce::Rectangle<float> body (centreX - 12.0f, y, 24.0f, 14.0f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (body.translated (1.0f, 1.4f), 3.5f);

    g.setGradientFill (juce::ColourGradient (cap.brighter (0.18f), 0.0f, body.getY(), cap.darker (0.22f), 0.0f,
                                             body.getBottom(), false));
    g.fillRoundedRectangle (body, 3.5f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (body, 3.5f, 1.2f);

    const float gripWidth = 0.64f * 24.0f;
    const juce::Rectangle<float> grip (centreX - gripWidth * 0.5f, y + 6.0f, gripWidth, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle (grip.translated (0.0f, 0.7f), 2.0f);
    g.setColour (fillTopColour.withAlpha (0.2f));
    g.fillRoundedRectangle (grip, 2.0f);
}

void VolumeFader::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    const juce::Rectangle<float> track (x + (w - 8.0f) / 2.0f + 1.0f, y + 8.0f, 6.0f, juce::jmax (0.0f, h - 32.0f));
    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 3.0f);

    // The slider's position can lie outside the drawn track, so it is held within it. At silence
    // the level is then empty and no fill is drawn.
    const float t = juce::jlimit (track.getY(), track.getBottom(), (float) getPositionOfValue (getValue()));

    const auto level = track.withTop (t);
    if (! level.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient (fillTop, 0.0f, t, fillBottom, 0.0f, track.getBottom(), false));
        g.fillRoundedRectangle (level, 3.0f);
    }

    g.setColour (fillTop.withAlpha (0.3f));
    g.drawLine (track.getCentreX(), track.getY() + 2.0f, track.getCentreX(), track.getBottom() - 2.0f, 1.0f);

    // The cap is centred on the level but may pass either end of the track by only 2.1 pixels. At
    // a height of 200 the track runs from 8 to 176 and the cap's top from 5.9 to 164.1. The inner
    // maximum keeps the limits in order when the track is very short.
    const float capTop = juce::jlimit (track.getY() - 2.1f, juce::jmax (track.getY() - 2.1f, track.getBottom() - 11.9f),
                                       t - 7.0f);
    drawFaderThumb (g, x + w * 0.5f, capTop, capColour, fillTop);
}
