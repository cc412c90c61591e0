/*
 * Turns a matrix of beat-to-beat distances into a symmetric affinity of nearest neighbours, and
 * supplies the counts, filters and weights used around it. knnRecurrence takes each row's k-th
 * distance through selectNth and passes the distances that survive on both sides to kernelWeight.
 * Nothing is kept between calls, but knnRecurrence overwrites part of the distances it is given,
 * so a caller that needs them afterwards must copy them first.
 */
#include "RecurrenceAffinity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace recurrence_detail
{
/** exp (-e / sigma), with a distance of 0 weighing 1 even when sigma is 0. */
float kernelWeight (float distance, float sigma)
{
    // The negated test also catches a sigma that is negative or not a number, so the division
    // below only sees a positive one.
    if (!(sigma > 0.0f))
        return distance == 0.0f ? 1.0f : 0.0f;
    return (float) std::exp (-(double) distance / (double) sigma);
}
} // namespace recurrence_detail

int neighbourCount (int rule, int n, int diagonalWidth)
{
    int k = 2;
    // With n = 100 and a diagonal width of 3, rule -2 gives ceil (13.29) + 1 = 15 and rule -1
    // gives 2 * ceil (sqrt (95)) = 20.
    if (rule >= 0)
        k = rule;
    else if (rule == -2)
        k = n > 0 ? (int) std::ceil (2.0 * std::log2 ((double) n)) + 1 : 0;
    else if (rule == -1)
        k = n > 2 * diagonalWidth + 1 ? 2 * (int) std::ceil (std::sqrt ((double) (n - 2 * diagonalWidth + 1))) : 2;

    // The lower limit is applied last, so n = 0, where n - 1 is -1, still gives 0.
    return std::max (0, std::min (k, n - 1));
}

float selectNth (std::vector<float>& values, size_t index)
{
    // Not-a-number breaks the ordering that selection relies on: it counts as beyond every value.
    for (auto& v : values)
        if (std::isnan (v))
            v = std::numeric_limits<float>::infinity();

    // Only the element at index is guaranteed to be in its sorted place afterwards. index must be
    // below the size of values.
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}

void medianFilter1d (const float* input, int length, int width, float* output, int padMode)
{
    if (length <= 0)
        return;

    if (width < 2)
    {
        std::copy (input, input + length, output);
        return;
    }

    // Width 5 pads 2 and 2, width 4 pads 2 and 1. Either way the padding adds width - 1 values, so
    // there is exactly one full window per output.
    const int front = width / 2;
    const int back = (width - 1) / 2;
    std::vector<float> padded ((size_t) (length + front + back), 0.0f);
    std::copy (input, input + length, padded.begin() + front);

    if (padMode == 1)
    {
        // For a row a b c and width 5 the front becomes b a and the back c b. The limits on the
        // index matter only when the row is shorter than its padding.
        for (int i = 0; i < front; ++i)
            padded[(size_t) i] = input[std::min (front - 1 - i, length - 1)];
        for (int i = 0; i < back; ++i)
            padded[(size_t) (front + length + i)] = input[std::max (length - 1 - i, 0)];
    }

    // The window slides along the padded row as a sorted list: one value leaves and one enters at
    // every step. Not-a-number sorts beyond every value, as in selectNth.
    const auto key = [] (float v) { return std::isnan (v) ? std::numeric_limits<float>::infinity() : v; };
    // Must happen before the window is built: the search for the leaving value needs a consistent
    // order and has to find exactly the value that was inserted.
    for (auto& v : padded)
        v = key (v);

    std::vector<float> window (padded.begin(), padded.begin() + width);
    std::sort (window.begin(), window.end());
    for (int i = 0; i < length; ++i)
    {
        if (i > 0)
        {
            const float leaving = padded[(size_t) (i - 1)];
            const float entering = padded[(size_t) (i - 1 + width)];
            // The leaving value is certain to be in the window, so lower_bound points at it or at
            // an equal copy, and one element goes however many duplicates there are.
            window.erase (std::lower_bound (window.begin(), window.end(), leaving));
            window.insert (std::upper_bound (window.begin(), window.end(), entering), entering);
        }
        output[i] = window[(size_t) front];
    }
}

