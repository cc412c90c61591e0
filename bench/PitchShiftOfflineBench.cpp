// The offline pitch shift of the note extraction's analysis signal, four minutes of mono audio at
// 11025 Hz raised by an octave, beside the rubberband program with the same options (finer engine,
// offline, high-quality pitch, channels together) run as a process on a 32-bit float WAV file.
#include "audio/PitchShiftOffline.h"

#include "PeerPrograms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace pitch_shift_bench
{
constexpr int rate = 11025, seconds = 240, cents = 1200;

const std::vector<float>& getInput()
{
    static const auto input = []
    {
        // Chords of three partials that change every second, so the stretcher sees onsets.
        std::vector<float> samples ((size_t) rate * seconds);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto t = (double) i / rate;
            const auto root = 110.0 * std::pow (2.0, (double) ((int) t % 12) / 12.0);
            samples[i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * root * t)
                                  + 0.2 * std::sin (2.0 * std::numbers::pi * root * 1.5 * t)
                                  + 0.1 * std::sin (2.0 * std::numbers::pi * root * 2.0 * t));
        }
        return samples;
    }();
    return input;
}
} // namespace pitch_shift_bench

static void BM_PitchShiftOffline (benchmark::State& state)
{
    const auto& input = pitch_shift_bench::getInput();

    for (auto _ : state)
    {
        auto signal = input;
        pitchShiftOffline (signal, (size_t) pitch_shift_bench::rate, pitch_shift_bench::cents);
        benchmark::DoNotOptimize (signal.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
}
BENCHMARK (BM_PitchShiftOffline)->Unit (benchmark::kMillisecond)->UseRealTime();

// Includes the program's own reading and writing of the files, a small part of its time.
static void BM_RubberBandProgramPitchShift (benchmark::State& state)
{
    const auto program = juce::File ("/usr/bin/rubberband");
    if (!program.existsAsFile())
    {
        state.SkipWithError ("rubberband is not installed");
        return;
    }

    juce::TemporaryFile inputFile (".wav"), outputFile (".wav");
    {
        const auto& input = pitch_shift_bench::getInput();
        juce::AudioBuffer<float> buffer (1, (int) input.size());
        buffer.copyFrom (0, 0, input.data(), (int) input.size());
        peer_programs::writeFloatWav (inputFile.getFile(), buffer, pitch_shift_bench::rate);
    }

    const juce::StringArray command { program.getFullPathName(), "-3", "-q", "--time", "1",
                                      "--pitch", juce::String (pitch_shift_bench::cents / 100), "--pitch-hq",
                                      "--centre-focus", inputFile.getFile().getFullPathName(),
                                      outputFile.getFile().getFullPathName() };

    for (auto _ : state)
    {
        if (!peer_programs::runToEnd (command, 600000))
        {
            state.SkipWithError ("rubberband failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) pitch_shift_bench::rate * pitch_shift_bench::seconds);
}
BENCHMARK (BM_RubberBandProgramPitchShift)->Unit (benchmark::kMillisecond)->UseRealTime();
