#pragma once

#include <cmath>

/** A level or pan position read from a song file, kept to its control's range: low and high clamp
    it and one that is no number takes the control's default. A damaged or hand-edited song may hold
    any number, and the players take these values as their gains.
*/
inline float limitStoredLevel (float value, float low, float high, float fallback) noexcept
{
    if (std::isnan (value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}
