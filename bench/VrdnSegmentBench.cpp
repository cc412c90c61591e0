// The labelled segmentation of a song of 2,000 beat frames (about 16 minutes at 120 BPM, far longer
// than most songs): ten sections of three kinds, each a chord loop of its own over seeded noise.
#include "analysis/sections/VrdnSegment.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace vrdn_segment_bench
{
Chromagram makeChroma (int numFrames)
{
    const std::string form = "ABABCABCAB";
    const int loops[3][4] = { { 0, 7, 9, 5 }, { 2, 4, 10, 2 }, { 5, 0, 7, 3 } };
    const auto sectionLength = numFrames / (int) form.size();

    Chromagram chroma;
    chroma.values.resize (numFrames, 12);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (0.0f, 0.1f);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const auto kind = form[(size_t) std::min ((int) form.size() - 1, frame / sectionLength)] - 'A';
        const auto root = loops[kind][(frame / (2 + kind)) % 4];
        for (int c = 0; c < 12; ++c)
            chroma.values.at (frame, c) = noise (random);
        for (const auto interval : { 0, kind == 1 ? 3 : 4, 7 })
            chroma.values.at (frame, (root + interval) % 12) += 1.0f;
        chroma.frameTimes.push_back (0.5 * frame);
    }
    return chroma;
}
} // namespace vrdn_segment_bench

static void BM_VrdnSegment (benchmark::State& state)
{
    const auto chroma = vrdn_segment_bench::makeChroma ((int) state.range (0));
    size_t sections = 0;

    for (auto _ : state)
    {
        VrdnSegment segment;
        segment.segmentSong (chroma, 0.5 * (double) state.range (0), {});
        sections = segment.names.size();
        benchmark::DoNotOptimize (segment.names.data());
    }
    state.counters["sections"] = (double) sections;
}
BENCHMARK (BM_VrdnSegment)->Arg (500)->Arg (2000)->Unit (benchmark::kMillisecond);
