/*
 * Turns a time signature's start and text into a box on its lane, paints it and tells whether a
 * point hits it. updateBounds does the conversion through the owner track, and hit testing and
 * drawing use the bounds it last left, so it has to run after a change of time, row or text.
 */
#include "ui/markers/TimeSigMarker.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerTrack.h"

#include <cmath>

TimeSigMarker::TimeSigMarker (const juce::ValueTree& markerTree, MarkerTrack* ownerTrack, juce::UndoManager* undo)
    : GenericMarker (markerTree, ownerTrack, undo)
{
}

juce::String TimeSigMarker::getLabel (const juce::String& markerText)
{
    // "3" becomes "3/4" and "6/8" stays as it is.
    return markerText.containsChar ('/') ? markerText : markerText + "/4";
}

MarkerHit TimeSigMarker::hitTestMarker (juce::Point<int> point)
{
    const auto px = (float) point.x;
    const auto py = (float) point.y;

    // The right and bottom edges are excluded, so two boxes that touch never both claim a point.
    if (visible && bounds.getX() <= px && px < bounds.getRight() && bounds.getY() <= py && py < bounds.getBottom())
        return { this, MarkerHitPart::body, nullptr };

    return {};
}

void TimeSigMarker::updateBounds (juce::Rectangle<int> row, bool, bool texts)
{
    if (owner == nullptr)
        return;

    bounds.setX ((float) owner->durationToWidth (juce::jmax (startTime.get(), 0.0f)));
    bounds.setY ((float) row.getY());

    // A change of position alone keeps the last height and width and saves measuring the text, as
    // during a drag.
    if (!texts)
        return;

    bounds.setHeight ((float) row.getHeight());

    const juce::Font font (getFontHeight());
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, getLabel (markerText.get()), 0.0f, 0.0f);
    // Rounding up keeps the label from being cut: 20.3 pixels become 21, and the box is 23 wide.
    textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());

    const auto width = widthFromText ? (float) (textWidth + 2)
                                     : (float) owner->durationToWidth (endTime.get()) - bounds.getX();
    bounds.setWidth (juce::jmax (2.0f, width));
}

void TimeSigMarker::draw (juce::Graphics& g, float, int, int colourIdBase)
{
    if (!visible)
        return;

    const auto colour = markerColor.get();
    g.setColour (colour);
    g.fillRect (bounds);

    // The red is translucent and painted before the frame and label, so both stay readable.
    if (fillStyle == refusedFillStyle)
    {
        g.setColour (juce::Colours::red.withAlpha (0.4f));
        g.fillRect (bounds);
    }

    juce::LookAndFeel& lookAndFeel = owner != nullptr ? static_cast<juce::LookAndFeel&> (owner->getTrackLookAndFeel())
                                                       : juce::LookAndFeel::getDefaultLookAndFeel();
    g.setColour (selected ? lookAndFeel.findColour (colourIdBase + 3) : colour);
    g.drawRect (bounds, 2.0f);

    g.setColour (lookAndFeel.findColour (AppLookAndFeel::timeSignatureLaneColourIds + 4));
    g.setFont (g.getCurrentFont().withHeight (getFontHeight()));
    g.drawText (getLabel (getDisplayText()), bounds, juce::Justification::centred, true);
}
