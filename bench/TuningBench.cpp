// Tuning estimate of a five-minute song at the 11025 Hz analysis rate.
#include "analysis/dsp/TuningEstimation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tuning_bench
{
// Four-chord loop, one chord every two seconds, each note with eight harmonics, plus a little noise; tuned
// 0.2 semitone sharp.
std::vector<double> makeSong()
{
    // The factor on 440 Hz is 2^(0.2 / 12), which puts a4 at about 445.11 Hz.
    constexpr double rate = 11025.0, seconds = 300.0, a4 = 440.0 * 1.0116194403019225;
    const int chords[4][3] = { { 57, 61, 64 }, { 62, 66, 69 }, { 64, 68, 71 }, { 54, 57, 61 } };

    std::vector<double> samples ((size_t) (rate * seconds));
    std::mt19937 random (11u);
    std::normal_distribution<double> noise (0.0, 0.01);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / rate;
        // The chord index wraps every eight seconds: t = 9 s gives 4 % 4 = 0, the first chord
        // again.
        const auto& chord = chords[(size_t) (t / 2.0) % 4];
        double value = 0.0;
        for (const auto note : chord)
        {
            const auto f = a4 * std::pow (2.0, (note - 69) / 12.0);
            // The highest note, 71, is near 499.6 Hz, so its eighth harmonic is near 3,997 Hz,
            // below the 5,512.5 Hz Nyquist limit. More harmonics or higher notes could alias and
            // blur the known tuning.
            for (int h = 1; h <= 8; ++h)
                value += 0.1 / h * std::sin (2.0 * std::numbers::pi * f * h * t);
        }
        samples[i] = value + noise (random);
    }
    return samples;
}
} // namespace tuning_bench

static void BM_TuningEstimateFiveMinuteSong (benchmark::State& state)
{
    // Static, because the library may call this function several times while choosing the
    // iteration count.
    static const auto song = tuning_bench::makeSong();
    std::optional<double> estimate;

    for (auto _ : state)
    {
        estimate = estimateTuning (song.data(), (std::int64_t) song.size(), 11025, {});
        benchmark::DoNotOptimize (estimate);
    }

    // An empty estimate shows as -1; the song itself was built 0.2 sharp.
    state.counters["semitones"] = estimate.value_or (-1.0);
    state.SetItemsProcessed (state.iterations() * (int64_t) song.size());
}
BENCHMARK (BM_TuningEstimateFiveMinuteSong)->Unit (benchmark::kMillisecond);
