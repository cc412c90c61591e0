#pragma once

#include "ui/markers/GenericMarker.h"

/** One lyric line on the lyric lane: a gap line ("...") is drawn as an outline only; other lines
    draw their text on up to three lines in a slightly smaller font than other lanes. Message
    thread only.
*/
class LyricMarker : public GenericMarker
{
public:
    LyricMarker (const juce::ValueTree& markerTree, MarkerTrack* owner, juce::UndoManager* undoManager);

    void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase) override;
    void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        juce::Justification justification) override;
    float getFontHeight() const override;

    /** The outline width a gap line is drawn with. */
    float getGapOutlineWidth() const;
};
