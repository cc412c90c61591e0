/*
 * Checks the numeric steps behind the section analysis on inputs small enough to work out by hand:
 * smoothing rows with a Gaussian kernel, comparing feature frames, turning a square matrix into
 * time-lag form and back, and scaling vectors. Blocks hold one frame or matrix row per row, and
 * many of the functions change their argument in place, so tests copy the input where they still
 * need it. Degenerate input such as zero vectors, constant lists and too few frames must give
 * fixed finite values.
 */
#include "analysis/sections/GaussianKernel.h"
#include "analysis/sections/SimilarityMatrices.h"
#include "analysis/sections/VectorStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace
{
// Values are given row by row and replace the block's storage whole, so their count must be rows
// times cols; nothing here checks it.
Block2d<float> blockOf (int rows, int cols, std::vector<float> values)
{
    Block2d<float> block (rows, cols);
    block.data = std::move (values);
    return block;
}

Block2d<float> identity (int n)
{
    Block2d<float> block (n, n);
    for (int i = 0; i < n; ++i)
        block.at (i, i) = 1.0f;
    return block;
}
} // namespace

TEST (GaussianKernel, IsSymmetricPeaksInTheMiddleAndSumsToOne)
{
    for (const int length : { 1, 3, 7, 13 })
    {
        // Length and taps are set before build, which fills in the weights. At length 1 the middle
        // tap is the only one, so the sum check requires it to be 1.
        GaussianKernel kernel;
        kernel.length = length;
        kernel.taps.assign ((size_t) length, 0.0f);
        GaussianKernel::build (kernel, 3.0f);

        const int half = length / 2;
        EXPECT_NEAR (std::accumulate (kernel.taps.begin(), kernel.taps.end(), 0.0), 1.0, 1e-6) << length;
        for (int i = 0; i < length; ++i)
        {
            EXPECT_FLOAT_EQ (kernel.taps[(size_t) i], kernel.taps[(size_t) (length - 1 - i)]) << length;
            EXPECT_LE (kernel.taps[(size_t) i], kernel.taps[(size_t) half]) << length;
        }
    }

    // Length 7, spread 3: the outer tap lies three deviations out, so it weighs exp (-4.5) of the centre.
    GaussianKernel kernel;
    kernel.length = 7;
    kernel.taps.assign (7, 0.0f);
    GaussianKernel::build (kernel, 3.0f);
    EXPECT_NEAR (kernel.taps[0] / kernel.taps[3], std::exp (-4.5), 1e-6);
    EXPECT_NEAR (kernel.taps[2] / kernel.taps[3], std::exp (-0.5), 1e-6);
}

