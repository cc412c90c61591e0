/*
 * Checks the numeric helpers of the training code: the random source, the scope timer, the dense
 * to sparse conversion and the threaded scoring of a mixture. Expected values come from a second
 * generator run in step, from fixed seeds or from a serial calculation, so each run repeats the
 * same numbers.
 */
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/RandomSource.h"
#include "analysis/chords/training/ScopeTimer.h"
#include "analysis/chords/training/SparseData.h"
#include "analysis/chords/training/TrainingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

TEST (TrainingRandomSource, EngineGivesThePublishedMersenneTwisterOutputs)
{
    // The published reference: seeded with 5489, the first output is 3499211612 and the 10000th 4123659995.
    RandomSource source (5489u);
    auto& engine = source.getEngine();
    EXPECT_EQ (engine(), 3499211612u);
    // Output 1 is already taken, so this discards outputs 2 to 9999 and leaves the 10000th for the
    // check below.
    for (int i = 2; i < 10000; ++i)
        engine();
    EXPECT_EQ (engine(), 4123659995u);
}

TEST (TrainingRandomSource, UniformDrawsTake53BitsFromTwoOutputs)
{
    RandomSource source (5489u);
    std::mt19937 reference (5489u);
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t a = reference(), b = reference();
        // The second output supplies the upper 32 bits and the first its top 21: b * 2^21 + (a >>
        // 11), over 2^53. The sum is at most 2^53 - 1, so it fits a double exactly and the
        // quotient stays below 1. That is why exact equality can be asked for.
        const double expected = ((double) b * 2097152.0 + (double) (a >> 11)) / 9007199254740992.0;
        const double u = source.uniform();
        ASSERT_EQ (u, expected);
        ASSERT_GE (u, 0.0);
        ASSERT_LT (u, 1.0);
    }
}

TEST (TrainingRandomSource, SourcesAreSeededFromTheCLibraryGenerator)
{
    std::srand (1234);
    RandomSource first, second; // successive rand values: different sequences
    std::srand (1234);
    RandomSource again; // the same rand value as the first: the same sequence

    for (int i = 0; i < 10; ++i)
    {
        const double u = first.uniform();
        EXPECT_EQ (u, again.uniform());
        EXPECT_NE (u, second.uniform());
    }
}

TEST (TrainingRandomSource, NormalDeviatesHaveUnitSpread)
{
    RandomSource source (99u);
    double sum = 0.0, sumOfSquares = 0.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
    {
        const double z = source.normal();
        ASSERT_TRUE (std::isfinite (z));
        sum += z;
        sumOfSquares += z * z;
    }
    // The standard error of the mean is 1 / sqrt (200000), about 0.0022, and that of the mean
    // square about 0.0032, so 0.01 leaves room for chance.
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    EXPECT_NEAR (sumOfSquares / n, 1.0, 0.01);
}

TEST (TrainingScopeTimer, ReportsItsNameAndSecondsOnlyWhenEnabled)
{
    training_test::CapturedTrainingLog log;
    {
        // The inner block ends both timers before the log is read, as the report comes when a
        // timer goes out of scope.
        ScopeTimer quiet ("quiet step", false);
        ScopeTimer loud ("update means", true);
    }
    const auto text = log.getText();
    EXPECT_EQ (text.find ("quiet step"), std::string::npos);
    ASSERT_EQ (text.rfind ("update means: ", 0), 0u) << text;
    EXPECT_EQ (text.substr (text.size() - 2), "s\n");
    EXPECT_NE (text.find ('.'), std::string::npos); // seconds with three decimals
}

TEST (TrainingUtilities, FullSparseRowsKeepEveryComponentAndGiveFullDistances)
{
    const CentroidMatrix rows { { 0.0, 0.0, 0.0 }, { 1.0, 0.0, -2.0 } };
    SparseDataset points { { { 5, 1.0 } } }; // cleared first
    toSparseFull (rows, points);

    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0], (SparsePoint { { 0, 0.0 }, { 1, 0.0 }, { 2, 0.0 } }));
    EXPECT_EQ (points[1], (SparsePoint { { 0, 1.0 }, { 1, 0.0 }, { 2, -2.0 } }));
    // (0 - 3)^2 + (0 - 4)^2 + 0 = 25. The stored zeros matter: a component without a pair would
    // add nothing to the distance.
    EXPECT_DOUBLE_EQ (sparse_data::sparseSquaredDistance (points[0], { 3.0, 4.0, 0.0 }), 25.0);

    SparsePoint sparse;
    // 1e-16 is dropped while -1e-15 stays, so the limit lies between these magnitudes and the sign
    // does not matter. Kept components retain their original index.
    toSparse ({ 0.0, 1e-16, -1e-15, 2.0 }, sparse);
    EXPECT_EQ (sparse, (SparsePoint { { 2, -1e-15 }, { 3, 2.0 } }));
}

TEST (TrainingUtilities, ThreadedScoresMatchTheSerialOnesForAnyThreadCount)
{
    GMM gmm (2, COVTYPE_DIAGONAL);
    gmm.dim = 5;
    gmm.weights = { 0.25, 0.75 };
    for (int k = 0; k < 2; ++k)
    {
        gmm.components.push_back (std::make_unique<GaussianComponent> (5, COVTYPE_DIAGONAL));
        gmm.components.back()->mean = { 1.0 * k, 2.0, -1.0, 0.5, 3.0 * k };
        gmm.components.back()->sigma = { 1.0, 0.5, 2.0, 1.5, 1.0 + k };
    }
    // The centre is midway between the two component means, so both components have a share in the
    // scores.
    const auto rows = training_test::pointsAround ({ { 0.5, 2.0, -1.0, 0.5, 1.5 } }, 7, 1.0, 3u);

    std::vector<double> scratch ((size_t) gmm.getWorkLength());
    for (const int threads : { 1, 3, 7, 16 }) // 16 threads: fewer rows than threads, one row per chunk
    {
        // The stale entry shows that the scores replace the old content instead of being appended.
        std::vector<double> scores { 99.0 };
        threaded_log_probability_of (gmm, rows, scores, threads);
        ASSERT_EQ (scores.size(), rows.size());
        double total = 0.0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (scores[i], gmm.log_probability_of (rows[i], scratch.data()));
            EXPECT_NEAR (scores[i], gmm.log_probability_of (rows[i]), 1e-5);
            total += scores[i];
        }
        EXPECT_DOUBLE_EQ (total_log_probability_of (gmm, rows, threads), total);
    }

    std::vector<double> none { 1.0 };
    threaded_log_probability_of (gmm, {}, none, 2);
    EXPECT_TRUE (none.empty());
}
