// Bar-line and time-signature edits of the timeline: fixed-tempo and block drags of bar lines,
// moving and deleting time-signature markers, and re-laying the bars after a time signature was
// added or changed. Drags preview on the snapshot that beginGridEdit took.

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ReplaceBeatTimingsAction.h"
#include "models/RepositionSelectedBeatsAction.h"

#include <algorithm>
#include <cmath>

namespace BeatsBarEditDetail
{
// Seconds that a moved bar line keeps from its neighbours, and the distance from which a dropped
// time signature gets a bar line of its own instead of joining the nearest.
constexpr double minimumBarGap = 0.1;
constexpr double sameTimeTolerance = 1.0e-5;
constexpr double minimumDragSpan = 0.001;
} // namespace BeatsBarEditDetail

// Binary search for the entry nearest to x, so times must be ascending. A tie goes to the later
// entry: in {0, 1}, x = 0.5 gives 1. An empty list also gives 0, so callers must know that there
// are entries before they index with the result.
size_t BeatsDataModel::nearestBeatIndex (const std::vector<double>& times, double x)
{
    const auto later = std::lower_bound (times.begin(), times.end(), x);

    if (later == times.end())
        return times.empty() ? 0 : times.size() - 1;

    const auto i = (size_t) (later - times.begin());

    if (i == 0)
        return 0;

    return times[i] - x > x - times[i - 1] ? i - 1 : i;
}

//==============================================================================
void BeatsDataModel::moveBarLine (int barIndex, double newTime)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isGridEditInProgress() || barIndex <= 0)
        return;

    // Bar times come from the snapshot, not from the previewed grid, so the reference points stay
    // fixed while the drag goes on.
    const auto& grid = gridEditTimings->exactGrid;

    if ((size_t) barIndex >= grid->getNumBarLines())
        return;

    const auto k = (size_t) barIndex;

    if (newTime == grid->getBarLineTime (k))
    {
        // Forgetting the last tempo lets the next move away from here apply even when it works out
        // to the same tempo.
        gridEditTempo = 0.0f;

        if (current != gridEditTimings)
            restoreGridSnapshot (gridEditTimings, gridEditTimeSignatures, true);

        return;
    }

    const auto a = grid->getBarLineTime (k - 1);
    const auto& metre = grid->barInfos[k - 1];
    // Quarter notes per minute at which the bar before the line lasts from a to newTime: a 4/4 bar
    // from 10 s to 12 s gives 4 * 240 / (2 * 4) = 120. The minimum span keeps the divisor positive
    // when the line is dragged onto or before a.
    const auto raw = (double) metre.numerator * 240.0 /
                     (std::max (newTime - a, BeatsBarEditDetail::minimumDragSpan) * (double) metre.beatUnit);
    const auto tempo = (float) std::nearbyint (std::clamp (raw, (double) minBpm, (double) maxBpm));

    // Pointer moves that round to the tempo already shown stop here, before anything is rebuilt.
    if (tempo == gridEditTempo)
        return;

    gridEditTempo = tempo;

    {
        const juce::ScopedValueSetter<bool> writing (updating, true);

        if (timeSignatures != nullptr && !gridEditTimeSignatures.isEmpty())
            timeSignatures->restoreSnapshot (gridEditTimeSignatures, false);

        // Drag steps start again from the snapshot, so their tempo changes do not pile up on
        // earlier previews.
        installBeatTimings (gridEditTimings);
    }

    // The max gives an empty range, not a reversed one, when the bar before the line starts beyond
    // the song end.
    setTempoSegment ({ a, std::max (audioLength.get(), a) }, tempo, true, nullptr, true);
}

//==============================================================================
void BeatsDataModel::repositionSelectedBars (BarSelection& selection, double newStartTime, bool preview,
                                             juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (selection.firstBar == -1)
        return;

    if ((isGridEditInProgress() ? gridEditTimings : current)->hasExactGrid())
    {
        repositionSelectedExactBars (selection, newStartTime, preview, undo, notify);
        return;
    }

    if (undo != nullptr && !preview)
    {
        undo->perform (new RepositionSelectedBeatsAction (*this, timeSignatures, selection.firstBar, selection.lastBar,
                                                          (float) newStartTime),
                       changeBarTimingsName);
        return;
    }

    // A bar list has no separate preview: a preview call lands here and changes the model as a
    // commit without undo does. The result is dropped, so a refused move leaves things as they
    // were.
    repositionSelectedListBars (selection, newStartTime, notify);
}

