// The stem splitter around a model: a ten-minute stereo song through an identity "model" that gives
// every chunk back for six stems, with eight-second chunks overlapping by half a chunk (the high
// quality setting). Everything the splitter does besides the model (mirrored padding, chunk input,
// weighting, overlap-add, the final division) is its overhead; the counters give it in milliseconds,
// per chunk and as a share of the wall time, and the peak memory the run added. The peer is the same
// chunk plan in numpy (tools/stems/overlap_add_peer.py), which times its own computation only and
// reports its whole process's peak memory (song included).
//
// BM_StemSplitterShareBesideShippedNetworks puts that overhead beside the installed networks'
// own work in the same run: the network separates a 24-second song through the Quillon backend at
// the high quality setting (timed on its second run, once the model is loaded), the identity model
// gives the splitter's overhead on that song, and what is left per chunk is the network's. The share
// is the ten-minute overhead against the ten-minute wall time that makes: overhead + chunks ×
// network time per chunk. The ten minutes are separated twice: the first ("cold") run gets its
// gigabyte of stems in memory the process has never held, whose first touch costs what the system
// makes it cost (on a virtual machine that hands memory in lazily, more than the splitter's own
// work); the second gets memory the process has just freed, and shows the splitter's own work.
#include "ProcessMemory.h"
#include "stems/Quillon_Backend.h"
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
std::vector<float> testSong (int length = numSamples)
{
    std::vector<float> song ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
    {
        const double slow = 0.1 * std::cos (0.0007 * i);
        song[(size_t) i] = (float) (0.5 * std::sin (0.013 * i) + slow);
        song[(size_t) length + (size_t) i] = (float) (0.5 * std::sin (0.026 * i + 1.0) + slow);
    }
    return song;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct IdentityRun
{
    bool success = false;
    std::string message;
    double wallSeconds = 0.0, modelSeconds = 0.0, peakAddedMiB = 0.0, worst = 0.0;
    int chunks = 0;

    double overheadSeconds() const { return wallSeconds - modelSeconds; }
};

/** Separates the song (length samples a channel) into stemCount copies of itself with the
    identity model, timing the model's own copying apart from the rest.
*/
IdentityRun separateWithIdentity (const std::vector<float>& song, int length, int stemCount)
{
    IdentityRun run;
    std::vector<float> modelOutput ((size_t) stemCount * 2 * chunkLength);
    StemInference identity;
    identity.inputShape = { 1, 2, chunkLength };
    identity.outputShape = { 1, stemCount, 2, chunkLength };
    identity.run = [&] (const std::vector<float>& input, const std::vector<int64_t>&, const std::vector<int64_t>& shape,
                        const StemInference::OutputCallback& output)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < stemCount; ++s)
            std::copy (input.begin(), input.end(), modelOutput.begin() + (long) s * (long) input.size());
        run.modelSeconds += secondsSince (start);
        return output (modelOutput.data(), modelOutput.size(), shape.data(), shape.size());
    };

    StemSplitter::Configuration config;
    config.overlapSeconds = (double) overlap / rate;
    config.stemNames.resize ((size_t) stemCount);
    const StemSplitter splitter (config);

    process_memory::resetPeak();
    const auto before = process_memory::residentMiB();
    const auto start = std::chrono::steady_clock::now();
    auto result = splitter.separate (identity, song, 2, length, rate);
    run.wallSeconds = secondsSince (start);
    run.peakAddedMiB = process_memory::peakMiB() - before;
    run.success = result.success;
    run.message = result.message;
    run.chunks = result.chunks;
    for (const auto& [name, stem] : result.stems)
        for (size_t i = 0; i < song.size(); i += 97)
            run.worst = std::max (run.worst, (double) std::abs ((*stem)[i] - song[i]));
    return run;
}
} // namespace splitterbench_detail

