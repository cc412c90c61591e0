#pragma once

#include "analysis/chords/training/SparseData.h"

#include <vector>

/** k-means over sparse points with Lloyd's iteration; the base of the k-means++ and k-means|| solvers,
    which override `cluster` with better seeding and then run the same iteration.

    Every pass over the data runs as one task per chunk of points on a worker pool of the solver's thread
    count, built for the call. Progress lines go to the training log. A solver holds only its settings;
    the caller's centroid matrix is both input and output.

    Input outside the contract (k below 1, negative indices, centroid rows shorter than the data's
    dimension, weights shorter than the data) throws std::invalid_argument before any work starts.
*/
class KMeansSolver
{
public:
    /** threadCount: workers of each pass, at least 1. */
    explicit KMeansSolver (int threadCount);
    virtual ~KMeansSolver() = default;

    /** Seeds row j with point j (for j below min (k, n); other rows keep their values, zero when new)
        and runs `Lloyds_iteration`. Returns the cost of the centroids left in the matrix; an empty data
        set returns 0 and leaves the matrix alone. */
    virtual double cluster (const SparseDataset& data, CentroidMatrix& centroids, int k);

    /** Refines the centroids in place and leaves in them the best centroids of any pass, returning their
        cost: the sum over the points of the squared distance to the nearest centroid. Stops when the cost
        settles (change below 1e-6), when a pass costs more than 1.5 times the best, or after 200 passes.
        A centroid that attracts no point in a pass stays where it was. */
    double Lloyds_iteration (const SparseDataset& data, CentroidMatrix& centroids);

    /** As `Lloyds_iteration` with every point's distance, count and sum multiplied by its weight; it has
        no stop for a worsening cost. */
    double Lloyds_iteration_weighted (const SparseDataset& data, const std::vector<double>& weights,
                                      CentroidMatrix& centroids);

    int getThreadCount() const noexcept { return threadCount; }

protected:
    /** Throws std::invalid_argument for k below 1 or a negative index; returns the data's dimension. */
    static int checkedDimension (const SparseDataset& data, int k);

    /** The start of every `cluster`: checks the input, then gives the matrix k rows of the data's
        dimension. False (with a warning, the matrix untouched) for an empty data set. */
    static bool prepareCentroids (const SparseDataset& data, CentroidMatrix& centroids, int k, int& dimension);

    int threadCount;

private:
    double runLloyd (const SparseDataset& data, const std::vector<double>* weights, CentroidMatrix& centroids);
};

/** Chunk task of `Lloyds_iteration`: zeroes its accumulators, assigns every point of [begin, end) to its
    nearest centroid (ties to the lower index), counts it and adds its pairs into that centroid's sums.
    Returns the chunk's cost. */
double assignAndAccumulate (const SparseDataset& data, const CentroidMatrix& centroids, CentroidMatrix& sums,
                            std::vector<int>& counts, int begin, int end);

/** Chunk task of `Lloyds_iteration_weighted`: as `assignAndAccumulate` with weight x distance deciding the
    nearest centroid, weight added to its total and value x weight to its sums. */
double assignAndAccumulateWeighted (const SparseDataset& data, const CentroidMatrix& centroids,
                                    const std::vector<double>& weights, CentroidMatrix& sums,
                                    std::vector<double>& totals, int begin, int end);
