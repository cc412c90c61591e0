#pragma once

#include <cstdint>
#include <utility>
#include <vector>

/** One data point of the training package: the components it stores as (index, value) pairs, in any
    order; indices are at least 0. Components it does not store take no part in distances. */
using SparsePoint = std::vector<std::pair<int32_t, double>>;

/** A data set; the position of a point is its identity (weights and assignments are indexed by it). */
using SparseDataset = std::vector<SparsePoint>;

/** Dense rows: centroids, candidates and the Gaussian-mixture trainer's training rows. */
using CentroidMatrix = std::vector<std::vector<double>>;

namespace sparse_data
{
/** 1 + the largest stored index (so 1 for a data set that stores nothing). */
int dimensionOf (const SparseDataset& data);

/** Sum over the point's pairs of (value - row[index])^2. */
double sparseSquaredDistance (const SparsePoint& point, const std::vector<double>& row);

/** Resizes the row to `dimension` (new components 0) and writes the point's pairs into it in pair order;
    components the point does not store keep the row's values. */
void placePoint (const SparsePoint& point, std::vector<double>& row, int dimension);

/** Resizes the matrix to k rows and every row to `dimension`, keeping values, new components 0. */
void resizeCentroids (CentroidMatrix& centroids, int k, int dimension);

/** The points of a parallel pass split into at most `threadCount` runs of ceil(n / threadCount) points. */
struct Chunking
{
    Chunking (int pointCount, int threadCount);

    int getNumChunks() const noexcept { return numChunks; }
    int begin (int chunk) const noexcept { return chunk * size; }
    int end (int chunk) const noexcept;

    int count = 0, size = 1, numChunks = 0;
};
} // namespace sparse_data

/** The pairs (i, row[i]) for every component with |row[i]| >= 1e-15, in order; `point` is cleared first. */
void toSparse (const std::vector<double>& row, SparsePoint& point);

/** Every row as a point holding all its components, zeros included, so sparse distances between the
    result and dense rows are full squared Euclidean distances. `out` is cleared first. */
void toSparseFull (const CentroidMatrix& rows, SparseDataset& out);
