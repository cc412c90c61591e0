// Constant-Q spectrograms of a five-minute song: the chord features' setting (11025 Hz, 60 bands per
// octave from C1, hop 1024), the beat network's log-frequency input at 44.1 kHz, and a 108-band
// picture at 44.1 kHz as the pitch viewer asks for.
#include "ChordSong.h"
#include "analysis/dsp/GaborConstQSpectrogram.h"
#include "analysis/dsp/LogFrequencySpectrogram.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace constqbench_detail
{
void runConstQ (benchmark::State& state, double rate, int bandsPerOctave, double minimumHz, int hopExponent)
{
    const auto song = bench_songs::makeChordSong (rate, 300.0);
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
    const auto song = bench_songs::makeChordSong (rate, 300.0);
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
