#include "analysis/sections/RecurrenceAffinity.h"
#include "analysis/sections/SimilarityMatrices.h"
#include "analysis/sections/SongSections_LSD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** n x n distances |i - j| with the diagonal at the distance matrix's stand-in value. */
Block2d<float> lineDistances (int n)
{
    Block2d<float> d (n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d.at (i, j) = i == j ? noDistance : (float) std::abs (i - j);
    return d;
}

/** Beat rows of a song whose parts repeat as the letters of the form say ("ABAB"), each part
    `beats` rows long, every part a distinct direction with a little seeded variation per beat.
*/
Block2d<float> formRows (const std::string& form, int beats, int columns = 12)
{
    Block2d<float> rows ((int) form.size() * beats, columns);
    uint32_t state = 12345;
    for (int r = 0; r < rows.rows; ++r)
    {
        const int part = form[(size_t) (r / beats)] - 'A';
        for (int c = 0; c < columns; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const float jitter = (float) (state >> 8) / 16777216.0f * 0.1f;
            rows.at (r, c) = (c % 4 == part % 4 ? 1.0f : 0.05f) + jitter;
        }
    }
    return rows;
}
} // namespace

TEST (RecurrenceAffinity, NeighbourCountRules)
{
    struct Case
    {
        int rule, n, width, expected;
    };
    const Case cases[] {
        { -1, 300, 1, 36 }, { -2, 300, 1, 18 }, { 5, 4, 1, 3 }, { -7, 100, 1, 2 }, { 0, 10, 1, 0 },
        { -1, 3, 1, 2 },    { -1, 4, 1, 3 },    { -1, 1, 1, 0 }, { -2, 1, 1, 0 },   { 4, 50, 1, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (neighbourCount (c.rule, c.n, c.width), c.expected) << c.rule << " " << c.n;
}

TEST (RecurrenceAffinity, MedianFilterPadsAndSelects)
{
    struct Case
    {
        std::vector<float> input;
        int width, padMode;
        std::vector<float> expected;
    };
    const Case cases[] {
        { { 1, 2, 3, 4, 5 }, 7, 1, { 2, 2, 3, 4, 4 } },
        { { 1, 2, 3, 4, 5 }, 3, 0, { 1, 2, 3, 4, 4 } },
        { { 5, 1, 4, 2 }, 2, 1, { 5, 5, 4, 4 } }, // even width: the upper middle value
        { { 9, 1 }, 7, 1, { 1, 9 } },             // shorter than its padding: mirrored over and over
        { { 3, 1, 2 }, 1, 1, { 3, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> out (c.input.size());
        medianFilter1d (c.input.data(), (int) c.input.size(), c.width, out.data(), c.padMode);
        EXPECT_EQ (out, c.expected) << c.width << " " << c.padMode;

        auto inPlace = c.input;
        medianFilter1d (inPlace.data(), (int) inPlace.size(), c.width, inPlace.data(), c.padMode);
        EXPECT_EQ (inPlace, c.expected);
    }
}

TEST (RecurrenceAffinity, NearestNeighboursAreMutualAndKeepTies)
{
    // Beats on a line: with width 1 and k = 2 every beat keeps the two beats two places away, or
    // three at the ends; a link survives only where both ends chose it.
    auto distances = lineDistances (6);
    Block2d<float> affinity;
    knnRecurrence (distances, 2, 1, -1.0f, affinity);

    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
        {
            EXPECT_EQ (affinity.at (i, j), affinity.at (j, i));
            if (std::abs (i - j) <= 1)
            {
                EXPECT_EQ (affinity.at (i, j), 0.0f) << i << "," << j;
            }
        }
    // Beat 0 keeps 2 and 3 (distances 2 and 3); beat 3 keeps 1 and 5 only, so 0-3 is one-sided.
    EXPECT_EQ (affinity.at (0, 3), 0.0f);
    EXPECT_GT (affinity.at (0, 2), 0.0f);
    // sigma is the upper middle k-th distance: rows keep 3, 3, 2, 2, 3, 3 -> sigma 3.
    EXPECT_FLOAT_EQ (affinity.at (0, 2), std::exp (-2.0f / 3.0f));

    // Many equal distances at the k-th place: all are kept.
    Block2d<float> flat (4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            flat.at (i, j) = i == j ? noDistance : 1.0f;
    knnRecurrence (flat, 1, 0, -1.0f, affinity);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ (affinity.at (i, j), i == j ? 0.0f : std::exp (-1.0f)) << i << "," << j;

    // Width 0: the diagonal's stand-in distance still keeps a beat from linking to itself.
    distances = lineDistances (5);
    knnRecurrence (distances, 2, 0, -1.0f, affinity);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (affinity.at (i, i), 0.0f);
    EXPECT_GT (affinity.at (1, 2), 0.0f);
}

TEST (RecurrenceAffinity, DegenerateDistances)
{
    // Digital silence: every distance 0 makes sigma 0; equal beats still link with weight 1.
    Block2d<float> zeros (4, 4);
    for (int i = 0; i < 4; ++i)
        zeros.at (i, i) = noDistance;
    Block2d<float> affinity;
    knnRecurrence (zeros, 2, 0, -1.0f, affinity);
    EXPECT_FLOAT_EQ (affinity.at (0, 1), 1.0f);

    // Not-a-number distances are never neighbours; a single beat or k = 0 give no links.
    auto withNan = lineDistances (6);
    withNan.at (0, 2) = withNan.at (2, 0) = std::numeric_limits<float>::quiet_NaN();
    knnRecurrence (withNan, 2, 1, -1.0f, affinity);
    EXPECT_EQ (affinity.at (0, 2), 0.0f);
    for (const auto v : affinity.data)
        EXPECT_TRUE (std::isfinite (v));

    auto single = lineDistances (1);
    knnRecurrence (single, 0, 1, -1.0f, affinity);
    ASSERT_EQ (affinity.rows, 1);
    EXPECT_EQ (affinity.at (0, 0), 0.0f);
}

TEST (RecurrenceAffinity, PathAffinitiesAndTheirWeight)
{
    // Squared distances of successive rows 1, 2, 3, 4: sigma is the upper middle one, 3.
    Block2d<float> rows (5, 1);
    rows.data = { 0.0f, 1.0f, 1.0f + std::sqrt (2.0f), 1.0f + std::sqrt (2.0f) + std::sqrt (3.0f),
                  1.0f + std::sqrt (2.0f) + std::sqrt (3.0f) + 2.0f };
    SongSections_LSD analyser;
    std::vector<float> path;
    analyser.buildPathMatrix (rows, path);
    ASSERT_EQ (path.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (path[(size_t) i], std::exp (-(i + 1.0f) / 3.0f), 1e-5f) << i;

    Block2d<float> one (1, 3);
    analyser.buildPathMatrix (one, path);
    EXPECT_TRUE (path.empty());

    // Identical rows: every distance and sigma are 0, and the beats are joined with weight 1.
    Block2d<float> same (3, 2);
    analyser.buildPathMatrix (same, path);
    EXPECT_EQ (path, (std::vector<float> { 1.0f, 1.0f }));

    // The balancing weight: recurrence and path with equal degrees meet at one half.
    Block2d<float> recurrence (3, 3);
    recurrence.data = { 0, 0, 1, 0, 0, 0, 1, 0, 0 };
    EXPECT_NEAR (computePathWeight (recurrence, { 1.0f, 0.0f }), 0.5f, 1e-6f);
    EXPECT_EQ (computePathWeight (Block2d<float> (3, 3), { 0.0f, 0.0f }), 0.5f);
}

TEST (RecurrenceAffinity, CombinedAffinityHoldsThePathOnItsFirstOffDiagonals)
{
    const auto rows = formRows ("ABAB", 8);
    for (const float weight : { -1.0f, 0.0f, 1.0f, 0.25f })
    {
        SongSections_LSD analyser;
        analyser.settings.pathWeight = weight;
        Block2d<float> recurrence;
        int counter = 0;
        ASSERT_TRUE (analyser.buildRecurrence (rows, recurrence, true, {}, counter, {}));
        EXPECT_EQ (counter, 15);

        std::vector<float> path;
        analyser.buildPathMatrix (rows, path);
        const float mu = weight >= 0.0f ? weight : computePathWeight (recurrence, path);
        const auto before = recurrence;
        analyser.combineAffinities (recurrence, path);

        for (int i = 0; i < recurrence.rows; ++i)
            for (int j = 0; j < recurrence.cols; ++j)
            {
                const float expected = std::abs (i - j) == 1 ? (1.0f - mu) * path[(size_t) std::min (i, j)]
                                                             : mu * before.at (i, j);
                EXPECT_FLOAT_EQ (recurrence.at (i, j), expected) << weight << " " << i << "," << j;
            }
    }
}

TEST (RecurrenceAffinity, RecurrenceLinksRepeatedPartsAndStops)
{
    const auto rows = formRows ("ABAB", 8);
    SongSections_LSD analyser;
    Block2d<float> recurrence;
    int counter = 60;
    std::vector<int> reports;
    ASSERT_TRUE (analyser.buildRecurrence (rows, recurrence, true,
                                           [&] (int p)
                                           {
                                               reports.push_back (p);
                                               return false;
                                           },
                                           counter, {}));
    EXPECT_EQ (reports, (std::vector<int> { 70, 75 }));

    // Every beat links to the same beat of the part's repeat 16 beats later, never to the beat of
    // the other part 8 beats later.
    for (int i = 0; i < 16; ++i)
        EXPECT_GT (recurrence.at (i, i + 16), 0.0f) << i;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (recurrence.at (i, i + 8), 0.0f) << i;

    // A stop at the first report ends the stage.
    counter = 60;
    EXPECT_FALSE (analyser.buildRecurrence (rows, recurrence, true, [] (int) { return true; }, counter, {}));
    EXPECT_EQ (counter, 70);
}
