// The stem splitter around a model: a ten-minute stereo song through an identity "model" that gives
// every chunk back for six stems, with eight-second chunks overlapping by half a chunk (the high
// quality setting). Everything the splitter does besides the model (mirrored padding, chunk input,
// weighting, overlap-add, the final division) is its overhead; the counters give it in milliseconds,
// per chunk and as a share of the wall time, and the peak memory the run added. The peer is the same
// chunk plan in numpy (tools/stems/overlap_add_peer.py), which times its own computation only and
// reports its whole process's peak memory (song included).
#include "ProcessMemory.h"
#include "stems/StemSplitter.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>

namespace splitterbench_detail
{
constexpr int seconds = 600, rate = 44100, stems = 6, chunkLength = 352800, overlap = chunkLength / 2;
constexpr int numSamples = seconds * rate;

/** The peer makes the same song (overlap_add_peer.py, test_song). */
std::vector<float> testSong()
{
    std::vector<float> song ((size_t) numSamples * 2);
    for (int i = 0; i < numSamples; ++i)
    {
        const double slow = 0.1 * std::cos (0.0007 * i);
        song[(size_t) i] = (float) (0.5 * std::sin (0.013 * i) + slow);
        song[(size_t) numSamples + (size_t) i] = (float) (0.5 * std::sin (0.026 * i + 1.0) + slow);
    }
    return song;
}
} // namespace splitterbench_detail

static void BM_StemSplitterTenMinutesSixStems (benchmark::State& state)
{
    using namespace splitterbench_detail;
    const auto song = testSong();

    double modelSeconds = 0.0;
    std::vector<float> modelOutput ((size_t) stems * 2 * chunkLength);
    StemInference identity;
    identity.inputShape = { 1, 2, chunkLength };
    identity.outputShape = { 1, stems, 2, chunkLength };
    identity.run = [&] (const std::vector<float>& input, const std::vector<int64_t>&, const std::vector<int64_t>& shape,
                        const StemInference::OutputCallback& output)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < stems; ++s)
            std::copy (input.begin(), input.end(), modelOutput.begin() + (long) s * (long) input.size());
        modelSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        return output (modelOutput.data(), modelOutput.size(), shape.data(), shape.size());
    };

    StemSplitter::Configuration config;
    config.overlapSeconds = (double) overlap / rate;
    const StemSplitter splitter (config);

    double wallSeconds = 0.0, peakAdded = 0.0, worst = 0.0;
    int chunks = 0;
    for (auto _ : state)
    {
        modelSeconds = 0.0;
        process_memory::resetPeak();
        const auto before = process_memory::residentMiB();
        const auto start = std::chrono::steady_clock::now();
        auto result = splitter.separate (identity, song, 2, numSamples, rate);
        wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        peakAdded = process_memory::peakMiB() - before;
        if (!result.success)
        {
            state.SkipWithError (result.message.c_str());
            return;
        }
        chunks = result.chunks;
        worst = 0.0;
        for (const auto& [name, stem] : result.stems)
            for (size_t i = 0; i < song.size(); i += 97)
                worst = std::max (worst, (double) std::abs ((*stem)[i] - song[i]));
    }

    const auto overheadMs = (wallSeconds - modelSeconds) * 1000.0;
    state.counters["chunks"] = chunks;
    state.counters["model_ms"] = modelSeconds * 1000.0;
    state.counters["overhead_ms"] = overheadMs;
    state.counters["overhead_per_chunk_ms"] = overheadMs / std::max (1, chunks);
    state.counters["overhead_share_%"] = 100.0 * (wallSeconds - modelSeconds) / wallSeconds;
    state.counters["peak_added_MiB"] = peakAdded;
    state.counters["stems_MiB"] = (double) stems * 2 * numSamples * sizeof (float) / (1024.0 * 1024.0);
    state.counters["worst_error"] = worst;
}
BENCHMARK (BM_StemSplitterTenMinutesSixStems)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

static void BM_NumpyOverlapAddPeer (benchmark::State& state)
{
    using namespace splitterbench_detail;
    for (auto _ : state)
    {
        juce::ChildProcess peer;
        const juce::StringArray command { LYREVALE_BENCH_PYTHON,
                                          LYREVALE_BENCH_SOURCE_DIR "/tools/stems/overlap_add_peer.py",
                                          juce::String (seconds),
                                          juce::String (stems),
                                          juce::String (chunkLength),
                                          juce::String (overlap),
                                          "2" };
        if (!peer.start (command) || !peer.waitForProcessToFinish (900000) || peer.getExitCode() != 0)
        {
            state.SkipWithError ("the numpy peer failed (python3-numpy)");
            return;
        }
        const auto lines = juce::StringArray::fromLines (peer.readAllProcessOutput().trim());
        state.SetIterationTime (lines[0].getDoubleValue());
        state.counters["worst_error"] = lines[1].getDoubleValue();
        state.counters["peak_MiB"] = lines[2].getDoubleValue();
    }
}
BENCHMARK (BM_NumpyOverlapAddPeer)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
