// The note editor's host for the note benchmarks: a view of 1000 x 792 pixels over a time range,
// one pixel a grid unit, that answers everything else with nothing.
#pragma once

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
} // namespace note_bench
