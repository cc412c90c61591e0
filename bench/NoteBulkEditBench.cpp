// The note editor's edits of a whole 50,000-note track, each beside a peer on the same notes in the
// same run: deleting every note (beside a plain erase-remove of the same notes from a vector),
// undoing and redoing that (beside putting the same notes back into a vector and sorting it), Select
// All (beside copying the 50,000 note pointers into a vector) and a drag of all the notes, body and
// end edge (beside moving the same notes in a plain loop and sorting the list once). Then the edit
// commands on all 50,000 selected notes, each beside the same edit of owned copies in a plain vector
// sorted once: Quantize (and its undo), Chordify, Legato, Fixed Length, a paste of 50,000 notes over
// the track, Make Monophonic, Remove Overlap (same row), Join Notes, and a copy of one section's
// 5,000 notes into the nine other sections of its name.
#include "NoteBenchView.h"
#include "ui/pitchviewer/NoteLayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_set>

namespace note_bulk_edit_bench
{
using View = note_bench::View;

// At 20 notes a second this makes a piece of 2500 s. The section benchmarks at the end rely on
// that length, so a change here must be carried over to them.
constexpr int noteCount = 50000;

/** 50,000 notes of a long piano piece: 20 starting each second on pitches 40 to 80, some chords
    of notes that start together; all 50 ms long when played staccato. */
NoteEventList::Ptr makeNotes (bool staccato = false)
{
    auto list = std::make_shared<NoteEventList>();
    // The fixed seed gives the layer and its peer identical notes, although each builds its own
    // list.
    juce::Random random (11);
    for (int i = 0; i < noteCount; ++i)
    {
        // The integer division pairs the notes: 6 and 7 both start at 0.3 s, 8 and 9 at 0.4 s. The
        // last pair starts at 2499.9 s.
        const auto start = (float) ((i / 2) / 10.0);
        // Drawn even for staccato notes, which don't use it, so that the random sequence and with
        // it the pitches are the same in both variants.
        const auto length = 0.1f + random.nextFloat() * 0.4f;
        list->addEvent (40 + random.nextInt (41), 0.6f, start, start + (staccato ? 0.05f : length));
    }
    list->refreshSnapshot();
    return list;
}

/** A layer with the 50,000 notes, editable, with an undo manager. */
struct Track
{
    // The layer is given the addresses of the view, the grid and the undo manager, so these are
    // declared before it and are destroyed after it.
    View view;
    note_bench::Grid grid;
    juce::UndoManager undo;
    NoteLayer layer { "piano:midi", juce::Colours::green, nullptr, 0, &view, &grid, &undo };

    Track()
    {
        layer.setNoteEvents (makeNotes());
        layer.setEditable (true);
    }
};

/** The note pointers of a list in its order, and owned copies of them in a vector. */
std::vector<std::unique_ptr<NoteEvent>> copiesOf (const NoteEventList& list)
{
    // The notes themselves are copied, so a peer can change or free them while the list stays
    // intact for the next round.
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
        // Deleting empties the track, so each round needs a new list and a new selection. Dropping
        // the previous round's undo steps here keeps that cost out of the timing and stops the
        // history from growing.
        track.undo.clearUndoHistory();
        track.layer.setNoteEvents (makeNotes());
        track.layer.selectAll();
        state.ResumeTiming();
        // Collecting the selected notes is inside the timed part, as an argument of the deletion.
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
        // The set is keyed by the address of each note, so it finds the notes whatever their
        // position in the vector. It is filled before the timing resumes; the lookups are timed.
        std::unordered_set<const NoteEvent*> doomed;
        for (const auto& note : copies)
            doomed.insert (note.get());
        state.ResumeTiming();
        // All the notes match, so none has to be moved forward, and erase frees all 50,000 within
        // the timing.
        copies.erase (std::remove_if (copies.begin(), copies.end(),
                                      [&] (const auto& note) { return doomed.count (note.get()) > 0; }),
                      copies.end());
        benchmark::DoNotOptimize (copies.data());
    }
}
BENCHMARK (BM_NoteEraseRemoveOf50000NotesPeer)->Unit (benchmark::kMillisecond);

