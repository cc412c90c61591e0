#pragma once

#include "models/ExactBeatTimes.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The metre of one bar of an exact grid. */
struct BarInfo
{
    /** Beats in a full bar. */
    uint32_t numerator = 4;

    /** Note value of one beat: 2, 4, 8 or 16. */
    uint32_t beatUnit = 4;

    /** Beats of the bar that lie before its first stored beat: 0 for a full bar, more for a bar
        that begins part-way (a pickup). The bar's first stored beat is beat firstBeatOffset + 1.
    */
    uint32_t firstBeatOffset = 0;

    bool operator== (const BarInfo&) const = default;
};

static_assert (sizeof (BarInfo) == 12);

/** The grid positions around a time at one step length (see ExactBeatGrid::getSnapWindow). */
struct SnapWindow
{
    double earlier = 0.0;
    double later = 0.0;
    size_t bar = 0;
    int64_t earlierStep = 0;
    int64_t laterStep = 0;
};

/** The exact beat grid: every beat time, the beat index of every bar line and the metre of every bar.

    Bar i spans the beats barFirstBeat[i] up to (not including) barFirstBeat[i + 1] and starts at
    the time of beat barFirstBeat[i]; the last entry of barFirstBeat is the closing bar line after
    the last bar. Immutable once made: every transformation returns a new grid, or nothing when the
    result would not be valid. Safe to read from any thread that holds a pointer.
*/
class ExactBeatGrid
{
    struct CreateKey
    {
        explicit CreateKey() = default;
    };

public:
    using Ptr = std::shared_ptr<const ExactBeatGrid>;

    /** Makes a grid, or returns nothing unless the beat times are present, there are at least 2
        and fewer than 2^31 bar lines and one more bar line than bars, every index is below the
        beat count, the indices strictly increase, and every bar has numerator != 0,
        beat unit != 0, offset < numerator and at most numerator - offset beats.
    */
    static Ptr create (ExactBeatTimes::Ptr beatTimes, std::vector<uint32_t> barFirstBeat,
                       std::vector<BarInfo> barInfos);

    ExactBeatGrid (CreateKey, ExactBeatTimes::Ptr&&, std::vector<uint32_t>&&, std::vector<BarInfo>&&);

    size_t getNumBars() const noexcept { return barInfos.size(); }
    size_t getNumBarLines() const noexcept { return barFirstBeat.size(); }
    const std::vector<double>& getTimes() const noexcept { return beatTimes->times; }

    /** Start time of a bar line; the closing line is index getNumBars(). */
    double getBarLineTime (size_t barLine) const noexcept { return beatTimes->times[barFirstBeat[barLine]]; }

    /** Number of beats stored in a bar. */
    uint32_t getBeatsInBar (size_t bar) const noexcept { return barFirstBeat[bar + 1] - barFirstBeat[bar]; }

    /** Time of a beat position in a bar, counted in beats from the bar's nominal start (so its
        first stored beat sits at firstBeatOffset); fractions interpolate linearly between beats.
        Positions are clamped to the bar; bar = getNumBars() gives the closing line.
    */
    double timeAt (size_t bar, double beatPosition) const noexcept;

    /** Index of the last bar line (the closing one included) at or before the time, a time just
        short of a line (GridTolerance) counting as on it; 0 before the first. A result of
        getNumBars() means at or after the closing line.
    */
    size_t barIndexAt (double time) const noexcept;

    /** Index of the nearest bar line; ties go to the later one. */
    size_t nearestBarLine (double time) const noexcept;

    /** Beat period of a bar in seconds; 0 for the closing line. */
    double getBeatPeriod (size_t bar) const noexcept;

    /** Maps a time that was taken from a single-precision bar list back to the exact start of that
        bar line (the line at or before it, or the next one); other times come back unchanged.
    */
    double exactBarTime (double time) const noexcept;

    /** The grid positions at a step length (in quarter notes) around a time. Steps never leave a
        bar: the first step starts at the bar's first stored beat and the last ends at its closing line.
    */
    SnapWindow getSnapWindow (double time, double stepInQuarterNotes) const noexcept;

    // Transformations used by the grid edits; each returns nothing when the result is not valid.

    /** Doubles the tempo (a new beat between every two beats) or halves it (every second beat). */
    Ptr doubleOrHalve (bool doubling) const;

    /** Lays new bars over the beats: newBarTimes holds one more time than newBarInfos (the closing
        line). Bars that coincide with an old bar and lie outside the open range keep their beats;
        the others get evenly spread beats, or beats at the tempo when it is positive and the bar
        starts inside [rangeStart, rangeEnd).
    */
    Ptr relayout (const std::vector<double>& newBarTimes, const std::vector<BarInfo>& newBarInfos, double rangeStart,
                  double rangeEnd, double tempoBpm) const;

    /** Moves every bar line by a number of beats along the unchanged beat times. */
    Ptr shiftBarLines (int64_t beats) const;

    /** Moves bar lines first..last (and their beats) by a number of seconds, re-spacing the bars on
        either side to meet them. Refused when a moved line would reach a neighbour.
    */
    Ptr moveBarLines (size_t firstBarLine, size_t lastBarLine, double seconds) const;

    /** Drops bars that start after the time (keeping at least minBars bars) and appends bars of the
        last bar's metre until the closing line lies after the time.
    */
    Ptr fitBarsToTime (double time, size_t minBars) const;

    const ExactBeatTimes::Ptr beatTimes;
    const std::vector<uint32_t> barFirstBeat;
    const std::vector<BarInfo> barInfos;
};
