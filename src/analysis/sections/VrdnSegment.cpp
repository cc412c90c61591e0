/*
 * Splits a song's feature frames into sections and gives alike sections a common name. segmentSong
 * drives two stages: findBoundaries turns frame distances into a matrix of mutual neighbours,
 * smooths it and takes the peaks of its column changes, then labelSegments correlates each section
 * with the song and groups sections whose curves align well. Both stages work on the same
 * boundaries list, so names and times can follow only once it is filled. A progress callback that
 * returns true ends either stage with an empty result.
 */
#include "analysis/sections/VrdnSegment.h"

#include "analysis/chords/SectionLabelNames.h"
#include "analysis/chords/VrdnKeyFromChords.h"
#include "analysis/sections/GaussianKernel.h"
#include "analysis/sections/SimilarityMatrices.h"
#include "analysis/sections/VectorStatistics.h"

#include <algorithm>
#include <cmath>

namespace vrdn_segment_detail
{
bool stopped (const VrdnSegment::Progress& progress, int percent)
{
    // An empty std::function converts to false, so a missing callback is not called and nothing
    // stops.
    return progress && progress (percent);
}

/** Standardises in place; values without any spread (a constant or single value) have no shape
    to compare and become 0 rather than not-a-number.
*/
void standardize (float* values, int count)
{
    standardiseVector (values, count);
    for (int i = 0; i < count; ++i)
        if (!std::isfinite (values[i]))
            values[i] = 0.0f;
}

/** The best score of the shorter curve slid along the longer one, at least 0. */
float bestAlignment (const std::vector<float>& a, const std::vector<float>& b)
{
    // Slides the shorter curve, which belongs to the longer section. With {1, 2} and {0, 1, 3} the
    // offsets score 2 and 7, so 7 is returned. The score is a plain sum, not divided by the
    // length.
    const auto& shorter = a.size() <= b.size() ? a : b;
    const auto& longer = a.size() <= b.size() ? b : a;
    const auto length = shorter.size();
    float best = 0.0f;

    for (size_t offset = 0; offset + length <= longer.size(); ++offset)
    {
        float score = 0.0f;
        for (size_t i = 0; i < length; ++i)
            score += shorter[i] * longer[offset + i];
        best = std::max (best, score);
    }
    return best;
}
} // namespace vrdn_segment_detail

std::vector<float> frameDifferenceCurve (const Block2d<float>& matrix)
{
    const auto n = matrix.cols;
    // The last column has no right neighbour and keeps 0. As the sums are squares, that is also
    // the minimum, so the scaling below only divides by the largest sum.
    std::vector<float> curve ((size_t) std::max (0, n), 0.0f);

    // Summed row by row so that the inner loop walks contiguous memory.
    for (int r = 0; r < matrix.rows; ++r)
    {
        const auto* row = matrix.getRow (r);
        for (int c = 0; c + 1 < n; ++c)
        {
            const auto d = row[c] - row[c + 1];
            curve[(size_t) c] += d * d;
        }
    }

    normalizeMinMax (curve.data(), (int) curve.size());
    return curve;
}

std::vector<int32_t> pickPeaks (const std::vector<float>& x, int w)
{
    std::vector<int32_t> peaks { 0 };
    // An empty or one-value curve has no inner points and yields just { 0 }.
    const auto m = (int) x.size() - 1;
    if (m <= 0)
        return peaks;

    for (int i = 1; i < m; ++i)
    {
        // Both comparisons are strict, so a plateau such as 1, 3, 3, 1 gives no peak.
        if (!(x[(size_t) i] > x[(size_t) i - 1] && x[(size_t) i] > x[(size_t) i + 1]))
            continue;

        // The window is half open: w = 28 and i = 40 search 26 to 53. max_element returns the
        // first of equal values, so a peak loses to an equal one earlier in its window but not to
        // a later one.
        const auto start = std::max (0, i - w / 2);
        const auto end = std::min (m, i - w / 2 + w);
        if (start < end && std::max_element (x.begin() + start, x.begin() + end) - x.begin() == i)
            peaks.push_back (i);
    }

    if (peaks.back() < m)
        peaks.push_back (m);
    return peaks;
}

