// From audio to bar lines: the beat detection job, the padding of its beats, their installation
// as the song's grid and the bar and beat look-ups, on synthesised music whose downbeats are known.
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "document/AnalysisSignalBuilder.h"
#include "document/Identifiers.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/InstallAnalysedBeats.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/GridEditSong.h"
#include "support/RhythmSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    BeatAnalysisPath()
    {
        song.context.jobPool = &pool;
        song.context.store.add (song.beats);
        song.context.store.add (song.timeSignatures);
    }

    /** A new song of the audio's length with the grid a song starts with (4/4, bars of 2 s). */
    void loadNewSong (const lyrevale::test::RhythmAudio& audio)
    {
        const auto songLength = (double) audio.samples.size() / analysisRate;
        std::vector<double> bars;
        for (double t = 0.0; t < songLength + 2.0; t += 2.0)
            bars.push_back (t);
        song.models.loadBarList (bars, songLength, { TimeSignature {} });
    }

    /** The beats of a loaded file at 44.1 kHz, turned into the analysis signal as a song's audio is. */
    static std::shared_ptr<std::vector<double>> analyseLoadedFile (const std::vector<float>& mono)
    {
        juce::AudioBuffer<float> audio (2, (int) mono.size());
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, mono.data(), (int) mono.size());
        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("allAudio", 44100.0, std::move (audio));
        buffer->publishNumSamplesLoaded (buffer->getNumSamples());
        return runBeatJob (AnalysisSignalBuilder::fromBuffer (*buffer, 44100.0));
    }

    /** The beats the job delivers for an analysis signal, unchecked. */
    static std::shared_ptr<std::vector<double>> runBeatJob (std::shared_ptr<const std::vector<double>> signal)
    {
        std::optional<std::shared_ptr<std::vector<double>>> beats;
        RunBarDetectorJob (std::move (signal), (int) analysisRate, 0.0, 0.0, 0, true, "",
                           [&beats] (juce::ValueTree, std::shared_ptr<std::vector<double>> b, float,
                                     BarDetectorTask::CallbackStatus) { beats = b; });
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&beats] { return beats.has_value(); }, 120000));
        return beats.value_or (nullptr);
    }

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

    /** Installs the beats as the analysis does: padded to the song's length, with hints. */
    bool install (const std::shared_ptr<std::vector<double>>& beats, const std::vector<int>& allowed,
                  const juce::ValueTree& chords)
    {
        return installAnalysedBeats (beats, allowed, chords, juce::ValueTree (IDs::Sections),
                                     extendBeatTimes (*beats, song.beats.audioLength.get()));
    }

    /** Through the look-ups: every bar line inside the music lies on a downbeat, every downbeat has
        a bar line, and the beats of those bars fall on the music's beats.
    */
    void expectBarsOnTheMusic (const lyrevale::test::RhythmAudio& audio, int beatsPerBar)
    {
        const auto timings = song.beats.getBeatTimings();
        const auto first = audio.downbeats.front() - tolerance;
        const auto last = audio.downbeats.back() + tolerance;
        std::vector<double> lines;
        std::vector<int> bars;

        for (int i = 0; i < (int) timings->bars.size(); ++i)
        {
            const auto t = barBeatToTime (*timings, &song.timeSignatures, i, 1);
            if (t >= first && t <= last)
            {
                lines.push_back (t);
                bars.push_back (i);
            }
        }

        ASSERT_EQ (lines.size(), audio.downbeats.size());

        for (size_t k = 0; k < lines.size(); ++k)
        {
            EXPECT_NEAR (lines[k], audio.downbeats[k], tolerance) << "bar " << bars[k];
            EXPECT_EQ (song.beats.getBeatsPerBarAt (lines[k] + 0.1), beatsPerBar) << "bar " << bars[k];

            for (int b = 2; b <= beatsPerBar; ++b)
                EXPECT_LE (distanceToNearest (audio.beats, barBeatToTime (*timings, nullptr, bars[k], b)), tolerance)
                    << "bar " << bars[k] << " beat " << b;
        }
    }

    lyrevale::test::GridEditSong song;
    ProgressMonitoredThreadPool pool { 1 };
};
} // namespace beat_analysis_path_tests

using namespace beat_analysis_path_tests;

