/*
 * Computes distances between feature frames and reshapes or normalises the resulting matrices in
 * place. All norms, dot products and squared distances run through sumOfTerms, so they share one
 * order of addition. selfDistanceMatrix combines them, either as squared distances or, through
 * cosineFromParts, as cosine dissimilarities with norms computed beforehand. timeLagTransform and
 * lagToRecurrence undo each other on a square matrix.
 */
#include "SimilarityMatrices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace similarity_detail
{
/** Eight running sums that the compiler keeps in vector registers; summed pairwise at the end. */
template<typename Term>
float sumOfTerms (int count, Term term)
{
    // Float addition depends on its order, so a plain running sum may not be reordered for vector
    // registers. Separate lanes fix an order that can be vectorised; changing their number or
    // pairing can change the last digits of every result.
    float lanes[8] {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] += term (i + k);

    float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    // Adds what does not fill a block of eight: for a count of 19 the lanes take 16 terms and this
    // loop the last 3.
    for (; i < count; ++i)
        sum += term (i);
    return sum;
}

float squaredDistance (const float* a, const float* b, int count)
{
    return sumOfTerms (count,
                       [a, b] (int i)
                       {
                           const float d = a[i] - b[i];
                           return d * d;
                       });
}

float cosineFromParts (float dot, float normA, float normB)
{
    // Handled before the division, which would otherwise give 0 / 0 for a vector of zeros.
    if (normA == 0.0f || normB == 0.0f)
        return normA == normB ? 1.0f : 2.0f;

    // A cosine of 0.5 gives 1.5, and a cosine of -1 gives 3, which the limit brings down to 2.
    const float c = dot / (normA * normB);
    const float d = 2.0f - c;
    // A result that is not a number is passed on for the caller to see, before the clamp, which
    // needs comparable values.
    if (std::isnan (d))
        return d;
    return std::clamp (d, 0.0f, 2.0f);
}
} // namespace similarity_detail

float vectorNorm (const float* values, int count)
{
    return std::sqrt (similarity_detail::sumOfTerms (count, [values] (int i) { return values[i] * values[i]; }));
}

float dotProduct (const float* a, const float* b, int count)
{
    return similarity_detail::sumOfTerms (count, [a, b] (int i) { return a[i] * b[i]; });
}

float cosineDissimilarity (const float* a, const float* b, int count)
{
    return similarity_detail::cosineFromParts (dotProduct (a, b, count), vectorNorm (a, count), vectorNorm (b, count));
}

void selfDistanceMatrix (const Block2d<float>& features, int embedding, bool cosine, Block2d<float>& out)
{
    using namespace similarity_detail;

    const int n = features.rows;
    const int e = std::max (1, embedding);
    const int length = e * features.cols;

    out.resize (n, n);
    fillBlock (out, noDistance);
    // The copy at the end reads row e, which exists only when n > e. An embedding of 1 copies
    // nothing, so it needs no such row.
    if (n == 0 || (e > 1 && n <= e))
        return;

    // Rows are contiguous, so the embedded vector of frame t is the run of e rows ending at row t.
    const auto embedded = [&] (int t) { return features.getRow (t - e + 1); };

    // Each vector's norm is needed for many pairs, so it is computed once per frame. Entries
    // before e - 1 stay 0 and are never read, because the pair loop starts at e - 1.
    std::vector<float> norms ((size_t) n, 0.0f);
    if (cosine)
        for (int t = e - 1; t < n; ++t)
            norms[(size_t) t] = vectorNorm (embedded (t), length);

    for (int i = e - 1; i < n; ++i)
    {
        const float* a = embedded (i);
        for (int k = i + 1; k < n; ++k)
        {
            const float* b = embedded (k);
            const float d = cosine ? cosineFromParts (dotProduct (a, b, length), norms[(size_t) i], norms[(size_t) k])
                                   : squaredDistance (a, b, length);
            out.at (i, k) = d;
            out.at (k, i) = d;
        }
    }

    // With n = 5 and e = 3, rows 2 to 4 have vectors of their own and rows 0 and 1 become copies
    // of row 3.
    for (int i = 0; i <= e - 2; ++i)
        std::copy (out.getRow (e), out.getRow (e) + n, out.getRow (i));

    // Columns are filled from the finished rows, which restores the symmetry that the row copies
    // broke.
    for (int i = 0; i <= e - 2; ++i)
        for (int j = i; j < n; ++j)
            out.at (j, i) = out.at (i, j);
}

void timeLagTransform (Block2d<float>& matrix)
{
    const int n = matrix.rows;
    std::vector<float> column ((size_t) n);
    // Column 0 would rotate by 0 places and is skipped. The limit to n keeps the shift below a
    // full turn.
    for (int i = 1; i < std::min (n, matrix.cols); ++i)
    {
        for (int j = 0; j < n; ++j)
            column[(size_t) j] = matrix.at ((j + i) % n, i);
        for (int j = 0; j < n; ++j)
            matrix.at (j, i) = column[(size_t) j];
    }
}

void lagToRecurrence (Block2d<float>& matrix)
{
    const int n = matrix.rows;
    std::vector<float> column ((size_t) n);
    for (int t = 1; t < std::min (n, matrix.cols); ++t)
    {
        // Lag l at time t belongs to row (l + t) mod n: with n = 5, lag 4 at t = 3 returns to row
        // 2, the row from which timeLagTransform took it.
        for (int l = 0; l < n; ++l)
            column[(size_t) ((l + t) % n)] = matrix.at (l, t);
        for (int j = 0; j < n; ++j)
            matrix.at (j, t) = column[(size_t) j];
    }
}

void keepMutualEntries (Block2d<float>& matrix)
{
    // Limited to the square part, so every mirror entry exists.
    const int n = std::min (matrix.rows, matrix.cols);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (matrix.at (i, j) != matrix.at (j, i))
                matrix.at (i, j) = matrix.at (j, i) = 0.0f;
}

void normalizeRows (float* data, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
    {
        // The offset is multiplied as size_t so that a large matrix does not overflow int. Rows
        // must lie one after another without gaps, which is what lets the overloads below share
        // this routine.
        float* row = data + (size_t) r * (size_t) cols;
        const float norm = vectorNorm (row, cols);
        // The norm is also infinite when the squares of finite values overflow float; dividing by
        // it would wipe the row out.
        if (norm == 0.0f || !std::isfinite (norm))
            continue;
        for (int c = 0; c < cols; ++c)
            row[c] /= norm;
    }
}

void normalizeRows (Block2d<float>& matrix)
{
    normalizeRows (matrix.data.data(), matrix.rows, matrix.cols);
}

void normalizeRows (RowMajorMatrixXf& matrix)
{
    normalizeRows (matrix.data(), (int) matrix.rows(), (int) matrix.cols());
}

void fillBlock (Block2d<float>& block, float value)
{
    std::fill (block.data.begin(), block.data.end(), value);
}