std::vector<float> slidingCorrelation (const Block2d<float>& features, int first, int end)
{
    const auto n = features.rows;
    const auto cols = features.cols;
    const auto length = end - first;
    std::vector<float> curve;
    if (length <= 0 || first < 0 || end > n)
        return curve;

    // The section is read as one run of length * cols values, which needs rows that follow each
    // other in memory without gaps.
    const auto count = length * cols;
    std::vector<float> section (features.getRow (first), features.getRow (first) + count);
    vrdn_segment_detail::standardize (section.data(), count);

    // Each window is standardised on the fly (mean and sample deviation as standardiseVector takes
    // them) instead of being copied out first: the song is read, never written.
    curve.reserve ((size_t) (n - length));
    for (int p = 0; p < n - length; ++p)
    {
        const auto* window = features.getRow (p);
        const auto mean = vectorMean (window, count);
        const auto deviation = std::sqrt (sampleVariance (window, count, mean));

        // The sum is not divided by count: 20 rows of 12 columns matched with themselves give
        // about 239, which is count - 1. segmentCorrelationCurves standardises the curve
        // afterwards, which takes this scale out. A window without spread scores 0.
        float dot = 0.0f;
        if (deviation > 0.0 && std::isfinite (deviation))
            for (int i = 0; i < count; ++i)
                dot += section[(size_t) i] * (float) (((double) window[i] - mean) / deviation);
        curve.push_back (dot);
    }
    return curve;
}

std::vector<std::vector<float>> segmentCorrelationCurves (const Block2d<float>& features,
                                                          const std::vector<int32_t>& boundaries)
{
    std::vector<std::vector<float>> curves;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i)
    {
        // An invalid or empty range gives an empty curve that is still stored, so curve i stays
        // the curve of section i.
        auto curve = slidingCorrelation (features, boundaries[i], boundaries[i + 1]);
        vrdn_segment_detail::standardize (curve.data(), (int) curve.size());
        curves.push_back (std::move (curve));
    }
    return curves;
}

std::vector<int32_t> groupSimilarSegments (const Block2d<float>& similarity)
{
    const auto s = similarity.rows;
    std::vector<int32_t> groups ((size_t) s, -1);

    for (int i = 0; i < s; ++i)
    {
        // A section with a score of 0 or less against itself cannot pass half of that score, so
        // its own row does not give it a group.
        const auto threshold = 0.5f * similarity.at (i, i);
        auto group = i;

        for (int j = i; j < s; ++j)
        {
            if (!(similarity.at (i, j) > threshold))
                continue;
            // Meeting a section that already has a group switches the rest of the row to that
            // group. If row 0 took sections 0 and 2, and row 1 passes for 1 and 2, section 1 first
            // gets 1, then section 2 switches the group to 0.
            if (groups[(size_t) j] == -1)
                groups[(size_t) j] = group;
            else
                group = groups[(size_t) j];
        }

        // Sections marked with i before the switch follow it here; in the example section 1 moves
        // from 1 to 0.
        if (group != i)
            for (int j = i; j < s; ++j)
                if (groups[(size_t) j] == i)
                    groups[(size_t) j] = group;
    }
    return groups;
}

