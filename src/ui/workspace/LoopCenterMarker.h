#pragma once

#include "ui/workspace/BaseMarker.h"

/** The bar between two loop edges; the inner loop's bar also shows the looper's and the trainers'
    progress text. A double click toggles looping.
*/
class LoopCenterMarker : public BaseMarker
{
public:
    explicit LoopCenterMarker (juce::Colour fillColour);

    /** A bar showing a label leaves less room below it (inset 2 instead of 6). */
    void setLabelShown (bool shown);
    int getInset() const noexcept { return inset; }

    void setLabelText (const juce::String& text);
    const juce::String& getLabelText() const noexcept { return labelText; }
    void setFillColour (juce::Colour colour);

    void createShape (juce::Rectangle<float> bounds, juce::Path& shape) override;
    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    juce::String labelText;
    juce::Colour fillColour;
    int inset = 6;
    juce::Rectangle<float> labelArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopCenterMarker)
};
