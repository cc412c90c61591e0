#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace lyrevale::test
{
/** The fixed signal of tools/sections/reference.py (the MFCC fixture and the numpy benchmark peer):
    two tones and a chirp under a slow swell, computed in double precision, as 32-bit floats.
*/
inline std::vector<float> mfccReferenceSignal (int rate, double seconds)
{
    const auto count = (size_t) std::llround (rate * seconds);
    std::vector<float> x (count);
    const double pi = std::numbers::pi;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        double v = 0.4 * std::sin (2 * pi * 220.0 * t) + 0.25 * std::sin (2 * pi * 1375.3 * t + 0.3)
                   + 0.1 * std::sin (2 * pi * (100.0 * t + 2000.0 * t * t));
        v *= 0.6 + 0.4 * std::sin (2 * pi * 0.7 * t);
        x[i] = (float) v;
    }
    return x;
}
} // namespace lyrevale::test
