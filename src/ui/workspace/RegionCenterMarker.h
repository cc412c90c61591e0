#pragma once

#include "ui/workspace/BaseMarker.h"

/** The middle of the overview strip's lens: two bars along its top and bottom. Only its upper half
    takes the mouse (a drag there moves the lens); clicks in the lower half reach the strip below.
*/
class RegionCenterMarker : public BaseMarker
{
public:
    explicit RegionCenterMarker (juce::Colour colour);

    bool isHovered() const noexcept { return hovered; }
    void setColour (juce::Colour newColour);

    void createShape (juce::Rectangle<float> bounds, juce::Path& path) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool hovered = false;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionCenterMarker)
};
