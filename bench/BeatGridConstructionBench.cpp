// Building the exact grid of an analysed one-hour song (7200 beats around 120 BPM, a chord change
// every two bars), as the beat installation does on the message thread: the padding, the bar-phase
// estimate alone, and padding with grid.
#include "analysis/beats/ExactBeatGridConstruction.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct OneHourAnalysis
{
    OneHourAnalysis()
    {
        double t = 0.37;

        for (int k = 0; k < 7200; ++k)
        {
            beats.push_back (t);

            // Picks beats 2, 10, 18 and so on, 900 changes in all, each within 10 ms of its beat;
            // the one at k = 2 comes about 5.6 ms late. With four beats to a bar they all share
            // phase 2, so the first beat is not where the chords change.
            if (k % 8 == 2)
                chordChanges.push_back (t + 0.01 * std::sin (k * 0.3));

            // The step stays between 0.497 and 0.503 s, about 119.3 to 120.7 BPM, and is always
            // positive, so the beat times ascend.
            t += 0.5 + 0.003 * std::sin (k * 0.07);
        }

        // t already lies one step past the last beat, so the song ends about 1.5 s after that
        // beat.
        songLength = t + 1.0;
    }

    std::vector<double> beats;
    std::vector<double> chordChanges;
    double songLength = 0.0;
};

const OneHourAnalysis& getAnalysis()
{
    static const OneHourAnalysis analysis;
    return analysis;
}
} // namespace

static void BM_PadBeatsOfOneHourSong (benchmark::State& state)
{
    const auto& song = getAnalysis();

    for (auto _ : state)
        benchmark::DoNotOptimize (extendBeatTimes (song.beats, song.songLength));

    state.SetItemsProcessed (state.iterations() * (int64_t) song.beats.size());
}
BENCHMARK (BM_PadBeatsOfOneHourSong)->Unit (benchmark::kMicrosecond);

static void BM_BarPhaseOfOneHourSong (benchmark::State& state)
{
    const auto& song = getAnalysis();
    std::vector<int> barStarts;

    for (auto _ : state)
        benchmark::DoNotOptimize (estimateBarPhaseForBeats (song.beats, song.chordChanges, {}, { 3, 4 }, barStarts));

    state.SetItemsProcessed (state.iterations() * (int64_t) song.beats.size());
}
BENCHMARK (BM_BarPhaseOfOneHourSong)->Unit (benchmark::kMicrosecond);

static void BM_ExactGridOfOneHourSong (benchmark::State& state)
{
    const auto& song = getAnalysis();
    const std::vector<TimeSignature> signatures { TimeSignature {} };

    for (auto _ : state)
    {
        // The padding is redone inside the timed loop, so this figure includes the cost that
        // BM_PadBeatsOfOneHourSong measures alone.
        auto grid = buildExactBeatGrid (extendBeatTimes (song.beats, song.songLength), song.chordChanges, {}, { 3, 4 },
                                        signatures, song.songLength);

        if (grid == nullptr)
            state.SkipWithError ("no grid");

        benchmark::DoNotOptimize (grid);
    }

    // Counts the 7200 analysed beats, not the padded ones, which keeps the rates of the three
    // benchmarks comparable.
    state.SetItemsProcessed (state.iterations() * (int64_t) song.beats.size());
}
BENCHMARK (BM_ExactGridOfOneHourSong)->Unit (benchmark::kMicrosecond);