TEST (GaussianKernel, RowFilterKeepsConstantsAndMirrorsItsEdges)
{
    GaussianKernel kernel;
    kernel.length = 7;
    kernel.taps.assign (7, 0.0f);
    GaussianKernel::build (kernel, 3.0f);

    auto constant = blockOf (2, 5, std::vector<float> (10, 2.5f));
    convolveRowsMirrored (constant, kernel);
    for (const auto v : constant.data)
        EXPECT_NEAR (v, 2.5f, 1e-6f);

    // A 3-tap box on 1 2 3 4: the padded row is 1 1 2 3 4 4.
    GaussianKernel box;
    box.length = 3;
    box.taps = { 1.0f / 3, 1.0f / 3, 1.0f / 3 };
    // Padding repeats the edge value itself: the first output is (1 + 1 + 2) / 3 = 4/3 and the
    // last (3 + 4 + 4) / 3 = 11/3. Padding with zeros would give 1 and 7/3.
    auto ramp = blockOf (1, 4, { 1, 2, 3, 4 });
    convolveRowsMirrored (ramp, box);
    const float expected[] { 4.0f / 3, 2.0f, 3.0f, 11.0f / 3 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (ramp.data[(size_t) i], expected[i], 1e-6f);

    // Rows shorter than half the kernel are filtered without reading outside them.
    auto shortRow = blockOf (1, 2, { 1.0f, 1.0f });
    // The 7 taps reach 3 values to each side, further than this row is long.
    convolveRowsMirrored (shortRow, kernel);
    EXPECT_NEAR (shortRow.data[0], 1.0f, 1e-6f);
    EXPECT_NEAR (shortRow.data[1], 1.0f, 1e-6f);
}

TEST (SimilarityMatrices, TimeLagTransformAndItsInverse)
{
    auto matrix = identity (5);
    timeLagTransform (matrix);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ (matrix.at (r, c), r == 0 ? 1.0f : 0.0f) << r << "," << c;

    // Row j holds the entry of every time i with time i + j.
    auto counted = blockOf (3, 3, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    auto lagged = counted;
    // The time index wraps round at the end: lag 1 takes the entries (1, 0), (2, 1) and then (0,
    // 2), which are 3, 7 and 2.
    timeLagTransform (lagged);
    EXPECT_EQ (lagged.data, (std::vector<float> { 0, 4, 8, 3, 7, 2, 6, 1, 5 }));

    lagToRecurrence (lagged);
    EXPECT_EQ (lagged.data, counted.data);
}

TEST (SimilarityMatrices, DistanceMatrixOfSingleFrames)
{
    // Frames 0 and 2 are equal, frame 1 is orthogonal to them, frame 3 opposite to frame 0.
    const auto features = blockOf (4, 2, { 1, 0, 0, 2, 1, 0, -1, 0 });

    struct Case
    {
        bool cosine;
        float same, orthogonal, opposite;
    };
    // Without cosine the score is the squared distance: frames 0 and 1 give 1 + 4 = 5, frames 0
    // and 3 give 4. With cosine, equal directions score 1, and opposite ones score the same 2 as
    // orthogonal ones.
    for (const auto& c : { Case { false, 0.0f, 5.0f, 4.0f }, Case { true, 1.0f, 2.0f, 2.0f } })
    {
        Block2d<float> distances;
        selfDistanceMatrix (features, 1, c.cosine, distances);
        ASSERT_EQ (distances.rows, 4);
        ASSERT_EQ (distances.cols, 4);
        // The diagonal holds 1e11 in both modes, not the 0 or 1 that a frame would score against
        // itself.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (distances.at (i, i), 1e11f);
        EXPECT_FLOAT_EQ (distances.at (0, 2), c.same);
        EXPECT_FLOAT_EQ (distances.at (0, 1), c.orthogonal);
        EXPECT_FLOAT_EQ (distances.at (1, 0), c.orthogonal);
        EXPECT_FLOAT_EQ (distances.at (0, 3), c.opposite);
    }
}

TEST (SimilarityMatrices, EmbeddedRowsCopyTheFirstFullRow)
{
    Block2d<float> features (6, 1);
    features.data = { 0, 1, 3, 6, 10, 15 };

    Block2d<float> distances;
    selfDistanceMatrix (features, 3, false, distances);

    // Frame 3 joins frames 1..3 (1, 3, 6), frame 5 joins 3..5 (6, 10, 15).
    EXPECT_FLOAT_EQ (distances.at (3, 5), 25.0f + 49.0f + 81.0f);
    // Rows 0 and 1 lack the frames before them for a full embedding, so they repeat row 3 except
    // on their own diagonal. The second check requires the same copy in the columns, which keeps
    // the matrix symmetric.
    for (int row : { 0, 1 })
    {
        for (int c = 0; c < 6; ++c)
        {
            if (c != row)
            {
                EXPECT_EQ (distances.at (row, c), distances.at (3, c)) << row << "," << c;
            }
            EXPECT_EQ (distances.at (c, row), distances.at (row, c)) << row << "," << c;
        }
    }

    // No more frames than the embedding: nothing can be compared.
    Block2d<float> few;
    selfDistanceMatrix (blockOf (3, 1, { 1, 2, 3 }), 3, false, few);
    ASSERT_EQ (few.rows, 3);
    for (const auto v : few.data)
        EXPECT_EQ (v, 1e11f);
}

TEST (SimilarityMatrices, CosineOfVectorsWithoutDirection)
{
    // A zero vector has no norm to divide by: two of them score like equal directions, one against
    // a real direction like orthogonal ones.
    const float zero[] { 0, 0 }, one[] { 1, 0 };
    EXPECT_EQ (cosineDissimilarity (zero, zero, 2), 1.0f);
    EXPECT_EQ (cosineDissimilarity (zero, one, 2), 2.0f);

    // Long vectors exercise the eight-lane sums.
    std::vector<float> a (37), b (37);
    // 37 values are four groups of eight and five over, so the remainder is covered too. The
    // squares of 0 to 36 add up to 36 * 37 * 73 / 6 = 16206.
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = (float) i;
        b[i] = 2.0f * (float) i;
    }
    EXPECT_NEAR (cosineDissimilarity (a.data(), b.data(), 37), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (dotProduct (a.data(), a.data(), 37), 16206.0f);
    EXPECT_FLOAT_EQ (vectorNorm (a.data(), 37), std::sqrt (16206.0f));
}

TEST (SimilarityMatrices, MutualEntriesRowNormsAndFill)
{
    auto symmetric = blockOf (2, 2, { 1, 2, 2, 3 });
    keepMutualEntries (symmetric);
    EXPECT_EQ (symmetric.data, (std::vector<float> { 1, 2, 2, 3 }));

    // An entry survives only if its mirror entry is equal: the two 1s stay, while 5 and 4 are both
    // non-zero but differ, so both are cleared.
    auto oneSided = blockOf (3, 3, { 0, 1, 5, 1, 0, 0, 4, 0, 0 });
    keepMutualEntries (oneSided);
    EXPECT_EQ (oneSided.data, (std::vector<float> { 0, 1, 0, 1, 0, 0, 0, 0, 0 }));

    // The first row has norm 5; the zero row stays zero, where a plain division would give NaN.
    auto rows = blockOf (2, 2, { 3, 4, 0, 0 });
    normalizeRows (rows);
    EXPECT_EQ (rows.data, (std::vector<float> { 0.6f, 0.8f, 0.0f, 0.0f }));

    fillBlock (rows, 7.0f);
    EXPECT_EQ (rows.data, (std::vector<float> (4, 7.0f)));
}

TEST (VectorStatistics, MeansVariancesAndScalings)
{
    const std::vector<float> values { 1, 2, 3, 4 };
    EXPECT_FLOAT_EQ (meanOf (values), 2.5f);
    // The squared deviations from 2.5 add up to 5 and are divided by the count less one.
    EXPECT_DOUBLE_EQ (computeSampleVariance (values), 5.0 / 3.0);

    auto standardised = values;
    standardize (standardised);
    EXPECT_NEAR (meanOf (standardised), 0.0f, 1e-6f);
    EXPECT_NEAR (computeSampleVariance (standardised), 1.0, 1e-6);

    std::vector<float> scaled { 2, 4, 3 };
    normalizeMinMax (scaled.data(), 3);
    EXPECT_EQ (scaled, (std::vector<float> { 0.0f, 1.0f, 0.5f }));

    // Lists without spread: no division by zero, all values 0.
    for (auto constant : { std::vector<float> { 5, 5, 5 }, std::vector<float> { 5 }, std::vector<float> {} })
    {
        // Both scalings work in place, so each gets its own copy. For the empty list the data
        // pointer may be null, with length 0.
        auto s = constant;
        standardize (s);
        EXPECT_EQ (s, std::vector<float> (constant.size(), 0.0f));
        auto m = constant;
        normalizeMinMax (m.data(), (int) m.size());
        EXPECT_EQ (m, std::vector<float> (constant.size(), 0.0f));
    }
    // With one value the count less one is 0, so the variance is defined as 0 without dividing.
    EXPECT_EQ (computeSampleVariance ({ 3.0f }), 0.0);
}