// Shifts the lines firstBar to lastBar by one common distance, limited by the lines on either
// side. The move is worked out from base, then previewed, or fitted to the song and committed. The
// selection itself is not changed.
void BeatsDataModel::repositionSelectedExactBars (BarSelection& selection, double x, bool preview,
                                                  juce::UndoManager* undo, bool notify)
{
    const auto base = isGridEditInProgress() ? gridEditTimings : current;
    const auto& grid = base->exactGrid;
    const auto numLines = grid->getNumBarLines();

    if (selection.firstBar < 0 || selection.lastBar < selection.firstBar || (size_t) selection.lastBar >= numLines)
        return;

    const auto f = (size_t) selection.firstBar;
    const auto l = (size_t) selection.lastBar;
    const auto t = [&grid] (size_t line) { return grid->getBarLineTime (line); };
    const auto v = t (f);

    if (preview && x == v)
    {
        if (current != base)
            applyBeatTimings (base, true, false, notify, true, nullptr, nullptr, false);

        return;
    }

    auto d = x - v;
    d = std::max (d, f > 0 ? t (f - 1) + BeatsBarEditDetail::minimumBarGap - v : -t (1));

    if (l + 1 < numLines)
        d = std::min (d, t (l + 1) - BeatsBarEditDetail::minimumBarGap - t (l));

    if (preview && current->exactGrid != nullptr && f < current->exactGrid->getNumBarLines() &&
        v + d == current->exactGrid->getBarLineTime (f))
        return;

    // A shift of zero reuses base itself, so commitBarTimings can tell by the pointer that the
    // grid did not change.
    auto edited = d == 0.0 ? base : makeBeatTimingsFromGrid (grid->moveBarLines (f, l, d));

    if (edited == nullptr)
        return;

    if (preview)
    {
        // Previews skip the fit to the song length below; commitBarTimings does it when the drag
        // ends.
        applyBeatTimings (std::move (edited), true, false, notify, true, nullptr, nullptr, false);
        return;
    }

    const auto signatures = getTimeSignatureList();
    // The fit must keep the bar of the last time signature: a marker on bar 12 asks for 13 bars.
    // The max stops a negative number from becoming a huge size_t.
    const auto lastBar = signatures.empty() ? 0 : std::max (0, signatures.back().barNumber);

    if (auto fitted = edited->exactGrid->fitBarsToTime (audioLength.get(), (size_t) lastBar + 1);
        fitted != nullptr && fitted->getNumBarLines() != edited->exactGrid->getNumBarLines())
    {
        if (auto refitted = makeBeatTimingsFromGrid (std::move (fitted)))
            edited = std::move (refitted);
    }

    setBeatTimings (std::move (edited), true, undo, notify);
}

