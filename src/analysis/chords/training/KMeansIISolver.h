#pragma once

#include "analysis/chords/training/KMeansSolver.h"
#include "analysis/chords/training/RandomSource.h"

/** k-means with k-means|| seeding: each pass samples many candidate points at once, with probability
    proportional to their squared distance from the candidates so far, until the candidates outnumber
    k x candidate factor; the candidates, weighted by the points they attract, are reduced to k centroids
    by weighted k-means++, and Lloyd's iteration then runs on the whole data set.

    The first candidate and the sampling draw from the C library's `rand` (seed it with std::srand for a
    repeatable run); the top-up of too small a candidate set draws from the solver's own random source.
*/
class KMeansIISolver : public KMeansSolver
{
public:
    KMeansIISolver (int threadCount, double oversampling, double candidateFactor);

    /** Returns the cost of the centroids left in the matrix; 0 for an empty data set, whose centroids are
        left alone. */
    double cluster (const SparseDataset& data, CentroidMatrix& centroids, int k) override;

private:
    double oversampling, candidateFactor;
    RandomSource random;
};

/** Chunk task of the seeding: measures every point of [begin, end) against candidates [first, count),
    keeping in D and nearest the smallest distance and its candidate (ties keep the earlier one). Returns
    the sum of the chunk's D. */
double updateNearestCandidates (const SparseDataset& data, const CentroidMatrix& candidates, int first, int count,
                                std::vector<double>& D, std::vector<int>& nearest, int begin, int end);
