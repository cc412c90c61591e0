/*
 * Moves chord markers to beats of the song's grid in three passes: snap each chord to a beat, pull
 * suitable neighbours onto the downbeats, then force the start times to increase. The passes hand
 * their results on through the entries, whose bar, beat and initial time tell the second pass
 * where the snap put a chord and from which side. Two kinds of grid are served: the exact beat
 * grid where there is one, else the bar list with its single-precision times. Start times are
 * written to entry and marker together, so the two stay equal between passes.
 */
#include "analysis/chords/ChordTimingAlignment.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace chord_timing_detail
{
/** Bar lists keep single-precision times; chords tidied against them are kept at the same precision
    so that a chord put on a bar line compares equal to it.
*/
double asStored (double time)
{
    return (double) (float) time;
}

struct GridPosition
{
    double time = 0.0;
    int bar = 0;
    int beat = 0;
};

/** The beat of the exact grid nearest to a time, with its bar and beat (from 0) in the bar. */
GridPosition snapToExactBeat (const ExactBeatGrid& grid, double time)
{
    const auto& lines = grid.barFirstBeat;
    // The beat is held between the first and the last bar line, so a chord outside the bars lands
    // on the nearer of these two lines.
    const auto k = std::clamp (grid.beatTimes->nearestBeatIndex (time), (size_t) lines.front(), (size_t) lines.back());
    const auto t = (*grid.beatTimes)[k];
    const auto bar = grid.barIndexAt (t);

    // The last bar line closes the final bar and opens none, so there is no bar info to read for
    // it.
    if (bar >= grid.getNumBars())
        return { t, (int) bar, 0 };

    // t is a grid time, so the beat is its index in the bar plus the beats missing before the bar's
    // first stored beat; the bar index is the last bar line at or before t, so k >= the line's beat.
    const auto first = (size_t) lines[bar];
    // If a bar's first stored beat is 8 and the snap chose 10, the beat is 2; in a bar that lacks
    // its first beat (offset 1) it is 3.
    return { t, (int) bar, (int) (k - first) + (int) grid.barInfos[bar].firstBeatOffset };
}

void setStartTime (ChordTimingEntry& entry, double time, juce::UndoManager* undoManager)
{
    entry.marker.setProperty (IDs::startTime, time, undoManager);
    entry.time = time;
}
} // namespace chord_timing_detail

// With beats 0.5 s apart and a spacing of 0.1 s the step is 0.25 s; only a spacing above 0.25 s
// would replace it.
double minimumChordStep (const BeatsDataModel& beats, double time, double minimumSpacing)
{
    const auto timings = beats.getBeatTimings();
    auto half = 0.0;

    if (const auto& grid = timings->exactGrid)
    {
        const auto& lines = grid->barFirstBeat;
        // The upper limit is one below the last bar line's beat, so that k + 1 is still a beat of
        // the grid.
        const auto k = std::clamp (grid->beatTimes->beatIndexAt (time), (size_t) lines.front(), (size_t) lines.back() - 1);
        half = ((*grid->beatTimes)[k + 1] - (*grid->beatTimes)[k]) / 2.0;
    }
    else
    {
        const auto bar = findBarAtTime (*timings, time);
        if (bar == timings->bars.end())
            return minimumSpacing;
        half = (double) beats.getBeatDuration (bar) / 2.0;
    }

    return std::max (half, minimumSpacing);
}

ChordCandidates findChordCandidates (ChordCandidates::Iterator first, ChordCandidates::Iterator last, int previousBeat,
                                     int nextBeat, int bar, double barStart)
{
    // stop begins at first and moves only when a chord lies past the next beat. If the chords run
    // out before that, the following bar scans the same chords again.
    ChordCandidates found { first, last, last, last };

    for (auto c = first; c != last; ++c)
    {
        // Later matches overwrite earlier ones. The tests exclude each other in this order, so a
        // chord recorded on the previous bar's last beat counts as that even if its time equals
        // the bar start.
        if (c->beat == previousBeat && c->bar == bar - 1)
            found.previousBeat = c;
        else if (c->time == barStart)
            found.onBarStart = c;
        else if (c->beat == nextBeat && c->bar == bar)
            found.nextBeat = c;

        // The chord that ends the scan is not used up: in 4/4 with target 0, a chord on beat 2
        // stops this bar's scan, and the next one starts there and can still find a chord on beat
        // 3 as its previous beat.
        if (c->bar > bar || (c->bar == bar && c->beat > nextBeat))
        {
            found.stop = c;
            break;
        }
    }

    return found;
}

