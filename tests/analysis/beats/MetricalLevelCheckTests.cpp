#include "analysis/beats/MetricalLevelCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double networkFps = 44100.0 / 512.0;

/** Beat and downbeat activations of a song with `beatsPerBar` beats to the bar: a strong beat
    activation and downbeat on every bar's first beat, `otherBeats` on the others, and (when
    `between` is above the floor) a peak halfway between the bar's second and third beat, where a
    waltz's accompaniment often sounds. Quiet before the first beat and after the last.
*/
struct Song
{
    std::vector<float> beats, downbeats;
    std::vector<size_t> beatFrames;
};

Song makeSong (double bpm, int beatsPerBar, float otherBeats, float between, float downbeatLevel = 0.8f,
               double seconds = 30.0)
{
    Song song;
    const auto numFrames = (size_t) (seconds * networkFps);
    song.beats.assign (numFrames, 0.06f);
    song.downbeats.assign (numFrames, 0.02f);

    const auto period = 60.0 / bpm;
    int index = 0;
    for (double t = 0.5; t < seconds - 0.5; t += period, ++index)
    {
        const auto frame = (size_t) std::lround (t * networkFps);
        song.beatFrames.push_back (frame);
        if (index % beatsPerBar == 0)
        {
            song.beats[frame] = 0.9f;
            song.beats[frame - 1] = song.beats[frame + 1] = 0.3f;
            song.downbeats[frame] = downbeatLevel;
        }
        else
        {
            song.beats[frame] = std::max (song.beats[frame], otherBeats);
        }
        if (index % beatsPerBar == 1)
        {
            const auto half = (size_t) std::lround ((t + 0.5 * period) * networkFps);
            song.beats[half] = std::max (song.beats[half], between);
        }
    }

    for (size_t t = 0; t + 1 < song.beatFrames.front(); ++t)
        song.beats[t] = 0.01f;
    for (auto t = song.beatFrames.back() + 2; t < numFrames; ++t)
        song.beats[t] = 0.01f;
    return song;
}

DbnBeatTracker makeTracker()
{
    return DbnBeatTracker (55.0, 215.0, 0, 100.0, 16.0, true, 0.05f, networkFps);
}

struct Tracked
{
    std::vector<double> beats;
    double score = 0.0;
};

Tracked track (const DbnBeatTracker& tracker, const std::vector<float>& activations)
{
    Tracked tracked;
    auto frames = xt::xtensor<float, 1>::from_shape ({ activations.size() });
    std::copy (activations.begin(), activations.end(), frames.begin());
    tracker.process (frames, tracked.beats, {}, &tracked.score);
    return tracked;
}
} // namespace

TEST (MetricalLevelCheck, AWaltzTrackedAtTwoBeatsToTheBarGetsItsThreeBeats)
{
    // Soft second and third beats and a louder sound between them: the tracker alone settles on a
    // beat 3:2 of the true one, on the downbeat and between the second and third beat.
    const auto tracker = makeTracker();
    const auto song = makeSong (150.0, 3, 0.15f, 0.5f);
    const auto tracked = track (tracker, song.beats);
    ASSERT_NEAR ((double) tracked.beats.size(), 2.0 / 3.0 * (double) song.beatFrames.size(), 2.0)
        << "the tracker alone no longer picks the wrong level, so this song shows nothing";

    const auto chosen = MetricalLevelCheck::choose (tracker, song.beats, song.downbeats, tracked.beats, tracked.score);

    ASSERT_EQ (chosen.size(), song.beatFrames.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        EXPECT_DOUBLE_EQ (chosen[i], (double) song.beatFrames[i] / networkFps) << "beat " << i;
}

TEST (MetricalLevelCheck, BeatsTheDownbeatsDoNotContradictAreKept)
{
    const auto tracker = makeTracker();
    struct Case
    {
        const char* name;
        Song song;
        bool withDownbeats;
    };
    for (const auto& c : { Case { "4/4, every beat heard", makeSong (120.0, 4, 0.6f, 0.0f), true },
                           Case { "4/4 with soft beats", makeSong (100.0, 4, 0.15f, 0.0f), true },
                           Case { "the waltz without a downbeat output", makeSong (150.0, 3, 0.15f, 0.5f), false },
                           Case { "the waltz with downbeats heard on every beat alike",
                                  makeSong (150.0, 3, 0.15f, 0.5f, 0.02f), true } })
    {
        SCOPED_TRACE (c.name);
        const auto tracked = track (tracker, c.song.beats);
        ASSERT_GT (tracked.beats.size(), 6u);
        const auto chosen = MetricalLevelCheck::choose (tracker, c.song.beats,
                                                        c.withDownbeats ? c.song.downbeats : std::vector<float>(),
                                                        tracked.beats, tracked.score);
        EXPECT_EQ (chosen, tracked.beats);
    }
}

TEST (MetricalLevelCheck, AStopKeepsTheTrackedBeats)
{
    const auto tracker = makeTracker();
    const auto song = makeSong (150.0, 3, 0.15f, 0.5f);
    const auto tracked = track (tracker, song.beats);
    const auto chosen = MetricalLevelCheck::choose (tracker, song.beats, song.downbeats, tracked.beats, tracked.score,
                                                    [] { return true; });
    EXPECT_EQ (chosen, tracked.beats);
}
