#pragma once

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace lyrevale::test
{
/** Signals in which a transcription should find nothing: silence, white and brown noise, a steady
    tone from the first sample and a steady low chord, each `length` samples at `rate`, named. */
inline std::vector<std::pair<const char*, std::vector<float>>> makeSignalsWithoutEvents (double rate, int length)
{
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 random (85);
    std::normal_distribution<float> gauss (0.0f, 1.0f);

    std::vector<std::pair<const char*, std::vector<float>>> signals;
    auto add = [&] (const char* what, auto&& sample)
    {
        std::vector<float> samples ((size_t) length);
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = sample (i);
        signals.emplace_back (what, std::move (samples));
    };

    float brown = 0.0f;
    add ("silence", [] (int) { return 0.0f; });
    add ("white noise", [&] (int) { return 0.1f * gauss (random); });
    add ("brown noise", [&] (int) { return brown = 0.999f * brown + 0.01f * gauss (random); });
    add ("a steady tone from the first sample",
         [&] (int i) { return 0.5f * (float) std::sin (twoPi * 440.0 * i / rate); });
    add ("a steady low chord",
         [&] (int i)
         {
             return (float) (0.3 * std::sin (twoPi * 110.0 * i / rate) + 0.2 * std::sin (twoPi * 164.8 * i / rate)
                             + 0.2 * std::sin (twoPi * 220.0 * i / rate));
         });
    return signals;
}
} // namespace lyrevale::test
