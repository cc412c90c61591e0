// Constant-Q spectrograms of a five-minute song: the chord features' setting (11025 Hz, 60 bands per
// octave from C1, hop 1024), the beat network's log-frequency input at 44.1 kHz, and a 108-band
// picture at 44.1 kHz as the pitch viewer asks for.
#include "analysis/dsp/GaborConstQSpectrogram.h"
#include "analysis/dsp/LogFrequencySpectrogram.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace constqbench_detail
{
/** Five minutes of chords (three harmonic notes, changing every half second) over soft noise. */
std::vector<double> makeSong (double rate)
{
    const size_t count = (size_t) (rate * 300.0);
    std::vector<double> song (count);
    std::mt19937 random (1);
    std::normal_distribution<double> noise (0.0, 0.02);
    const int roots[] { 48, 53, 55, 57 };
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        const int root = roots[(size_t) (t * 2.0) % 4];
        double v = noise (random);
        for (int interval : { 0, 4, 7 })
        {
            const double f0 = 440.0 * std::exp2 ((root + interval - 69) / 12.0);
            for (int h = 1; h <= 4; ++h)
                v += 0.08 / h * std::sin (2.0 * std::numbers::pi * f0 * h * t);
        }
        song[i] = v;
    }
    return song;
}

void runConstQ (benchmark::State& state, double rate, int bandsPerOctave, double minimumHz, int hopExponent)
{
    const auto song = makeSong (rate);
    const ConstQParameters parameters (LogFrequencyScale (bandsPerOctave, minimumHz / rate, 440.0 / rate), 0.7, 1e-5);
    for (auto _ : state)
    {
        GaborConstQSpectrogram spectrogram (parameters, hopExponent, rate, (int) song.size());
        spectrogram.compute (song, 0.0f);
        benchmark::DoNotOptimize (spectrogram.getMagnitudes().data.data());
    }
}
} // namespace constqbench_detail

static void BM_ConstQChordFeaturesFiveMinutes (benchmark::State& state)
{
    constqbench_detail::runConstQ (state, 11025.0, 60, 32.7032, 10);
}
BENCHMARK (BM_ConstQChordFeaturesFiveMinutes)->Unit (benchmark::kMillisecond)->Iterations (2);

static void BM_LogFrequencyBeatInputFiveMinutes44k (benchmark::State& state)
{
    const double rate = 44100.0;
    const auto song = constqbench_detail::makeSong (rate);
    const std::vector<float> samples (song.begin(), song.end());
    for (auto _ : state)
    {
        auto block =
            logFrequencySpectrogram (samples.data(), (int) samples.size(), rate, 512, 12, 440.0, 30.0, 81, true);
        benchmark::DoNotOptimize (block->data.data());
    }
}
BENCHMARK (BM_LogFrequencyBeatInputFiveMinutes44k)->Unit (benchmark::kMillisecond)->Iterations (2);

static void BM_ConstQPitchPictureFiveMinutes44k (benchmark::State& state)
{
    constqbench_detail::runConstQ (state, 44100.0, 108, 20.0, 11);
}
BENCHMARK (BM_ConstQPitchPictureFiveMinutes44k)->Unit (benchmark::kMillisecond)->Iterations (1);