// Moves the selected bars of a bar list. False means the move was refused, with model and
// selection unchanged, because the work is done on copies until the order check has passed.
bool BeatsDataModel::repositionSelectedListBars (BarSelection& selection, double x, bool notify)
{
    constexpr auto gap = (float) BeatsBarEditDetail::minimumBarGap;
    auto list = current->bars;

    // Nothing to move is no fault: the step stays in the history and its undo puts back the same grid.
    if (list.empty())
        return true;

    const auto last = list.size() - 1;
    const auto p = std::min ((size_t) std::max (selection.firstBar, 0), last);

    // q: the first entry of the bar before p's; r: the first entry after p's bar (or its last entry).
    auto q = p;

    if (p > 0)
    {
        q = p - 1;

        while (q > 0 && list[q - 1].bar == list[p - 1].bar)
            --q;
    }

    auto r = p;

    while (r < last && list[r].bar == list[p].bar)
        ++r;

    const auto u = list[p].time;
    const auto w = list[r].time;
    auto h = (float) x;

    if (p != q && h - list[q].time < gap)
        h = list[q].time + gap;

    // Just a single selected bar is held back by its successor here; a longer block that runs into
    // the next bars is refused by the order check at the end.
    if (selection.firstBar == selection.lastBar && p != r && w - h < gap)
        h = w - gap;

    // The first bar may start at most one bar length before zero: u = 0.5 and w = 2.5 stop h at
    // -2.0.
    if (selection.firstBar == 0)
        h = std::max (h, u - w);

    const auto offset = h - u;

    for (auto i = p; i <= last; ++i)
        if (list[i].bar <= selection.lastBar)
            list[i].time += offset;

    auto corrected = selection;

    // A block that reaches the final entry takes the end of the list with it, so the bars are laid
    // out to the song end again and the selection follows the new last entry.
    if (selection.lastBar == (int) last)
    {
        extendBarsToSongEnd (list);
        corrected.lastBar = (int) list.size() - 1;
        corrected.firstBar = std::min (selection.firstBar, corrected.lastBar);
    }

    // A block moved onto or past the bar lines after it would put them out of order.
    if (!hasStrictlyIncreasingTimes (list))
        return false;

    selection = corrected;
    BeatTimings edited;
    edited.bars = std::move (list);
    updateSamplePositions (edited, sampleRate);
    setBeatTimings (std::make_shared<const BeatTimings> (std::move (edited)), true, nullptr, notify);
    return true;
}

//==============================================================================
bool BeatsDataModel::previewMoveTimeSignature (juce::ValueTree marker, double newTime, bool removeBar)
{
    if (!isGridEditInProgress())
        return false;

    return editTimeSignature (std::move (marker), newTime, false, removeBar, nullptr, true);
}

void BeatsDataModel::moveTimeSignature (juce::ValueTree marker, double newTime, bool removeBar, juce::UndoManager* undo)
{
    editTimeSignature (std::move (marker), newTime, false, removeBar, undo, false);
}

void BeatsDataModel::deleteTimeSignature (juce::ValueTree marker, juce::UndoManager* undo)
{
    // Read before the marker is moved into the call. A bar line that was added for this marker is
    // taken out together with it.
    const bool removeBar = (bool) marker[IDs::addedBar];
    editTimeSignature (std::move (marker), 0.0, true, removeBar, undo, false);
}

