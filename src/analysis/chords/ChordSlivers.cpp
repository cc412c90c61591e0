#include "analysis/chords/ChordSlivers.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"

#include <algorithm>
#include <cmath>

namespace chord_slivers_detail
{
/** How far a chord change may lie from a beat and still be on it, in seconds. */
constexpr double onBeatTolerance = 0.07;

bool isNear (const std::vector<double>& times, double t)
{
    const auto at = std::lower_bound (times.begin(), times.end(), t - onBeatTolerance);
    return at != times.end() && *at <= t + onBeatTolerance;
}

/** 2 on a bar line, 1 on a beat, 0 elsewhere. */
int strengthAt (const std::vector<double>& beats, const std::vector<double>& bars, double t)
{
    return isNear (bars, t) ? 2 : isNear (beats, t) ? 1 : 0;
}

/** The beats that start within [start, end), counted with the tolerance. */
int beatsWithin (const std::vector<double>& beats, double start, double end)
{
    const auto first = std::lower_bound (beats.begin(), beats.end(), start - onBeatTolerance);
    const auto last = std::lower_bound (beats.begin(), beats.end(), end - onBeatTolerance);
    return (int) std::max<std::ptrdiff_t> (0, last - first);
}

/** Beats of the bar that holds the time; before the first bar line those of the first bar, after
    the last those of the last; 4 where the bar lines give no bar.
*/
int beatsPerBarAt (const std::vector<double>& beats, const std::vector<double>& bars, double t)
{
    if (bars.size() < 2)
        return 4;

    auto next = std::upper_bound (bars.begin(), bars.end(), t + onBeatTolerance);
    if (next == bars.begin())
        ++next;
    else if (next == bars.end())
        --next;
    return std::max (1, beatsWithin (beats, *(next - 1), *next));
}

/** The beat period of the grid at a time. */
double beatPeriodAt (const std::vector<double>& beats, double t)
{
    auto next = std::upper_bound (beats.begin(), beats.end(), t);
    if (next == beats.end())
        --next;
    if (next == beats.begin())
        ++next;
    return *next - *(next - 1);
}

bool isSliver (const ChordSpan& chord, const std::vector<double>& beats, const std::vector<double>& bars)
{
    // In beats of the grid; a quarter of a beat to spare for changes that are not quite on the beats.
    const auto period = beatPeriodAt (beats, chord.start);
    const auto held = period > 0.0 ? (chord.end - chord.start) / period : 0.0;
    const auto needed = std::max (1.0, 0.5 * beatsPerBarAt (beats, bars, chord.start));
    return held < needed - 0.25;
}
} // namespace chord_slivers_detail

std::vector<ChordSpan> mergeChordSlivers (std::vector<ChordSpan> chords, const std::vector<double>& beatTimes,
                                          const std::vector<double>& barLineTimes)
{
    using namespace chord_slivers_detail;
    if (beatTimes.size() < 2)
        return chords;

    // Shortest first, so that a sliver never decides the fate of a chord beside it.
    for (;;)
    {
        auto shortest = chords.size();
        for (size_t i = 0; i < chords.size(); ++i)
            if (chords.size() > 1 && isSliver (chords[i], beatTimes, barLineTimes)
                && (shortest == chords.size()
                    || chords[i].end - chords[i].start < chords[shortest].end - chords[shortest].start))
                shortest = i;
        if (shortest == chords.size())
            break;

        const auto i = shortest;
        const bool hasBefore = i > 0, hasAfter = i + 1 < chords.size();
        // Into the earlier chord, the change moves to the sliver's end; into the later, to its start.
        const bool intoBefore = hasBefore
                                && (!hasAfter
                                    || strengthAt (beatTimes, barLineTimes, chords[i].end)
                                           >= strengthAt (beatTimes, barLineTimes, chords[i].start));
        if (intoBefore)
            chords[i - 1].end = chords[i].end;
        else
            chords[i + 1].start = chords[i].start;
        chords.erase (chords.begin() + (std::ptrdiff_t) i);

        // Neighbours of one label are one chord.
        const auto join = intoBefore ? i - 1 : i;
        if (join + 1 < chords.size() && chords[join].label == chords[join + 1].label)
        {
            chords[join].end = chords[join + 1].end;
            chords.erase (chords.begin() + (std::ptrdiff_t) join + 1);
        }
        if (join > 0 && join < chords.size() && chords[join - 1].label == chords[join].label)
        {
            chords[join - 1].end = chords[join].end;
            chords.erase (chords.begin() + (std::ptrdiff_t) join);
        }
    }
    return chords;
}