// The deletion is prepared untimed and one step through the history is timed. undoOrRedo takes
// true for undo, the opposite sense of this function's redo flag: for redo the undo runs untimed
// first, and the timed call then passes false.
static void runUndoOfDeleteAll (benchmark::State& state, bool redo)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        track.layer.setNoteEvents (makeNotes());
        track.layer.selectAll();
        // Starts a step of its own for the deletion, so that the undo takes back exactly that.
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
        // Reversed so that the sort has real work; otherwise the notes would arrive already in
        // order of their starts.
        std::reverse (copies.begin(), copies.end());
        std::vector<std::unique_ptr<NoteEvent>> target;
        state.ResumeTiming();
        // Ownership moves across without copying a note. The target starts without reserved space,
        // so its growth is timed as well.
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
        // Clears the last round's selection, so that selectAll() starts from nothing each time
        // instead of finding all the notes selected.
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
        // Created inside the timed loop and without a reserve, so allocation, growth and release
        // count along with the copying.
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
        // Fetched afresh in each round, and the press point is worked out from its present times,
        // so the press hits the note wherever the previous drag left it. The selection must not be
        // empty.
        auto* grabbed = track.layer.getSelectedNotes().front();
        // The press lies 0.01 s inside the note, one pixel at the view's 1000 pixels for 10 s:
        // just before the end for the end edge, just after the start for the body.
        const auto x = (float) track.layer.xOfTime (zone == NoteLayer::endZone ? grabbed->endTime - 0.01
                                                                               : grabbed->startTime + 0.01);
        // Inverts the view's noteAtY(): rows are 9 pixels high with pitch 108 on top, and 4 more
        // pixels reach the middle of the row. Pitch 60 gives y = 48 * 9 + 4 = 436, which maps back
        // to 108 - 48 = 60.
        const juce::Point<float> press (x, (float) ((108 - grabbed->pitch) * 9 + 4));
        state.ResumeTiming();
        track.layer.startDrag (grabbed, zone, press);
        // 20 pixels are 0.2 s in this view. The grid's snapping is None, so the shift is not
        // rounded to a step of 0.125 s.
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
            // Held over both the loop and the sort, so that nobody else who takes this lock meets
            // notes that are shifted but not yet sorted. The opposite shifts also bring the list
            // back, apart from float rounding, so it does not drift over the rounds.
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

//==============================================================================
namespace note_bulk_edit_bench
{
/** One edit command on all 50,000 selected notes of a fresh track, as its own undo step. */
void runCommandOnAll (benchmark::State& state, const std::function<void (NoteLayer&)>& edit, bool staccato = false)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        // A fresh list in each round, because the edit changes or removes notes and a second run
        // on its result would measure different work.
        track.layer.setNoteEvents (makeNotes (staccato));
        track.layer.selectAll();
        // The clipboard is filled for all the commands though the paste is the one that needs it;
        // it happens untimed. It holds notes by value, so it does not depend on the track's own
        // notes surviving the edit.
        track.view.clipboard.clear();
        for (auto* note : track.layer.getSelectedNotes())
            track.view.clipboard.push_back (*note);
        // Separates the edit from whatever the setup did, making it one undo step.
        track.undo.beginNewTransaction();
        state.ResumeTiming();
        edit (track.layer);
    }
}

using Copies = std::vector<std::unique_ptr<NoteEvent>>;

/** The same edit of owned copies of the 50,000 notes in a plain vector, which is sorted once after. */
void runPeerOnAll (benchmark::State& state, const std::function<void (Copies&)>& edit, bool staccato = false)
{
    const auto list = makeNotes (staccato);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The list is built once and copied untimed in each round, so every edit starts from the
        // same notes.
        auto copies = copiesOf (*list);
        state.ResumeTiming();
        edit (copies);
        // Inside the timing, since an edit may change starts or append notes at the end. The edits
        // can therefore leave the vector in whatever order suits them.
        std::sort (copies.begin(), copies.end(),
                   [] (const auto& a, const auto& b)
                   { return NoteEventList::isBeforeInStartOrder (a.get(), b.get()); });
        benchmark::DoNotOptimize (copies.data());
    }
}

double snapped (double t)
{
    // The same rounding as Grid::snapTime(), so the peer lands on the layer's steps: 0.3 s is 2.4
    // steps and becomes 0.25 s.
    return std::round (t / 0.125) * 0.125;
}

/** The pairwise overlap rule over notes in order: a note overlapped by the next one ends just
    before it, or goes when nothing of it would be left. */
void removeOverlapOf (const std::vector<NoteEvent*>& ordered, std::unordered_set<const NoteEvent*>& gone)
{
    // Expects the notes in ascending order of start. Writing the bound as i + 1 < size keeps an
    // empty list from wrapping the unsigned count; the last note has no successor and stays as it
    // is.
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        auto* n = ordered[i];
        const auto next = ordered[i + 1]->startTime;
        // Notes that merely touch, where the next start equals this end, are left alone.
        if (!(next < n->endTime))
            continue;
        // A note from 0.0 to 0.4 s followed by one at 0.1 s is cut to 0.09999 s. If both start at
        // 0.1 s, nothing would be left of the first, so it is marked. It is not freed here,
        // because the caller's pointers are still in use.
        if (next - 0.00001f > n->startTime)
            n->endTime = next - 0.00001f;
        else
            gone.insert (n);
    }
}