bool VrdnSegment::findBoundaries (const Chromagram& features, std::vector<int32_t>& result, const Progress& progress)
{
    using vrdn_segment_detail::stopped;

    result.clear();
    const auto& values = features.values;
    const auto n = values.rows;
    // With the default of 14 a song needs at least 15 frames.
    if (!((float) n > minSectionFrames) || n <= embedding)
        return false;

    Block2d<float> matrix;
    selfDistanceMatrix (values, std::max (1, embedding), false, matrix);
    if (stopped (progress, 10))
        return false;

    // Nearest neighbours: every frame keeps the k frames closest to it.
    const auto k = std::max (1, (int) ((float) n * neighbourFraction));
    std::vector<float> sorted ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto* row = matrix.getRow (i);
        // nth_element reorders its input, so it works on a copy and the row keeps its frame order.
        // For n = 210 and the default fraction k is 8, and the limit is the eighth smallest
        // distance; ties at the limit all pass.
        std::copy_n (row, n, sorted.begin());
        std::nth_element (sorted.begin(), sorted.begin() + (k - 1), sorted.end());
        const auto limit = sorted[(size_t) k - 1];
        for (int j = 0; j < n; ++j)
            row[j] = row[j] <= limit ? 1.0f : 0.0f;
        // A frame is no neighbour of itself; without this the diagonal would count as a
        // repetition.
        row[i] = 0.0f;
    }

    keepMutualEntries (matrix);
    timeLagTransform (matrix);
    if (stopped (progress, 20))
        return false;

    // The default width gives 82, made odd as 83 so that the kernel has a middle tap. A song of 60
    // frames gives 61.
    auto length = std::min (n, (int) std::round (3.0f * smoothingWidth + 1.0f));
    if (length % 2 == 0)
        ++length;
    GaussianKernel kernel;
    kernel.length = length;
    kernel.taps.assign ((size_t) length, 0.0f);
    GaussianKernel::build (kernel, 3.0f);
    convolveRowsMirrored (matrix, kernel);
    if (stopped (progress, 30))
        return false;

    result = pickPeaks (frameDifferenceCurve (matrix), (int) (2.0f * minSectionFrames));
    if (stopped (progress, 40))
    {
        // The peaks are already stored, so they are dropped to keep the result empty whenever
        // false is returned.
        result.clear();
        return false;
    }
    return true;
}

std::vector<int32_t> VrdnSegment::labelSegments (const Chromagram& features, const std::vector<int32_t>& sectionBounds,
                                                 const Progress& progress)
{
    using vrdn_segment_detail::stopped;

    const auto curves = segmentCorrelationCurves (features.values, sectionBounds);
    if (stopped (progress, 70))
        return {};

    const auto s = (int) curves.size();
    Block2d<float> similarity (s, s);
    for (int i = 0; i < s; ++i)
        for (int j = i; j < s; ++j)
            similarity.at (i, j) = similarity.at (j, i) = vrdn_segment_detail::bestAlignment (curves[(size_t) i], curves[(size_t) j]);
    // Standardising by row ends the symmetry of the matrix, and each row's threshold is then
    // relative to its own spread. An own score of 1.8 lets in scores above 0.9.
    for (int i = 0; i < s; ++i)
        vrdn_segment_detail::standardize (similarity.getRow (i), s);

    if (stopped (progress, 80))
        return {};
    auto groups = groupSimilarSegments (similarity);
    if (stopped (progress, 90))
        return {};
    return groups;
}

void VrdnSegment::computeBoundaryTimes (const std::vector<double>& frameTimes)
{
    boundaryTimes.clear();
    const auto shift = (embedding - 1) / 2;
    const auto count = boundaries.size();

    for (size_t i = 0; i < count; ++i)
    {
        auto frame = boundaries[i];
        // Only inner boundaries move, by one frame for the default embedding of 3. Comparing i + 1
        // with count avoids an unsigned count - 1.
        if (i > 0 && i + 1 < count)
            frame += shift;
        // Keeps a shifted index inside the time list; an empty list gives index 0, and the next
        // line then uses time 0.
        frame = std::clamp (frame, 0, std::max (0, (int) frameTimes.size() - 1));
        boundaryTimes.push_back (frameTimes.empty() ? 0.0f : (float) frameTimes[(size_t) frame]);
    }

    // Replaces the time of the last frame, so the final section reaches the end of the song.
    // songLength must be set before this runs.
    if (!boundaryTimes.empty())
        boundaryTimes.back() = (float) songLength;
}

void VrdnSegment::setSegmentNames (const std::vector<int32_t>& groupIds)
{
    names = sectionLabelName (true, std::vector<int> (groupIds.begin(), groupIds.end()));
}

void VrdnSegment::segmentSong (const Chromagram& features, double songLengthSeconds, const Progress& progress)
{
    songLength = songLengthSeconds;
    names.clear();
    boundaryTimes.clear();

    // On a stop or a short song boundaries is left empty too, while a stop during the labelling
    // below keeps the boundaries without names or times.
    if (!findBoundaries (features, boundaries, progress))
        return;

    const auto groups = labelSegments (features, boundaries, progress);
    if (groups.empty())
        return;

    setSegmentNames (groups);
    computeBoundaryTimes (features.frameTimes);
}
