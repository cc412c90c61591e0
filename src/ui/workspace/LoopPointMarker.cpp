/*
 * Draws an edge handle as a filled, outlined pointer and turns a double click into the toggle loop
 * command. The shape is built from the bounds it is given and painting reuses it, so a new colour
 * needs no new shape.
 */
#include "ui/workspace/LoopPointMarker.h"

#include "ui/workspace/TimelineCommands.h"

LoopPointMarker::LoopPointMarker (const juce::String& text, juce::Colour colour)
    : labelText (text),
      fillColour (colour)
{
}

void LoopPointMarker::setFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

// In bounds 14 wide and 30 high the flat top runs from x 1 to 13, the sides go down to y 24 and
// the tip is at (7, 30).
void LoopPointMarker::createShape (juce::Rectangle<float> bounds, juce::Path& path)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    path.startNewSubPath (x + 1.0f, y);
    path.lineTo (x + w - 1.0f, y);
    path.lineTo (x + w - 1.0f, y + h - 6.0f);
    path.lineTo (x + w / 2.0f, y + h);
    path.lineTo (x + 1.0f, y + h - 6.0f);
    path.closeSubPath();
}

void LoopPointMarker::paint (juce::Graphics& g)
{
    g.setColour (fillColour);
    g.fillPath (shape);
    g.setColour (juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (0.5f));
}

void LoopPointMarker::mouseDoubleClick (const juce::MouseEvent&)
{
    // A disabled handle ignores the double click.
    if (isEnabled())
        TimelineCommands::invokeToggleLoop();
}
