// The note editor: how long one edit holds a 10,000-note list's lock (beside a full re-sort of the
// same list, the peer), one drag step of 2,000 selected notes (beside moving them one by one), and
// drawing a 50,000-note layer of which 2,000 notes show (beside drawing a layer of just those, the
// layer's same picture drawn through the framework's renderer instead of straight into the image's
// pixels, the same notes drawn with the framework's plain rounded rectangles, outlines and centred
// text, and one rounded fill a note alone, the framework's least cost of a rounded note).
#include "NoteBenchView.h"
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/NotePixelWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace note_editing_bench
{
using View = note_bench::View;

/** `count` notes, `perSecond` starting each second, on pitches 40 to 80. */
NoteEventList::Ptr makeNotes (int count, double perSecond)
{
    auto list = std::make_shared<NoteEventList>();
    juce::Random random (7);
    for (int i = 0; i < count; ++i)
    {
        const auto start = (float) (i / perSecond);
        list->addEvent (40 + random.nextInt (41), 0.6f, start, start + 0.1f + random.nextFloat() * 0.4f);
    }
    list->refreshSnapshot();
    return list;
}
} // namespace note_editing_bench

static void BM_NoteListInsertAndRemoveIn10000Notes (benchmark::State& state)
{
    auto list = note_editing_bench::makeNotes (10000, 20.0);
    for (auto _ : state)
    {
        auto note = std::make_unique<NoteEvent>();
        note->pitch = 60;
        note->startTime = 250.0f;
        note->endTime = 250.5f;
        auto* raw = note.get();
        list->insert (std::move (note));
        benchmark::DoNotOptimize (list->extract (raw));
    }
}
BENCHMARK (BM_NoteListInsertAndRemoveIn10000Notes);

static void BM_NoteListResortOf10000Notes (benchmark::State& state)
{
    auto list = note_editing_bench::makeNotes (10000, 20.0);
    for (auto _ : state)
    {
        const juce::SpinLock::ScopedLockType lock (list->lock);
        list->sortWithoutLocking();
    }
}
BENCHMARK (BM_NoteListResortOf10000Notes);

static void runDragSteps (benchmark::State& state, bool oneByOne)
{
    using namespace note_editing_bench;
    View view;
    juce::UndoManager undo;
    NoteLayer layer ("bass:midi", juce::Colours::green, nullptr, 0, &view, nullptr, &undo);
    layer.setNoteEvents (makeNotes (10000, 200.0));
    layer.setEditable (true);
    auto list = layer.getNoteEvents();
    for (int i = 0; i < 2000; ++i)
        layer.selectNote (list->events[(size_t) i].get(), false);
    auto selected = layer.getSelectedNotes();
    auto* grabbed = selected.front();
    const juce::Point<float> press ((float) (grabbed->startTime * 100.0 + 1.0),
                                    (float) ((108 - grabbed->pitch) * 9 + 4));
    layer.startDrag (grabbed, NoteLayer::bodyZone, press);

    int step = 0;
    for (auto _ : state)
    {
        const auto dx = (float) (1 + step++ % 40);
        if (!oneByOne)
        {
            layer.applyDrag (press.translated (dx, 0.0f), {});
            continue;
        }
        // The peer: each note taken out and put back, as a drag of a few notes does.
        for (auto* note : selected)
        {
            auto taken = list->extract (note);
            note->startTime += 0.0001f;
            note->endTime += 0.0001f;
            if (taken != nullptr)
                list->insert (std::move (taken));
        }
    }
    layer.finishDrag (true);
}

static void BM_NoteDragStepOf2000SelectedNotes (benchmark::State& state)
{
    runDragSteps (state, false);
}
BENCHMARK (BM_NoteDragStepOf2000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteMoveOneByOneOf2000Notes (benchmark::State& state)
{
    runDragSteps (state, true);
}
BENCHMARK (BM_NoteMoveOneByOneOf2000Notes)->Unit (benchmark::kMillisecond);

static void runPaint (benchmark::State& state, int total, bool straightIntoPixels = true)
{
    using namespace note_editing_bench;
    View view;
    // 200 notes a second: 10 s of view show 2,000 notes wherever the list is longer.
    NoteLayer layer ("bass:midi", juce::Colours::green, nullptr, 0, &view, nullptr, nullptr);
    layer.setNoteEvents (makeNotes (total, 200.0));
    view.range = { 100.0, 110.0 };
    if (total <= 2000)
        view.range = { 0.0, 10.0 };
    juce::Image image (juce::Image::RGB, 1000, 792, true);
    NotePixelWriter::setEnabled (straightIntoPixels);
    for (auto _ : state)
    {
        // Each iteration draws every visible note afresh, as a scroll or zoom does.
        juce::Graphics g (image);
        layer.paintNotes (g, 0, 0, false);
    }
    NotePixelWriter::setEnabled (true);
}

static void BM_NotePaint50000NotesWith2000Visible (benchmark::State& state)
{
    runPaint (state, 50000);
}
BENCHMARK (BM_NotePaint50000NotesWith2000Visible)->Unit (benchmark::kMillisecond);

static void BM_NotePaintOf2000Notes (benchmark::State& state)
{
    runPaint (state, 2000);
}
BENCHMARK (BM_NotePaintOf2000Notes)->Unit (benchmark::kMillisecond);

static void BM_NotePaintThroughTheRendererOf2000Notes (benchmark::State& state)
{
    runPaint (state, 2000, false);
}
BENCHMARK (BM_NotePaintThroughTheRendererOf2000Notes)->Unit (benchmark::kMillisecond);

/** The layer's 2,000 notes drawn straight with the framework's calls: the whole picture (rounded fill,
    rounded outline, centred name), or only the rounded fill, each clipped to its note's box as the
    layer clips its shapes: the least one rounded shape a note costs in the framework's renderer. */
static void runPlainPaint (benchmark::State& state, bool wholePicture)
{
    using namespace note_editing_bench;
    View view;
    NoteLayer layer ("bass:midi", juce::Colours::green, nullptr, 0, &view, nullptr, nullptr);
    auto notes = makeNotes (2000, 200.0);
    const auto colour = layer.getColour();
    juce::Image image (juce::Image::RGB, 1000, 792, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (const auto& note : notes->events)
        {
            const auto x1 = (float) layer.xOfTime (note->startTime), x2 = (float) layer.xOfTime (note->endTime);
            const juce::Rectangle<float> area (x1, (float) ((108 - note->pitch) * 9), x2 - x1, 9.0f);
            g.setColour (colour);
            if (!wholePicture)
            {
                const juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (area.getSmallestIntegerContainer().expanded (1));
                g.fillRoundedRectangle (area, 2.5f);
                continue;
            }
            g.fillRoundedRectangle (area, 2.5f);
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (area, 2.5f, 1.0f);
            g.setColour (colour.contrasting (1.0f));
            g.drawText (NoteLayer::noteNameWithOctave (note->pitch, 0), area.withTrimmedTop (1.0f).withHeight (7.0f),
                        juce::Justification::centred, false);
        }
    }
}

static void BM_NotePaintPlainCallsOf2000Notes (benchmark::State& state)
{
    runPlainPaint (state, true);
}
BENCHMARK (BM_NotePaintPlainCallsOf2000Notes)->Unit (benchmark::kMillisecond);

static void BM_NotePaintRoundedFillsOnlyOf2000Notes (benchmark::State& state)
{
    runPlainPaint (state, false);
}
BENCHMARK (BM_NotePaintRoundedFillsOnlyOf2000Notes)->Unit (benchmark::kMillisecond);
