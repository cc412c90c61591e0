#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "ui/workspace/OverviewLens.h"
#include "ui/workspace/RegionMarkerBase.h"

class BeatsDataModel;

/** The lens of the overview strip: it covers the whole strip, shades what lies outside the view
    area's visible range and frames the visible range with a handle at each end. Dragging the
    middle scrolls the view, dragging an end zooms it (both ends at once in the symmetric
    auto-scroll mode). A drag switches the view's auto-scroll off until the playhead is back in
    view or playback starts or stops. Only the handles take the mouse. Message thread only.
*/
class RegionMarker : public juce::Component,
                     public RegionMarkerBase,
                     public ViewAreaDataModel::Listener,
                     public TransportModel::Listener
{
public:
    /** Pixels between the strip's edge and the lens' time 0 (the width of an end handle). */
    static constexpr float handleInset = 8.0f;

    RegionMarker (ViewAreaDataModel& viewArea, BeatsDataModel& beats, TransportModel& transport, juce::Colour colour,
                  juce::UndoManager* undo);
    ~RegionMarker() override;

    OverviewLens& getLens() noexcept { return lens; }
    int getTrackWidth() const noexcept { return trackWidth; }
    bool isDragging() const noexcept { return dragging; }
    bool isAutoScrollSuspended() const noexcept { return autoScrollSuspended; }

    /** Places the lens' handles over the visible range. */
    void placeLens();

    //==============================================================================
    /** What a handle drag asks of the view, free of components. */
    struct DragInput
    {
        double trackWidth = 0.0;     ///< T
        double totalStart = 0.0;     ///< S0
        double totalEnd = 0.0;       ///< E0
        juce::Range<double> atPress; ///< visible range when the handle was pressed
        double xAtPress = 0.0;       ///< mouse x (relative to the lens' owner) at the press
    };

    enum class Handle
    {
        left,
        right,
        centre
    };

    /** The visible range a drag to mouse x asks for (before the view area keeps it inside the
        song); with symmetric, an end handle moves the other end the opposite way. The range at the
        press when the track width or the song length is not positive.
    */
    static juce::Range<double> computeDragRange (const DragInput& input, Handle handle, double mouseX, bool symmetric);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    // RegionMarkerBase
    void handleMouseDown (BaseMarker& handle, const juce::MouseEvent& event) override;
    void handleMouseUp (BaseMarker& handle, const juce::MouseEvent& event) override;
    void handleDrag (BaseMarker& handle, const juce::MouseEvent& event) override;

    // ViewAreaDataModel::Listener
    void totalRangeChanged (juce::Range<double> newRange) override;
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void autoScrollTypeChanged (AutoScrollType newType) override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playStateChanged (int newState) override;

private:
    Handle whichHandle (const BaseMarker& handle) const;
    double getTotalLength() const;
    void restoreAutoScroll();

    ViewAreaDataModel& viewArea;
    BeatsDataModel& beats;
    TransportModel& transport;
    OverviewLens lens;
    int trackWidth = 0;
    bool dragging = false;
    bool autoScrollSuspended = false;
    int savedAutoScrollMode = 0;
    bool switchingAutoScroll = false;
    juce::Colour handleColour;
    juce::Range<double> rangeAtPress;
    float xAtPress = 0.0f;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionMarker)
};
