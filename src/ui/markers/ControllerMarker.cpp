/*
 * Places, hit-tests and draws a marker whose left edge stands at its start time and whose width
 * follows from its text. updateBounds gets the rectangle from the owner's time scale, and
 * hitTestMarker and draw both work on that stored rectangle. A changed text or time therefore
 * shows only after the next updateBounds.
 */
#include "ui/markers/ControllerMarker.h"

#include "ui/markers/MarkerTrack.h"

#include <cmath>

ControllerMarker::ControllerMarker (const juce::ValueTree& markerTree, MarkerTrack* markerOwner,
                                    juce::UndoManager* undoManager)
    : GenericMarker (markerTree, markerOwner, undoManager)
{
    lineThickness = 2.0f;
    widthFromText = true;
    roundedCorners = false;
}

MarkerHit ControllerMarker::hitTestMarker (juce::Point<int> point)
{
    // The right and bottom edges are excluded, so of two markers meeting at x = 50 only the right
    // one is hit there.
    const auto p = point.toFloat();
    if (visible && p.x >= bounds.getX() && p.x < bounds.getRight() && p.y >= bounds.getY() && p.y < bounds.getBottom())
        return { this, MarkerHitPart::body, nullptr };
    return {};
}

int ControllerMarker::getWidthForText (const juce::String& text, float fontHeight)
{
    const juce::Font font (fontHeight);
    // Empty text still gives a width of 6. A line of 40.2 pixels is rounded up to 41 and gives 47.
    int width = 6;
    for (const auto& line : juce::StringArray::fromLines (text))
        width = std::max (width, (int) std::ceil (font.getStringWidthFloat (line)) + 6);
    return width;
}

void ControllerMarker::updateBounds (juce::Rectangle<int> row, bool, bool)
{
    // Without an owner there is no time scale, so the old bounds stay.
    if (owner == nullptr)
        return;
    bounds = { (float) owner->durationToWidth (startTime.get()), (float) row.getY(),
               (float) getWidthForText (getDisplayText(), getFontHeight()), (float) row.getHeight() };
}

juce::Path ControllerMarker::makeBannerPath (juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // At height 20 the body ends at y + 14 and the slanted edge runs from x + 8 down to the tip at
    // y + 20. At height 6 or less the body shrinks to nothing.
    const auto c = std::min (h, 6.0f);
    juce::Path path;
    path.startNewSubPath (x, y);
    path.lineTo (x + w, y);
    path.lineTo (x + w, y + h - c);
    path.lineTo (x + 8.0f, y + h - c);
    path.lineTo (x, y + h);
    path.closeSubPath();
    return path;
}

void ControllerMarker::draw (juce::Graphics& g, float, int, int colourIdBase)
{
    if (!visible)
        return;

    const auto fill = markerColor.get();
    const auto path = makeBannerPath (bounds);
    g.setColour (fill);
    g.fillPath (path);

    // The outline colour is found by offset from the lane's base id: + 2 normally, + 3 when
    // selected.
    const auto outlineId = colourIdBase + (selected ? 3 : 2);
    g.setColour (owner != nullptr ? owner->getTrackLookAndFeel().findColour (outlineId) : juce::Colours::grey);
    g.strokePath (path, juce::PathStrokeType (2.0f));

    // The same cut as in makeBannerPath, so the label is laid out above the tail.
    const auto c = std::min (bounds.getHeight(), 6.0f);
    g.setColour (getLabelTextColour (fill));
    g.setFont (g.getCurrentFont().withHeight (getFontHeight() - 2.0f));
    drawLabelText (g, getDisplayText(),
                   { bounds.getX() + 3.0f, bounds.getY() + 1.0f, std::max (bounds.getWidth() - 6.0f, 0.0f),
                     std::max (bounds.getHeight() - c - 2.0f, 0.0f) },
                   juce::Justification::centredLeft);
}