void knnRecurrence (Block2d<float>& distances, int k, int width, float bandwidth, Block2d<float>& out)
{
    using namespace recurrence_detail;

    const int n = distances.rows;
    out.resize (n, n);
    // -1 marks "no link" until the last loop. Zero cannot serve, because a distance of 0 is a
    // valid link and the strongest one.
    std::fill (out.data.begin(), out.data.end(), -1.0f);

    if (k < 1 || n < 2)
    {
        std::fill (out.data.begin(), out.data.end(), 0.0f);
        return;
    }
    k = std::min (k, n);

    if (width > 0)
    {
        // Entries that are not numbers fail the comparison and so never become the largest.
        float largest = -std::numeric_limits<float>::infinity();
        for (const auto d : distances.data)
            if (d > largest)
                largest = d;

        for (int r = 0; r < n; ++r)
            for (int c = std::max (0, r - width); c <= std::min (n - 1, r + width); ++c)
                distances.at (r, c) = largest;
    }

    std::vector<float> kthDistances ((size_t) n);
    std::vector<float> row ((size_t) n);
    for (int r = 0; r < n; ++r)
    {
        // Selection reorders its input, so it works on a copy and the columns of distances keep
        // their meaning.
        std::copy (distances.getRow (r), distances.getRow (r) + n, row.begin());
        const float q = selectNth (row, (size_t) (k - 1));
        kthDistances[(size_t) r] = q;

        // If a row has fewer than k real numbers, q is infinite; entries that are not numbers
        // still fail this test and stay unlinked.
        for (int c = 0; c < n; ++c)
            if (distances.at (r, c) <= q)
                out.at (r, c) = distances.at (r, c);
    }

    // Raising the band to the largest distance does not exclude it when k reaches that far or ties
    // occur, so its links are removed explicitly.
    if (width > 0)
        for (int r = 0; r < n; ++r)
            for (int c = std::max (0, r - width); c <= std::min (n - 1, r + width); ++c)
                out.at (r, c) = -1.0f;

    // The minimum does two jobs: a pair with -1 on one side loses both links, and a pair kept on
    // both sides with different distances takes the smaller.
    for (int r = 1; r < n; ++r)
        for (int c = 0; c < r; ++c)
        {
            const float a = out.at (r, c), b = out.at (c, r);
            if (a < b || b < a)
                out.at (r, c) = out.at (c, r) = std::min (a, b);
        }

    // For an even n this is the upper of the two middle values: n = 4 takes index 2. The
    // reordering of kthDistances does no harm, as this is its last use.
    const float sigma = bandwidth == -1.0f ? selectNth (kthDistances, (size_t) (n / 2)) : bandwidth;
    for (auto& e : out.data)
        e = e >= 0.0f ? kernelWeight (e, sigma) : 0.0f;
}

float computePathWeight (const Block2d<float>& recurrence, const std::vector<float>& path)
{
    const int n = recurrence.rows;
    float pathDotSum = 0.0f, sumDotSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float degreeR = 0.0f;
        const float* row = recurrence.getRow (i);
        for (int c = 0; c < recurrence.cols; ++c)
            degreeR += row[c];

        float degreeP = 0.0f;
        if (i < (int) path.size())
            degreeP += path[(size_t) i];
        // Entry i - 1 of path joins beats i - 1 and i, so an inner beat collects one entry from
        // each side and the first and last beats only one.
        if (i > 0 && i - 1 < (int) path.size())
            degreeP += path[(size_t) i - 1];

        // With two beats, recurrence degrees of 1 and a single path entry of 3, s is 4 for both
        // beats and the result is 24 / 32 = 0.75. Weights of 0.75 and 0.25 then bring both degrees
        // to 0.75.
        const float s = degreeP + degreeR;
        pathDotSum += degreeP * s;
        sumDotSum += s * s;
    }

    if (sumDotSum == 0.0f)
        return 0.5f;
    return pathDotSum / sumDotSum;
}
