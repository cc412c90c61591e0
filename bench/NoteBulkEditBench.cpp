// The note editor's edits of a whole 50,000-note track, each beside a peer on the same notes in the
// same run: deleting every note (beside a plain erase-remove of the same notes from a vector),
// undoing and redoing that (beside putting the same notes back into a vector and sorting it), Select
// All (beside copying the 50,000 note pointers into a vector) and a drag of all the notes, body and
// end edge (beside moving the same notes in a plain loop and sorting the list once).
#include "NoteBenchView.h"
#include "ui/pitchviewer/NoteLayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace note_bulk_edit_bench
{
using View = note_bench::View;

constexpr int noteCount = 50000;

/** 50,000 notes of a long piano piece: 20 starting each second on pitches 40 to 80, some chords
    of notes that start together. */
NoteEventList::Ptr makeNotes()
{
    auto list = std::make_shared<NoteEventList>();
    juce::Random random (11);
    for (int i = 0; i < noteCount; ++i)
    {
        const auto start = (float) ((i / 2) / 10.0);
        list->addEvent (40 + random.nextInt (41), 0.6f, start, start + 0.1f + random.nextFloat() * 0.4f);
    }
    list->refreshSnapshot();
    return list;
}

/** A layer with the 50,000 notes, editable, with an undo manager. */
struct Track
{
    View view;
    juce::UndoManager undo;
    NoteLayer layer { "piano:midi", juce::Colours::green, nullptr, 0, &view, nullptr, &undo };

    Track()
    {
        layer.setNoteEvents (makeNotes());
        layer.setEditable (true);
    }
};

/** The note pointers of a list in its order, and owned copies of them in a vector. */
std::vector<std::unique_ptr<NoteEvent>> copiesOf (const NoteEventList& list)
{
    std::vector<std::unique_ptr<NoteEvent>> copies;
    for (const auto& note : list.events)
        copies.push_back (std::make_unique<NoteEvent> (*note));
    return copies;
}
} // namespace note_bulk_edit_bench

using namespace note_bulk_edit_bench;

static void BM_NoteDeleteAllOf50000Notes (benchmark::State& state)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        track.layer.setNoteEvents (makeNotes());
        track.layer.selectAll();
        state.ResumeTiming();
        track.layer.deleteNotes (track.layer.getSelectedNotes());
    }
}
BENCHMARK (BM_NoteDeleteAllOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NoteEraseRemoveOf50000NotesPeer (benchmark::State& state)
{
    const auto list = makeNotes();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copies = copiesOf (*list);
        std::unordered_set<const NoteEvent*> doomed;
        for (const auto& note : copies)
            doomed.insert (note.get());
        state.ResumeTiming();
        copies.erase (std::remove_if (copies.begin(), copies.end(),
                                      [&] (const auto& note) { return doomed.count (note.get()) > 0; }),
                      copies.end());
        benchmark::DoNotOptimize (copies.data());
    }
}
BENCHMARK (BM_NoteEraseRemoveOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void runUndoOfDeleteAll (benchmark::State& state, bool redo)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        track.layer.setNoteEvents (makeNotes());
        track.layer.selectAll();
        track.undo.beginNewTransaction();
        track.layer.deleteNotes (track.layer.getSelectedNotes());
        if (redo)
            track.layer.undoOrRedo (true);
        state.ResumeTiming();
        track.layer.undoOrRedo (!redo);
    }
}

static void BM_NoteUndoOfDeleteAllOf50000Notes (benchmark::State& state)
{
    runUndoOfDeleteAll (state, false);
}
BENCHMARK (BM_NoteUndoOfDeleteAllOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NoteRedoOfDeleteAllOf50000Notes (benchmark::State& state)
{
    runUndoOfDeleteAll (state, true);
}
BENCHMARK (BM_NoteRedoOfDeleteAllOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NotePutBackAndSortOf50000NotesPeer (benchmark::State& state)
{
    const auto list = makeNotes();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copies = copiesOf (*list);
        std::reverse (copies.begin(), copies.end());
        std::vector<std::unique_ptr<NoteEvent>> target;
        state.ResumeTiming();
        for (auto& note : copies)
            target.push_back (std::move (note));
        std::sort (target.begin(), target.end(), [] (const auto& a, const auto& b)
                   { return NoteEventList::isBeforeInStartOrder (a.get(), b.get()); });
        benchmark::DoNotOptimize (target.data());
    }
}
BENCHMARK (BM_NotePutBackAndSortOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteSelectAllOf50000Notes (benchmark::State& state)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.layer.deselectAll();
        state.ResumeTiming();
        track.layer.selectAll();
    }
}
BENCHMARK (BM_NoteSelectAllOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NotePointersOf50000NotesPeer (benchmark::State& state)
{
    const auto list = makeNotes();
    for (auto _ : state)
    {
        std::vector<NoteEvent*> all;
        for (const auto& note : list->events)
            all.push_back (note.get());
        benchmark::DoNotOptimize (all.data());
    }
}
BENCHMARK (BM_NotePointersOf50000NotesPeer)->Unit (benchmark::kMillisecond);

/** One whole drag of all 50,000 selected notes by 20 pixels (press, one step, release recorded as
    one undo step), by the body or by the end edge. */
static void runDragOfAll (benchmark::State& state, int zone)
{
    Track track;
    track.layer.selectAll();
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        auto* grabbed = track.layer.getSelectedNotes().front();
        const auto x = (float) track.layer.xOfTime (zone == NoteLayer::endZone ? grabbed->endTime - 0.01
                                                                               : grabbed->startTime + 0.01);
        const juce::Point<float> press (x, (float) ((108 - grabbed->pitch) * 9 + 4));
        state.ResumeTiming();
        track.layer.startDrag (grabbed, zone, press);
        track.layer.applyDrag (press.translated (20.0f, 0.0f), {});
        track.layer.finishDrag (false);
    }
}

static void BM_NoteMoveOf50000SelectedNotes (benchmark::State& state)
{
    runDragOfAll (state, NoteLayer::bodyZone);
}
BENCHMARK (BM_NoteMoveOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteEndDragOf50000SelectedNotes (benchmark::State& state)
{
    runDragOfAll (state, NoteLayer::endZone);
}
BENCHMARK (BM_NoteEndDragOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteMoveLoopAndSortOf50000NotesPeer (benchmark::State& state)
{
    auto list = makeNotes();
    for (auto _ : state)
    {
        // The same notes moved there and back (the drag's step and its release), each time sorted.
        for (const auto shift : { 0.2f, -0.2f })
        {
            const juce::SpinLock::ScopedLockType lock (list->lock);
            for (auto& note : list->events)
            {
                note->startTime += shift;
                note->endTime += shift;
            }
            list->sortWithoutLocking();
        }
    }
}
BENCHMARK (BM_NoteMoveLoopAndSortOf50000NotesPeer)->Unit (benchmark::kMillisecond);
