/*
 * Converts between points stored as (index, value) pairs and dense rows, measures distances
 * between the two, and splits a pass over the points into chunks. Stored indices are used directly
 * as positions in a row without a bounds check, so a row must be at least as long as the data's
 * dimension before a distance is taken.
 */
#include "analysis/chords/training/SparseData.h"

#include <algorithm>
#include <cmath>

namespace sparse_data
{
int dimensionOf (const SparseDataset& data)
{
    int32_t largest = 0;
    for (const auto& point : data)
        for (const auto& pair : point)
            largest = std::max (largest, pair.first);
    return largest + 1;
}

double sparseSquaredDistance (const SparsePoint& point, const std::vector<double>& row)
{
    // Only stored components count: the point {(0, 3), (2, 1)} against the row {1, 5, 1} gives 4 +
    // 0 = 4, and the 5 is ignored.
    double sum = 0.0;
    for (const auto& [index, value] : point)
    {
        const double difference = value - row[(size_t) index];
        sum += difference * difference;
    }
    return sum;
}

void placePoint (const SparsePoint& point, std::vector<double>& row, int dimension)
{
    row.resize ((size_t) dimension, 0.0);
    for (const auto& [index, value] : point)
        row[(size_t) index] = value;
}

void resizeCentroids (CentroidMatrix& centroids, int k, int dimension)
{
    centroids.resize ((size_t) k);
    for (auto& row : centroids)
        row.resize ((size_t) dimension, 0.0);
}

Chunking::Chunking (int pointCount, int threadCount)
    : count (pointCount)
{
    // Rounding up can leave fewer chunks than threads: 5 points on 4 threads give size 2 and 3
    // chunks. The minimum of 1 keeps the division below valid when there are no points.
    size = std::max (1, (int) std::ceil ((double) pointCount / (double) threadCount));
    numChunks = pointCount <= 0 ? 0 : (pointCount + size - 1) / size;
}

int Chunking::end (int chunk) const noexcept
{
    // The last chunk may be short: 10 points in chunks of 3 end with the range [9, 10).
    return std::min ((chunk + 1) * size, count);
}
} // namespace sparse_data

void toSparse (const std::vector<double>& row, SparsePoint& point)
{
    point.clear();
    for (size_t i = 0; i < row.size(); ++i)
        if (std::abs (row[i]) >= 1e-15)
            point.emplace_back ((int32_t) i, row[i]);
}

void toSparseFull (const CentroidMatrix& rows, SparseDataset& out)
{
    out.clear();
    out.reserve (rows.size());
    for (const auto& row : rows)
    {
        SparsePoint point;
        point.reserve (row.size());
        for (size_t i = 0; i < row.size(); ++i)
            point.emplace_back ((int32_t) i, row[i]);
        out.push_back (std::move (point));
    }
}
