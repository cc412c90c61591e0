/*
 * Chooses k starting centres one by one and hands them to Lloyd's iteration. The three public
 * entry points end in seedAndRefine, where a null weights pointer stands for the unweighted case.
 * For each further centre, pool tasks bring D, the smallest (weighted) squared distance of each
 * point to the centres so far, up to date, and the sum of D scales one random draw. The random
 * source is used on the calling thread only, so the number of threads does not change how many
 * draws are made.
 */
#include "analysis/chords/training/KMeansppSolver.h"

#include "analysis/chords/training/Threadpool.h"
#include "analysis/chords/training/TrainingLog.h"

#include <cfloat>
#include <future>
#include <stdexcept>

KMeansppSolver::KMeansppSolver (int threads)
    : KMeansSolver (threads)
{
}

double KMeansppSolver::cluster (const SparseDataset& data, CentroidMatrix& centroids, int k)
{
    return seedAndRefine (data, nullptr, centroids, k);
}

double KMeansppSolver::clusterWeighted (const SparseDataset& data, const std::vector<double>& weights,
                                        CentroidMatrix& centroids, int k)
{
    // Surplus weights are ignored, but too few would make the weighted tasks read past the end of
    // the vector.
    if (weights.size() < data.size())
        throw std::invalid_argument ("k-means++: fewer weights than points");
    return seedAndRefine (data, &weights, centroids, k);
}

double KMeansppSolver::clusterWeightedDense (const CentroidMatrix& rows, const std::vector<double>& weights,
                                             CentroidMatrix& centroids, int k)
{
    if (rows.empty())
    {
        training_log::print ("[WARNING] no data given");
        return 0.0;
    }

    // Sized up front so that row i becomes point i, which keeps the weights matched to their rows.
    SparseDataset data (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        toSparse (rows[i], data[i]);
    return clusterWeighted (data, weights, centroids, k);
}

double KMeansppSolver::seedAndRefine (const SparseDataset& data, const std::vector<double>* weights,
                                      CentroidMatrix& centroids, int k)
{
    int dimension = 0;
    if (! prepareCentroids (data, centroids, k, dimension))
        return 0.0;

    const int n = (int) data.size();
    training_log::print ("kmeans++ initializing ...\n");

    // uniform() stays below 1, so the product stays below 2147483647 and the cast fits in int32_t.
    // With n = 10, a draw of 123 picks point 3.
    const auto drawIndex = [this] { return (int32_t) (random.uniform() * 2147483647.0); };
    sparse_data::placePoint (data[(size_t) (drawIndex() % n)], centroids[0], dimension);

    // D lives across all rounds, so a round only has to measure the newest centre. DBL_MAX lets
    // the first centre's finite distances replace the initial entries.
    std::vector<double> D ((size_t) n, DBL_MAX);
    ThreadLib::Threadpool pool (threadCount);
    const sparse_data::Chunking chunking (n, threadCount);

    for (int i = 1; i < k; ++i)
    {
        const auto& newest = centroids[(size_t) i - 1];
        std::vector<std::future<double>> results;
        for (int c = 0; c < chunking.getNumChunks(); ++c)
        {
            // Captured by value because they change with each pass of this loop, while the tasks
            // may run later. The references stay valid because the results are collected below,
            // within the same round.
            const int begin = chunking.begin (c), end = chunking.end (c);
            if (weights != nullptr)
                results.push_back (pool.enqueue (
                    [&, begin, end] { return updateMinDistancesWeighted (data, newest, *weights, D, begin, end); },
                    0));
            else
                results.push_back (
                    pool.enqueue ([&, begin, end] { return updateMinDistances (data, newest, D, begin, end); }, 0));
        }

        // Adding in chunk order, not in order of completion, keeps the rounding of the sum
        // repeatable for a given thread count. get() also rethrows an exception stored by a task.
        double sum = 0.0;
        for (auto& result : results)
            sum += result.get();

        // Walks along D until the scaled draw is used up, so a point is hit in proportion to its
        // D. With D = {0, 4, 1, 5} the sum is 10; a threshold of 4.5 falls to 4.5, 0.5, then -0.5,
        // and point 2 is chosen.
        double threshold = (double) drawIndex() / 2147483647.0 * sum;
        for (int j = 0; j < n; ++j)
        {
            threshold -= D[(size_t) j];
            if (threshold <= 0.0)
            {
                sparse_data::placePoint (data[(size_t) j], centroids[(size_t) i], dimension);
                training_log::print ("kmeans++ iteration %3d: %f, #%d has been choosen\n", i, sum, j);
                break;
            }
        }
    }

    return weights != nullptr ? Lloyds_iteration_weighted (data, *weights, centroids)
                              : Lloyds_iteration (data, centroids);
}

// Each task writes D only within its own range, so concurrent chunks need no lock.
double updateMinDistances (const SparseDataset& data, const std::vector<double>& centroid, std::vector<double>& D,
                           int begin, int end)
{
    double sum = 0.0;
    for (int j = begin; j < end; ++j)
    {
        const double d = sparse_data::sparseSquaredDistance (data[(size_t) j], centroid);
        if (d < D[(size_t) j])
            D[(size_t) j] = d;
        // Added after the minimum is taken: an entry of 4 against a new distance of 9 still
        // contributes 4.
        sum += D[(size_t) j];
    }
    return sum;
}

double updateMinDistancesWeighted (const SparseDataset& data, const std::vector<double>& centroid,
                                   const std::vector<double>& weights, std::vector<double>& D, int begin, int end)
{
    double sum = 0.0;
    for (int j = begin; j < end; ++j)
    {
        // The weight goes in before the comparison, so D holds weighted values throughout: weight
        // 3 at squared distance 2 counts as 6.
        const double d = weights[(size_t) j] * sparse_data::sparseSquaredDistance (data[(size_t) j], centroid);
        if (d < D[(size_t) j])
            D[(size_t) j] = d;
        sum += D[(size_t) j];
    }
    return sum;
}
