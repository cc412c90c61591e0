/*
 * Draws an end handle of the lens as a bar with a wedge and brightens it while the mouse is over
 * it. One outline serves both ends, mirrored for the right one.
 */
#include "ui/workspace/RegionPointMarker.h"

RegionPointMarker::RegionPointMarker (bool left, juce::Colour handleColour)
    : isLeft (left), colour (handleColour)
{
    setSize (8, 100);
}

void RegionPointMarker::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

// For bounds 8 wide and 99 high at the origin, the bar spans x = 5 to 7, and the wedge slopes from
// (5, 16.5) out to (0, 24.5).
void RegionPointMarker::createShape (juce::Rectangle<float> bounds, juce::Path& path)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto e = x + w - 3.0f;
    const auto k = h / 6.0f;

    path.startNewSubPath (e, y);
    path.lineTo (e, y + k);
    path.lineTo (x, y + k + w);
    path.lineTo (x, y + h - k - w);
    path.lineTo (e, y + h - k);
    path.lineTo (e, y + h - 1.0f);
    path.lineTo (x + w - 1.0f, y + h - 1.0f);
    path.lineTo (x + w - 1.0f, y);
    path.closeSubPath();

    if (!isLeft)
    {
        // The extra 1 keeps the mirrored shape in the same span: with the axis at 3.5, x = 7 maps
        // to 0 and 0 to 7.
        const auto mirror = (x + e) / 2.0f + 1.0f;
        path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, mirror, 0.0f));
    }
}

void RegionPointMarker::paint (juce::Graphics& g)
{
    const auto fill = hovered ? colour.brighter (0.4f) : colour;
    g.setColour (fill);
    g.fillPath (shape);
    // On hover the outline takes the fill colour, so the dark edge disappears.
    g.setColour (hovered ? fill : juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (0.25f));
}

void RegionPointMarker::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void RegionPointMarker::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}
