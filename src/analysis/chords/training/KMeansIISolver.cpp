/*
 * Chooses starting centroids from a larger random set of data points, then refines them on the
 * full data. Each pass measures the points in parallel chunks and afterwards draws new candidates
 * on the calling thread. The distances D and the candidate numbers in nearest persist between
 * passes, so a pass measures only the candidates added by the one before. Once drawing ends,
 * nearest provides the weights with which the candidates are reduced to k rows.
 */
#include "analysis/chords/training/KMeansIISolver.h"

#include "analysis/chords/training/KMeansppSolver.h"
#include "analysis/chords/training/Threadpool.h"
#include "analysis/chords/training/TrainingLog.h"

#include <cfloat>
#include <cstdlib>
#include <future>

KMeansIISolver::KMeansIISolver (int threads, double oversamplingFactor, double candidates)
    : KMeansSolver (threads)
    , oversampling (oversamplingFactor)
    , candidateFactor (candidates)
{
}

double KMeansIISolver::cluster (const SparseDataset& data, CentroidMatrix& centroids, int k)
{
    int dimension = 0;
    if (! prepareCentroids (data, centroids, k, dimension))
        return 0.0;

    const int n = (int) data.size();
    training_log::print ("kmeansII initializing ...\n");
    training_log::print ("concurrency II: ######## %d\n", threadCount);

    CentroidMatrix candidates { centroids[0] };
    sparse_data::placePoint (data[(size_t) (std::rand() % n)], candidates[0], dimension);

    // Starting at DBL_MAX lets any ordinary distance win, so the first pass assigns the points to
    // candidate 0.
    std::vector<double> D ((size_t) n, DBL_MAX);
    std::vector<int> nearest ((size_t) n, 0);
    // With k 8 and a factor of 5 the passes go on until there are more than 40 candidates.
    const double enough = (double) k * candidateFactor;

    {
        // The pool outlives the loop: a pass that ends it unread still completes before the pool goes.
        ThreadLib::Threadpool pool (threadCount);
        const sparse_data::Chunking chunking (n, threadCount);
        int first = 0;

        for (int pass = 0;; ++pass)
        {
            const int count = (int) candidates.size();
            std::vector<std::future<double>> results;
            for (int c = 0; c < chunking.getNumChunks(); ++c)
            {
                const int begin = chunking.begin (c), end = chunking.end (c);
                // The bounds are copied because they change while tasks may still be queued. The
                // vectors are shared by reference, and each task writes only the entries of its
                // own range.
                results.push_back (pool.enqueue (
                    [&, first, count, begin, end] {
                        return updateNearestCandidates (data, candidates, first, count, D, nearest, begin, end);
                    },
                    0));
            }

            // Tested after the tasks are queued, not before: the newest candidates must still be
            // measured so that nearest is up to date when the weights are counted.
            if ((double) count > enough)
            {
                // The candidate list must not grow while the tasks still read it: wait for them here.
                for (auto& result : results)
                    result.wait();
                break;
            }

            double sum = 0.0;
            for (auto& result : results)
                sum += result.get();

            for (int j = 0; j < n; ++j)
            {
                const int r = std::rand();
                // With sum 100, k 4, oversampling 2 and D 5 the right side is 40, so the scaled
                // draw must lie below 0.4. Multiplying by sum instead of dividing by it keeps a
                // sum of 0 harmless: nothing is below 0, no point is added and the loop ends. For
                // the same reason a point at distance 0 is not drawn.
                if ((double) r * (1.0 / 32767.0) * sum < D[(size_t) j] * oversampling * (double) k)
                {
                    candidates.emplace_back ((size_t) dimension, 0.0);
                    sparse_data::placePoint (data[(size_t) j], candidates.back(), dimension);
                }
            }

            training_log::print ("kmeansII iteration %3d: %f, #new: %zu, #all: %zu\n", pass, sum,
                                 candidates.size() - (size_t) count, candidates.size());

            if ((int) candidates.size() == count)
                break;
            // If pass 0 added six candidates, pass 1 measures only numbers 1 to 6.
            first = count;
        }
    }

    // Runs when the passes ended short of the threshold. Points are drawn with replacement, so one
    // can appear twice.
    while ((double) candidates.size() <= enough)
    {
        candidates.emplace_back ((size_t) dimension, 0.0);
        sparse_data::placePoint (data[(size_t) (random.uniform() * n)], candidates.back(), dimension);
    }

    // W[c] becomes the number of points whose nearest candidate is c, so the weights add up to n.
    std::vector<double> W (candidates.size(), 0.0);
    for (int j = 0; j < n; ++j)
        W[(size_t) nearest[(size_t) j]] += 1.0;

    KMeansppSolver reducer (threadCount);
    reducer.clusterWeightedDense (candidates, W, centroids, k);

    // The reduction may drop trailing zero components: give every row the data's dimension again.
    sparse_data::resizeCentroids (centroids, k, dimension);
    return Lloyds_iteration (data, centroids);
}

double updateNearestCandidates (const SparseDataset& data, const CentroidMatrix& candidates, int first, int count,
                                std::vector<double>& D, std::vector<int>& nearest, int begin, int end)
{
    double sum = 0.0;
    for (int j = begin; j < end; ++j)
    {
        for (int c = first; c < count; ++c)
        {
            const double d = sparse_data::sparseSquaredDistance (data[(size_t) j], candidates[(size_t) c]);
            if (d < D[(size_t) j])
            {
                D[(size_t) j] = d;
                nearest[(size_t) j] = c;
            }
        }
        // Includes distances kept from earlier passes, so the chunk sums add up to the full total
        // that the draw needs.
        sum += D[(size_t) j];
    }
    return sum;
}
