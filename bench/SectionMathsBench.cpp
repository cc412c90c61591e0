// The maths of the section analysis beside numpy and scipy doing the same on the same sizes: the
// eigen-decomposition of a beat-by-beat matrix (a four-minute song has about 500 beats, a long
// one 1,000) and the MFCC of a four-minute song at 11025 Hz. The peers run as processes of
// tools/sections/reference.py, which time their own computation only (not Python's start-up);
// this run reports their best time as its manual time.
#include "analysis/sections/MfccFeatures.h"
#include "analysis/sections/SmallestEigenpairs.h"
#include "analysis/sections/SongSections_LSD.h"

// The MFCC fixture's signal, which the numpy peer makes the same way.
#include "../tests/support/MfccReferenceSignal.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <random>

namespace sectionbench_detail
{
Eigen::MatrixXf randomSymmetric (int n)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    Eigen::MatrixXf m (n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            m (i, j) = m (j, i) = value (random) + value (random);
    return m;
}

/** Runs the reference peer with the arguments and reports its printed best time as this iteration's. */
void runPeer (benchmark::State& state, const juce::StringArray& arguments)
{
    for (auto _ : state)
    {
        juce::ChildProcess peer;
        juce::StringArray command { LYREVALE_BENCH_PYTHON, LYREVALE_BENCH_SOURCE_DIR "/tools/sections/reference.py",
                                    "peer" };
        command.addArray (arguments);
        if (!peer.start (command) || !peer.waitForProcessToFinish (600000) || peer.getExitCode() != 0)
        {
            state.SkipWithError ("the numpy/scipy peer failed (python3-numpy, python3-scipy)");
            return;
        }
        state.SetIterationTime (peer.readAllProcessOutput().trim().getDoubleValue());
    }
}
} // namespace sectionbench_detail

static void BM_SectionSmallestEigenpairs (benchmark::State& state)
{
    const auto m = sectionbench_detail::randomSymmetric ((int) state.range (0));
    Eigen::VectorXf values;
    Eigen::MatrixXf vectors;
    for (auto _ : state)
    {
        if (!smallestEigenpairs (m, 13, values, vectors))
            state.SkipWithError ("decomposition failed");
        benchmark::DoNotOptimize (vectors.data());
    }
}
BENCHMARK (BM_SectionSmallestEigenpairs)->Arg (500)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_ScipyEighPeer (benchmark::State& state)
{
    sectionbench_detail::runPeer (state, { "eigh", juce::String (state.range (0)), "3" });
}
BENCHMARK (BM_ScipyEighPeer)->Arg (500)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();

static void BM_ScipyEighSmallestPeer (benchmark::State& state)
{
    sectionbench_detail::runPeer (state, { "eigh", juce::String (state.range (0)), "3", "13" });
}
BENCHMARK (BM_ScipyEighSmallestPeer)->Arg (500)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();

static void BM_SectionClusterLevels (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto m = sectionbench_detail::randomSymmetric (n);
    Block2d<float> affinity (n, n);
    std::copy (m.data(), m.data() + m.size(), affinity.data.begin());
    for (auto _ : state)
    {
        SongSections_LSD analyser;
        benchmark::DoNotOptimize (analyser.clusterLevels (affinity, 2, 13, {}));
    }
}
BENCHMARK (BM_SectionClusterLevels)->Arg (500)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_MfccFourMinuteSong (benchmark::State& state)
{
    const auto song = lyrevale::test::mfccReferenceSignal (11025, 240.0);
    for (auto _ : state)
    {
        const auto frames =
            computeMfccFrames (song, 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0.0, 5512.0, 13, true);
        benchmark::DoNotOptimize (frames.data());
    }
}
BENCHMARK (BM_MfccFourMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_NumpyMfccFourMinuteSongPeer (benchmark::State& state)
{
    sectionbench_detail::runPeer (state, { "mfcc", "240", "3" });
}
BENCHMARK (BM_NumpyMfccFourMinuteSongPeer)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();
