#pragma once

#include "ui/workspace/RegionCenterMarker.h"
#include "ui/workspace/RegionPointMarker.h"

class RegionMarkerBase;

/** The frame of the overview strip's lens: a left and a right end handle and the middle, each
    handing its presses, drags and releases to the owner. Only the handles take the mouse.
*/
class OverviewLens : public juce::Component
{
public:
    OverviewLens (juce::Colour colour, RegionMarkerBase& owner);

    RegionPointMarker& getLeftHandle() noexcept { return leftHandle; }
    RegionPointMarker& getRightHandle() noexcept { return rightHandle; }
    RegionCenterMarker& getCentre() noexcept { return centre; }
    const RegionCenterMarker& getCentre() const noexcept { return centre; }

    void setHandleColour (juce::Colour colour);

private:
    RegionPointMarker leftHandle { true, juce::Colours::lime };
    RegionPointMarker rightHandle { false, juce::Colours::lime };
    RegionCenterMarker centre { juce::Colours::lime };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewLens)
};
