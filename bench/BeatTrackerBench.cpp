// The DBN beat tracker on the activations of a five-minute song (and of a one-hour recording).
// Songs are decoded in segments whose back-pointer tables fit the processor's cache (4 MiB) or the
// budget, whichever is smaller.
#include "analysis/beats/DbnBeatTracker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr double beatNetworkFps = 44100.0 / 512.0;

/** Network-like activations: a beat every 0.5 s drifting slowly in tempo, off-beat onsets and
    a noisy floor, from a fixed seed.
*/
xt::xtensor<float, 1> makeSongActivations (double seconds)
{
    const auto numFrames = (size_t) (seconds * beatNetworkFps);
    xt::xtensor<float, 1> a = xt::xtensor<float, 1>::from_shape ({ numFrames });
    std::mt19937 random (20240611u);
    std::uniform_real_distribution<float> floor (0.01f, 0.12f);
    for (auto& v : a)
        v = floor (random);

    double t = 0.3;
    while (t < seconds - 0.3)
    {
        const auto beat = (size_t) std::lround (t * beatNetworkFps);
        a (beat) = 0.85f;
        a (beat + 1) = std::max (a (beat + 1), 0.4f);
        const auto offBeat = (size_t) std::lround ((t + 0.25) * beatNetworkFps);
        a (offBeat) = std::max (a (offBeat), 0.35f);
        t += 60.0 / (120.0 + 4.0 * std::sin (t / 30.0));
    }
    return a;
}
} // namespace

static void BM_DbnBeatTracker (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    const auto budgetBytes = (size_t) state.range (1) << 20;
    const DbnBeatTracker tracker (55.0, 215.0, 0, 100.0, 16.0, true, 0.05f, beatNetworkFps, budgetBytes);
    const auto activations = makeSongActivations (seconds);

    std::vector<double> beats;
    for (auto _ : state)
    {
        auto frames = activations;
        tracker.process (frames, beats);
        benchmark::DoNotOptimize (beats.data());
    }

    const auto numStates = (size_t) tracker.getStateSpace().numStates;
    const auto segmentBytes = std::min (budgetBytes, ViterbiLimits::defaultSegmentBytes);
    const auto framesPerSegment = std::max<size_t> (1, segmentBytes / (numStates * sizeof (int16_t)));
    const auto tableFrames = std::min (framesPerSegment, activations.size());
    state.counters["beats"] = (double) beats.size();
    state.counters["segments"] = (double) ((activations.size() + framesPerSegment - 1) / framesPerSegment);
    state.counters["backPointerMiB"] = (double) (tableFrames * numStates * sizeof (int16_t)) / (1 << 20);
    state.SetItemsProcessed (state.iterations() * (int64_t) activations.size());
}
BENCHMARK (BM_DbnBeatTracker)
    ->ArgNames ({ "seconds", "budgetMiB" })
    ->Args ({ 300, 256 })  // a five-minute song, as the beat analysis decodes it
    ->Args ({ 300, 1 })    // the same song in segments of 125 frames
    ->Args ({ 3600, 256 }) // a one-hour recording
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
