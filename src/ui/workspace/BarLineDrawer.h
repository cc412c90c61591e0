#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BarTrack;

/** Draws the grid's bar, beat and sub-beat lines behind a lane's content (marker lanes, waveform
    view, pitch viewer): bar lines at the bars the ruler labels, in the ruler's edit colour while bar
    lines are edited, and beat lines at the song's snapping resolution only when every bar is
    labelled and "ShowGrid" is on, thinned to at least 12 px apart. The owner calls drawBarLines from
    its paint; the drawer repaints the owner when the view or the grid changes. Message thread only.
*/
class BarLineDrawer : public TransportModel::Listener,
                      public ViewAreaDataModel::Listener,
                      public BeatsDataModel::Listener
{
public:
    /** The bar ruler may be absent: the lane then draws every bar line of a bar list and uses its
        own "Bar Line Color". defaultResolution replaces Auto (Beat for the marker lanes and the
        waveform view, Sixteenth for the pitch viewer).
    */
    BarLineDrawer (juce::Component& owner, BarTrack* barRuler, ViewAreaDataModel& viewArea, TransportModel& transport,
                   BeatsDataModel& beats, SnappingValue defaultResolution);
    ~BarLineDrawer() override;

    void drawBarLines (juce::Graphics& g);

    SnappingValue getResolution() const noexcept { return resolution; }
    bool isShowingGrid() const noexcept { return showGrid; }

    /** The line colour at alpha 1: the ruler's mode colour, else "Bar Line Color". */
    juce::Colour getLineColour() const;

    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void zoomRefPointChanged (ZoomRefPoint newPoint) override;

    // BeatsDataModel::Listener
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;
    void snappingChanged (SnappingValue snapping) override;
    void showGridChanged (bool shouldShowGrid) override;

private:
    juce::Component& owner;
    BarTrack* barRuler;
    ViewAreaDataModel& viewArea;
    TransportModel& transport;
    BeatsDataModel& beats;
    SnappingValue resolution = SnappingValue::Bar;
    SnappingValue defaultResolution;
    bool showGrid = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarLineDrawer)
};
