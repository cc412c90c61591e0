#pragma once

#include "models/BeatTimings.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Positions on the bar grid, counted in bars: a bar index plus the fraction of that bar. Pastes
    that keep markers on the same place of their bars (copying a section's chords into another
    section that is played at another tempo) turn times into bar positions and back.

    With an exact grid the fraction counts the bar's beats (interpolating linearly inside a beat);
    with a bar list only, the bars are the list's downbeat entries and the fraction is linear between
    a bar's start and the next one's. Plain functions of a snapshot, for any thread.
*/
class BarPositions
{
public:
    /** Fraction of bar `bar` at a time: 0 at or before its first beat, 1 at or after the next bar's,
        else (k + (t - beat k) / (beat k+1 - beat k)) / beats of the bar; 0 for bar = number of bars.
    */
    static double barPositionAt (const ExactBeatGrid& grid, size_t bar, double time);

    /** The time at a fraction of bar `bar` (the closing line's time for bar = number of bars). */
    static double timeAtBarPosition (const ExactBeatGrid& grid, size_t bar, double fraction);

    /** The bar position of a time, or nothing when no bar (and no bar after it) holds the time. */
    static std::optional<double> barPositionAt (const BeatTimings& timings, double time);

    /** The time of a bar position, or nothing outside the bars. */
    static std::optional<double> timeAtBarPosition (const BeatTimings& timings, double position);

    /** The time of the bar line nearest to a time (by bar position), or nothing outside the bars. */
    static std::optional<double> nearestBarLine (const BeatTimings& timings, double time);

    /** Where a span as long in bars as `source` ends when it starts at the target's start: the
        target start plus the source length in seconds when bar positions are not known; clamped
        into the target.
    */
    static double mapSpanEndByBars (const BeatTimings& timings, juce::Range<double> source, juce::Range<double> target);
};
