#pragma once

#include <cmath>
#include <cstddef>

/** A sample that is no number or infinite (a damaged float file, a library's fault at an extreme
    setting) is heard and analysed as silence: passed on, it spreads through every filter, resampler
    and transform after it and reaches the device as full-scale noise. Real-time safe.
*/
inline float finiteOrSilence (float sample) noexcept
{
    return std::isfinite (sample) ? sample : 0.0f;
}

/** finiteOrSilence over count samples, in place. */
inline void silenceNonFinite (float* samples, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = finiteOrSilence (samples[i]);
}
