/*
 * Builds the lens from its three handles and wires their mouse callbacks to the one owner.
 */
#include "ui/workspace/OverviewLens.h"

#include "ui/workspace/RegionMarkerBase.h"

OverviewLens::OverviewLens (juce::Colour colour, RegionMarkerBase& owner)
{
    // The lens ignores clicks on its own area, so presses between the handles reach what lies
    // behind it.
    setInterceptsMouseClicks (false, true);
    setHandleColour (colour);

    for (auto* handle : std::initializer_list<BaseMarker*> { &leftHandle, &rightHandle, &centre })
    {
        // The lambdas keep a reference to the owner, which must outlive the handles.
        handle->onMouseDown = [&owner] (BaseMarker& h, const juce::MouseEvent& e) { owner.handleMouseDown (h, e); };
        handle->onDrag = [&owner] (BaseMarker& h, const juce::MouseEvent& e) { owner.handleDrag (h, e); };
        handle->onMouseUp = [&owner] (BaseMarker& h, const juce::MouseEvent& e) { owner.handleMouseUp (h, e); };
        addAndMakeVisible (handle);
    }
}

void OverviewLens::setHandleColour (juce::Colour colour)
{
    leftHandle.setColour (colour);
    rightHandle.setColour (colour);
    centre.setColour (colour);
}
