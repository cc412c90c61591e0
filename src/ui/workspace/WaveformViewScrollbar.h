#pragma once

#include "document/ViewAreaDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The horizontal scrollbar under the lanes of the timeline work area: its range limits are the
    view area's whole song and its thumb the visible range; moving the thumb scrolls the view area.
    It never hides itself. The owner unregisters it from the view area (unregisterFromViewArea)
    before the view area goes. Message thread only.
*/
class WaveformViewScrollbar : public juce::ScrollBar,
                              public juce::ScrollBar::Listener,
                              public ViewAreaDataModel::Listener
{
public:
    explicit WaveformViewScrollbar (ViewAreaDataModel& viewArea);
    ~WaveformViewScrollbar() override;

    /** Registers with the view area (once). */
    void registerWithViewArea();
    void unregisterFromViewArea();

    // juce::ScrollBar::Listener
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    // ViewAreaDataModel::Listener
    void totalRangeChanged (juce::Range<double> newRange) override;
    void visibleRangeChanged (juce::Range<double> newRange) override;

private:
    ViewAreaDataModel& viewArea;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewScrollbar)
};