TEST_F (BeatAnalysisPath, DrumLoopAt100BpmGetsBarLinesOnItsDownbeats)
{
    const auto audio = lyrevale::test::makeDrumLoop (100.0, 24, analysisRate, 0.6);
    loadNewSong (audio);

    const auto beats = detectBeats (audio);
    ASSERT_NE (beats, nullptr);

    // The analysis installs the beats in 4/4 right after detection; without chords the first
    // detected beat is a downbeat.
    ASSERT_TRUE (install (beats, { 4 }, juce::ValueTree (IDs::Chords)));
    ASSERT_TRUE (song.beats.getBeatTimings()->hasExactGrid());
    EXPECT_NEAR (song.beats.avgBpm.get(), 100.0f, 1.0f);
    expectBarsOnTheMusic (audio, 4);
}

TEST_F (BeatAnalysisPath, WaltzWithAPickupGetsThreeBeatBarsFromItsChordChanges)
{
    // Two pickup beats: the first detected beat is not a downbeat, so only the chord changes can
    // place the bars.
    const auto audio = lyrevale::test::makeWaltz (120.0, 24, analysisRate, 0.4, 2);
    loadNewSong (audio);

    const auto beats = detectBeats (audio);
    ASSERT_NE (beats, nullptr);

    // Right after detection the analysis knows no chords and installs 4/4 bars; once the chords
    // are known, it installs again allowing 3 or 4 beats, with the chord changes as hints.
    ASSERT_TRUE (install (beats, { 4 }, juce::ValueTree (IDs::Chords)));
    EXPECT_EQ (song.beats.getBeatsPerBarAt (5.0), 4);

    juce::ValueTree chords (IDs::Chords);
    for (auto t : audio.chordChanges)
        chords.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, t }, { IDs::markerText, "C" } }),
                            nullptr);

    ASSERT_TRUE (install (beats, { 3, 4 }, chords));
    EXPECT_EQ (song.timeSignatures.getNumeratorAt (0.0), 3);
    EXPECT_NEAR (song.beats.avgBpm.get(), 120.0f, 1.0f);
    expectBarsOnTheMusic (audio, 3);
}

TEST_F (BeatAnalysisPath, NearSilenceIsJudgedAtTheLevelItWasRecordedAt)
{
    const auto analyse = analyseLoadedFile;

    // Digital silence with a stray tick of one 16-bit step every half second: nothing to hear.
    std::vector<float> ticks (44100 * 30, 0.0f);
    for (size_t i = 22050; i < ticks.size(); i += 22050)
        ticks[i] = (i / 22050) % 2 == 0 ? 1.0f / 32768.0f : -1.0f / 32768.0f;
    const auto tickBeats = analyse (ticks);
    ASSERT_NE (tickBeats, nullptr);
    EXPECT_LT (tickBeats->size(), 2u) << "stray least-significant-bit ticks are silence, not beats";

    // A drum loop 50 dB below full scale is quiet music and keeps its beats.
    const auto loop = lyrevale::test::makeDrumLoop (100.0, 12, 44100.0, 0.6);
    std::vector<float> quiet (loop.samples.size());
    const auto peak = std::abs (*std::max_element (loop.samples.begin(), loop.samples.end(),
                                                   [] (double a, double b) { return std::abs (a) < std::abs (b); }));
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = (float) (loop.samples[i] / peak * std::pow (10.0, -50.0 / 20.0));
    const auto quietBeats = analyse (quiet);
    ASSERT_NE (quietBeats, nullptr);
    EXPECT_GE (quietBeats->size() + 2, loop.beats.size()) << "a quiet song is not gated away";
}

TEST_F (BeatAnalysisPath, AnIntroPlayedFarMoreSoftlyKeepsItsBeats)
{
    // Six bars of a drum loop 30 or 40 dB below the six bars that follow.
    const auto loop = lyrevale::test::makeDrumLoop (100.0, 12, 44100.0, 0.6);
    const auto introEnd = loop.downbeats[6];
    for (const double below : { 30.0, 40.0 })
    {
        std::vector<float> mono (loop.samples.size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = (float) (loop.samples[i] * ((double) i < introEnd * 44100.0 ? std::pow (10.0, -below / 20.0) : 1.0));
        const auto beats = analyseLoadedFile (mono);
        ASSERT_NE (beats, nullptr);

        int wanted = 0, found = 0;
        for (const auto b : loop.beats)
            if (b < introEnd - 0.1)
            {
                ++wanted;
                found += distanceToNearest (*beats, b) < tolerance ? 1 : 0;
            }
        EXPECT_GE (found, wanted - 2) << "an intro " << below << " dB below the song";

        int later = 0;
        for (const auto b : loop.beats)
            later += b > introEnd + 0.1 && distanceToNearest (*beats, b) < tolerance ? 1 : 0;
        EXPECT_GE (later, 20) << "the louder part keeps its beats";
    }
}