int mergeChordSliversInTrack (juce::ValueTree chordTrack, const std::vector<double>& beatTimes,
                              const std::vector<double>& barLineTimes, juce::UndoManager* undoManager)
{
    std::vector<ChordSpan> spans;
    for (const auto& marker : chordTrack)
        spans.push_back ({ (double) marker[IDs::startTime], (double) marker[IDs::endTime],
                           marker[IDs::markerText].toString().toStdString() });

    // Aligning chords to the beats moves their starts and leaves their ends: a chord ends where the
    // next one starts at the latest.
    for (size_t i = 0; i + 1 < spans.size(); ++i)
        if (spans[i + 1].start > spans[i].start)
            spans[i].end = std::min (spans[i].end, spans[i + 1].start);

    const auto merged = mergeChordSlivers (spans, beatTimes, barLineTimes);
    if (merged.size() == spans.size())
        return 0;

    // Every merged chord covers one run of the markers and carries the label of one of them: that
    // marker takes the merged span, the others of the run go. Markers that overlap (chords aligned
    // to the beats can cross) could make one run swallow the markers of the chords after it, so a
    // run always leaves a marker for each chord still to come.
    std::vector<const ChordSpan*> kept (spans.size(), nullptr);
    size_t j = 0;
    for (size_t k = 0; k < merged.size(); ++k)
    {
        const auto& chord = merged[k];
        const auto chordsAfter = merged.size() - k - 1;
        const auto first = j;
        auto chosen = spans.size();
        while (j < spans.size() - chordsAfter && (j == first || spans[j].start < chord.end - 1.0e-9))
        {
            if (chosen == spans.size() && spans[j].label == chord.label)
                chosen = j;
            ++j;
        }
        kept[chosen == spans.size() ? first : chosen] = &chord;
    }

    int removed = 0;
    for (int i = chordTrack.getNumChildren(); --i >= 0;)
    {
        if (kept[(size_t) i] == nullptr)
        {
            chordTrack.removeChild (i, undoManager);
            ++removed;
            continue;
        }
        auto marker = chordTrack.getChild (i);
        if (marker[IDs::markerText].toString().toStdString() != kept[(size_t) i]->label)
            marker.setProperty (IDs::markerText, juce::String (kept[(size_t) i]->label), undoManager);
        if ((double) marker[IDs::startTime] != kept[(size_t) i]->start)
            marker.setProperty (IDs::startTime, kept[(size_t) i]->start, undoManager);
        if ((double) marker[IDs::endTime] != kept[(size_t) i]->end)
            marker.setProperty (IDs::endTime, kept[(size_t) i]->end, undoManager);
    }
    return removed;
}

int mergeChordSliversOnGrid (juce::ValueTree chordTrack, const BeatsDataModel& beats, juce::UndoManager* undoManager)
{
    const auto beatTimes = beats.getBeatTimes();
    const auto timings = beats.getBeatTimings();
    if (beatTimes == nullptr || timings == nullptr)
        return 0;

    std::vector<double> barLines;
    for (const auto& bar : timings->bars)
        if (bar.beat == 1)
            barLines.push_back ((double) bar.time);
    return mergeChordSliversInTrack (chordTrack, *beatTimes, barLines, undoManager);
}
