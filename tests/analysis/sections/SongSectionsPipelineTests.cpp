#include "analysis/sections/SongSections_LSD.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{
constexpr int rate = 11025;

/** A song on a 120 BPM grid whose parts follow the form, each `partSeconds` long: part A strikes a
    soft C major chord on every beat, part B a bright F# major chord; a low thump marks every beat.
*/
std::shared_ptr<const std::vector<float>> formSong (const std::string& form, double partSeconds)
{
    const double seconds = partSeconds * (double) form.size();
    auto song = std::make_shared<std::vector<float>> ((size_t) (seconds * rate));
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.003f);
    const double pi = std::numbers::pi;

    for (size_t i = 0; i < song->size(); ++i)
    {
        const double t = (double) i / rate;
        const bool partB = form[(size_t) (t / partSeconds)] == 'B';
        const double sinceBeat = std::fmod (t, 0.5);
        const double strike = std::exp (-4.0 * sinceBeat);

        double v = 0.0;
        for (const int note : partB ? std::vector<int> { 66, 70, 73 } : std::vector<int> { 60, 64, 67 })
        {
            const double f = 440.0 * std::exp2 ((note - 69) / 12.0);
            const int harmonics = partB ? 6 : 2;
            for (int h = 1; h <= harmonics; ++h)
                v += 0.06 / h * std::sin (2.0 * pi * f * h * t);
        }
        v *= strike;
        v += 0.3 * std::exp (-30.0 * sinceBeat) * std::sin (2.0 * pi * 55.0 * sinceBeat);
        (*song)[i] = (float) v + noise (random);
    }
    return song;
}

std::shared_ptr<const std::vector<double>> beatGrid (double lastBeat)
{
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t <= lastBeat + 1e-9; t += 0.5)
        beats->push_back (t);
    return beats;
}
} // namespace

