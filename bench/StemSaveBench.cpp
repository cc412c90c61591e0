// Saving one three-minute stereo stem of 48 kHz as a 44.1 kHz file: resampling, 16-bit conversion,
// encoding and the replacement of the old file. Argument: 0 = WAV, 1 = FLAC. The counter
// "xRealTime" is seconds of stem saved per second (the target is at least 20).
#include "audio/AudioEngine.h"
#include "audio/AudioFormatRegistry.h"
#include "audio/StemAudioFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace stem_save_bench
{
// At the source rate the stem has 48000 x 180 = 8,640,000 frames a channel; the same length at the
// target rate is 7,938,000.
constexpr int sourceRate = 48000;
constexpr int targetRate = 44100;
constexpr int seconds = 180;

const juce::AudioBuffer<float>& getStem()
{
    // Built on the first call and then kept, so both format runs share it. The benchmark calls
    // this before its loop, which keeps the synthesis out of the timing.
    static const juce::AudioBuffer<float> stem = []
    {
        juce::AudioBuffer<float> samples (2, sourceRate * seconds);
        // The two tones sum to at most 0.4 + 0.1 = 0.5, inside full scale. The low one is 110 Hz
        // on channel 0 and 165 Hz on channel 1, so the channels differ.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (
                    ch, i,
                    0.4f * (float) std::sin (2.0 * std::numbers::pi * (110.0 + 55.0 * ch) * i / sourceRate) +
                        0.1f * (float) std::sin (2.0 * std::numbers::pi * 2637.0 * i / sourceRate));
        return samples;
    }();
    return stem;
}
} // namespace stem_save_bench

static void BM_SaveStemWithResampling (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    AudioFormatRegistry::registerFormats (formats);
    const juce::TemporaryFile folder;
    // TemporaryFile only picks a path, and its own clean-up cannot remove a directory that still
    // holds files, hence the recursive delete at the end.
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile (state.range (0) == 0 ? "bass.wav" : "bass.flac");
    const auto quality = AudioEngine::getDefaultQualityIndex (file.getFileExtension());
    const auto& stem = stem_save_bench::getStem();

    for (auto _ : state)
    {
        const auto result = writeStemAudioFile (file, stem, stem_save_bench::sourceRate, stem_save_bench::targetRate,
                                                formats, quality, {});
        if (result.result.failed())
        {
            state.SkipWithError (result.result.getErrorMessage().toRawUTF8());
            break;
        }
    }

    // As a rate this is divided by the elapsed wall time: 10 saves in 60 s give 1800 / 60 = 30.
    state.counters["xRealTime"] = benchmark::Counter ((double) stem_save_bench::seconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
    folder.getFile().deleteRecursively();
}
BENCHMARK (BM_SaveStemWithResampling)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
