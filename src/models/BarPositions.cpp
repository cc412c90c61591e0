/*
 * Converts between seconds and bar positions, where 2.5 means halfway through the bar with index
 * 2. The overloads taking BeatTimings use the exact grid when there is one and otherwise
 * interpolate between bar starts collected from the bar list. Snapping and span mapping go through
 * these two conversions, so they work with either source. Nothing is kept between calls, and the
 * bar starts are collected again on each call that needs them.
 */
#include "models/BarPositions.h"

#include <algorithm>
#include <cmath>

namespace detail
{
/** The start times of the bars of a bar list: its downbeat entries (the first entry of each bar
    number when a bar has no downbeat entry), the last one closing the last bar.
*/
std::vector<double> collectBarStarts (const std::vector<BarBeat>& bars)
{
    std::vector<double> starts;

    for (size_t i = 0; i < bars.size(); ++i)
    {
        // A change of bar number marks a new bar; the beat field is not read. Entries no later
        // than the last kept start are dropped, so the result is strictly ascending, as the binary
        // search in barPositionAt needs.
        const auto newBar = i == 0 || bars[i].bar != bars[i - 1].bar;

        if (newBar && (starts.empty() || (double) bars[i].time > starts.back()))
            starts.push_back ((double) bars[i].time);
    }

    return starts;
}
} // namespace detail

double BarPositions::barPositionAt (const ExactBeatGrid& grid, size_t bar, double time)
{
    if (bar >= grid.getNumBars())
        return 0.0;

    const auto beatsInBar = grid.getBeatsInBar (bar);
    const auto& times = grid.getTimes();
    const auto first = (size_t) grid.barFirstBeat[bar];
    const auto next = (size_t) grid.barFirstBeat[bar + 1];

    if (beatsInBar == 0 || time <= times[first])
        return 0.0;

    if (time >= times[next])
        return 1.0;

    // Finds the last beat at or before the time. With four beats 0.5 s apart from 10.0, time 10.75
    // stops at the second beat, halfway in, giving (1 + 0.5) / 4 = 0.375.
    auto k = first;
    while (k + 1 < next && times[k + 1] <= time)
        ++k;

    const auto beatLength = times[k + 1] - times[k];
    const auto inBeat = beatLength > 0.0 ? (time - times[k]) / beatLength : 0.0;
    return ((double) (k - first) + inBeat) / (double) beatsInBar;
}

double BarPositions::timeAtBarPosition (const ExactBeatGrid& grid, size_t bar, double fraction)
{
    if (bar >= grid.getNumBars())
        return grid.getBarLineTime (grid.getNumBars());

    const auto offset = (double) grid.barInfos[bar].firstBeatOffset;
    return grid.timeAt (bar, offset + (double) grid.getBeatsInBar (bar) * fraction);
}

std::optional<double> BarPositions::barPositionAt (const BeatTimings& timings, double time)
{
    if (const auto& grid = timings.exactGrid)
    {
        const auto numBars = grid->getNumBars();

        if (numBars == 0 || time < grid->getBarLineTime (0) || time > grid->getBarLineTime (numBars))
            return std::nullopt;

        // The closing line's index is allowed here: the grid overload returns 0 for it, so the
        // result is exactly numBars.
        const auto bar = std::min (grid->barIndexAt (time), numBars);
        return (double) bar + barPositionAt (*grid, bar, time);
    }

    const auto starts = detail::collectBarStarts (timings.bars);

    if (starts.size() < 2 || time < starts.front() || time > starts.back())
        return std::nullopt;

    // A time exactly on a start belongs to the bar it opens. With starts 0, 2 and 5, time 3.5
    // gives 1 + 1.5 / 3 = 1.5.
    const auto next = std::upper_bound (starts.begin(), starts.end(), time);
    const auto bar = (size_t) std::max<std::ptrdiff_t> (0, (next - starts.begin()) - 1);

    if (bar + 1 >= starts.size())
        return (double) bar;

    const auto length = starts[bar + 1] - starts[bar];
    return length > 0.0 ? (double) bar + (time - starts[bar]) / length : std::optional<double>();
}

std::optional<double> BarPositions::timeAtBarPosition (const BeatTimings& timings, double position)
{
    // Must come before the cast, since converting a negative or non-finite value to size_t is
    // undefined.
    if (!std::isfinite (position) || position < 0.0)
        return std::nullopt;

    const auto bar = (size_t) std::floor (position);

    if (const auto& grid = timings.exactGrid)
    {
        if (bar > grid->getNumBars())
            return std::nullopt;

        return timeAtBarPosition (*grid, bar, position - (double) bar);
    }

    const auto starts = detail::collectBarStarts (timings.bars);

    if (bar >= starts.size())
        return std::nullopt;

    // The last start only closes the last bar, so any fraction beyond it is ignored.
    if (bar + 1 == starts.size())
        return starts[bar];

    return starts[bar] + (position - (double) bar) * (starts[bar + 1] - starts[bar]);
}

std::optional<double> BarPositions::nearestBarLine (const BeatTimings& timings, double time)
{
    const auto position = barPositionAt (timings, time);

    if (!position.has_value())
        return std::nullopt;

    // Nearness is measured in bar fraction, not seconds; an exact half goes to the later line.
    return timeAtBarPosition (timings, std::round (*position));
}

double BarPositions::mapSpanEndByBars (const BeatTimings& timings, juce::Range<double> source,
                                       juce::Range<double> target)
{
    auto end = target.getStart() + source.getLength();
    const auto sourceStart = barPositionAt (timings, source.getStart());
    const auto sourceEnd = barPositionAt (timings, source.getEnd());
    const auto targetStart = barPositionAt (timings, target.getStart());

    // A source from position 4 to 6 with a target starting at 10.5 ends at the time of 12.5.
    if (sourceStart && sourceEnd && targetStart)
        if (const auto mapped = timeAtBarPosition (timings, *targetStart + (*sourceEnd - *sourceStart)))
            end = *mapped;

    return juce::jlimit (target.getStart(), target.getEnd(), end);
}
