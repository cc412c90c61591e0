#pragma once

#include "ui/pitchviewer/NoteLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace note_layer_rig
{
/** A beat grid of fixed steps: 0.125 s a sixteenth (120 BPM), 0.5 s a beat, 2 s a bar. */
struct FixedGrid : SnappingInterface
{
    SnappingValue value = SnappingValue::Sixteenth;

    static double stepOf (SnappingValue v)
    {
        switch (v)
        {
            case SnappingValue::Bar: return 2.0;
            case SnappingValue::Beat: return 0.5;
            case SnappingValue::Eighth: return 0.25;
            default: return 0.125;
        }
    }
    SnappingValue getSnapping() const override { return value; }
    SnappingValue resolveSnapping (SnappingValue v) const override { return v; }
    float snapTime (double time, SnappingValue v, double) const override
    {
        if (v == SnappingValue::None)
            return (float) time;
        const auto step = stepOf (v);
        return (float) (std::round (time / step) * step);
    }
    void setSnapping (SnappingValue v, juce::UndoManager*) override { value = v; }
    int getSnapStepsPerBar (int beatsPerBar, SnappingValue) const override { return beatsPerBar * 4; }
    float getSnapStepDuration (double, SnappingValue v) const override { return (float) stepOf (v); }
    double snapToBarIfClose (double time, double) const override { return time; }
    bool getShowGrid() const override { return true; }
    void setShowGrid (bool) override {}
    float getAvgBpm() const override { return 120.0f; }
};

/** A view of 1000 x 792 pixels over 0 to 10 s: 100 pixels a second, one pixel a grid unit (9 a
    semitone, the top edge of MIDI note 108 at y 0).
*/
struct FakeView : NoteLayerHost
{
    juce::Range<double> getVisibleTimeRange() const override { return { 0.0, 10.0 }; }
    int getViewWidth() const override { return 1000; }
    int getViewHeight() const override { return height; }
    double yOfUnits (double units) const override { return units; }
    double unitsAtY (double y) const override { return y; }
    int noteAtY (double y) const override
    {
        if (y < 0.0 || y >= 792.0)
            return -99;
        return 108 - (int) std::floor (y / 9.0);
    }
    int getDisplayTransposition() const override { return 0; }
    bool isVelocityEditing() const override { return velocityEditing; }
    void auditionNote (int note) override { auditioned.push_back (note); }
    void repaintNotes() override { ++repaints; }
    void noteCommandStateChanged() override {}
    void setNoteCursor (const juce::MouseCursor&) override {}
    void markActiveNotesEdited() override { ++edits; }
    double getPlayheadTime() const override { return playhead; }
    void setPlayheadTime (double seconds) override { playhead = seconds; }
    std::vector<NoteEvent>& getNoteClipboard() override { return clipboard; }
    double getSongLength() const override { return songLength; }

    /** The y of the middle of a note's row. */
    static float yOfNote (int pitch) { return (float) ((108 - pitch) * 9 + 4.5); }
    static float xOfTime (double t) { return (float) (t * 100.0); }

    int height = 792;
    bool velocityEditing = false;
    double playhead = 0.0;
    double songLength = 10.0;
    int repaints = 0, edits = 0;
    std::vector<int> auditioned;
    std::vector<NoteEvent> clipboard;
};

/** A list of (pitch, start, end) notes, sorted. */
inline NoteEventList::Ptr makeNotes (std::initializer_list<std::tuple<int, float, float>> notes)
{
    auto list = std::make_shared<NoteEventList>();
    for (const auto& [pitch, start, end] : notes)
        list->addEvent (pitch, 0.5f, start, end);
    list->refreshSnapshot();
    return list;
}

/** How far two pictures of one size lie apart: the largest step of any colour component, and how
    many pixels step by more than 16 in one of them. */
struct ImageDifference
{
    int largest = 0, beyond16 = 0;
};

inline ImageDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    ImageDifference difference;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            difference.largest = std::max (difference.largest, d);
            difference.beyond16 += d > 16 ? 1 : 0;
        }
    return difference;
}

/** A layer on the fake view, grid and an undo manager of its own, editable. */
struct LayerRig
{
    explicit LayerRig (NoteEventList::Ptr list, const juce::String& group = "bass")
        : layer (group + ":midi", juce::Colour (0xff3080e0), nullptr, 1, &view, &grid, &undo)
    {
        layer.setNoteEvents (std::move (list));
        layer.setEditable (true);
    }

    NoteEvent* note (int index) const { return layer.getNoteEvents()->events[(size_t) index].get(); }
    int size() const { return layer.getNoteEvents()->size(); }

    void selectAll()
    {
        for (int i = 0; i < size(); ++i)
            layer.selectNote (note (i), false);
    }

    FakeView view;
    FixedGrid grid;
    juce::UndoManager undo;
    NoteLayer layer;
};
} // namespace note_layer_rig
