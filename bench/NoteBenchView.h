// The note editor's host for the note benchmarks: a view of 1000 x 792 pixels over a time range,
// one pixel a grid unit, that answers everything else with nothing, and a beat grid of fixed steps.
#pragma once

#include "models/SnappingInterface.h"
#include "ui/pitchviewer/NoteLayer.h"

#include <cmath>
#include <vector>

namespace note_bench
{
struct View : NoteLayerHost
{
    juce::Range<double> range { 0.0, 10.0 };
    juce::Range<double> getVisibleTimeRange() const override { return range; }
    int getViewWidth() const override { return 1000; }
    int getViewHeight() const override { return 792; }
    double yOfUnits (double units) const override { return units; }
    double unitsAtY (double y) const override { return y; }
    int noteAtY (double y) const override { return y < 0.0 || y >= 792.0 ? -99 : 108 - (int) std::floor (y / 9.0); }
    int getDisplayTransposition() const override { return 0; }
    bool isVelocityEditing() const override { return false; }
    void auditionNote (int) override {}
    void repaintNotes() override {}
    void noteCommandStateChanged() override {}
    void setNoteCursor (const juce::MouseCursor&) override {}
    void markActiveNotesEdited() override {}
    double getPlayheadTime() const override { return 0.0; }
    void setPlayheadTime (double) override {}
    std::vector<NoteEvent>& getNoteClipboard() override { return clipboard; }
    std::vector<NoteEvent> clipboard;
};

/** A grid of 0.125 s sixteenths (120 BPM), set to no snapping, so that drags follow the pointer
    while the edit commands still find their steps.
*/
struct Grid : SnappingInterface
{
    SnappingValue getSnapping() const override { return SnappingValue::None; }
    SnappingValue resolveSnapping (SnappingValue v) const override { return v; }
    float snapTime (double time, SnappingValue v, double) const override
    {
        return v == SnappingValue::None ? (float) time : (float) (std::round (time / 0.125) * 0.125);
    }
    void setSnapping (SnappingValue, juce::UndoManager*) override {}
    int getSnapStepsPerBar (int beatsPerBar, SnappingValue) const override { return beatsPerBar * 4; }
    float getSnapStepDuration (double, SnappingValue) const override { return 0.125f; }
    double snapToBarIfClose (double time, double) const override { return time; }
    bool getShowGrid() const override { return false; }
    void setShowGrid (bool) override {}
    float getAvgBpm() const override { return 120.0f; }
};
} // namespace note_bench
