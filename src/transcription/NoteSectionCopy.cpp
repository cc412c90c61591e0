/*
 * Carries notes between song ranges by working out, for a time, which bar it lies in and how far
 * into that bar, then finding the same place counted from the destination's first bar. Comparisons
 * run in song seconds, while notes are stored in the list's own time base, so timeOffset is added
 * on reading and subtracted again on writing. Nothing here changes the list: a paste comes back as
 * a plan of removals and additions.
 */
#include "transcription/NoteSectionCopy.h"

#include <algorithm>
#include <cmath>

namespace NoteSections
{
namespace
{
// Two times closer than this, in seconds, count as the same range end.
constexpr double sameTime = 0.0001;

// The position of a time within its bar in beats (fractional), on the grid's beats.
double beatsIntoBar (const BarGrid& grid, int bar, double time)
{
    // The last bar has no following bar line, so it runs to the final beat. With beats at 10.0,
    // 10.5 and 11.0 from the bar start, the time 10.75 gives 1.5.
    const int first = grid.barFirstBeats[(size_t) bar];
    const int last = bar + 1 < (int) grid.barFirstBeats.size() ? grid.barFirstBeats[(size_t) bar + 1]
                                                                : (int) grid.beatTimes.size() - 1;
    for (int b = first; b < last; ++b)
    {
        const double t0 = grid.beatTimes[(size_t) b], t1 = grid.beatTimes[(size_t) b + 1];
        if (time < t1 || b + 1 == last)
            return (b - first) + (t1 > t0 ? std::clamp ((time - t0) / (t1 - t0), 0.0, 1.0) : 0.0);
    }
    return 0.0;
}

// The beat count may exceed the length of the bar: 3.5 beats into a three-beat bar lands half a
// beat into the next one. Past the end of the grid the last beat's time is returned.
double timeAtBeatsIntoBar (const BarGrid& grid, int bar, double beats)
{
    const int first = grid.barFirstBeats[(size_t) bar];
    const int whole = (int) std::floor (beats);
    const int index = first + whole;
    if (index + 1 >= (int) grid.beatTimes.size())
        return grid.beatTimes[(size_t) std::min (index, (int) grid.beatTimes.size() - 1)];
    const double t0 = grid.beatTimes[(size_t) index], t1 = grid.beatTimes[(size_t) index + 1];
    return t0 + (beats - whole) * (t1 - t0);
}
} // namespace

// The last entry of barFirstBeats only closes the bar before it, so a time at or after it belongs
// to no bar.
int BarGrid::barAt (double time) const
{
    if (barFirstBeats.size() < 2)
        return -1;
    for (int bar = 0; bar + 1 < (int) barFirstBeats.size(); ++bar)
        if (time >= barStart (bar) && time < barEnd (bar))
            return bar;
    return -1;
}

double BarGrid::barStart (int bar) const
{
    return beatTimes[(size_t) barFirstBeats[(size_t) bar]];
}

// Reads the next bar's first beat without a range check, so the caller must make sure that bar + 1
// exists.
double BarGrid::barEnd (int bar) const
{
    return beatTimes[(size_t) barFirstBeats[(size_t) bar + 1]];
}

double mapTimeBetweenRanges (const BarGrid& grid, double x, TimeRange source, TimeRange destination)
{
    const double a = source.start, b = source.end, c = destination.start, d = destination.end;
    // The ends are matched before any bar is looked up, because a range end usually sits on a bar
    // line and would count as the start of the following bar.
    if (std::abs (x - a) < sameTime)
        return c;
    if (std::abs (x - b) < sameTime)
        return d;
    // std::max keeps the bounds in order for std::clamp, which is undefined when the upper bound
    // is below the lower.
    const double y = std::clamp (x, a, std::max (a, b));

    const int barA = grid.barAt (a), barC = grid.barAt (c), barY = grid.barAt (y);
    if (barA >= 0 && barC >= 0 && barY >= 0)
    {
        // With the source starting in bar 4 and the destination in bar 12, a time in bar 6 goes to
        // bar 14.
        const int n = barC + (barY - barA);
        // Bar n needs a following bar to have a length.
        if (n >= 0 && n + 1 < (int) grid.barFirstBeats.size())
        {
            const double ySpan = grid.barEnd (barY) - grid.barStart (barY);
            const double nSpan = grid.barEnd (n) - grid.barStart (n);
            if (ySpan > 0.0 && nSpan > 0.0)
            {
                // An exact grid keeps the beat position even where beats within a bar differ in
                // length. Otherwise the share of the bar is kept: 0.5 s into a 2 s bar becomes
                // 0.75 s into a 3 s bar.
                if (grid.exact)
                    return timeAtBeatsIntoBar (grid, n, beatsIntoBar (grid, barY, y));
                return grid.barStart (n) + (y - grid.barStart (barY)) / ySpan * nSpan;
            }
        }
    }
    // Reached when a bar is missing or has no length. An empty source range maps to the
    // destination's start, which avoids a division by zero.
    return b - a > 0.0 ? (y - a) / (b - a) * (d - c) + c : c;
}

std::vector<NoteEvent> copyNotesInRange (const NoteEventList& list, double timeOffset, TimeRange range, bool drums,
                                         double snapTolerance)
{
    std::vector<NoteEvent> copies;
    for (const auto& pointer : list.events)
    {
        const auto& note = *pointer;
        const double s = note.startTime + timeOffset, e = note.endTime + timeOffset;
        // Stopping here relies on the events being ordered by start time.
        if (s >= range.end)
            break;
        if (drums)
        {
            // A hit is copied whole, even when its end lies beyond the range.
            if (s >= range.start)
                copies.push_back (note);
            continue;
        }
        if (e <= range.start)
            continue;
        const double start = std::max (s, range.start), end = std::min (e, range.end);
        // For a range from 10 s to 12 s, a note from 9.5 s to 10.02 s leaves 0.02 s, which a
        // tolerance of 0.05 s drops.
        if (end - start <= snapTolerance)
            continue;
        auto copy = note;
        copy.startTime = (float) (start - timeOffset);
        copy.endTime = (float) (end - timeOffset);
        copies.push_back (std::move (copy));
    }
    return copies;
}

PastePlan planPaste (const NoteEventList& list, const std::vector<NoteEvent>& clipboard, double timeOffset,
                     TimeRange target, const TimeRange* copiedRange, const BarGrid& grid, bool drums,
                     double snapTolerance)
{
    PastePlan plan;
    const double k = target.start, j = target.end;
    for (const auto& pointer : list.events)
    {
        const double s = pointer->startTime + timeOffset, e = pointer->endTime + timeOffset;
        // A melodic note that reaches only partly into the target is removed whole, not trimmed.
        // The plan holds bare pointers to the list's notes, so they are valid only as long as
        // those notes exist.
        const bool inTarget = drums ? (s >= k && s < j) : (e > k && s < j);
        if (inTarget)
            plan.toRemove.push_back (pointer.get());
    }

    // Without a copied range the clipboard's front note sets the shift and the bar grid is not
    // used: with the front at 30 s and the target at 62 s, a note at 31.5 s goes to 63.5 s.
    const double origin = copiedRange != nullptr ? copiedRange->start
                                                 : (clipboard.empty() ? 0.0 : clipboard.front().startTime) + timeOffset;
    const auto place = [&] (double t)
    { return copiedRange != nullptr ? mapTimeBetweenRanges (grid, t, *copiedRange, target) : t - origin + k; };

    for (const auto& note : clipboard)
    {
        const double s = note.startTime + timeOffset, e = note.endTime + timeOffset;
        double s2 = place (s), e2 = 0.0;
        if (drums)
        {
            // The length is kept in seconds, not mapped, so a hit near the target's end may ring
            // past it.
            e2 = s2 + (e - s);
            if (!(s2 >= k && s2 < j))
                continue;
        }
        else
        {
            // Start and end are mapped separately, so the note's length follows the destination's
            // tempo before it is cut to the target.
            e2 = std::min (j, place (e));
            s2 = std::max (k, s2);
            if (!(e2 - s2 > snapTolerance))
                continue;
        }
        auto copy = note;
        copy.startTime = (float) (s2 - timeOffset);
        copy.endTime = (float) (e2 - timeOffset);
        plan.toAdd.push_back (std::move (copy));
    }
    return plan;
}
std::vector<TimeRange> rangesNamedLike (const std::vector<NamedRange>& sections, const juce::String& label,
                                        TimeRange source)
{
    std::vector<TimeRange> ranges;
    // One differing end is enough, so a section that shares only its start with the source is
    // still returned.
    for (const auto& section : sections)
        if (section.label == label
            && (std::abs (section.range.start - source.start) >= sameTime
                || std::abs (section.range.end - source.end) >= sameTime))
            ranges.push_back (section.range);
    return ranges;
}
} // namespace NoteSections