void eraseGone (Copies& copies, const std::unordered_set<const NoteEvent*>& gone)
{
    // Frees the marked notes, so pointers to them, in the set as well as in any ordered list, must
    // not be followed afterwards. The remaining notes keep their order.
    copies.erase (
        std::remove_if (copies.begin(), copies.end(), [&] (const auto& note) { return gone.count (note.get()) > 0; }),
        copies.end());
}

std::vector<NoteEvent*> pointersOf (const Copies& copies)
{
    // The pointers stay valid when the vector of owners is sorted or grows, since that moves the
    // owners and not the notes; they end with the note's owner.
    std::vector<NoteEvent*> pointers;
    for (const auto& note : copies)
        pointers.push_back (note.get());
    return pointers;
}
} // namespace note_bulk_edit_bench

static void BM_NoteQuantizeOf50000SelectedNotes (benchmark::State& state)
{
    // The step is passed explicitly because the grid's own setting is None, with which snapTime()
    // would return the times unchanged.
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.quantizeNotes (true, true, SnappingValue::Sixteenth); });
}
BENCHMARK (BM_NoteQuantizeOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteUndoOfQuantizeOf50000SelectedNotes (benchmark::State& state)
{
    Track track;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.undo.clearUndoHistory();
        track.layer.setNoteEvents (makeNotes());
        track.layer.selectAll();
        track.undo.beginNewTransaction();
        // Runs untimed in a step of its own, so that the measured undo restores the times of all
        // the notes and does nothing else.
        track.layer.quantizeNotes (true, true, SnappingValue::Sixteenth);
        state.ResumeTiming();
        track.layer.undoOrRedo (true);
    }
}
BENCHMARK (BM_NoteUndoOfQuantizeOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteQuantizeOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      for (auto& note : copies)
                      {
                          const auto q = snapped (note->startTime);
                          // The length is added to the snapped start, not the original one: a note
                          // from 0.3 to 0.55 s starts at 0.25 s, and 0.25 + 0.25 stays 0.5 s, less
                          // the small gap.
                          auto e = snapped (q + (note->endTime - note->startTime)) - 0.00001;
                          // Keeps a note at one step at least. With q = 0.25, an end rounded back
                          // onto the start gives 0.24999 and is raised to 0.37499.
                          if (e - q < 0.125)
                              e = q + 0.125 - 0.00001;
                          note->startTime = (float) q;
                          note->endTime = (float) e;
                      }
                  });
}
BENCHMARK (BM_NoteQuantizeOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteChordifyOf50000SelectedNotes (benchmark::State& state)
{
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.chordifyNotes(); });
}
BENCHMARK (BM_NoteChordifyOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteChordifyOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      // Reads the first note without a check, which holds because the copies are
                      // never empty here. Two passes are needed: the earliest start and latest end
                      // of all the notes must be known before the first one is overwritten.
                      auto a = copies.front()->startTime, b = copies.front()->endTime;
                      for (const auto& note : copies)
                      {
                          a = std::min (a, note->startTime);
                          b = std::max (b, note->endTime);
                      }
                      for (auto& note : copies)
                      {
                          note->startTime = a;
                          note->endTime = b;
                      }
                  });
}
BENCHMARK (BM_NoteChordifyOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteLegatoOf50000SelectedNotes (benchmark::State& state)
{
    // Staccato notes, so that every note but the last chord's reaches the next start.
    runCommandOnAll (
        state, [] (NoteLayer& layer) { layer.legatoNotes(); }, true);
}
BENCHMARK (BM_NoteLegatoOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteLegatoOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (
        state,
        [] (Copies& copies)
        {
            // Sorted through pointers, so the owners stay in place. Ties on the start go by the
            // end, and the order is fixed before any end is changed below.
            auto ordered = pointersOf (copies);
            std::stable_sort (ordered.begin(), ordered.end(),
                              [] (const NoteEvent* x, const NoteEvent* y) {
                                  return x->startTime != y->startTime ? x->startTime < y->startTime
                                                                      : x->endTime < y->endTime;
                              });
            size_t next = 0;
            for (size_t i = 0; i < ordered.size(); ++i)
            {
                auto* note = ordered[i];
                // next does not go back from one note to the following one, so the whole search
                // takes linear time. The max keeps it beyond the note itself.
                next = std::max (next, i + 1);
                // Starts within 0.03 s count as the same chord and are skipped: for a note at 0.3
                // s, its partner at 0.3 s is passed over and the one at 0.4 s is found.
                while (next < ordered.size() && !(ordered[next]->startTime > note->startTime + 0.03f))
                    ++next;
                // The last chord has no later start to reach, so its notes keep their ends.
                if (next == ordered.size())
                    continue;
                const auto c = ordered[next]->startTime;
                // Extends notes but does not shorten them: 0.3 to 0.35 s grows to 0.39999 s, while
                // a note that already reaches past 0.4 s is left alone.
                if (note->endTime < c && c - 0.00001f > note->startTime)
                    note->endTime = c - 0.00001f;
            }
        },
        true);
}
BENCHMARK (BM_NoteLegatoOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteFixedLengthOf50000SelectedNotes (benchmark::State& state)
{
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.setFixedNoteLength(); });
}
BENCHMARK (BM_NoteFixedLengthOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteFixedLengthOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      for (auto& note : copies)
                          note->endTime = (float) (note->startTime + 0.125 - 0.00001);
                  });
}
BENCHMARK (BM_NoteFixedLengthOf50000NotesPeer)->Unit (benchmark::kMillisecond);

