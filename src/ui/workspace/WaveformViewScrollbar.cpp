/*
 * Keeps a horizontal scrollbar and the view area in step both ways: moving the thumb sets the
 * visible start, and changes of the view area's ranges set the limits and the thumb. Those changes
 * arrive only between registerWithViewArea and unregisterFromViewArea.
 */
#include "ui/workspace/WaveformViewScrollbar.h"

WaveformViewScrollbar::WaveformViewScrollbar (ViewAreaDataModel& view)
    : juce::ScrollBar (false), viewArea (view)
{
    setAutoHide (false);
    setRangeLimits (viewArea.totalRange.get(), juce::dontSendNotification);
    setCurrentRange (viewArea.visibleRange.get(), juce::dontSendNotification);
    addListener (this);
}

WaveformViewScrollbar::~WaveformViewScrollbar()
{
    removeListener (this);
    unregisterFromViewArea();
}

void WaveformViewScrollbar::registerWithViewArea()
{
    if (!registered)
        viewArea.addListener (this);

    registered = true;
}

void WaveformViewScrollbar::unregisterFromViewArea()
{
    if (registered)
        viewArea.removeListener (this);

    registered = false;
}

void WaveformViewScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    viewArea.setVisibleStart (newRangeStart);
}

void WaveformViewScrollbar::totalRangeChanged (juce::Range<double> newRange)
{
    setRangeLimits (newRange, juce::sendNotificationAsync);
}

void WaveformViewScrollbar::visibleRangeChanged (juce::Range<double> newRange)
{
    // ScrollBar ignores a range equal to its current one, so the echo of a thumb move ends here.
    setCurrentRange (newRange, juce::sendNotificationAsync);
}
