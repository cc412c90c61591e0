/*
 * Draws a lyric line either as a bare outline, when its text is the gap text, or through the base
 * class with its own font height and text layout. The look depends on the selection, and the
 * colours come from the lane.
 */
#include "ui/markers/LyricMarker.h"

#include "library/LrcText.h"
#include "ui/markers/MarkerTrack.h"

LyricMarker::LyricMarker (const juce::ValueTree& markerTree, MarkerTrack* lane, juce::UndoManager* undo)
    : GenericMarker (markerTree, lane, undo)
{
}

float LyricMarker::getGapOutlineWidth() const
{
    // The cast drops the fraction: a thickness of 1.5 gives 1, or 3 when selected. A result of 0
    // is raised to 1 in draw.
    return (float) (int) (selected ? 2.0f * lineThickness : lineThickness);
}

void LyricMarker::draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase)
{
    if (!visible)
        return;

    if (markerText.get() == LrcText::gapText)
    {
        // The outline colours lie at fixed offsets from the base id: 2 normally, 3 when selected.
        const auto outlineId = colourIdBase + (selected ? 3 : 2);
        g.setColour (owner != nullptr ? owner->getTrackLookAndFeel().findColour (outlineId) : juce::Colours::grey);
        g.drawRect (bounds, juce::jmax (1.0f, getGapOutlineWidth()));
        return;
    }

    GenericMarker::draw (g, visibleLeft, visibleWidth, colourIdBase);
}

void LyricMarker::drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification)
{
    // Each edge is rounded by itself, so areas that share an edge still meet: 10.4 to 20.6 becomes
    // 10 to 21.
    const auto whole = juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (area.getX()),
                                                                 juce::roundToInt (area.getY()),
                                                                 juce::roundToInt (area.getRight()),
                                                                 juce::roundToInt (area.getBottom()));
    // Text that does not fit may be squeezed to half its width before it is cut off.
    g.drawFittedText (text, whole, justification, 3, 0.5f);
}

float LyricMarker::getFontHeight() const
{
    return GenericMarker::getFontHeight() * 0.8f;
}