// Moves and deletes markers, for previews and commits alike. It edits a snapshot of the markers,
// collects the bar starts, lays out a new grid from both, and installs grid and markers together
// at the end. The refusals come before that, so a refused edit installs nothing.
bool BeatsDataModel::editTimeSignature (juce::ValueTree marker, double x, bool isDelete, bool removeBar,
                                        juce::UndoManager* undo, bool preview)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (timeSignatures == nullptr || (preview && (!isGridEditInProgress() || gridEditTimeSignatures.isEmpty())))
        return false;

    const auto base = preview ? gridEditTimings : current;
    const auto g = base->exactGrid;

    if (g == nullptr)
        return false;

    int i = -1;

    // Previews rewrite the live markers, so during a drag the index comes from the snapshot.
    // ValueTree equality means the same underlying object, so changed properties do not hide the
    // marker.
    if (preview)
    {
        const auto& markers = gridEditTimeSignatures.markers;
        const auto found = std::find (markers.begin(), markers.end(), marker);
        i = found == markers.end() ? -1 : (int) (found - markers.begin());
    }
    else
    {
        i = timeSignatures->getTree().indexOf (marker);
    }

    // This refuses a marker that was not found and also the first one, which stays on bar 0.
    if (i < 1)
        return false;

    const auto stored = preview ? gridEditTimeSignatures.state.getChild (i) : marker;
    const auto l = g->exactBarTime ((double) stored[IDs::startTime]);
    const auto b = g->barIndexAt (l);

    if (!isDelete)
    {
        x = g->exactBarTime (x);

        if (x == l)
        {
            if (preview && current != gridEditTimings)
                applyTimeSignaturePreview (gridEditTimings, gridEditTimeSignatures);

            return true;
        }

        if (preview && x == (double) marker[IDs::startTime])
            return true;

        if (!(x > g->getBarLineTime (0)) || !(x < g->getBarLineTime (g->getNumBars())))
            return false;
    }

    auto working = preview ? gridEditTimeSignatures : timeSignatures->getSnapshot();

    // Copies of a ValueTree share their data, so without createCopy the edits below would alter
    // the drag's snapshot.
    if (preview)
        working.state = working.state.createCopy();

    // State children and markers run in parallel, so removals and insertions use the same index in
    // both. The handle in moved keeps the child alive once it is out.
    auto moved = working.state.getChild (i);
    working.state.removeChild (i, nullptr);
    working.markers.erase (working.markers.begin() + i);

    std::vector<double> barStarts;

    // The first and the closing line are kept even with removeBar, because they bound the grid.
    for (size_t line = 0; line < g->getNumBarLines(); ++line)
        if (!(removeBar && line == b && b > 0 && b < g->getNumBars()))
            barStarts.push_back (g->getBarLineTime (line));

    if (!isDelete)
    {
        auto nearest = barStarts[nearestBeatIndex (barStarts, x)];
        // With lines at 2.0 and 4.0, a drop at 4.06 joins the line at 4.0. One at 4.2 adds a line
        // there, and addedBar records that for a later deletion.
        const bool addsBar = std::abs (nearest - x) >= BeatsBarEditDetail::minimumBarGap;

        if (addsBar)
        {
            barStarts.insert (std::upper_bound (barStarts.begin(), barStarts.end(), x), x);
            nearest = x;
        }

        for (const auto& other : working.state)
            if (g->exactBarTime ((double) other[IDs::startTime]) == nearest)
                return false;

        moved.setProperty (IDs::startTime, nearest, nullptr);
        moved.setProperty (IDs::addedBar, addsBar, nullptr);

        int position = 0;

        while (position < working.state.getNumChildren() &&
               (double) working.state.getChild (position)[IDs::startTime] < nearest)
            ++position;

        working.state.addChild (moved, position, nullptr);
        working.markers.insert (working.markers.begin() + position, marker);
    }

    std::vector<TimeSignature> signatures;

    for (const auto& child : working.state)
    {
        auto ts = TimeSignatureDataModel::parseMarker (child);
        ts.startTime = g->exactBarTime (ts.startTime);
        signatures.push_back (ts);
    }

    auto newGrid = g->relayout (barStarts, barInfosForBarTimes (barStarts, signatures), 0.0, 0.0, 0.0);

    if (newGrid != nullptr && !preview)
    {
        const auto lastStart = signatures.empty() ? 0.0 : signatures.back().startTime;
        newGrid = newGrid->fitBarsToTime (audioLength.get(), newGrid->barIndexAt (lastStart) + 1);
    }

    if (newGrid == nullptr)
        return false;

    // Bars may have been added, removed or shifted, so numbers and times are taken again from the
    // new grid, with the first marker pinned to bar 0.
    for (int j = 0; j < working.state.getNumChildren(); ++j)
    {
        auto child = working.state.getChild (j);
        const auto bar = j == 0 ? 0 : newGrid->barIndexAt (signatures[(size_t) j].startTime);
        child.setProperty (IDs::barNumber, (int) bar, nullptr);
        child.setProperty (IDs::startTime, newGrid->getBarLineTime (bar), nullptr);
    }

    auto timings = makeBeatTimingsFromGrid (std::move (newGrid));

    if (timings == nullptr)
        return false;

    if (preview)
    {
        applyTimeSignaturePreview (std::move (timings), working);
    }
    else if (undo != nullptr)
    {
        undo->perform (new ReplaceBeatTimingsAction (*this, timeSignatures, std::move (timings), false, true, {},
                                                     timeSignatures->getSnapshot(), false, std::move (working)),
                       isDelete ? "Delete Time Signature" : "Move Time Signature");
    }
    else
    {
        restoreGridSnapshot (std::move (timings), working, true);
    }

    return true;
}

// Shows a marker edit during a drag. Markers are written first, then the cache that
// getTimeSignatureAt reads, then the grid, so listeners told about the grid find matching
// signatures.
void BeatsDataModel::applyTimeSignaturePreview (BeatTimings::Ptr timings, const TimeSignatureEditSnapshot& snapshot)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (timeSignatures != nullptr && !snapshot.isEmpty())
    {
        const juce::ScopedValueSetter<bool> writing (updating, true);
        timeSignatures->restoreSnapshot (snapshot, false);
        timeSignatureCache = timeSignatures->getTimeSignatures();
    }

    // Lets commitBarTimings know that markers were touched even if the drag ends on the snapshot
    // grid.
    gridEditTimeSignaturesChanged = true;
    applyBeatTimings (std::move (timings), false, false, true, true, nullptr, nullptr, false);
}

