/*
 * Builds a squared-distance matrix over embedded feature rows and supplies in-place steps that
 * filter, shear, smooth and rescale such data. The steps are independent of each other and share
 * only the Block2d layout, whose contiguous rows both the embedding and the row filter rely on.
 * gaussianKernel produces the taps that convolveRowsMirrored applies. Sizes are mostly
 * preconditions rather than checks, so callers must respect them.
 */
#include "analysis/sections/SegmentationMatrixSteps.h"

#include <algorithm>
#include <cmath>

namespace segmentation_steps
{
void selfDistanceMatrix (const Block2d<float>& features, int embedding, Block2d<float>& out)
{
    const auto n = features.rows;
    const auto length = embedding * features.cols; // rows are contiguous, so an embedded vector is too
    out.resize (n, n);
    std::fill (out.data.begin(), out.data.end(), noDistance);

    // The first row with a complete vector is embedding - 1: with an embedding of 3, row 2 joins
    // rows 0 to 2. embedding must be at least 1.
    for (int i = embedding - 1; i < n; ++i)
    {
        const auto* a = features.getRow (i - embedding + 1);
        for (int k = i + 1; k < n; ++k)
        {
            const auto* b = features.getRow (k - embedding + 1);
            float d = 0.0f;
            for (int c = 0; c < length; ++c)
            {
                const auto diff = a[c] - b[c];
                d += diff * diff;
            }
            // Both halves receive the same computed value, so the matrix is exactly symmetric,
            // which comparisons such as the one in keepMutualEntries depend on.
            out.at (i, k) = d;
            out.at (k, i) = d;
        }
    }

    // Without this, the copy below would read row `embedding` of a matrix that does not have it.
    if (embedding < 2 || embedding >= n)
        return;

    // The copied row brings its own noDistance entries along, so the corner 0 .. embedding - 2 and
    // column `embedding` of these rows also hold noDistance.
    for (int i = 0; i <= embedding - 2; ++i)
        std::copy_n (out.getRow (embedding), n, out.getRow (i));
    for (int i = 0; i <= embedding - 2; ++i)
        for (int j = i; j < n; ++j)
            out.at (j, i) = out.at (i, j);
}

void keepMutualEntries (Block2d<float>& matrix)
{
    // Visits each pair once from the upper half, so rows and columns must be equal in number. A
    // value that is not a number differs even from itself, so such a pair is zeroed too.
    for (int i = 0; i < matrix.rows; ++i)
        for (int j = i + 1; j < matrix.cols; ++j)
            if (matrix.at (i, j) != matrix.at (j, i))
                matrix.at (i, j) = matrix.at (j, i) = 0.0f;
}

void timeLagTransform (Block2d<float>& matrix)
{
    const auto n = matrix.rows;
    std::vector<float> column ((size_t) n);

    for (int i = 1; i < matrix.cols; ++i)
    {
        // The rotation goes through a copy because writing in place would overwrite values still
        // to be read. For n = 4 and i = 1 the old rows are taken in the order 1, 2, 3, 0.
        for (int j = 0; j < n; ++j)
            column[(size_t) j] = matrix.at ((j + i) % n, i);
        for (int j = 0; j < n; ++j)
            matrix.at (j, i) = column[(size_t) j];
    }
}

std::vector<float> gaussianKernel (int length, float spread)
{
    std::vector<float> taps ((size_t) std::max (0, length), 0.0f);
    if (length < 1)
        return taps;

    // An odd length makes half + half the last index; an even one would run past the end. Length 1
    // gives half = 0, skips the loop with its division by half, and returns a single tap of 1.
    const auto half = length / 2;
    taps[(size_t) half] = 1.0f;
    for (int i = 1; i <= half; ++i)
    {
        // Length 5 and spread 2 put x at 1 and 2, giving 0.607 and 0.135 beside the centre's 1;
        // after division by their sum of 2.484 the centre is 0.403.
        const auto x = (double) i * (double) spread / (double) half;
        taps[(size_t) (half - i)] = taps[(size_t) (half + i)] = (float) std::exp (-0.5 * x * x);
    }

    double sum = 0.0;
    for (const auto t : taps)
        sum += t;
    for (auto& t : taps)
        t = (float) (t / sum);
    return taps;
}

void convolveRowsMirrored (Block2d<float>& block, const std::vector<float>& taps)
{
    const auto width = (int) taps.size();
    const auto h = width / 2;
    const auto cols = block.cols;
    std::vector<float> padded ((size_t) (cols + 2 * h));

    for (int r = 0; r < block.rows; ++r)
    {
        auto* row = block.getRow (r);
        for (int i = 0; i < h; ++i)
        {
            // With h = 2 a row a b c becomes b a a b c c b. A row shorter than h would be read out
            // of bounds.
            padded[(size_t) i] = row[h - 1 - i];
            padded[(size_t) (h + cols + i)] = row[cols - 1 - i];
        }
        // The row must be saved here before it is cleared, since the sums are written back over
        // it.
        std::copy_n (row, cols, padded.begin() + h);

        // Tap by tap over the whole row: every output still adds its products in tap order, and the
        // inner loop runs over contiguous outputs, which the compiler can vectorise.
        std::fill_n (row, cols, 0.0f);
        for (int k = 0; k < width; ++k)
        {
            const auto tap = taps[(size_t) k];
            const auto* source = padded.data() + k;
            for (int j = 0; j < cols; ++j)
                row[j] += tap * source[j];
        }
    }
}

void normalizeMinMax (float* values, int count)
{
    if (count <= 0)
        return;

    const auto [lo, hi] = std::minmax_element (values, values + count);
    // lo and hi point into values, which the loop overwrites, so both extremes are read
    // beforehand.
    const auto low = *lo;
    const auto range = (double) *hi - (double) low;
    // Equal values have no range; a scale of 0 turns them into 0 instead of dividing by zero.
    const auto scale = range > 0.0 ? 1.0 / range : 0.0;
    for (int i = 0; i < count; ++i)
        values[i] = (float) ((double) (values[i] - low) * scale);
}
} // namespace segmentation_steps
