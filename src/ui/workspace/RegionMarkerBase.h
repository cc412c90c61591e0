#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BaseMarker;

/** The owner of a region's handles: it turns their presses, drags and releases into range changes. */
class RegionMarkerBase
{
public:
    virtual ~RegionMarkerBase() = default;

    virtual void handleMouseDown (BaseMarker& handle, const juce::MouseEvent& event) = 0;
    virtual void handleMouseUp (BaseMarker& handle, const juce::MouseEvent& event) = 0;
    virtual void handleDrag (BaseMarker& handle, const juce::MouseEvent& event) = 0;
};