void attractChordsToDownbeats (std::vector<ChordTimingEntry>& chords, int targetBeat, juce::UndoManager* undoManager,
                               const BeatsDataModel& beats, double minimumSpacing)
{
    if (chords.empty())
        return;

    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    const auto& grid = timings->exactGrid;

    const auto first = beats.findNearestBeat (chords.front().time);
    auto last = beats.findNearestBeat (chords.back().time);
    // The end of the loop is exclusive, so it moves one on to take in the entry nearest the last
    // chord, as long as another entry follows.
    if (last != bars.end() && std::next (last) != bars.end())
        ++last;

    auto prev = -1.0;
    auto scanStart = chords.begin();

    for (auto q = first; q != last && q != bars.end(); ++q)
    {
        int bar = q->bar;
        double barStart = 0.0;

        if (grid != nullptr)
        {
            // A bar whose first stored beat comes after the target beat has no place to pull a
            // chord to.
            if ((size_t) bar >= grid->getNumBars() || (int) grid->barInfos[(size_t) bar].firstBeatOffset > targetBeat)
                continue;
            barStart = grid->getBarLineTime ((size_t) bar);
        }
        else
        {
            // The bar list counts beats from 1, unlike targetBeat, so 1 marks the entry on the bar
            // line.
            if (q->beat != 1)
                continue;
            barStart = (double) q->time;
        }

        const auto beatsPerBar = beats.getBeatsPerBarAt (barStart);
        if (targetBeat >= beatsPerBar || beatsPerBar <= 0)
            continue;

        // Wraps around the bar: target 0 in 4/4 has previous beat 3 and next beat 1.
        auto previousBeat = (targetBeat - 1 + beatsPerBar) % beatsPerBar;
        const auto nextBeat = (targetBeat + 1) % beatsPerBar;

        // The previous bar may have another length than this one. After a bar of three beats with
        // offset 0 the beat before the line is 2, where the wrap in a 4/4 bar would give 3.
        if (grid != nullptr && bar > 0 && targetBeat == 0)
            previousBeat = (int) grid->getBeatsInBar ((size_t) bar - 1) - 1
                           + (int) grid->barInfos[(size_t) bar - 1].firstBeatOffset;

        const auto found = findChordCandidates (scanStart, chords.end(), previousBeat, nextBeat, bar, barStart);
        scanStart = found.stop;

        // A chord already on the line wins. Otherwise the snap must have carried the chord away
        // from the line: with the line at 4.0 and beats of 0.5 s, a chord from 4.3 that went to
        // 4.5 comes back to 4.0, while one from 4.6 stays at 4.5. Before the line it is the mirror
        // image: 3.7 went to 3.5 and moves up to 4.0.
        auto chosen = chords.end();
        if (found.onBarStart != chords.end())
            chosen = found.onBarStart;
        else if (found.nextBeat != chords.end() && found.nextBeat->time > found.nextBeat->initialTime)
            chosen = found.nextBeat;
        else if (found.previousBeat != chords.end() && found.previousBeat->time < found.previousBeat->initialTime)
            chosen = found.previousBeat;

        auto newTime = barStart;
        if (barStart <= prev)
            newTime = prev + minimumChordStep (beats, barStart, minimumSpacing);
        if (grid == nullptr)
            newTime = chord_timing_detail::asStored (newTime);

        if (chosen != chords.end())
        {
            // The grid position changes with the time, as a later scan may pass over this chord
            // again.
            chord_timing_detail::setStartTime (*chosen, newTime, undoManager);
            chosen->bar = bar;
            chosen->beat = targetBeat;
        }

        // Advances even when no chord was chosen for this bar.
        prev = newTime;
    }
}

