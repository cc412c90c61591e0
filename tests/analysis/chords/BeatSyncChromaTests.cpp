/*
 * Checks the steps that turn beat times into one chroma row per beat. Beat times are first
 * extended to cover the audio and may be split into halves or quarters, then they become frame
 * indices, and beatSyncChroma merges the frames between neighbouring indices by mean or median.
 * Most inputs are small enough to work out by hand, and the edge cases are empty lists, NaN times,
 * shared frames and indices past the last frame.
 */
#include "analysis/chords/BeatSyncChroma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace beatsync_tests_detail
{
/** Frames whose every column holds the row number, so a merged row tells which frames it used. */
Block2d<float> numberedFrames (int rows, int cols)
{
    Block2d<float> frames (rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            frames.at (r, c) = (float) r;
    return frames;
}
} // namespace beatsync_tests_detail

TEST (BeatSyncChroma, BeatListCoversTheAudioAndGivesTheMedianTempo)
{
    // The start 0 and the duration 2.2 are added at the ends. The gaps are then 0.5, 0.5, 0.5 and
    // 0.7, whose median 0.5 s gives 120 BPM.
    const auto list = prepareBeatList ({ 0.5, 1.0, 1.5 }, 2.2);
    EXPECT_EQ (list, (std::vector<double> { 0, 0.5, 1.0, 1.5, 2.2 }));
    EXPECT_DOUBLE_EQ (medianTempo (list), 120.0);

    // A list that starts at 0 gets no second 0, and a last beat beyond the duration (1.0 against
    // 0.5) gets no end point after it.
    EXPECT_EQ (prepareBeatList ({ 0.0, 1.0 }, 0.5), (std::vector<double> { 0.0, 1.0 }));
    EXPECT_TRUE (prepareBeatList ({}, 3.0).empty());
    // The sorted gaps are 0.1, 0.2, 0.4 and 0.4; with an even count the two middle ones are
    // averaged to 0.3.
    EXPECT_DOUBLE_EQ (medianTempo ({ 0.0, 0.4, 0.6, 1.0, 1.1 }), 60.0 / 0.3);
    EXPECT_EQ (medianTempo ({ 1.0 }), 0.0);

    // Five times have four gaps, and one midpoint in each makes nine. Entry 7 lies between 1.5 and
    // 2.2, at 1.85.
    const auto doubled = doubleBeatTimes (list);
    ASSERT_EQ (doubled.size(), 9u);
    EXPECT_DOUBLE_EQ (doubled[1], 0.25);
    EXPECT_DOUBLE_EQ (doubled[7], 1.85);
    EXPECT_DOUBLE_EQ (doubled[8], 2.2);

    // Each gap is divided by its own length: steps of 0.25 in the first second, of 0.5 in the two
    // seconds after it.
    EXPECT_EQ (quarterBeatTimes ({ 0.0, 1.0, 3.0 }), (std::vector<double> { 0, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3 }));
    EXPECT_TRUE (doubleBeatTimes ({}).empty());
}

TEST (BeatSyncChroma, FrameIndicesKeepTheFirstBeatOfEachFrame)
{
    struct Case
    {
        std::vector<double> times;
        std::vector<int> indices;
        std::vector<double> kept;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At about 10.77 frames per second, times are rounded to the nearest frame: 1.0 s is 10.77, so
    // frame 11. 1.01 s lands there too and is dropped from both outputs, as NaN is, so indices and
    // kept times stay paired.
    const Case cases[] = {
        { { 0, 0.5, 1.0, 1.5, 2.2 }, { 0, 5, 11, 16, 24 }, { 0, 0.5, 1.0, 1.5, 2.2 } },
        { { 1.0, 1.01, 2.0 }, { 11, 22 }, { 1.0, 2.0 } },
        { { 0.13, 0.2 }, { 1, 2 }, { 0.13, 0.2 } }, // 1.4 and 2.15 frames
        { { 0.5, nan, 1.0 }, { 5, 11 }, { 0.5, 1.0 } },
    };
    for (const auto& c : cases)
    {
        std::vector<int> indices;
        std::vector<double> kept;
        frameTimesToIndices (c.times, 11025.0 / 1024.0, indices, kept);
        EXPECT_EQ (indices, c.indices);
        EXPECT_EQ (kept, c.kept);
    }
}

TEST (BeatSyncChroma, BeatsMergeTheirFramesByMeanOrMedian)
{
    using beatsync_tests_detail::numberedFrames;
    struct Case
    {
        std::vector<int> indices;
        float neighbourhood;
        bool average;
        std::vector<float> rows; // column 0 of every merged row
    };
    // Consecutive indices bound one merged row, the end index excluded, so n indices give n - 1
    // rows. A neighbourhood of 0.6 keeps the middle 60 percent of a beat's frames; -1 uses them
    // all.
    const Case cases[] = {
        { { 0, 10 }, 0.6f, true, { 4.5f } },                      // trims 2 frames each side: frames 2 .. 7
        { { 0, 10 }, 0.6f, false, { 5.0f } },                     // upper middle of 2 .. 7
        { { 3, 4 }, 1.0f, true, { 3.0f } },                       // a single frame is kept whole
        { { 3, 5 }, 0.0f, true, { 3.0f } },                       // trimmed to nothing, widened back by one frame
        { { 16, 24 }, 1.0f, true, { 19.0f } },                    // frames 16 .. 22 of 23
        { { 0, 5, 30, 40 }, -1.0f, true, { 2.0f, 13.5f, 0.0f } }, // past the end: zero
        { { 4, 4, 6 }, -1.0f, true, { 0.0f, 4.5f } },             // an empty beat stays zero
    };
    const auto frames = numberedFrames (23, 12);
    for (const auto& c : cases)
    {
        Block2d<float> beats;
        beatSyncChroma (frames, beats, c.indices, c.average, c.neighbourhood, 0);
        ASSERT_EQ (beats.rows, (int) c.rows.size());
        ASSERT_EQ (beats.cols, 12);
        for (int r = 0; r < beats.rows; ++r)
            EXPECT_FLOAT_EQ (beats.at (r, 0), c.rows[(size_t) r]) << "row " << r << " of case " << c.indices[0];
    }

    // Median of 0.1, 0.4, 0.2, 0.3 is the upper middle value 0.3; the mean 0.25.
    Block2d<float> four (4, 1);
    four.data = { 0.1f, 0.4f, 0.2f, 0.3f };
    Block2d<float> merged;
    beatSyncChroma (four, merged, { 0, 4 }, false, -1.0f, 0);
    EXPECT_FLOAT_EQ (merged.at (0, 0), 0.3f);
    beatSyncChroma (four, merged, { 0, 4 }, true, -1.0f, 0);
    EXPECT_FLOAT_EQ (merged.at (0, 0), 0.25f);

    // Normalised rows have unit length; a zero row stays zero.
    Block2d<float> normalised;
    // The last argument 2 asks for unit length. Frames 2 to 4 average to 3 in all 12 columns, and
    // 3 / (3 * sqrt (12)) is the value expected. Row 2 begins at frame 40 of 23, so its length is
    // 0 and must not be divided by.
    beatSyncChroma (frames, normalised, { 2, 5, 40, 41 }, true, -1.0f, 2);
    for (int c = 0; c < 12; ++c)
        EXPECT_FLOAT_EQ (normalised.at (0, c), 1.0f / std::sqrt (12.0f));
    EXPECT_FLOAT_EQ (normalised.at (2, 0), 0.0f);

    Block2d<float> none;
    beatSyncChroma (frames, none, {}, true, 0.6f, 2);
    EXPECT_EQ (none.rows, 0);
}
