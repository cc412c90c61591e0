#include "analysis/chords/training/KMeansIISolver.h"
#include "analysis/chords/training/KMeansSolver.h"
#include "analysis/chords/training/KMeansppSolver.h"
#include "analysis/chords/training/TrainingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kmeans_test
{
const CentroidMatrix centres { { 0.0, 0.0, 10.0 }, { 20.0, 0.0, 0.0 }, { 0.0, 30.0, 0.0 } };

/** For every true centre, the distance to the closest found centroid. */
double worstMiss (const CentroidMatrix& found)
{
    double worst = 0.0;
    for (const auto& centre : centres)
    {
        double best = 1e300;
        for (const auto& row : found)
        {
            double d = 0.0;
            for (size_t i = 0; i < centre.size(); ++i)
                d += (row[i] - centre[i]) * (row[i] - centre[i]);
            best = std::min (best, d);
        }
        worst = std::max (worst, std::sqrt (best));
    }
    return worst;
}
} // namespace kmeans_test

TEST (TrainingKMeans, EverySolverFindsThreeSeparatedClusters)
{
    training_test::QuietTrainingLog quiet;
    const auto rows = training_test::pointsAround (kmeans_test::centres, 300, 1.0, 11u);
    const auto data = training_test::sparseOf (rows);
    std::srand (5);

    struct Case
    {
        const char* name;
        std::unique_ptr<KMeansSolver> solver;
    };
    Case cases[] = {
        { "first points", std::make_unique<KMeansSolver> (3) },
        { "k-means++", std::make_unique<KMeansppSolver> (4) },
        { "k-means||", std::make_unique<KMeansIISolver> (2, 2.0, 2.0) },
    };

    for (auto& c : cases)
    {
        CentroidMatrix found;
        const double cost = c.solver->cluster (data, found, 3);
        ASSERT_EQ (found.size(), 3u) << c.name;
        EXPECT_LT (kmeans_test::worstMiss (found), 0.2) << c.name;
        // About one unit of variance per dimension and point is left.
        EXPECT_NEAR (cost / (double) rows.size(), 3.0, 0.3) << c.name;
    }
}

TEST (TrainingKMeans, LloydLeavesTheBestCentroidsSeenNotTheLast)
{
    // Points store different components; each update pulls the centroid to the mean of all its points'
    // stored values, which here costs more than the start: the start is the best and comes back.
    const SparseDataset data { { { 0, 10.0 } }, { { 1, 10.0 } } };
    training_test::CapturedTrainingLog log;

    KMeansSolver solver (2);
    CentroidMatrix centroids { { 10.0, 10.0 } };
    EXPECT_EQ (solver.Lloyds_iteration (data, centroids), 0.0);
    EXPECT_EQ (centroids, (CentroidMatrix { { 10.0, 10.0 } }));
    EXPECT_NE (log.getText().find ("is worse than best found by a factor of 1.500000. ternimating."), std::string::npos);

    // The weighted form has no stop for a worse pass: it settles at the worse centroids, then restores.
    CentroidMatrix weighted { { 10.0, 10.0 } };
    EXPECT_EQ (solver.Lloyds_iteration_weighted (data, { 1.0, 1.0 }, weighted), 0.0);
    EXPECT_EQ (weighted, (CentroidMatrix { { 10.0, 10.0 } }));
    EXPECT_NE (log.getText().find ("minimum distance squared sum(Lloyds_iteration_weighted): 0.000000"),
               std::string::npos);
}

TEST (TrainingKMeans, LloydEdgeCases)
{
    training_test::QuietTrainingLog quiet;
    KMeansSolver solver (3);

    // More centroids than points: the points seed the first rows, the rest stay zero and attract nothing.
    {
        const SparseDataset data { { { 0, 1.0 }, { 1, 2.0 } }, { { 0, 5.0 }, { 1, 5.0 } } };
        CentroidMatrix centroids;
        EXPECT_EQ (solver.cluster (data, centroids, 4), 0.0);
        EXPECT_EQ (centroids, (CentroidMatrix { { 1.0, 2.0 }, { 5.0, 5.0 }, { 0.0, 0.0 }, { 0.0, 0.0 } }));
    }

    // A centroid that attracts no point keeps its place instead of becoming 0 / 0.
    {
        const SparseDataset data { { { 0, 1.0 } }, { { 0, 3.0 } } };
        CentroidMatrix centroids { { 2.0 }, { 100.0 } };
        EXPECT_DOUBLE_EQ (solver.Lloyds_iteration (data, centroids), 2.0);
        EXPECT_EQ (centroids, (CentroidMatrix { { 2.0 }, { 100.0 } }));
    }

    // A point without pairs is at distance 0 from every centroid: it joins centroid 0, counts, adds nothing.
    {
        const SparseDataset data { {}, { { 0, 4.0 } } };
        CentroidMatrix centroids { { 4.0 } };
        EXPECT_DOUBLE_EQ (solver.Lloyds_iteration (data, centroids), 0.0);
        EXPECT_EQ (centroids, (CentroidMatrix { { 4.0 } }));
    }

    // No data: nothing to cluster, the caller's centroids stay.
    {
        CentroidMatrix centroids { { 7.0 } };
        EXPECT_EQ (solver.cluster ({}, centroids, 2), 0.0);
        EXPECT_EQ (centroids, (CentroidMatrix { { 7.0 } }));
    }
}

