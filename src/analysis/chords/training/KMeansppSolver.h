#pragma once

#include "analysis/chords/training/KMeansSolver.h"
#include "analysis/chords/training/RandomSource.h"

/** k-means with k-means++ seeding: the first centre is a uniformly drawn point, each further centre a
    point drawn with probability proportional to its (weighted) squared distance from the centres chosen so
    far; then Lloyd's iteration. The random source lives in the solver, so successive calls continue one
    random sequence.
*/
class KMeansppSolver : public KMeansSolver
{
public:
    explicit KMeansppSolver (int threadCount);

    /** Seeds k centres and runs `Lloyds_iteration`; returns its cost (0 for an empty data set, whose
        centroids are left alone). */
    double cluster (const SparseDataset& data, CentroidMatrix& centroids, int k) override;

    /** Dense weighted rows: components of magnitude below 1e-15 are dropped, then `clusterWeighted`.
        No rows: a warning, result 0 and the centroids untouched. */
    virtual double clusterWeightedDense (const CentroidMatrix& rows, const std::vector<double>& weights,
                                         CentroidMatrix& centroids, int k);

    /** Seeding with weight x distance, then `Lloyds_iteration_weighted`; a point of weight 0 is never
        drawn after the first centre. */
    virtual double clusterWeighted (const SparseDataset& data, const std::vector<double>& weights,
                                    CentroidMatrix& centroids, int k);

private:
    double seedAndRefine (const SparseDataset& data, const std::vector<double>* weights, CentroidMatrix& centroids,
                          int k);

    RandomSource random;
};

/** Chunk task of the seeding: D[j] := min (D[j], distance of point j to the centroid row) for j in
    [begin, end); returns the sum of the new D[j]. */
double updateMinDistances (const SparseDataset& data, const std::vector<double>& centroid, std::vector<double>& D,
                           int begin, int end);

/** As `updateMinDistances` with weight[j] x distance. */
double updateMinDistancesWeighted (const SparseDataset& data, const std::vector<double>& centroid,
                                   const std::vector<double>& weights, std::vector<double>& D, int begin, int end);