//==============================================================================
void BeatsDataModel::editTimeSignatureGrid (juce::Range<double> range, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto grid = current->exactGrid)
    {
        const auto first = grid->getBarLineTime (0);
        const auto closing = grid->getBarLineTime (grid->getNumBars());
        std::vector<double> barTimes;

        for (size_t i = 0; i < grid->getNumBarLines(); ++i)
            barTimes.push_back (grid->getBarLineTime (i));

        const auto addInside = [&] (double time)
        {
            if (time > first && time < closing)
                barTimes.push_back (time);
        };

        if (timeSignatures != nullptr)
            for (const auto& ts : timeSignatures->getTimeSignatures())
                addInside (grid->exactBarTime (ts.startTime));

        addInside (grid->exactBarTime (range.getStart()));

        std::sort (barTimes.begin(), barTimes.end());
        barTimes.erase (std::unique (barTimes.begin(), barTimes.end()), barTimes.end());
        rebuildGridFromBarTimes (std::move (barTimes), undo, notify, 0.0, 0.0, 0.0);
        return;
    }

    const auto nearest = findNearestBeat (range.getStart());

    // The end test must come first, because an empty list has no entry whose time could be read.
    if (nearest == current->bars.end() ||
        std::abs ((double) nearest->time - range.getStart()) >= BeatsBarEditDetail::sameTimeTolerance)
        insertBarLineAt ((float) range.getStart(), undo, false);

    auto* ownTree = timeSignatures != nullptr ? &timeSignatures->getTree() : nullptr;
    applyBeatTimings (current, false, true, false, false, ownTree, nullptr, false);

    if (notify)
        listeners.call ([this, undo] (Listener& l) { l.beatTimingsChanged (current, undo == nullptr, false); });
}

void BeatsDataModel::insertTimeSignatureGrid (juce::Range<double> range, int oldBeatsPerBar, int newBeatsPerBar,
                                              juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newBeatsPerBar < 1)
        return;

    if (current->hasExactGrid())
        insertExactTimeSignatureGrid (range, newBeatsPerBar, undo, notify);
    else if (oldBeatsPerBar >= 1)
        insertListTimeSignatureGrid (range, oldBeatsPerBar, newBeatsPerBar, undo, notify);
}

// Regroups the beats of the range into bars of n without moving a beat. Bars outside keep their
// grouping unless an end of the range cuts them. lines ends up one longer than infos, since its
// last entry closes the last bar.
void BeatsDataModel::insertExactTimeSignatureGrid (juce::Range<double> range, int n, juce::UndoManager* undo,
                                                   bool notify)
{
    const auto grid = current->exactGrid;
    const auto& times = grid->getTimes();
    const auto closingIndex = grid->barFirstBeat.back();

    const auto f = (uint32_t) nearestBeatIndex (times, exactBarTime (range.getStart()));
    const auto g = range.getEnd() >= audioLength.get()
                       ? closingIndex
                       : (uint32_t) nearestBeatIndex (times, exactBarTime (range.getEnd()));

    if (f >= g)
        return;

    const auto beatUnit = (uint32_t) std::max (1, timeSignatureInForceAt (range.getStart()).denominator);
    std::vector<uint32_t> lines;
    std::vector<BarInfo> infos;

    for (size_t i = 0; i < grid->getNumBars() && grid->barFirstBeat[i] < f; ++i)
    {
        lines.push_back (grid->barFirstBeat[i]);
        infos.push_back (grid->barInfos[i]);
    }

    // Beats 8 to 20 in bars of 5 give lines at 8, 13 and 18, the last bar being cut at 20. The
    // 64-bit counter cannot wrap when n is added.
    for (auto line = (uint64_t) f; line < g; line += (uint64_t) n)
    {
        lines.push_back ((uint32_t) line);
        infos.push_back (BarInfo { (uint32_t) n, beatUnit, 0 });
    }

    lines.push_back (g);

    // The bar in which the range ends keeps its remaining beats, starting part-way at g.
    for (size_t i = 0; i < grid->getNumBars(); ++i)
    {
        if (grid->barFirstBeat[i + 1] <= g)
            continue;

        auto info = grid->barInfos[i];

        // A bar on beats 16 to 20 that is cut at g = 18 gets 2 added to its offset, so its
        // remaining beats still count as 3 and 4.
        if (grid->barFirstBeat[i] < g)
            info.firstBeatOffset += g - grid->barFirstBeat[i];

        infos.push_back (info);
        lines.push_back (grid->barFirstBeat[i + 1]);
    }

    applyEditedGrid (ExactBeatGrid::create (grid->beatTimes, std::move (lines), std::move (infos)), undo, notify);
}

