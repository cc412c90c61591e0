#pragma once

#include "ui/workspace/BaseMarker.h"

/** An end handle of the overview strip's lens: a thin bar with a wedge pointing out of the lens
    (left for the left handle, mirrored for the right one). Brightens while the mouse is over it.
*/
class RegionPointMarker : public BaseMarker
{
public:
    RegionPointMarker (bool isLeft, juce::Colour colour);

    bool isLeftHandle() const noexcept { return isLeft; }
    bool isHovered() const noexcept { return hovered; }
    void setColour (juce::Colour newColour);

    void createShape (juce::Rectangle<float> bounds, juce::Path& path) override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    bool isLeft;
    bool hovered = false;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionPointMarker)
};