void alignChordsToBeats (std::vector<ChordTimingEntry>& chords, double minimumSpacing, juce::UndoManager* undoManager,
                         const BeatsDataModel& beats)
{
    using chord_timing_detail::asStored;

    const auto timings = beats.getBeatTimings();
    const auto& grid = timings->exactGrid;

    if (chords.empty() || (grid == nullptr && timings->bars.empty()))
        return;

    auto prev = -1.0;

    for (auto& e : chords)
    {
        if (grid == nullptr)
        {
            // Both times are rounded, because the downbeat pass compares them to see which way the
            // snap moved the chord; rounding one alone could look like a move.
            e.time = asStored (e.time);
            e.initialTime = asStored (e.initialTime);
        }

        auto t = e.time;

        // A chord at the very start belongs there, whatever the grid says.
        if (t == 0.0)
        {
            // This chord keeps the bar and beat it came with, but it still holds its place: a
            // following chord that snaps to 0 is pushed off it.
            prev = 0.0;
            continue;
        }

        int bar = 0, beat = 0;
        if (grid != nullptr)
        {
            const auto snapped = chord_timing_detail::snapToExactBeat (*grid, t);
            t = snapped.time;
            bar = snapped.bar;
            beat = snapped.beat;
        }
        else
        {
            const auto snapped = beats.getSnapPositionsAround (t, 1.0);
            t = (double) snapped.time;
            bar = snapped.bar;
            beat = snapped.step;
        }

        // Two chords can snap to one beat. With beats of 0.5 s, 1.9 and 2.1 both go to 2.0, and
        // the second is set to 2.25 if the spacing allows. Its bar and beat still name the beat at
        // 2.0.
        if (t < prev || std::abs (t - prev) < 0.005)
            t = prev + minimumChordStep (beats, t, minimumSpacing);
        if (grid == nullptr)
            t = asStored (t);

        chord_timing_detail::setStartTime (e, t, undoManager);
        e.bar = bar;
        e.beat = beat;
        prev = t;
    }

    // Needs the bar and beat of the loop above, and can itself bring chords together or out of
    // order, hence the pass after it.
    attractChordsToDownbeats (chords, 0, undoManager, beats, minimumSpacing);

    for (size_t i = 1; i < chords.size(); ++i)
    {
        auto& e = chords[i];
        const auto before = chords[i - 1].time;
        // Works from left to right on times already corrected, so a push carries on: with a
        // spacing of 0.1, starts of 4.0, 4.0 and 4.05 become 4.0, 4.1 and 4.2.
        if (e.time <= before)
            e.time = grid == nullptr ? asStored (before + minimumSpacing) : before + minimumSpacing;
        chord_timing_detail::setStartTime (e, e.time, undoManager);
    }
}

std::vector<ChordTimingEntry> makeChordTimingEntries (const juce::ValueTree& chordTrack)
{
    std::vector<ChordTimingEntry> entries;

    for (const auto& marker : chordTrack)
        if (marker.hasType (IDs::Marker))
        {
            const auto time = (double) marker.getProperty (IDs::startTime);
            // The entry holds a handle to the marker, not a copy, so setting its start time
            // changes the track itself.
            entries.push_back ({ marker, time, time, -1, -1 });
        }

    // Chords with equal starts keep their order in the track, which decides which of them is
    // pushed later.
    std::stable_sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
    return entries;
}

void tidyUpChordTimings (const juce::ValueTree& chordTrack, double minimumSpacing, juce::UndoManager& undoManager,
                         const BeatsDataModel& beats)
{
    auto entries = makeChordTimingEntries (chordTrack);
    // Leaving before the transaction begins keeps an empty track from opening an undo step.
    if (entries.empty())
        return;

    undoManager.beginNewTransaction (tidyUpTimingsName);
    alignChordsToBeats (entries, minimumSpacing, &undoManager, beats);
}
