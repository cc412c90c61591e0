/*
 * Builds a triangle path once, turned according to the button's name, and at each paint scales a
 * copy of it into the square at the button's left end. Text, if there is some, takes the width
 * right of that square, and the look-and-feel draws the background beneath both.
 */
#include "ui/tools/ArrowButton2.h"

ArrowButton2::ArrowButton2 (const juce::String& name, const juce::String& buttonText)
    : juce::Button (name)
    , text (buttonText)
{
    // The triangle first points up, its tip at (11, 0). A quarter turn clockwise about the centre
    // (11, 11) brings the tip to (22, 11), pointing right; three quarters bring it to (0, 11),
    // pointing left.
    arrow.addTriangle (11.0f, 0.0f, 22.0f, 22.0f, 0.0f, 22.0f);
    const auto angle = name.contains ("<") ? juce::MathConstants<float>::pi * 1.5f : juce::MathConstants<float>::halfPi;
    arrow.applyTransform (juce::AffineTransform::rotation (angle, 11.0f, 11.0f));
    setTooltip ({});
}

juce::Colour ArrowButton2::getArrowColour() const
{
    const auto colour = findColour (juce::TextButton::buttonOnColourId);

    if (isEnabled())
        return colour;

    // The mean of the three channels: 50, 205 and 50 add up to 305, which gives grey 102.
    const auto grey = (uint8_t) juce::roundToInt (255.0f * (colour.getRed() + colour.getGreen() + colour.getBlue()) / 765.0f);
    return juce::Colour (grey, grey, grey).withAlpha (0.3f);
}

void ArrowButton2::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId), highlighted, down);

    // A 22 by 22 button leaves a side of 10; at 12 pixels or less no arrow is drawn.
    const auto side = (float) juce::jmin (getWidth(), getHeight()) - 2.0f * inset;

    if (side > 0.0f)
    {
        auto shape = arrow;
        shape.applyTransform (shape.getTransformToScaleToFit ({ inset, inset, side, side }, false));
        g.setColour (getArrowColour());
        g.fillPath (shape);
    }

    if (text.isNotEmpty())
    {
        auto area = getLocalBounds();
        area.removeFromLeft (juce::jmin (getWidth(), juce::jmin (getWidth(), getHeight())));
        g.setFont (juce::jmin (0.75f * (float) getHeight(), 15.0f));
        g.setColour (findColour (juce::Label::textColourId).withAlpha (isEnabled() ? 1.0f : 0.5f));
        g.drawFittedText (text, area, juce::Justification::centredLeft, 2);
    }
}
