#pragma once

#include "support/TimelineRig.h"
#include "ui/markers/MarkerTrack.h"

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** One marker as a test writes it: start, end and text. */
struct MarkerPlan
{
    float start = 0.0f;
    float end = 0.0f;
    juce::String text;
};

/** A marker lane over the timeline rig's models: 1000 pixels wide and 40 high, showing the first
    100 s of a 120 s song with 2-second bars of four 0.5 s beats, so 10 pixels are a second.
*/
struct MarkerLaneRig : TimelineRig
{
    explicit MarkerLaneRig (bool contiguous, const std::vector<MarkerPlan>& markers = {});

    /** The lane's markers as (start, end, text), in lane order. */
    std::vector<MarkerPlan> getMarkers() const;

    /** Lane x of a time. */
    float x (double seconds) const { return (float) lane->timeToX (seconds); }

    // Mouse gestures on the lane, at times (the y is the middle of the row).
    void press (double seconds, int modifiers = juce::ModifierKeys::leftButtonModifier);
    void drag (double fromSeconds, double toSeconds, int modifiers = juce::ModifierKeys::leftButtonModifier);
    void click (double seconds, int modifiers = juce::ModifierKeys::leftButtonModifier);
    void dragPixels (float fromX, float toX, int modifiers);

    std::vector<juce::String> undoNames() const;

    juce::ValueTree list { "Markers" };
    std::unique_ptr<MarkerTrack> lane;
};

/** Expects the markers' times (within 1 ms) and, where the expected text is not empty, their texts. */
void expectMarkers (const std::vector<MarkerPlan>& actual, const std::vector<MarkerPlan>& expected);

/** A list tree of markers. */
juce::ValueTree makeMarkerList (const std::vector<MarkerPlan>& markers);
} // namespace lyrevale::test
