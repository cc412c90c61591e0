#pragma once

#include <cstdint>

/** One bar line of a bar list (or, in lists some importers write, one beat).

    `time` is seconds from the start of the song audio in single precision, as the song file
    stores it. In a list derived from an exact grid, `bar` is the bar line's index and `beat` is 1.
*/
struct BarBeat
{
    float time = 0.0f;

    /** Bar number; the bar line's 0-based index in lists built by the grid. */
    int32_t bar = 0;

    /** Beat number in the bar, 1 being the downbeat. */
    int32_t beat = 1;

    /** `time` in samples at the beats model's sample rate; 0 until computed. */
    int32_t samplePosition = 0;
};

static_assert (sizeof (BarBeat) == 16);
