#pragma once

#include "ui/workspace/TrackBaseComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The part every time-based strip of the timeline shares: the time/pixel mapping and the fonts of
    its labels. Message thread only.
*/
class MarkerTrackBase : public TrackBaseComponent
{
public:
    MarkerTrackBase() = default;
    ~MarkerTrackBase() override = default;

    /** Lane x of a time (seconds). */
    virtual double timeToX (double seconds) const = 0;

    /** Time (seconds) of a lane x. */
    virtual double xToTime (int x) const = 0;

    /** Pixels that a duration takes at the lane's zoom. */
    virtual double durationToWidth (double seconds) const = 0;

    /** Seconds that a number of pixels stands for at the lane's zoom. */
    virtual double widthToDuration (int pixels) const = 0;

    /** The look-and-feel in force for the component. */
    virtual juce::LookAndFeel_V4& getTrackLookAndFeel();

    /** The application's scaled default font for a row height (0.9 x the height within 12..100). */
    virtual juce::Font getMarkerFont (int height);

    virtual juce::Font getTrackFont() = 0;

    /** Asks for the marker positions and/or text measurements to be laid out again; nothing here. */
    virtual void setLayoutDirty (bool positions, bool texts);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerTrackBase)
};
