#pragma once

#include <cstddef>

/** The beat period, in seconds, that a steady tempo reading takes from ascending beat times: the
    mean of the successive differences that lie within `steadyPeriodBand` of their median.

    Beats found on analysis frames differ by whole frames, so at most tempi their differences
    alternate between two frame counts and the median of them lies up to a frame off the real
    period (about 1 % at 100 BPM); the mean of the differences near the median does not, while the
    band keeps a missed beat, a doubled one or a passage at another tempo from pulling the reading
    as far as a plain mean would.

    Gives 0 for fewer than two times, and the median itself when it is not above 0 (beats on one
    instant have no period). Safe on any thread.
*/
double steadyBeatPeriod (const double* times, size_t count);

/** The median of the successive differences of the times (the mean of the two middle ones for an
    even number of differences), found by partial sorting; 0 for fewer than two times.
*/
double medianBeatInterval (const double* times, size_t count);

/** The share of the median period by which a difference may stray and still count. */
inline constexpr double steadyPeriodBand = 0.1;