static void BM_StemSplitterTenMinutesSixStems (benchmark::State& state)
{
    using namespace splitterbench_detail;
    const auto song = testSong();

    IdentityRun run;
    for (auto _ : state)
    {
        run = separateWithIdentity (song, numSamples, stems);
        if (!run.success)
        {
            state.SkipWithError (run.message.c_str());
            return;
        }
    }

    const auto overheadMs = run.overheadSeconds() * 1000.0;
    state.counters["chunks"] = run.chunks;
    state.counters["model_ms"] = run.modelSeconds * 1000.0;
    state.counters["overhead_ms"] = overheadMs;
    state.counters["overhead_per_chunk_ms"] = overheadMs / std::max (1, run.chunks);
    state.counters["overhead_share_%"] = 100.0 * run.overheadSeconds() / run.wallSeconds;
    state.counters["peak_added_MiB"] = run.peakAddedMiB;
    state.counters["stems_MiB"] = (double) stems * 2 * numSamples * sizeof (float) / (1024.0 * 1024.0);
    state.counters["worst_error"] = run.worst;
}
BENCHMARK (BM_StemSplitterTenMinutesSixStems)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

static void BM_StemSplitterShareBesideShippedNetworks (benchmark::State& state)
{
    using namespace splitterbench_detail;
    const int count = (int) state.range (0);
    const auto model =
        juce::File (LYREVALE_BENCH_STEM_MODELS).getChildFile (count == 4 ? "assets4.dat" : "assets3.dat");
    constexpr int shortLength = 24 * rate;
    const auto song = testSong();
    const auto shortSong = testSong (shortLength);
    const float* channels[2] = { shortSong.data(), shortSong.data() + shortLength };

    double networkSeconds = 0.0;
    IdentityRun shortRun, coldRun, longRun;
    for (auto _ : state)
    {
        Quillon_Backend backend;
        backend.setModelFile (model.getFullPathName().toWideCharPointer());
        backend.setQuality (1);
        for (int pass = 0; pass < 2; ++pass) // the first loads the model
        {
            StemBufferMap separated;
            const auto start = std::chrono::steady_clock::now();
            if (!backend.Process (channels, shortLength, separated, nullptr, false))
            {
                state.SkipWithError (
                    ("the separation failed; is " + model.getFullPathName() + " installed?").toRawUTF8());
                return;
            }
            networkSeconds = secondsSince (start);
        }
        backend.releaseModel();

        shortRun = separateWithIdentity (shortSong, shortLength, count);
        coldRun = separateWithIdentity (song, numSamples, count);
        longRun = separateWithIdentity (song, numSamples, count);
        if (!shortRun.success || !coldRun.success || !longRun.success)
        {
            state.SkipWithError ("the identity separation failed");
            return;
        }
    }

    const auto networkPerChunk = (networkSeconds - shortRun.overheadSeconds()) / std::max (1, shortRun.chunks);
    const auto tenMinutes = longRun.overheadSeconds() + networkPerChunk * longRun.chunks;
    state.counters["chunks"] = longRun.chunks;
    state.counters["network_per_chunk_ms"] = networkPerChunk * 1000.0;
    state.counters["overhead_per_chunk_ms"] = longRun.overheadSeconds() * 1000.0 / std::max (1, longRun.chunks);
    state.counters["ten_minutes_s"] = tenMinutes;
    state.counters["overhead_share_%"] = 100.0 * longRun.overheadSeconds() / tenMinutes;
    state.counters["peak_added_MiB"] = longRun.peakAddedMiB;
    const auto coldTenMinutes = coldRun.overheadSeconds() + networkPerChunk * coldRun.chunks;
    state.counters["cold_overhead_per_chunk_ms"] = coldRun.overheadSeconds() * 1000.0 / std::max (1, coldRun.chunks);
    state.counters["cold_overhead_share_%"] = 100.0 * coldRun.overheadSeconds() / coldTenMinutes;
}
BENCHMARK (BM_StemSplitterShareBesideShippedNetworks)
    ->Arg (4)
    ->Arg (6)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1);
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
