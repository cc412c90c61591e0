/*
 * Draws a horizontal slider from -1 to 1 whose fill grows from the centre towards the value. The
 * base slider keeps the value and handles the input; paint turns the value into x positions with
 * valueToPosition and draws the track, the fill, the zero mark and then the thumb on top. The
 * accent colour is cached when the look and feel changes, and painting uses that copy.
 */
#include "ui/controls/PanSlider.h"

#include <cmath>

PanSlider::PanSlider()
{
    setRange (-1.0, 1.0, 0.0001);
    setDoubleClickReturnValue (true, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setValue (0.0, juce::dontSendNotification);
}

// On a track starting at 2 and 96 wide, 0.5 gives p = 0.75 and so x = 74. Values outside the range
// land on the track's ends, and an empty range gives the left end.
float PanSlider::valueToPosition (double value, juce::Rectangle<float> track) const
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    double p = 0.0;

    if (maximum > minimum)
        p = (juce::jlimit (minimum, maximum, value) - minimum) / (maximum - minimum);

    // Bends both halves as mirror images, so the centre and the ends stay put: with a skew of 2,
    // 0.75 becomes 0.875 and 0.25 becomes 0.125.
    if (skew != 1.0f)
    {
        if (p >= 0.5)
            p = 0.5 * (2.0 - std::pow (2.0 - 2.0 * p, (double) skew));
        else
            p = 0.5 * std::pow (2.0 * p, (double) skew);
    }

    return track.getX() + track.getWidth() * (float) p;
}

void PanSlider::lookAndFeelChanged()
{
    // The slider's own handling makes the value box (the mixer strip shows one) again in the new colours.
    juce::Slider::lookAndFeelChanged();
    accentColour = getLookAndFeel().findColour (juce::Slider::rotarySliderFillColourId);
    repaint();
}

void PanSlider::drawPanThumb (juce::Graphics& g, float left, float top, float height) const
{
    const juce::Rectangle<float> body (left, top, 10.0f, height);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (body.translated (1.0f, 1.4f), 1.5f);

    g.setGradientFill (juce::ColourGradient (capColour.brighter (0.18f), 0.0f, body.getY(), capColour.darker (0.22f),
                                             0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 1.5f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (body, 1.5f, 1.2f);

    // The grip stays at least 2 pixels clear of the thumb's top and bottom, up to a height of 10.
    const auto gripHeight = juce::jmin (10.0f, height - 4.0f);
    const juce::Rectangle<float> grip (body.getCentreX() - 1.0f, body.getCentreY() - gripHeight * 0.5f, 2.0f, gripHeight);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRect (grip.translated (0.7f, 0.0f));
    g.setColour (accentColour.brighter (0.2f).withAlpha (0.3f));
    g.fillRect (grip);
}

void PanSlider::paint (juce::Graphics& g)
{
    // The track and thumb keep to the slider's own band, above a text box when it has one: the thumb
    // with its outline and shadow stays inside it, rather than losing its top at the slider's edge
    // and covering the value below.
    const auto band = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    const auto bounds = getLocalBounds().toFloat().withY ((float) band.getY()).withHeight ((float) band.getHeight());
    // A band 18 high gives a thumb of 14, leaving 2 pixels above and below for outline and shadow;
    // from 24 up the thumb stays at 20.
    const float thumbHeight = juce::jlimit (8.0f, 20.0f, bounds.getHeight() - 4.0f);
    const float cy = bounds.getY() + 2.0f + juce::jmax (0.0f, bounds.getHeight() - 4.0f) / 2.0f;
    const juce::Rectangle<float> track (bounds.getX() + 2.0f, cy - 3.5f, juce::jmax (0.0f, bounds.getWidth() - 4.0f), 7.0f);

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 3.5f);

    const double value = getValue();
    const float zeroX = juce::jlimit (track.getX(), track.getRight(), valueToPosition (0.0, track));
    const float valueX = juce::jlimit (track.getX(), track.getRight(), valueToPosition (value, track));

    // At the centre the fill would have no width and its gradient no length, so it is left out.
    if (std::abs (value) > 1.0e-9)
    {
        const float left = juce::jmin (zeroX, valueX);
        // Running the gradient from zero to the value puts the bright end at the thumb on either
        // side.
        g.setGradientFill (juce::ColourGradient (accentColour.darker (0.9f), zeroX, cy, accentColour.brighter (0.2f),
                                                 valueX, cy, false));
        g.fillRect (juce::Rectangle<float> (left, track.getY(), std::abs (valueX - zeroX), track.getHeight()));
    }

    g.setColour (accentColour.brighter (0.2f).withAlpha (0.2f));
    g.drawLine (track.getX() + 5.0f, cy, track.getRight() - 5.0f, cy, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    const float tick = juce::jmin (7.5f, thumbHeight * 0.5f);
    g.drawLine (zeroX, cy - tick, zeroX, cy + tick, 1.2f);

    // Keeps the whole thumb on the track: on one from 2 to 98, full right would start at 93 and is
    // held at 88. The inner jmax keeps the limits in order when the track is narrower than the
    // thumb.
    const float thumbLeft = juce::jlimit (track.getX(), juce::jmax (track.getX(), track.getRight() - 10.0f), valueX - 5.0f);
    drawPanThumb (g, thumbLeft, cy - thumbHeight * 0.5f, thumbHeight);
}
