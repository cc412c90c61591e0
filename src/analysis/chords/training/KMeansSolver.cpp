/*
 * Refines centroids by alternating a parallel assignment of the points with a serial averaging
 * step. The entry points check their input and meet in runLloyd, which queues one task per chunk
 * and waits for all of them. Each task fills accumulators of its own, and these are merged once
 * the futures have been read. The tasks only read the centroid matrix, and it changes only between
 * passes, so no locks are needed around it. The weighted and unweighted forms share the loop but
 * differ in task function, divisor and stop rules.
 */
#include "analysis/chords/training/KMeansSolver.h"

#include "analysis/chords/training/Threadpool.h"
#include "analysis/chords/training/TrainingLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <future>
#include <stdexcept>

namespace kmeans_detail
{
constexpr int maxPasses = 200;

// Clears the values but keeps the row sizes, so the buffers serve every pass without new
// allocations.
void zero (CentroidMatrix& sums)
{
    for (auto& row : sums)
        std::fill (row.begin(), row.end(), 0.0);
}

/** The nearest centroid by weight x distance, scanning upwards from a running minimum of DBL_MAX. */
int nearestCentroid (const SparsePoint& point, double weight, const CentroidMatrix& centroids, double& minimum)
{
    // A positive weight scales all distances alike and leaves the choice unchanged. With weight 0
    // every product is 0, so centroid 0 wins at no cost.
    int nearest = 0;
    minimum = DBL_MAX;
    for (size_t c = 0; c < centroids.size(); ++c)
    {
        const double d = weight * sparse_data::sparseSquaredDistance (point, centroids[c]);
        if (d < minimum)
        {
            minimum = d;
            nearest = (int) c;
        }
    }
    return nearest;
}

// Surplus weights are accepted and never read, because the tasks look weights up by point index.
void checkWeights (const SparseDataset& data, const std::vector<double>& weights)
{
    if (weights.size() < data.size())
        throw std::invalid_argument ("k-means: fewer weights than points");
}

// The accumulators take their width from a centroid row and the tasks index them unchecked, so a
// row too short for the data has to be refused before any task starts.
void checkCentroidRows (const CentroidMatrix& centroids, int dimension)
{
    if (centroids.empty())
        throw std::invalid_argument ("k-means: no centroids to refine");
    for (const auto& row : centroids)
        if ((int) row.size() < dimension)
            throw std::invalid_argument ("k-means: a centroid row is shorter than the data's dimension");
}
} // namespace kmeans_detail

KMeansSolver::KMeansSolver (int threads)
    : threadCount (threads)
{
    if (threadCount < 1)
        throw std::invalid_argument ("k-means: the thread count must be at least 1");
}

// Negative indices must be caught here because later code casts them to size_t, where -1 would
// become a huge offset. The check visits every stored pair.
int KMeansSolver::checkedDimension (const SparseDataset& data, int k)
{
    if (k < 1)
        throw std::invalid_argument ("k-means: k must be at least 1");
    for (const auto& point : data)
        for (const auto& pair : point)
            if (pair.first < 0)
                throw std::invalid_argument ("k-means: a point has a negative index");
    return sparse_data::dimensionOf (data);
}

bool KMeansSolver::prepareCentroids (const SparseDataset& data, CentroidMatrix& centroids, int k, int& dimension)
{
    // Runs ahead of the empty test, so k below 1 throws even without data. The dimension is set in
    // both outcomes; on false the caller has to return without iterating.
    dimension = checkedDimension (data, k);
    if (data.empty())
    {
        training_log::print ("[WARNING] no data given\n");
        return false;
    }

    sparse_data::resizeCentroids (centroids, k, dimension);
    return true;
}

double KMeansSolver::cluster (const SparseDataset& data, CentroidMatrix& centroids, int k)
{
    int dimension = 0;
    if (! prepareCentroids (data, centroids, k, dimension))
        return 0.0;

    // With 3 points and k 5 only rows 0 to 2 are seeded; the limit keeps the loop from reading
    // data[3]. Seeding by position needs no random numbers.
    const size_t seeded = std::min (data.size(), (size_t) k);
    for (size_t j = 0; j < seeded; ++j)
        sparse_data::placePoint (data[j], centroids[j], dimension);

    return Lloyds_iteration (data, centroids);
}

