// The stem engine's processor DSP and spectral building blocks. Analyze + Synthesize of one 8-second
// chunk for six stems on four workers (the budget is 60 ms per chunk), and the short-time transform,
// its inverse and the harmonic/percussive median filters beside scipy doing the same on the same
// input: the peers run as processes of tools/stems/scipy_transforms_peer.py, which time their own
// computation only (not Python's start-up); this run reports their best time as its manual time.
#include "stems/HarmonicPercussiveMasks.h"
#include "stems/QuillonCpuDsp.h"
#include "stems/ShortTimeTransforms.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace stembench_detail
{
constexpr int signalLength = 30 * 44100; // half a minute, as the transforms see a song in pieces
constexpr int fftSize = 4096, hopSize = 1024;
constexpr int rows = 1292, cols = 1025, harmonicKernel = 9, percussiveKernel = 41;

/** The peer makes the same signal (tools/stems/scipy_transforms_peer.py, test_signal). */
std::vector<float> testSignal (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (0.031 * i) + 0.25 * std::sin (0.47 * i + 1.0));
    return x;
}

/** The peer's test_spectrogram. */
Block2d<float> testSpectrogram()
{
    Block2d<float> s (rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            s.at (r, c) = (float) (((r * 31 + c * 17) % 101) / 101.0);
    return s;
}

void runPeer (benchmark::State& state, const juce::StringArray& arguments)
{
    for (auto _ : state)
    {
        juce::ChildProcess peer;
        juce::StringArray command { LYREVALE_BENCH_PYTHON,
                                    LYREVALE_BENCH_SOURCE_DIR "/tools/stems/scipy_transforms_peer.py" };
        command.addArray (arguments);
        if (!peer.start (command) || !peer.waitForProcessToFinish (600000) || peer.getExitCode() != 0)
        {
            state.SkipWithError ("the scipy peer failed (python3-numpy, python3-scipy)");
            return;
        }
        state.SetIterationTime (peer.readAllProcessOutput().trim().getDoubleValue());
    }
}
} // namespace stembench_detail

static void BM_QuillonAnalyzeSynthesizeChunk (benchmark::State& state)
{
    const int stems = 6;
    QuillonCpuDsp dsp (R"({"version": 2, "profile": "p1", "input_name": "in", "output_name": "out", "stems": 6})", "in",
                       { 1, 690, 8196 }, "out", { 1, stems, 690, 4100 });
    dsp.setWorkerCount ((int) state.range (0));

    auto chunk = stembench_detail::testSignal (2 * QuillonCpuDsp::chunkLength);
    std::vector<float> mask ((size_t) stems * 690 * 4100, 0.0f);
    for (size_t i = 0; i < mask.size(); i += 2)
        mask[i] = 1.0f / stems;
    const std::vector<int64_t> shape { 1, stems, 690, 4100 };

    // A separation passes chunk after chunk through buffers that keep their size: the first chunk
    // (which also pays for touching the fresh buffers' pages) is not timed.
    const auto oneChunk = [&]
    { return dsp.Analyze (chunk, {}) && dsp.Synthesize (mask.data(), mask.size(), shape.data(), shape.size(), {}); };
    oneChunk();

    for (auto _ : state)
    {
        if (!oneChunk())
            state.SkipWithError ("the DSP stopped");
        benchmark::DoNotOptimize (dsp.output().data());
    }
    state.counters["workers"] = dsp.getWorkerCount();
}
BENCHMARK (BM_QuillonAnalyzeSynthesizeChunk)
    ->Arg (4)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (5);

static void BM_StemStft (benchmark::State& state)
{
    using namespace stembench_detail;
    const auto x = testSignal (signalLength);
    for (auto _ : state)
    {
        auto s = stft (x.data(), signalLength, fftSize, hopSize, true, "reflect", 0, 0);
        benchmark::DoNotOptimize (s.values.data());
    }
}
BENCHMARK (BM_StemStft)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_ScipyStftPeer (benchmark::State& state)
{
    using namespace stembench_detail;
    runPeer (state, { "stft", juce::String (signalLength), juce::String (fftSize), juce::String (hopSize), "5" });
}
BENCHMARK (BM_ScipyStftPeer)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();

static void BM_StemIstft (benchmark::State& state)
{
    using namespace stembench_detail;
    const auto x = testSignal (signalLength);
    const auto s = stft (x.data(), signalLength, fftSize, hopSize, true, "reflect", 0, 0);
    for (auto _ : state)
    {
        auto y = istft (s, fftSize, hopSize, true, "hann", signalLength, 0, 0);
        benchmark::DoNotOptimize (y.data());
    }
}
BENCHMARK (BM_StemIstft)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_ScipyIstftPeer (benchmark::State& state)
{
    using namespace stembench_detail;
    runPeer (state, { "istft", juce::String (signalLength), juce::String (fftSize), juce::String (hopSize), "5" });
}
BENCHMARK (BM_ScipyIstftPeer)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();

static void BM_HarmonicPercussiveMedianMasks (benchmark::State& state)
{
    using namespace stembench_detail;
    const auto s = testSpectrogram();
    Block2d<float> harmonic, percussive;
    for (auto _ : state)
    {
        computeHarmonicPercussiveMasks (s, false, true, harmonicKernel, percussiveKernel, 8.0f, 1.0f, false, harmonic,
                                        percussive, {});
        benchmark::DoNotOptimize (harmonic.data.data());
    }
}
BENCHMARK (BM_HarmonicPercussiveMedianMasks)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_ScipyMedianFilterMasksPeer (benchmark::State& state)
{
    using namespace stembench_detail;
    runPeer (state, { "median", juce::String (rows), juce::String (cols), juce::String (harmonicKernel),
                      juce::String (percussiveKernel), "3" });
}
BENCHMARK (BM_ScipyMedianFilterMasksPeer)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();
