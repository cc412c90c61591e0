/*
 * Draws the middle of the overview lens as two horizontal bars and takes the mouse in its upper
 * half. The hover flag set by the mouse callbacks selects bar thickness and brightness in paint.
 */
#include "ui/workspace/RegionCenterMarker.h"

RegionCenterMarker::RegionCenterMarker (juce::Colour handleColour)
    : colour (handleColour)
{
    setSize (100, 100);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void RegionCenterMarker::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

// The half-pixel inset turns 100 x 100 bounds into a 99 x 99 outline; the clamps keep bounds under
// one pixel from giving a negative size.
void RegionCenterMarker::createShape (juce::Rectangle<float> bounds, juce::Path& path)
{
    path.addRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                       juce::jmax (0.0f, bounds.getHeight() - 1.0f));
}

bool RegionCenterMarker::hitTest (int x, int y)
{
    return y < getHeight() / 2 && x >= 0 && x < getWidth() && y >= 0;
}

void RegionCenterMarker::paint (juce::Graphics& g)
{
    const auto thickness = hovered ? 2.0f : 1.0f;
    const auto w = (float) getWidth();
    g.setColour (hovered ? colour.brighter (0.4f) : colour);
    g.fillRect (0.0f, 0.0f, w, thickness);
    // One pixel stays free below the bar, so hovering thickens it upwards.
    g.fillRect (0.0f, (float) getHeight() - 1.0f - thickness, w, thickness);
}

void RegionCenterMarker::mouseMove (const juce::MouseEvent& event)
{
    const auto over = event.y < getHeight() / 2;

    if (over != hovered)
    {
        hovered = over;
        repaint();
    }
}

void RegionCenterMarker::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void RegionCenterMarker::mouseUp (const juce::MouseEvent& event)
{
    BaseMarker::mouseUp (event);
    // Set after the base class has handled the release, so that the hand cursor wins.
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}