double KMeansSolver::Lloyds_iteration (const SparseDataset& data, CentroidMatrix& centroids)
{
    return runLloyd (data, nullptr, centroids);
}

double KMeansSolver::Lloyds_iteration_weighted (const SparseDataset& data, const std::vector<double>& weights,
                                                CentroidMatrix& centroids)
{
    kmeans_detail::checkWeights (data, weights);
    return runLloyd (data, &weights, centroids);
}

// A null weights pointer selects the unweighted form. The cost of a pass belongs to the centroids
// as they stood before averaging, and the order of the steps in the loop depends on that.
double KMeansSolver::runLloyd (const SparseDataset& data, const std::vector<double>* weights,
                               CentroidMatrix& centroids)
{
    using namespace kmeans_detail;
    const bool weighted = weights != nullptr;
    const char* name = weighted ? "Lloyds_iteration_weighted" : "Lloyds_iteration";

    // checkedDimension is evaluated first, as an argument, so an empty matrix is refused by its
    // test of k.
    checkCentroidRows (centroids, checkedDimension (data, (int) centroids.size()));

    training_log::print ("entering %s\n", name);
    ThreadLib::Threadpool pool (threadCount);
    if (! weighted)
        training_log::print ("concu..........################: %d\n", threadCount);

    const size_t k = centroids.size();
    const size_t dimension = centroids[0].size();
    const sparse_data::Chunking chunking ((int) data.size(), threadCount);

    // One accumulator pair per chunk (never more chunks than threads), re-zeroed by its task each pass.
    std::vector<CentroidMatrix> sums ((size_t) chunking.getNumChunks(),
                                      CentroidMatrix (k, std::vector<double> (dimension, 0.0)));
    // The unweighted form fills counts and the weighted one totals; the other set stays at zero.
    // One set per chunk means that two tasks never write to the same row.
    std::vector<std::vector<int>> counts ((size_t) chunking.getNumChunks(), std::vector<int> (k, 0));
    std::vector<std::vector<double>> totals ((size_t) chunking.getNumChunks(), std::vector<double> (k, 0.0));

    // With previous at DBL_MAX, an ordinary first cost cannot look settled.
    double previous = DBL_MAX, best = DBL_MAX;
    CentroidMatrix bestCentroids;

    for (int pass = 0;;)
    {
        std::vector<std::future<double>> results;
        for (int c = 0; c < chunking.getNumChunks(); ++c)
        {
            // Copied into the task because the loop moves on before the task may run. What is
            // captured by reference stays valid, as the pass does not end until every result has
            // been read.
            const int begin = chunking.begin (c), end = chunking.end (c);
            if (weighted)
                results.push_back (pool.enqueue (
                    [&, c, begin, end] {
                        return assignAndAccumulateWeighted (data, centroids, *weights, sums[(size_t) c],
                                                            totals[(size_t) c], begin, end);
                    },
                    0));
            else
                results.push_back (pool.enqueue (
                    [&, c, begin, end] {
                        return assignAndAccumulate (data, centroids, sums[(size_t) c], counts[(size_t) c], begin,
                                                    end);
                    },
                    0));
        }

        double cost = 0.0;
        // Waits for the task and rethrows anything it threw. Reading in chunk order keeps the
        // rounding of the total independent of which task finishes first. After this loop the
        // centroids may be changed.
        for (auto& result : results)
            cost += result.get();

        // The copy has to be made here, before the averaging below moves the centroids away from
        // the positions this cost was measured at.
        if (cost < best)
        {
            best = cost;
            bestCentroids = centroids;
        }

        training_log::print ("iteration %3d: %f\n", pass, cost);

        // An absolute limit: costs of 12.5 and 12.4999995 differ by 0.0000005 and end the run.
        if (std::abs (previous - cost) < 1e-6)
        {
            if (! weighted)
                training_log::print ("distance squared sum not changing, converged.\n");
            break;
        }

        // best already includes this pass, so a pass that sets a new best cannot stop here. With
        // best 10, a cost of 15.1 stops the run and 15 does not.
        if (! weighted && cost > best * 1.5)
        {
            training_log::print ("distance square sum %f is worse than best found by a factor of %f. ternimating.\n",
                                 cost, 1.5);
            break;
        }

        // Held as doubles so that counts and weights can share the division below.
        std::vector<double> clusterTotals (k, 0.0);
        for (int c = 0; c < chunking.getNumChunks(); ++c)
            for (size_t j = 0; j < k; ++j)
                clusterTotals[j] += weighted ? totals[(size_t) c][j] : (double) counts[(size_t) c][j];

        for (size_t j = 0; j < k; ++j)
        {
            // A centroid that attracted nothing keeps its place: dividing its empty sums would leave it
            // undefined (0 / 0) for the rest of the run and in the caller's result.
            if (clusterTotals[j] == 0.0)
                continue;

            auto& row = centroids[j];
            // Cleared first because the chunk sums are added on top. An index that a point lacks
            // adds nothing but still counts in the divisor: the value 4 in one point and none in
            // another average to 2.
            std::fill (row.begin(), row.end(), 0.0);
            for (int c = 0; c < chunking.getNumChunks(); ++c)
                for (size_t d = 0; d < dimension; ++d)
                    row[d] += sums[(size_t) c][j][d];
            for (auto& value : row)
                value /= clusterTotals[j];
        }

        if (pass == maxPasses - 1)
            training_log::print ("max number of iterations(%d) reached, quit iteration\n", maxPasses);

        // Pass numbers run from 0 to 199. The averages computed in the last pass are never
        // measured, and the assignment after the loop discards them.
        if (++pass >= maxPasses)
            break;
        previous = cost;
    }

    // The final pass need not be the cheapest, so the saved copy is put back to match the cost
    // being returned.
    centroids = bestCentroids;
    training_log::print ("minimum distance squared sum(%s): %f\n", name, best);
    return best;
}