TEST (TrainingKMeans, InputOutsideTheContractIsRefusedBeforeAnyWork)
{
    training_test::QuietTrainingLog quiet;
    const SparseDataset data { { { 0, 1.0 } }, { { 2, 1.0 } } };
    CentroidMatrix centroids;

    EXPECT_THROW (KMeansSolver (0), std::invalid_argument);
    EXPECT_THROW (KMeansSolver (1).cluster (data, centroids, 0), std::invalid_argument);
    EXPECT_THROW (KMeansppSolver (1).cluster ({ { { -1, 1.0 } } }, centroids, 1), std::invalid_argument);
    EXPECT_THROW (KMeansIISolver (1, 2.0, 2.0).cluster (data, centroids, -2), std::invalid_argument);

    CentroidMatrix narrow { { 0.0 } }; // the data reach index 2
    EXPECT_THROW (KMeansSolver (1).Lloyds_iteration (data, narrow), std::invalid_argument);
    CentroidMatrix wide { { 0.0, 0.0, 0.0 } };
    EXPECT_THROW (KMeansSolver (1).Lloyds_iteration_weighted (data, { 1.0 }, wide), std::invalid_argument);
}

TEST (TrainingKMeansPlusPlus, SeedingEdgeCases)
{
    training_test::CapturedTrainingLog log;
    const SparseDataset data { { { 0, 0.0 } }, { { 0, 1.0 } }, { { 0, 10.0 } }, { { 0, 11.0 } } };
    std::srand (17);

    // k = 1: only the first centre, no distance pass before the Lloyd iteration.
    {
        KMeansppSolver solver (2);
        CentroidMatrix centroids;
        EXPECT_DOUBLE_EQ (solver.cluster (data, centroids, 1), 101.0); // around the mean 5.5
        EXPECT_EQ (centroids, (CentroidMatrix { { 5.5 } }));
        EXPECT_EQ (log.getText().find ("kmeans++ iteration"), std::string::npos);
    }

    // Weight 0: the two far points can never be drawn after the first centre.
    for (int run = 0; run < 20; ++run)
    {
        KMeansppSolver solver (2);
        CentroidMatrix centroids;
        solver.clusterWeighted (data, { 1.0, 1.0, 0.0, 0.0 }, centroids, 2);
        const auto text = log.getText();
        EXPECT_EQ (text.find ("#2 has been choosen"), std::string::npos);
        EXPECT_EQ (text.find ("#3 has been choosen"), std::string::npos);
    }

    // Dense rows: no rows leaves the centroids alone; tiny components take no part.
    {
        KMeansppSolver solver (1);
        CentroidMatrix centroids { { 3.0 } };
        EXPECT_EQ (solver.clusterWeightedDense ({}, {}, centroids, 2), 0.0);
        EXPECT_EQ (centroids, (CentroidMatrix { { 3.0 } }));
        EXPECT_NE (log.getText().find ("[WARNING] no data given"), std::string::npos);

        // The first row stores only its first component: its 1e-16 is dropped, so it does not pull the
        // centroid's second component down.
        EXPECT_DOUBLE_EQ (solver.clusterWeightedDense ({ { 2.0, 1e-16 }, { 2.0, 4.0 } }, { 1.0, 1.0 }, centroids, 1),
                          0.0);
        ASSERT_EQ (centroids.size(), 1u);
        EXPECT_DOUBLE_EQ (centroids[0][0], 2.0);
    }
}

TEST (TrainingKMeansParallel, MoreCentresThanPointsAndRepeatedPointsHaveDefinedResults)
{
    training_test::QuietTrainingLog quiet;
    std::srand (3);
    KMeansIISolver solver (2, 2.0, 2.0);

    const SparseDataset three { { { 0, 1.0 } }, { { 0, 2.0 } }, { { 0, 9.0 } } };
    CentroidMatrix centroids;
    EXPECT_EQ (solver.cluster (three, centroids, 5), 0.0);
    ASSERT_EQ (centroids.size(), 5u);
    for (const auto& row : centroids)
    {
        ASSERT_EQ (row.size(), 1u);
        EXPECT_TRUE (std::isfinite (row[0]));
    }
    for (const double value : { 1.0, 2.0, 9.0 })
        EXPECT_NE (std::find (centroids.begin(), centroids.end(), std::vector<double> { value }), centroids.end());

    // Every point the same: every pass sum is 0, the candidates are topped up, one centre holds them all.
    const SparseDataset same (50, SparsePoint { { 0, 4.0 }, { 1, -1.0 } });
    EXPECT_EQ (solver.cluster (same, centroids, 3), 0.0);
    EXPECT_EQ (centroids[0], (std::vector<double> { 4.0, -1.0 }));

    CentroidMatrix untouched { { 1.0 } };
    EXPECT_EQ (solver.cluster ({}, untouched, 2), 0.0);
    EXPECT_EQ (untouched, (CentroidMatrix { { 1.0 } }));
}
