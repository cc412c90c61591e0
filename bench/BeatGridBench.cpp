// The exact beat grid of a 10-minute song (4/4 with a slightly drifting tempo around 120 BPM):
// storing it as the song's "ExactBeatGrid" text, reading it back against the bar list, and the
// average tempo that every grid install computes.
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGridRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct TenMinuteSong
{
    TenMinuteSong()
    {
        constexpr int beatsPerBar = 4, numBars = 300, pad = 16;
        std::vector<double> times;
        double t = -pad * 0.5;

        for (int k = 0; k < numBars * beatsPerBar + 2 * pad + 1; ++k)
        {
            times.push_back (t);
            t += 0.5 + 0.004 * std::sin (k * 0.05);
        }

        std::vector<uint32_t> lines;

        for (int bar = 0; bar <= numBars; ++bar)
            lines.push_back ((uint32_t) (pad + bar * beatsPerBar));

        auto beatTimes = ExactBeatTimes::create (std::move (times), pad, pad + numBars * beatsPerBar);
        grid = ExactBeatGrid::create (std::move (beatTimes), std::move (lines),
                                      std::vector<BarInfo> (numBars, BarInfo { 4, 4, 0 }));
        timings = makeBeatTimingsFromGrid (grid);

        for (const auto& entry : timings->bars)
            barTree.appendChild (
                juce::ValueTree (IDs::BarBeat,
                                 { { IDs::time, (double) entry.time }, { IDs::bar, entry.bar }, { IDs::beat, 1 } }),
                nullptr);

        signatures.push_back (TimeSignature { (double) timings->bars.front().time, 4, 4, 0, false });
        text = serializeExactBeatGrid (*grid);
    }

    ExactBeatGrid::Ptr grid;
    BeatTimings::Ptr timings;
    juce::ValueTree barTree { IDs::BeatTimings };
    std::vector<TimeSignature> signatures;
    juce::String text;
};

const TenMinuteSong& getSong()
{
    static const TenMinuteSong song;
    return song;
}
} // namespace

static void BM_SerializeExactBeatGridOfTenMinuteSong (benchmark::State& state)
{
    const auto& song = getSong();

    for (auto _ : state)
        benchmark::DoNotOptimize (serializeExactBeatGrid (*song.grid));

    state.SetItemsProcessed (state.iterations() * (int64_t) song.grid->getTimes().size());
}
BENCHMARK (BM_SerializeExactBeatGridOfTenMinuteSong)->Unit (benchmark::kMicrosecond);

static void BM_ParseExactBeatGridOfTenMinuteSong (benchmark::State& state)
{
    const auto& song = getSong();

    for (auto _ : state)
    {
        auto parsed = parseExactBeatGrid (song.text, song.barTree, song.signatures);

        if (parsed == nullptr)
            state.SkipWithError ("the stored grid was rejected");

        benchmark::DoNotOptimize (parsed);
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) song.grid->getTimes().size());
}
BENCHMARK (BM_ParseExactBeatGridOfTenMinuteSong)->Unit (benchmark::kMicrosecond);

static void BM_AverageTempoOfTenMinuteGrid (benchmark::State& state)
{
    // The grid is not the model's installed one, so every call finds the median afresh.
    const auto& song = getSong();
    BeatsDataModel model;

    for (auto _ : state)
        benchmark::DoNotOptimize (model.computeAverageBpm (*song.timings));

    state.SetItemsProcessed (state.iterations() * (int64_t) song.grid->getTimes().size());
}
BENCHMARK (BM_AverageTempoOfTenMinuteGrid)->Unit (benchmark::kMicrosecond);

static void BM_AverageTempoOfTenMinuteBarList (benchmark::State& state)
{
    const auto& song = getSong();
    BeatsDataModel model;
    const BeatTimings barList (*song.timings);

    for (auto _ : state)
        benchmark::DoNotOptimize (model.computeAverageBpm (barList));

    state.SetItemsProcessed (state.iterations() * (int64_t) barList.bars.size());
}
BENCHMARK (BM_AverageTempoOfTenMinuteBarList)->Unit (benchmark::kMicrosecond);
