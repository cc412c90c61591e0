#pragma once

#include "ui/markers/GenericMarker.h"

/** A marker of the controller lane: a banner hanging from the top of the lane whose left edge runs
    down to the bottom, marking the exact time its messages go out. It is as wide as its longest text
    line and has no edges to drag: it is selected and moved, never stretched.
*/
class ControllerMarker : public GenericMarker
{
public:
    ControllerMarker (const juce::ValueTree& markerTree, MarkerTrack* owner, juce::UndoManager* undoManager);

    MarkerHit hitTestMarker (juce::Point<int> point) override;
    void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase) override;
    void updateBounds (juce::Rectangle<int> row, bool positions, bool texts) override;

    /** The width of a marker showing the text: its longest line in a plain font of the height, + 6. */
    static int getWidthForText (const juce::String& text, float fontHeight);

    /** The banner's outline in a rectangle: the bottom edge rises by min(height, 6) right of x + 8. */
    static juce::Path makeBannerPath (juce::Rectangle<float> area);

private:
    JUCE_LEAK_DETECTOR (ControllerMarker)
};
