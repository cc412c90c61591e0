// The steady beat period behind every average tempo reading: beats found on analysis frames,
// stray beats, and the padding around the analysed beats of an installed grid.
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "models/BeatPeriod.h"
#include "support/GridEditSong.h"

#include <gtest/gtest.h>

#include <cmath>

namespace beat_period_tests
{
// The beat network's frame rate: beats it finds lie on multiples of 512 samples at 44.1 kHz.
constexpr double framesPerSecond = 44100.0 / 512.0;

/** Beats at a steady tempo from a first time, each moved to its nearest analysis frame. */
std::vector<double> beatsOnFrames (double bpm, double first, int count)
{
    std::vector<double> beats;

    for (int k = 0; k < count; ++k)
        beats.push_back (std::round ((first + 60.0 * k / bpm) * framesPerSecond) / framesPerSecond);

    return beats;
}

double bpmOf (const std::vector<double>& beats)
{
    return 60.0 / steadyBeatPeriod (beats.data(), beats.size());
}
} // namespace beat_period_tests

using namespace beat_period_tests;

TEST (BeatPeriod, BeatsOnAnalysisFramesReadTheirTrueTempo)
{
    // At 100 BPM a beat lasts 51.68 frames: the differences are 51 or 52 frames, whose median
    // alone reads 101.33 or 99.38 BPM.
    struct Case
    {
        double bpm, first;
        int count;
    };

    const Case cases[] = { { 100.0, 0.37, 40 },  { 100.0, 0.0, 96 },  { 100.0, 1.234, 24 },
                           { 87.5, 1.05, 40 },   { 123.0, 0.21, 60 }, { 172.0, 0.5, 80 },
                           { 60.0, 0.013, 20 },  { 213.0, 0.3, 120 } };

    for (const auto& c : cases)
        EXPECT_NEAR (bpmOf (beatsOnFrames (c.bpm, c.first, c.count)), c.bpm, 0.2) << c.bpm << " BPM from " << c.first;
}

TEST (BeatPeriod, StrayBeatsAndOtherTempiDoNotPullTheReading)
{
    struct Case
    {
        const char* what;
        std::vector<double> times;
        double period;
    };

    const Case cases[] = {
        { "a missed beat", { 0.0, 0.5, 1.0, 2.0, 2.5, 3.0, 3.5 }, 0.5 },
        { "a doubled beat", { 0.0, 0.5, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0 }, 0.5 },
        { "a short slower passage", { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.25, 4.0 }, 0.5 },
        { "two tempi in equal shares read their median", { 0.0, 0.5, 1.0, 2.0, 3.0 }, 0.75 },
        { "beats on one instant have no period", { 1.0, 1.0, 1.0 }, 0.0 },
        { "one beat has no period", { 4.0 }, 0.0 },
        { "no beats", {}, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyBeatPeriod (c.times.data(), c.times.size()), c.period, 1.0e-12) << c.what;
}

TEST (BeatPeriod, AnInstalledGridReadsItsTempoFromTheAnalysedBeats)
{
    // Beats on frames whose first and last differences are both 51 frames; the padding before and
    // after them repeats those differences some two hundred times over a two-minute song.
    const auto analysed = beatsOnFrames (100.0, 5.0, 24);
    ASSERT_NEAR ((analysed[1] - analysed[0]) * framesPerSecond, 51.0, 1.0e-6);
    ASSERT_NEAR ((analysed[23] - analysed[22]) * framesPerSecond, 51.0, 1.0e-6);

    lyrevale::test::GridEditSong s;
    s.models.loadBarList ({ 0.0, 2.0, 4.0 }, 120.0, { { 0.0, 4, 4, 0, false } });
    ASSERT_TRUE (s.beats.setBeatsFromAnalysis (extendBeatTimes (analysed, 120.0), { 4 }, {}, {}, nullptr));
    ASSERT_TRUE (s.beats.getBeatTimings()->hasExactGrid());

    EXPECT_NEAR (s.beats.avgBpm.get(), 100.0f, 0.2f);
    EXPECT_EQ (s.beats.bpm.get(), s.beats.avgBpm.get());

    // Three-eight bars count eighth notes: the same beats read as twice the quarter-note tempo.
    s.models.loadBarList ({ 0.0, 2.0, 4.0 }, 120.0, { { 0.0, 3, 8, 0, false } });
    ASSERT_TRUE (s.beats.setBeatsFromAnalysis (extendBeatTimes (analysed, 120.0), { 3 }, {}, {}, nullptr));
    EXPECT_NEAR (s.beats.avgBpm.get(), 50.0f, 0.1f);
}