TEST (SongSectionsPipeline, AnAbabSongSwitchesItsTwoClusterLevelAtItsParts)
{
    const auto song = formSong ("ABAB", 15.0);
    SongSections_LSD analyser;
    std::vector<int> reports;
    ASSERT_TRUE (analyser.analyze (song, rate, beatGrid (59.5), 120.0f, 4, 2, 13, nullptr,
                                   [&] (int p)
                                   {
                                       reports.push_back (p);
                                       return false;
                                   },
                                   {}, false));

    EXPECT_EQ (reports, (std::vector<int> { 10, 20, 30, 50, 60, 70, 75, 95 }));
    EXPECT_EQ (analyser.getNumLevels(), 12);
    EXPECT_EQ (analyser.durationSeconds, 60.0);
    EXPECT_EQ (analyser.beatTimes.front(), 0.0);
    EXPECT_EQ (analyser.beatTimes.back(), 60.0);

    std::vector<SongSections_LSD::Segment> two;
    analyser.getLevelSegments (0, two);
    ASSERT_EQ (two.size(), 4u);
    const double expectedStarts[] { 0.0, 15.0, 30.0, 45.0 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (two[i].start, expectedStarts[i], 0.5) << i;
    EXPECT_EQ (two[0].id, two[2].id);
    EXPECT_EQ (two[1].id, two[3].id);
    EXPECT_NE (two[0].id, two[1].id);

    // Every level's labels lie within its cluster count; merged levels exist for every level.
    for (int level = 0; level < 12; ++level)
        for (int i = 0; i < analyser.labels->cols; ++i)
            EXPECT_LT (analyser.labels->at (level, i), level + 2);
    ASSERT_EQ (analyser.mergedLevels.size(), 12u);
    EXPECT_EQ (analyser.getMergedLevel (11).front().start, 0.0f);

    // The same song always gives the same labels.
    SongSections_LSD again;
    ASSERT_TRUE (again.analyze (song, rate, beatGrid (59.5), 120.0f, 4, 2, 13, nullptr, {}, {}, false));
    EXPECT_EQ (again.labels->data, analyser.labels->data);
}

TEST (SongSectionsPipeline, ShortBeatListsStopsAndSettings)
{
    const auto song = formSong ("AB", 6.0);

    // The last beat must reach 10 s: 9.99 s is refused before any report, 10.0 s is analysed.
    for (const double last : { 9.99, 10.0 })
    {
        auto beats = std::make_shared<std::vector<double>> (*beatGrid (9.5));
        beats->push_back (last);
        SongSections_LSD analyser;
        int reports = 0;
        const bool analysed = analyser.analyze (song, rate, beats, 120.0f, 4, 2, 13, nullptr,
                                                [&] (int)
                                                {
                                                    ++reports;
                                                    return false;
                                                },
                                                {}, false);
        EXPECT_EQ (analysed, last >= 10.0) << last;
        EXPECT_EQ (reports > 0, last >= 10.0) << last;
    }

    SongSections_LSD noBeats;
    EXPECT_FALSE (noBeats.analyze (song, rate, std::make_shared<std::vector<double>>(), 120.0f, 4, 2, 13, nullptr, {}, {},
                                   false));

    // A stop at any report ends the run with false; at the first one before any feature exists.
    for (const int stopAt : { 10, 20, 60, 70, 95 })
    {
        SongSections_LSD analyser;
        EXPECT_FALSE (analyser.analyze (song, rate, beatGrid (11.5), 120.0f, 4, 2, 13, nullptr,
                                        [stopAt] (int p) { return p == stopAt; }, {}, false))
            << stopAt;
        if (stopAt == 10)
        {
            EXPECT_TRUE (analyser.beatTimes.empty());
        }
    }

    // Settings: the widths are divided by the down-sampling; without merging no merged levels.
    SongSections_LSD::Settings settings;
    settings.downsample = 2;
    settings.mergeSegments = 0;
    SongSections_LSD analyser;
    ASSERT_TRUE (analyser.analyze (song, rate, beatGrid (11.5), 120.0f, 3, 2, 5, &settings, {}, {}, false));
    EXPECT_EQ (analyser.settings.timeLagMedianWidth, 3);
    EXPECT_EQ (analyser.settings.diagonalWidth, 1);
    EXPECT_EQ (analyser.settings.eigenvectorMedianWidth, 7);
    EXPECT_EQ (analyser.getNumLevels(), 4);
    EXPECT_TRUE (analyser.mergedLevels.empty());
}

TEST (SongSectionsPipeline, DebugFilesOnlyWhenAskedForAndGivenAFolder)
{
    const auto song = formSong ("AB", 6.0);
    const lyrevale::test::TemporaryFolder folder;
    const auto path = folder.getFile().getFullPathName().toStdString();

    SongSections_LSD quiet;
    ASSERT_TRUE (quiet.analyze (song, rate, beatGrid (11.5), 120.0f, 4, 2, 4, nullptr, {}, path, false));
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    SongSections_LSD verbose;
    ASSERT_TRUE (verbose.analyze (song, rate, beatGrid (11.5), 120.0f, 4, 2, 4, nullptr, {}, path, true));
    for (const auto* name : { "power.mat", "harmMag.mat", "constQ.pspec", "mfcc.mat", "constQ.beatchroma",
                              "mfcc.beatchroma", "ssm.mat", "recurrances.mat", "time-lag-recurrances.mat",
                              "filtered.mat", "unfiltered.mat", "combined.mat", "eigenvectors.mat",
                              "eigenvectors_smoothed.mat", "all_clusters.mat", "beats.vec",
                              "merged/orig_level2.sections", "merged/fused_level4.sections",
                              "merged/alignfused_level3.sections" })
        EXPECT_TRUE ((folder / name).existsAsFile()) << name;
}

TEST (SongSectionsPipeline, BeatBoundariesOnFeatureFrames)
{
    // A first beat after frame 0 gets a boundary at 0 s in front of it; a beat on the frame of the
    // beat before it is dropped; the song's whole-second length closes the last interval.
    const auto song = formSong ("AB", 6.25);
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.3; t < 12.0; t += 0.5)
    {
        beats->push_back (t);
        if (beats->size() == 3)
            beats->push_back (t + 0.001);
    }

    SongSections_LSD analyser;
    ASSERT_TRUE (analyser.analyze (song, rate, beats, 120.0f, 4, 2, 3, nullptr, {}, {}, false));
    EXPECT_EQ (analyser.durationSeconds, 12.0);
    ASSERT_EQ (analyser.beatTimes.size(), beats->size() + 1);
    EXPECT_EQ (analyser.beatTimes[0], 0.0);
    EXPECT_EQ (analyser.beatTimes[1], 0.3);
    EXPECT_EQ (analyser.beatTimes.back(), 12.0);
    EXPECT_EQ (std::count (analyser.beatTimes.begin(), analyser.beatTimes.end(), (*beats)[3]), 0);
    EXPECT_EQ (analyser.beatFrames.front(), 0);
    EXPECT_EQ (analyser.beatFrames[1], (int) std::llround (0.3 * rate / 256.0));
    EXPECT_EQ (analyser.labels->cols, (int) analyser.beatTimes.size() - 1);
}

TEST (SongSectionsPipeline, BeatsBeforeTheSongOrPastItsEndAreLeftOut)
{
    // A song's exact grid carries sixteen beats before 0 s and past the song's end: they hold no
    // audio and must neither make sections of their own nor take a cluster from the song.
    const auto song = formSong ("ABAB", 15.0);
    auto extended = std::make_shared<std::vector<double>>();
    for (double t = -8.0; t <= 67.5 + 1e-9; t += 0.5)
        extended->push_back (t);

    SongSections_LSD plain, padded;
    ASSERT_TRUE (plain.analyze (song, rate, beatGrid (59.5), 120.0f, 4, 2, 13, nullptr, {}, {}, false));
    ASSERT_TRUE (padded.analyze (song, rate, extended, 120.0f, 4, 2, 13, nullptr, {}, {}, false));

    EXPECT_EQ (padded.beatTimes, plain.beatTimes);
    EXPECT_EQ (padded.beatFrames, plain.beatFrames);
    EXPECT_EQ (padded.labels->data, plain.labels->data);

    for (int level = 0; level < padded.getNumLevels(); ++level)
    {
        std::vector<SongSections_LSD::Segment> raw;
        padded.getLevelSegments (level, raw);
        ASSERT_FALSE (raw.empty());
        EXPECT_EQ (raw.front().start, 0.0f) << "level " << level;
        for (size_t i = 1; i < raw.size(); ++i)
            EXPECT_GT (raw[i].start, raw[i - 1].start) << "level " << level << ", segment " << i;
        EXPECT_LE (raw.back().start, 60.0f) << "level " << level;
    }
}