/** A paste of the 50,000 copied notes at the song's start, among the track's own. */
static void BM_NotePasteOf50000Notes (benchmark::State& state)
{
    // Takes its notes from the clipboard that runCommandOnAll() filled through the view, so the
    // track goes from 50,000 to 100,000 notes.
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.pasteNotesAt (0.0); });
}
BENCHMARK (BM_NotePasteOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NotePasteOf50000NotesPeer (benchmark::State& state)
{
    // Owned copies, since the list made here is released at the end of this statement. They
    // outlive the edit below, which refers to them.
    const auto clipboard = copiesOf (*makeNotes());
    runPeerOnAll (state,
                  [&] (Copies& copies)
                  {
                      for (const auto& note : clipboard)
                          copies.push_back (std::make_unique<NoteEvent> (*note));
                  });
}
BENCHMARK (BM_NotePasteOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteMakeMonophonicOf50000SelectedNotes (benchmark::State& state)
{
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.makeMonophonic(); });
}
BENCHMARK (BM_NoteMakeMonophonicOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteMakeMonophonicOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      std::unordered_set<const NoteEvent*> gone;
                      // Relies on the copies being in order of their starts. As the notes come in
                      // pairs with the same start, the first of each pair is removed, which leaves
                      // half of them.
                      removeOverlapOf (pointersOf (copies), gone);
                      eraseGone (copies, gone);
                  });
}
BENCHMARK (BM_NoteMakeMonophonicOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteRemoveOverlapPerRowOf50000SelectedNotes (benchmark::State& state)
{
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.removeOverlapPerRow(); });
}
BENCHMARK (BM_NoteRemoveOverlapPerRowOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteRemoveOverlapPerRowOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      // Grouping by pitch limits the rule to notes on the same row, so chords of
                      // different pitches stay whole. Within a row the notes keep the order of
                      // their starts, which removeOverlapOf() needs.
                      std::map<int, std::vector<NoteEvent*>> rows;
                      for (const auto& note : copies)
                          rows[note->pitch].push_back (note.get());
                      std::unordered_set<const NoteEvent*> gone;
                      for (const auto& row : rows)
                          removeOverlapOf (row.second, gone);
                      eraseGone (copies, gone);
                  });
}
BENCHMARK (BM_NoteRemoveOverlapPerRowOf50000NotesPeer)->Unit (benchmark::kMillisecond);

static void BM_NoteJoinOf50000SelectedNotes (benchmark::State& state)
{
    runCommandOnAll (state, [] (NoteLayer& layer) { layer.joinNotes(); });
}
BENCHMARK (BM_NoteJoinOf50000SelectedNotes)->Unit (benchmark::kMillisecond);

