/*
 * Synthesises a repeating four-chord song sample by sample, with a fixed noise seed so that
 * repeated runs of one build get the same input.
 */
#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace bench_songs
{
/** Chords (three harmonic notes, changing every half second) over soft seeded noise. */
inline std::vector<double> makeChordSong (double rate, double seconds)
{
    const size_t count = (size_t) (rate * seconds);
    std::vector<double> song (count);
    std::mt19937 random (1);
    std::normal_distribution<double> noise (0.0, 0.02);
    const int roots[] { 48, 53, 55, 57 };
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        // Each root lasts half a second: t = 1.2 gives 2.4, cut to 2, so root 55.
        const int root = roots[(size_t) (t * 2.0) % 4];
        double v = noise (random);
        for (int interval : { 0, 4, 7 })
        {
            // Note 69 is 440 Hz; root 57 with interval 0 gives 220 Hz.
            const double f0 = 440.0 * std::exp2 ((root + interval - 69) / 12.0);
            for (int h = 1; h <= 4; ++h)
                v += 0.08 / h * std::sin (2.0 * std::numbers::pi * f0 * h * t);
        }
        song[i] = v;
    }
    return song;
}
} // namespace bench_songs
