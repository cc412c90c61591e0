// From audio to bar lines: the beat detection job, the padding of its beats and the exact grid,
// on synthesised music whose downbeats are known.
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/RhythmSignals.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace beat_analysis_path_tests
{
constexpr double analysisRate = 11025.0;
constexpr double tolerance = 0.030;

/** Distance from a time to the nearest of some sorted times. */
double distanceToNearest (const std::vector<double>& times, double t)
{
    double best = std::numeric_limits<double>::infinity();
    for (auto x : times)
        best = std::min (best, std::abs (x - t));
    return best;
}

class BeatAnalysisPath : public ::testing::Test
{
protected:
    BeatAnalysisPath() { context.jobPool = &pool; }

    /** The beats the job delivers for the audio, each checked against the beat it was written on. */
    std::shared_ptr<std::vector<double>> detectBeats (const lyrevale::test::RhythmAudio& audio)
    {
        std::optional<std::shared_ptr<std::vector<double>>> beats;
        RunBarDetectorJob (std::make_shared<const std::vector<double>> (audio.samples), (int) analysisRate, 0.0, 0.0, 0,
                           true, "",
                           [&beats] (juce::ValueTree, std::shared_ptr<std::vector<double>> b, float,
                                     BarDetectorTask::CallbackStatus status)
                           {
                               EXPECT_EQ (status, BarDetectorTask::CallbackStatus::finished);
                               beats = b;
                           });
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&beats] { return beats.has_value(); }, 120000));
        auto result = beats.value_or (nullptr);

        if (result == nullptr || result->size() != audio.beats.size())
        {
            ADD_FAILURE() << "expected " << audio.beats.size() << " beats";
            return nullptr;
        }

        for (size_t i = 0; i < result->size(); ++i)
            EXPECT_NEAR ((*result)[i], audio.beats[i], tolerance) << "beat " << i;

        return result;
    }

    /** Every bar line inside the music lies on a downbeat, and every downbeat has a bar line. */
    static void expectBarLinesOnDownbeats (const ExactBeatGrid& grid, const lyrevale::test::RhythmAudio& audio)
    {
        const auto first = audio.downbeats.front() - tolerance;
        const auto last = audio.downbeats.back() + tolerance;
        std::vector<double> lines;

        for (size_t i = 0; i < grid.getNumBarLines(); ++i)
            if (const auto t = grid.getBarLineTime (i); t >= first && t <= last)
                lines.push_back (t);

        EXPECT_EQ (lines.size(), audio.downbeats.size());

        for (auto t : lines)
            EXPECT_LE (distanceToNearest (audio.downbeats, t), tolerance) << "bar line at " << t;

        for (auto d : audio.downbeats)
            EXPECT_LE (distanceToNearest (lines, d), tolerance) << "downbeat at " << d;
    }

    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
};
} // namespace beat_analysis_path_tests

using namespace beat_analysis_path_tests;

TEST_F (BeatAnalysisPath, DrumLoopAt100BpmGetsBarLinesOnItsDownbeats)
{
    const auto audio = lyrevale::test::makeDrumLoop (100.0, 24, analysisRate, 0.6);
    const auto songLength = (double) audio.samples.size() / analysisRate;

    const auto beats = detectBeats (audio);
    ASSERT_NE (beats, nullptr);

    const auto grid =
        buildExactBeatGrid (extendBeatTimes (*beats, songLength), {}, {}, { 4 }, { TimeSignature {} }, songLength);
    ASSERT_NE (grid, nullptr);
    expectBarLinesOnDownbeats (*grid, audio);
}

TEST_F (BeatAnalysisPath, WaltzWithAPickupGetsThreeBeatBarsFromItsChordChanges)
{
    // Two pickup beats: the first detected beat is not a downbeat, so only the chord changes can
    // place the bars.
    const auto audio = lyrevale::test::makeWaltz (120.0, 24, analysisRate, 0.4, 2);
    const auto songLength = (double) audio.samples.size() / analysisRate;

    const auto beats = detectBeats (audio);
    ASSERT_NE (beats, nullptr);

    for (const auto& allowed : { std::vector<int> { 3, 4 }, std::vector<int> { 4, 3 } })
    {
        SCOPED_TRACE (allowed.front());
        const auto grid = buildExactBeatGrid (extendBeatTimes (*beats, songLength), audio.chordChanges, {}, allowed,
                                              { TimeSignature {} }, songLength);
        ASSERT_NE (grid, nullptr);
        EXPECT_EQ (grid->barInfos[1].numerator, 3u);
        expectBarLinesOnDownbeats (*grid, audio);
    }
}
