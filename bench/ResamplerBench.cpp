// The whole-buffer rational resampler against speexdsp and the sox program on one minute of mono audio,
// 44.1 kHz to the 11025 Hz analysis rate.
#include "PeerPrograms.h"
#include "analysis/dsp/Resampler.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace resampler_bench
{
// The two rates divide exactly, 44100 / 11025 = 4, and the benchmarks below rely on it: the ratio
// 4 to 1 handed to resampler() and the division by 4 that sizes the speexdsp output are written
// out as literals, so a change of rate here must be carried to them. One minute of input is 44100
// * 60 = 2,646,000 samples.
constexpr int inputRate = 44100, outputRate = 11025, seconds = 60;

// Built on the first call and then shared by reference, so the peers all convert the same samples.
// Each benchmark calls it before its timing loop, which keeps the synthesis out of the
// measurement.
const std::vector<double>& getInput()
{
    static const auto input = []
    {
        std::vector<double> samples ((size_t) inputRate * seconds);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto t = (double) i / inputRate;
            // The output can hold frequencies up to 5512.5 Hz, so the tones at 220 and 1330 Hz
            // have to pass while the one at 9000 Hz has to be filtered out; unfiltered it would
            // fold to 11025 - 9000 = 2025 Hz. The amplitudes add up to 0.9, which keeps the sum
            // within full scale.
            samples[i] = 0.4 * std::sin (2.0 * std::numbers::pi * 220.0 * t) +
                         0.3 * std::sin (2.0 * std::numbers::pi * 1330.0 * t) +
                         0.2 * std::sin (2.0 * std::numbers::pi * 9000.0 * t);
        }
        return samples;
    }();
    return input;
}
} // namespace resampler_bench

static void BM_WholeBufferResampler (benchmark::State& state)
{
    const auto& input = resampler_bench::getInput();
    std::vector<double> output ((size_t) resamplerOutputCount ((int) input.size(), 4, 1));

    for (auto _ : state)
    {
        resampler (input.data(), (int) input.size(), 4, 1, output.data());
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
}
BENCHMARK (BM_WholeBufferResampler)->Unit (benchmark::kMillisecond);

// Argument: speexdsp quality (4 is its default, 10 its best).
static void BM_SpeexResamplerMono (benchmark::State& state)
{
    const auto& source = resampler_bench::getInput();
    // speexdsp is fed floats here, so the conversion from double is done once, outside the timing.
    const std::vector<float> input (source.begin(), source.end());
    // A quarter of the input is 661,500 samples; the extra 1,024 are headroom.
    std::vector<float> output (input.size() / 4 + 1024);

    for (auto _ : state)
    {
        // The resampler is made and destroyed in each iteration, so no filter state carries over
        // from the last pass, and the cost of setting up the filter counts in the time.
        int error = 0;
        auto* speex = speex_resampler_init (1, resampler_bench::inputRate, resampler_bench::outputRate,
                                            (int) state.range (0), &error);
        // speexdsp overwrites both counts with what it consumed and produced, so they are set
        // afresh for each call.
        auto inFrames = (spx_uint32_t) input.size();
        auto outFrames = (spx_uint32_t) output.size();
        speex_resampler_process_float (speex, 0, input.data(), &inFrames, output.data(), &outFrames);
        speex_resampler_destroy (speex);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
}
BENCHMARK (BM_SpeexResamplerMono)->Arg (4)->Arg (10)->Unit (benchmark::kMillisecond);

// The sox program run as a process on a 32-bit float WAV file, including its file reading and writing.
static void BM_SoxProgram (benchmark::State& state)
{
    const auto sox = juce::File ("/usr/bin/sox");
    if (!sox.existsAsFile())
    {
        state.SkipWithError ("sox is not installed");
        return;
    }

    juce::TemporaryFile inputFile (".wav"), outputFile (".wav");
    {
        // The scope frees the float buffer before the timing starts; only the file on disk is
        // needed from then on.
        const auto& source = resampler_bench::getInput();
        juce::AudioBuffer<float> buffer (1, (int) source.size());
        for (size_t i = 0; i < source.size(); ++i)
            buffer.setSample (0, (int) i, (float) source[i]);

        peer_programs::writeFloatWav (inputFile.getFile(), buffer, resampler_bench::inputRate);
    }

    // sox applies an option to the file name that follows it, so -r before the output name sets
    // the output's rate and leaves the input's as its header gives it.
    const juce::StringArray command { sox.getFullPathName(), inputFile.getFile().getFullPathName(), "-r",
                                      juce::String (resampler_bench::outputRate),
                                      outputFile.getFile().getFullPathName() };

    for (auto _ : state)
    {
        if (!peer_programs::runToEnd (command, 60000))
        {
            state.SkipWithError ("sox failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) resampler_bench::inputRate * resampler_bench::seconds);
}
// The work happens in a child process, whose CPU time is not counted for this thread, so
// wall-clock time is what gets reported.
BENCHMARK (BM_SoxProgram)->Unit (benchmark::kMillisecond)->UseRealTime();