// Regroups a bar list, which stores no beats of its own: the bars are first divided into a beats
// each, then each n-th beat from the range start becomes a bar line.
void BeatsDataModel::insertListTimeSignatureGrid (juce::Range<double> range, int a, int n, juce::UndoManager* undo,
                                                  bool notify)
{
    const auto timings = current;
    const auto& bars = timings->bars;

    if (bars.empty())
        return;

    auto s = findBarAtTime (*timings, range.getStart());
    const auto e = findBarAtTime (*timings, range.getEnd());
    const bool fromFirstBar = s->bar == 0;

    // Bar 0 is left out of the division. Its line gets a placeholder below and then a time worked
    // out from the new bars.
    if (fromFirstBar)
        s = ::findNextBarStart (bars, s);

    if (s == bars.end())
        return;

    std::vector<double> beats;
    subdivideBars (s, std::max (s, e), a, beats);

    if (e != bars.end())
    {
        // A bar that holds the range end (the song end) keeps the beats it had, like the bars
        // before it. Its numerator read from the time-signature model now would be the new one.
        const auto afterEnd = ::findNextBarStart (bars, e);
        const auto insideRange = (double) e->time < range.getEnd() - BeatsBarEditDetail::sameTimeTolerance;
        const auto period = insideRange && afterEnd != bars.end()
                                ? ((double) afterEnd->time - (double) e->time) / (double) a
                                : (double) getBarBeatPeriod ((int) (e - bars.begin()));

        // This also keeps out the period of 0 that getBarBeatPeriod gives for the last entry, with
        // which the loop would never end.
        if (period > 0.05)
        {
            beats.push_back ((double) e->time);

            for (int m = 1; (double) e->time + period * m <= range.getEnd(); ++m)
                beats.push_back ((double) e->time + period * m);
        }
    }

    const auto next = ::findNextBarStart (bars, s);
    const auto barBeat = next != bars.end() ? ((double) next->time - (double) s->time) / (double) a : 0.0;
    auto k = 0;

    // The beat on which the range starts carries the first new line. In a bar from 4.0 to 6.0 with
    // a = 4, a start at 5.1 gives 1.1 / 0.5 = 2.2, so k = 2.
    if (barBeat > 0.0)
        k = std::clamp (
            (int) std::nearbyint ((std::max (range.getStart(), (double) s->time) - (double) s->time) / barBeat), 0,
            a - 1);

    std::vector<float> lines;

    if (fromFirstBar)
        lines.push_back (0.0f);

    for (auto i = (size_t) k; i < beats.size(); i += (size_t) n)
        lines.push_back ((float) beats[i]);

    if (lines.size() == 1)
        lines.push_back ((float) range.getEnd());

    if (fromFirstBar && lines.size() >= 3)
        lines[0] = lines[1] - (lines[2] - lines[1]);

    // A range that ends before the song ends where the next time signature starts: its bar line
    // stays even when the beats do not fill the last bar, as the fixed-tempo and bar-count layouts
    // keep it.
    const auto end = (float) range.getEnd();

    if (range.getEnd() < audioLength.get() - BeatsBarEditDetail::sameTimeTolerance && !lines.empty() &&
        std::abs (lines.back() - end) >= (float) BeatsBarEditDetail::minimumBarGap)
        lines.push_back (end);

    replaceBarsInRange (range, lines, true, undo, notify);
}
