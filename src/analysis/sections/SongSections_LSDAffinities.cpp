/*
 * Turns beat-synchronous feature rows into the one affinity matrix that the clustering reads. One
 * branch links similar beats through a distance matrix and smooths those links in time-lag form;
 * the other scores how alike successive rows are. The last step joins both inside the recurrence's
 * own storage, so it has to follow the other two.
 */
#include "SongSections_LSD.h"

#include "RecurrenceAffinity.h"
#include "SimilarityMatrices.h"
#include "files/TaggedFeatureFiles.h"

#include <cmath>
#include <limits>

namespace lsd_affinity_detail
{
// An empty callback yields false, which the callers read as a request to carry on.
bool report (const SongSections_LSD::Progress& progress, int percent)
{
    return progress != nullptr && progress (percent);
}

void writeDebugMatrix (const std::string& folder, const char* name, const Block2d<float>& matrix)
{
    if (!folder.empty())
        writeBlockMatrixFile (folder + name, matrix);
}
} // namespace lsd_affinity_detail

bool SongSections_LSD::buildRecurrence (const Block2d<float>& features, Block2d<float>& out, bool useCosineDistance,
                                        const Progress& progress, int& counter, const std::string& debugFolder)
{
    using namespace lsd_affinity_detail;

    Block2d<float> distances;
    selfDistanceMatrix (features, settings.stackedFrames, useCosineDistance, distances);
    writeDebugMatrix (debugFolder, "/ssm.mat", distances);

    const int n = features.rows;
    const int k = neighbourCount (settings.neighbourRule, n, settings.diagonalWidth);
    knnRecurrence (distances, k, settings.diagonalWidth, -1.0f, out);

    counter += 10;
    if (report (progress, counter))
        return false;

    writeDebugMatrix (debugFolder, "/recurrances.mat", out);
    timeLagTransform (out);
    writeDebugMatrix (debugFolder, "/time-lag-recurrances.mat", out);

    // Each row holds one lag here, so the median runs along a diagonal of the recurrence: isolated
    // links are suppressed while long runs of them stay.
    for (int lag = 0; lag < out.rows; ++lag)
        medianFilter1d (out.getRow (lag), out.cols, settings.timeLagMedianWidth, out.getRow (lag), 1);
    writeDebugMatrix (debugFolder, "/filtered.mat", out);

    lagToRecurrence (out);
    writeDebugMatrix (debugFolder, "/unfiltered.mat", out);

    counter += 5;
    return !report (progress, counter);
}

void SongSections_LSD::buildPathMatrix (const Block2d<float>& rows, std::vector<float>& path) const
{
    path.clear();
    const int n = rows.rows;
    if (n < 2)
        return;

    std::vector<float> distances ((size_t) n - 1);
    for (int i = 0; i + 1 < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < rows.cols; ++c)
        {
            const float d = rows.at (i, c) - rows.at (i + 1, c);
            sum += d * d;
        }
        distances[(size_t) i] = sum;
    }

    auto sorted = distances;
    // Five rows give four distances and index 2, the third smallest. The selection gets a copy
    // because the loop below needs the distances in row order.
    const float sigma = selectNth (sorted, (size_t) (n - 1) / 2);

    path.resize (distances.size());
    for (size_t i = 0; i < distances.size(); ++i)
    {
        // Digital silence makes the middle distance 0: equal neighbours then weigh 1, others 0.
        const float d = distances[i];
        const float weight = sigma > 0.0f ? std::exp (-d / sigma) : (d == 0.0f ? 1.0f : 0.0f);
        // A not-a-number distance would otherwise spread through the Laplacian.
        path[i] = std::isnan (weight) ? 0.0f : weight;
    }
}

void SongSections_LSD::combineAffinities (Block2d<float>& recurrence, const std::vector<float>& path) const
{
    // The balancing weight has to be computed before the loop below scales the recurrence.
    const float mu = settings.pathWeight >= 0.0f ? settings.pathWeight : computePathWeight (recurrence, path);

    for (auto& e : recurrence.data)
        e *= mu;

    const int n = recurrence.rows;
    // Replaces whatever the recurrence held between successive beats, and writes both triangles so
    // that the matrix stays symmetric.
    for (int i = 0; i + 1 < n && i < (int) path.size(); ++i)
        recurrence.at (i, i + 1) = recurrence.at (i + 1, i) = (1.0f - mu) * path[(size_t) i];
}
