/*
 * Places, draws and hit-tests one flag on the notes lane. updateBounds derives the rectangle from
 * the start time and a cached text width; draw and hitTestMarker then work from that rectangle, so
 * it must be brought up to date before either is used. The owning lane supplies the time-to-pixel
 * mapping, the outline colours and the line count that positions the text.
 */
#include "ui/markers/NoteMarker.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/NotesLaneText.h"
#include "ui/markers/NotesMarkerTrack.h"

NoteMarker::NoteMarker (const juce::ValueTree& markerTree, MarkerTrack* ownerTrack)
    : GenericMarker (markerTree, ownerTrack, nullptr)
{
    lineThickness = 2.0f;
    widthFromText = true;
    roundedCorners = false;
}

MarkerHit NoteMarker::hitTestMarker (juce::Point<int> point)
{
    if (visible && bounds.contains (point.toFloat()))
        return { this, MarkerHitPart::body, nullptr };

    return {};
}

float NoteMarker::getFontHeight() const
{
    return NotesLaneText::getFontHeight (AppLookAndFeel::getMarkerTracksScale());
}

void NoteMarker::updateBounds (juce::Rectangle<int> row, bool, bool texts)
{
    if (owner == nullptr)
        return;

    const juce::Font font (getFontHeight());
    const auto text = markerText.get();

    if (texts || !textWidthValid)
    {
        // A texts pass measures again only when the font or the text differs from the last
        // measurement. Without texts, a valid width is kept as it is.
        if (!textWidthValid || font != measuredFont || text != measuredText)
        {
            textWidth = (int) NotesLaneText::getNoteWidth (text, font) - 6;
            measuredFont = font;
            measuredText = text;
            textWidthValid = true;
        }
    }

    bounds = juce::Rectangle<float> ((float) owner->durationToWidth (startTime.get()), (float) row.getY(),
                                     (float) textWidth + 6.0f, (float) row.getHeight());
}

void NoteMarker::draw (juce::Graphics& g, float, int, int colourIdBase)
{
    if (!visible || owner == nullptr)
        return;

    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The flag's body ends 6 pixels above the bottom and the rest is its tip: a height of 30 gives
    // 24, and a height below 6 gives 0 rather than a negative body.
    const auto e = h - juce::jmin (h, 6.0f);

    juce::Path flag;
    flag.startNewSubPath (x, y);
    flag.lineTo (x + w, y);
    flag.lineTo (x + w, y + e);
    flag.lineTo (x + 8.0f, y + e);
    flag.lineTo (x, y + h);
    flag.closeSubPath();

    const auto colour = markerColor.get();
    g.setColour (colour);
    g.fillPath (flag);
    g.setColour (owner->findColour (colourIdBase + (selected ? 3 : 2)));
    g.strokePath (flag, juce::PathStrokeType (lineThickness));

    const auto fontHeight = getFontHeight();
    const auto text = markerText.get();
    auto* lane = dynamic_cast<NotesMarkerTrack*> (owner);
    const auto laneLines = juce::jmax (1, lane != nullptr ? lane->getNumTextLines() : 1);
    // With 3 lane lines, a one-line note and e = 44, the text starts 2 * 44 * 0.5 / 3, about 14.7
    // pixels, lower than that of a three-line note.
    const auto lines = NotesLaneText::countLines (text);

    // Notes with fewer lines than the longest one sit lower, towards the middle of the lane.
    const auto baseline = fontHeight + (float) (laneLines - lines) * e * 0.5f / (float) laneLines - 1.0f;

    // A translucent note colour is laid over white first, so the contrast is taken against an
    // opaque colour.
    g.setColour (juce::Colours::white.overlaidWith (colour).contrasting (1.0f));
    g.setFont (juce::Font (fontHeight));
    g.drawMultiLineText (text, (int) (x + 3.0f), (int) (y + baseline), (int) w, juce::Justification::left, -1.0f);
}
