// The whole Laplacian section analysis of a four-minute and a ten-minute song at 11025 Hz on a
// 120 BPM grid (480 and 1,200 beats): features, affinities, clustering into twelve levels, merging.
#include "analysis/sections/SongSections_LSD.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace sectionpipelinebench_detail
{
/** Verse, chorus and bridge parts of 16 beats in a pop form, repeated to the length: chords on
    every beat over a low thump and soft noise.
*/
std::shared_ptr<const std::vector<float>> makeSong (double seconds)
{
    constexpr int rate = 11025;
    const char* form = "IVVCVVCCBCCO";
    const std::vector<std::vector<int>> chords { { 57, 60, 64 }, { 60, 64, 67 }, { 65, 69, 72 }, { 62, 66, 69 }, { 55, 59, 62 } };
    auto song = std::make_shared<std::vector<float>> ((size_t) (seconds * rate));
    std::mt19937 random (9);
    std::normal_distribution<float> noise (0.0f, 0.01f);

    for (size_t i = 0; i < song->size(); ++i)
    {
        const double t = (double) i / rate;
        const auto part = (size_t) (t / 8.0);
        const int chord = std::string ("IVCBO").find (form[part % 12]);
        const double sinceBeat = std::fmod (t, 0.5);
        double v = 0.0;
        for (const int note : chords[(size_t) chord])
            v += 0.05 * std::sin (2.0 * std::numbers::pi * 440.0 * std::exp2 ((note - 69) / 12.0) * t);
        v *= std::exp (-3.0 * sinceBeat);
        v += 0.3 * std::exp (-30.0 * sinceBeat) * std::sin (2.0 * std::numbers::pi * 55.0 * sinceBeat);
        (*song)[i] = (float) v + noise (random);
    }
    return song;
}

void runPipeline (benchmark::State& state, double seconds)
{
    const auto song = makeSong (seconds);
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t < seconds; t += 0.5)
        beats->push_back (t);

    for (auto _ : state)
    {
        SongSections_LSD analyser;
        if (!analyser.analyze (song, 11025, beats, 120.0f, 4, 2, 13, nullptr, {}, {}, false))
            state.SkipWithError ("the analysis failed");
        benchmark::DoNotOptimize (analyser.mergedLevels.data());
    }
    state.counters["beats"] = (double) beats->size();
}
} // namespace sectionpipelinebench_detail

static void BM_SectionPipelineFourMinuteSong (benchmark::State& state)
{
    sectionpipelinebench_detail::runPipeline (state, 240.0);
}
BENCHMARK (BM_SectionPipelineFourMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (2);

static void BM_SectionPipelineTenMinuteSong (benchmark::State& state)
{
    sectionpipelinebench_detail::runPipeline (state, 600.0);
}
BENCHMARK (BM_SectionPipelineTenMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (1);
