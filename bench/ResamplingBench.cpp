// Converting loaded audio to the analysis rate: 10 seconds of stereo at 44.1 kHz to 11025 Hz.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <vector>

// Measures speexdsp at quality 4 on interleaved stereo, with the same sine in both channels;
// making and destroying the resampler is part of each iteration.
static void BM_SpeexResampleStereoToAnalysisRate (benchmark::State& state)
{
    constexpr int inRate = 44100, outRate = 11025, seconds = 10;
    std::vector<float> in ((size_t) inRate * seconds * 2);
    for (size_t i = 0; i < in.size() / 2; ++i)
        in[2 * i] = in[2 * i + 1] = (float) std::sin (2.0 * 3.14159265358979 * 440.0 * (double) i / inRate);
    // The input holds 44100 * 10 * 2 = 882,000 floats, so a quarter is 220,500, plus 1,024 spare.
    std::vector<float> out (in.size() / 4 + 1024);

    for (auto _ : state)
    {
        int err = 0;
        auto* resampler = speex_resampler_init (2, inRate, outRate, 4, &err);
        // The interleaved call counts frames per channel, hence half of each vector's size. It
        // overwrites both counts, so they are set again for each pass.
        spx_uint32_t inFrames = (spx_uint32_t) (in.size() / 2);
        spx_uint32_t outFrames = (spx_uint32_t) (out.size() / 2);
        speex_resampler_process_interleaved_float (resampler, in.data(), &inFrames, out.data(), &outFrames);
        speex_resampler_destroy (resampler);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * inRate * seconds);
}
BENCHMARK (BM_SpeexResampleStereoToAnalysisRate)->Unit (benchmark::kMillisecond);
