#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "ui/workspace/BarTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The transparent layer over the lanes of the timeline work area, from just under the top of the
    bar ruler down to the scrollbar. It draws what crosses every lane: the selection, the loop's
    shading and boundary lines, the dashed line where playback last started, the playhead line and
    the bar ruler's drag guide. It takes no mouse input; the work area hands it the presses that
    move the playhead. A moving playhead repaints only the narrow strips of its old and new place.
    Message thread only.
*/
class waveOverlay : public juce::Component,
                    public TransportModel::Listener,
                    public ViewAreaDataModel::Listener,
                    public BarTrack::Listener,
                    private juce::ComponentListener
{
public:
    /** A vertical line of the overlay: its rectangle and the x it was last placed at. */
    struct Line
    {
        juce::Rectangle<float> rect { 0.0f, 0.0f, 2.0f, 0.0f };
        double lastX = 0.0;
    };

    waveOverlay (BarTrack& barRuler, ViewAreaDataModel& viewArea, TransportModel& transport);
    ~waveOverlay() override;

    /** Moves the playhead to the pointer (any component's event): only for a left press without
        Ctrl while the song has audio; snapped to the grid with snap; never before 0. The time also
        becomes the last playback start.
    */
    void setPlayheadFromMouse (const juce::MouseEvent& event, bool snap);

    /** The time (seconds) at an x of the overlay; 0 while the overlay has no width. */
    double xToTime (int x) const;

    /** Places the playhead line at the transport's playhead time. */
    void updatePlayheadPosition();

    const Line& getPlayheadLine() const noexcept { return playheadLine; }
    const Line& getDragGuide() const noexcept { return dragGuide; }
    bool isDragGuideShown() const noexcept { return dragGuideShown; }

    /** The pixel of a time counted from the song start (what painting shifts by the visible start). */
    double absoluteX (double time) const;

    /** The pixel of a time in the overlay (counted from the visible start). */
    double relativeX (double time) const;

    /** The area a line repaints, in the overlay's coordinates. */
    juce::Rectangle<int> getRepaintArea (const Line& line) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void lastPlayheadStartTimeChanged (double time) override;
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void selectedRangeChanged (const juce::Range<float>& range) override;
    void loopingChanged (bool isLooping) override;

    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void zoomRefPointChanged (ZoomRefPoint newPoint) override;

    // BarTrack::Listener
    void dragGuideChanged (bool visible, double time) override;

private:
    // juce::ComponentListener of the bar ruler
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void moveLine (Line& line, double x, bool relative);
    juce::Rectangle<int> getStartLineStrip (double time) const;
    int getRulerHeight() const;
    void paintLoop (juce::Graphics& g, double shift);

    BarTrack& barRuler;
    ViewAreaDataModel& viewArea;
    TransportModel& transport;
    Line playheadLine;
    Line dragGuide;
    bool dragGuideShown = false;
    double lastStartTime = 0.0;
    bool looping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (waveOverlay)
};
