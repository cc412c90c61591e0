// The exact beat grid of a 10-minute song (4/4 with a slightly drifting tempo around 120 BPM):
// storing it as the song's "ExactBeatGrid" text, reading it back against the bar list, and the
// average tempo that every grid install computes.
#include "TenMinuteBeatGrid.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGridRecord.h"

#include <benchmark/benchmark.h>

namespace
{
// Everything derives from one generated grid, in dependency order: the timings come from the grid,
// the bar tree and signature from the timings, the text from the grid again. Text and bar list
// therefore describe the same song, which the parse benchmark needs to get a grid back instead of
// null.
struct TenMinuteSong
{
    TenMinuteSong()
    {
        grid = makeTenMinuteBeatGrid();
        timings = makeBeatTimingsFromGrid (grid);

        // Each entry becomes one child with its beat fixed at 1, so the tree holds bar starts and
        // no beats between them.
        for (const auto& entry : timings->bars)
            barTree.appendChild (
                juce::ValueTree (IDs::BarBeat,
                                 { { IDs::time, (double) entry.time }, { IDs::bar, entry.bar }, { IDs::beat, 1 } }),
                nullptr);

        // A single 4/4 signature starts at the first bar's time. front() needs at least one bar,
        // so the generated grid must not be empty.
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
    // Built on the first call and then shared read-only. Each benchmark calls getSong() before its
    // loop, which keeps the construction out of the measured time.
    static const TenMinuteSong song;
    return song;
}
} // namespace

static void BM_SerializeExactBeatGridOfTenMinuteSong (benchmark::State& state)
{
    const auto& song = getSong();

    for (auto _ : state)
        benchmark::DoNotOptimize (serializeExactBeatGrid (*song.grid));

    // One item is one time in the grid, so the rate reads as beats per second, not calls per
    // second.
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

    // Items are bars here but beats in the benchmark above, so compare the two by time per call.
    state.SetItemsProcessed (state.iterations() * (int64_t) barList.bars.size());
}
BENCHMARK (BM_AverageTempoOfTenMinuteBarList)->Unit (benchmark::kMicrosecond);