static void BM_NoteJoinOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      // At most 41 pitches occur, so the 50,000 notes shrink to 41 or fewer.
                      std::map<int, std::vector<NoteEvent*>> byPitch;
                      for (const auto& note : copies)
                          byPitch[note->pitch].push_back (note.get());
                      std::unordered_set<const NoteEvent*> gone;
                      Copies joined;
                      for (const auto& [pitch, group] : byPitch)
                      {
                          // A pitch with a single note has nothing to join; the note is neither
                          // copied nor marked and stays as it is.
                          if (group.size() < 2)
                              continue;
                          // The group's first note has the earliest start, so its copy supplies
                          // the start and the other values, and the loop extends the end. Notes
                          // from 0.0 to 0.3 s and from 1.0 to 1.4 s become one from 0.0 to 1.4 s,
                          // with the gap filled.
                          auto copy = std::make_unique<NoteEvent> (*group.front());
                          for (auto* note : group)
                          {
                              copy->endTime = std::max (copy->endTime, note->endTime);
                              gone.insert (note);
                          }
                          joined.push_back (std::move (copy));
                      }
                      // The originals go after all groups have been read, as the groups point at
                      // them. The joined notes then follow at the end, and the sort in
                      // runPeerOnAll() puts them in place.
                      eraseGone (copies, gone);
                      for (auto& note : joined)
                          copies.push_back (std::move (note));
                  });
}
BENCHMARK (BM_NoteJoinOf50000NotesPeer)->Unit (benchmark::kMillisecond);

namespace note_bulk_edit_bench
{
/** The view of a song of ten sections of 250 s, all named "Chorus", over bars of four 0.5 s beats. */
struct SectionView : View
{
    bool getSectionRanges (bool, std::vector<NoteSections::NamedRange>& sections) const override
    {
        // Ten ranges that meet without gaps, from 0 to 2500 s, so every note of the piece starts
        // in one of them.
        for (int i = 0; i < 10; ++i)
            sections.push_back ({ "Chorus", { 250.0 * i, 250.0 * (i + 1) } });
        return true;
    }

    NoteSections::BarGrid getBarGrid() const override
    {
        NoteSections::BarGrid grid;
        // Runs to 5000 inclusive so that the grid has a beat at the song's end, 2500 s.
        for (int beat = 0; beat <= 5000; ++beat)
        {
            grid.beatTimes.push_back (0.5 * beat);
            if (beat % 4 == 0)
                grid.barFirstBeats.push_back (beat);
        }
        return grid;
    }
};
} // namespace note_bulk_edit_bench

/** The 5,000 notes of the first section copied over the 45,000 of the nine others. */
static void BM_NoteCopyToAllNamedSectionsOf50000Notes (benchmark::State& state)
{
    // Set up by hand instead of with Track, whose plain view does not supply these sections. The
    // layer again comes last because it points at the other three.
    SectionView view;
    note_bench::Grid grid;
    juce::UndoManager undo;
    NoteLayer layer { "piano:midi", juce::Colours::green, nullptr, 0, &view, &grid, &undo };
    layer.setEditable (true);
    for (auto _ : state)
    {
        state.PauseTiming();
        undo.clearUndoHistory();
        layer.setNoteEvents (makeNotes());
        state.ResumeTiming();
        // Works from the time range and the name, so the setup makes no selection.
        layer.copyNotesToAllNamedSections ({ 0.0, 250.0 }, "Chorus");
    }
}
BENCHMARK (BM_NoteCopyToAllNamedSectionsOf50000Notes)->Unit (benchmark::kMillisecond);

static void BM_NoteCopyToAllNamedSectionsOf50000NotesPeer (benchmark::State& state)
{
    runPeerOnAll (state,
                  [] (Copies& copies)
                  {
                      // The first section's notes shifted onto the others, in place of theirs.
                      Copies first;
                      // Copied into a vector of their own, because appending to copies while
                      // walking through it would invalidate the iteration. Starts below 250 s
                      // belong to notes 0 to 4999; a note at exactly 250 s counts as the second
                      // section's.
                      for (const auto& note : copies)
                          if (note->startTime < 250.0f)
                              first.push_back (std::make_unique<NoteEvent> (*note));
                      copies.erase (std::remove_if (copies.begin(), copies.end(),
                                                    [] (const auto& note) { return note->startTime >= 250.0f; }),
                                    copies.end());
                      for (int section = 1; section < 10; ++section)
                          for (const auto& note : first)
                          {
                              auto copy = std::make_unique<NoteEvent> (*note);
                              // Start and end move by the same amount, so the length is kept: 0.3
                              // s lands on 750.3 s in section 3. Nine times 5,000 notes replace
                              // the 45,000 erased, which brings the total back to 50,000.
                              copy->startTime += 250.0f * (float) section;
                              copy->endTime += 250.0f * (float) section;
                              copies.push_back (std::move (copy));
                          }
                  });
}
BENCHMARK (BM_NoteCopyToAllNamedSectionsOf50000NotesPeer)->Unit (benchmark::kMillisecond);