double assignAndAccumulate (const SparseDataset& data, const CentroidMatrix& centroids, CentroidMatrix& sums,
                            std::vector<int>& counts, int begin, int end)
{
    // Without this, points added in earlier passes would be counted again, as the buffers are
    // reused.
    kmeans_detail::zero (sums);
    std::fill (counts.begin(), counts.end(), 0);

    double cost = 0.0;
    for (int j = begin; j < end; ++j)
    {
        double minimum = 0.0;
        const int nearest = kmeans_detail::nearestCentroid (data[(size_t) j], 1.0, centroids, minimum);
        ++counts[(size_t) nearest];
        auto& sum = sums[(size_t) nearest];
        // Touches only the stored pairs, so the work grows with their number and not with the
        // dimension. An index that occurs twice in a point is added twice.
        for (const auto& [index, value] : data[(size_t) j])
            sum[(size_t) index] += value;
        cost += minimum;
    }
    return cost;
}

double assignAndAccumulateWeighted (const SparseDataset& data, const CentroidMatrix& centroids,
                                    const std::vector<double>& weights, CentroidMatrix& sums,
                                    std::vector<double>& totals, int begin, int end)
{
    kmeans_detail::zero (sums);
    std::fill (totals.begin(), totals.end(), 0.0);

    double cost = 0.0;
    for (int j = begin; j < end; ++j)
    {
        const double weight = weights[(size_t) j];
        double minimum = 0.0;
        const int nearest = kmeans_detail::nearestCentroid (data[(size_t) j], weight, centroids, minimum);
        totals[(size_t) nearest] += weight;
        auto& sum = sums[(size_t) nearest];
        // Value 2 with weight 3 and value 6 with weight 1 give a sum of 12 and a total of 4, so
        // the centroid moves to 3.
        for (const auto& [index, value] : data[(size_t) j])
            sum[(size_t) index] += value * weight;
        // The minimum already contains the weight, so it must not be multiplied again.
        cost += minimum;
    }
    return cost;
}
