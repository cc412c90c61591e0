#pragma once

#include "ui/markers/GenericMarker.h"

/** The marker of one time signature on the time-signature lane: a box as wide as its label ("3/4";
    a bare numerator is shown over 4) at the start of the bar where it takes effect. It has no edges
    to drag, and a marker in a place that is not allowed is shown red while it is dragged.
*/
class TimeSigMarker : public GenericMarker
{
public:
    TimeSigMarker (const juce::ValueTree& markerTree, MarkerTrack* owner, juce::UndoManager* undoManager);

    /** Its label: the marker text, with "/4" added when it holds no "/". */
    static juce::String getLabel (const juce::String& markerText);

    MarkerHit hitTestMarker (juce::Point<int> point) override;
    void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase) override;
    void updateBounds (juce::Rectangle<int> row, bool positions, bool texts) override;

    /** fillStyle of a dragged marker in a place that is not allowed. */
    static constexpr int refusedFillStyle = 3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSigMarker)
};
