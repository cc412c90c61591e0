#pragma once

#include "ui/workspace/BaseMarker.h"

/** An edge handle of a loop region ("B", "E" or "S"): a downward pointer, filled in its colour with
    a thin black outline. A double click toggles looping.
*/
class LoopPointMarker : public BaseMarker
{
public:
    /** Width of an edge handle in pixels. */
    static constexpr int handleWidth = 14;

    LoopPointMarker (const juce::String& labelText, juce::Colour fillColour);

    const juce::String& getLabelText() const noexcept { return labelText; }
    void setFillColour (juce::Colour colour);

    void createShape (juce::Rectangle<float> bounds, juce::Path& shape) override;
    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    juce::String labelText;
    juce::Colour fillColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPointMarker)
};
