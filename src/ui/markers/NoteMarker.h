#pragma once

#include "ui/markers/GenericMarker.h"

/** A text note on the notes lane, drawn as a flag whose lower-left corner points down at the note's
    time: as wide as its longest line of text, as high as the lane, with no edges to drag. Its
    values are written without undo; the lane edits the trees itself. Message thread only.
*/
class NoteMarker : public GenericMarker
{
public:
    NoteMarker (const juce::ValueTree& markerTree, MarkerTrack* owner);

    /** The body anywhere inside the bounds (left and top edges included); notes have no edges. */
    MarkerHit hitTestMarker (juce::Point<int> point) override;

    void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase) override;

    /** x from the start time, the row's height, the width of the longest line of text + 6. */
    void updateBounds (juce::Rectangle<int> row, bool positions, bool texts) override;

    /** The note font height, whatever the row. */
    float getFontHeight() const override;
};
