/*
 * Mixture training is run on rows drawn from known Gaussians and has to find their means,
 * deviations and weights again, whichever way it is started. Further tests watch the log and the
 * dump file to see when the likelihood is computed and when training stops, and feed in data with
 * no spread at all. The last one covers arguments and rows that are refused. Seeds are set before
 * the draws and, where the outcome is compared closely, again before training, so runs can be
 * repeated.
 */
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/GMMTrainerBaseline.h"
#include "analysis/chords/training/TrainingTestSupport.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace trainer_test
{
/** Rows drawn from a two-component mixture through the components' own sampling. */
CentroidMatrix samplesOfTwoGaussians (int perComponent, const CentroidMatrix& means, unsigned seed)
{
    // Seeding comes first so that draws made through std::rand repeat from run to run.
    std::srand (seed);
    GMM truth (2, COVTYPE_DIAGONAL);
    for (const auto& mean : means)
    {
        truth.components.push_back (std::make_unique<GaussianComponent> ((int) mean.size(), COVTYPE_DIAGONAL));
        truth.components.back()->mean = mean;
        // Each dimension has deviation 1, which is the value the training test later expects to
        // find.
        truth.components.back()->sigma.assign (mean.size(), 1.0);
    }
    // Rows of the components alternate, and each component gives the same number of them, so with
    // two components the true weights are 0.5 each.
    CentroidMatrix rows;
    for (int i = 0; i < perComponent; ++i)
        for (auto& component : truth.components)
            rows.push_back (component->sample());
    return rows;
}

std::string dumpIn (const lyrevale::test::TemporaryFolder& folder)
{
    return (folder / "dump.model").getFullPathName().toStdString();
}
} // namespace trainer_test

TEST (TrainingEM, RecoversTwoSeparatedGaussiansFromTheirSamples)
{
    training_test::QuietTrainingLog quiet;
    lyrevale::test::TemporaryFolder folder;
    const CentroidMatrix truth { { 10.0, 20.0, -15.0, 12.0 }, { 40.0, -30.0, 25.0, 50.0 } };
    const auto rows = trainer_test::samplesOfTwoGaussians (4000, truth, 21u);

    for (const int kMeansInit : { 1, 0 })
    {
        // Seeded again on each pass, so both ways of starting begin from the same random state.
        std::srand (8);
        GMMTrainerBaseline trainer (50, 1e-4, 1e-6, kMeansInit, 3, 0);
        trainer.setIntermediateDumpFile (trainer_test::dumpIn (folder));
        GMM gmm (2, COVTYPE_DIAGONAL);
        trainer.train (gmm, rows);

        ASSERT_EQ (gmm.components.size(), 2u);
        EXPECT_EQ (gmm.dim, 4);
        // Match the found components to the true ones by their first mean value.
        const bool swapped = gmm.components[0]->mean[0] > gmm.components[1]->mean[0];
        for (size_t k = 0; k < 2; ++k)
        {
            // Training may return the components in either order, so the index is turned round
            // when the first one has the larger leading mean.
            const auto& found = *gmm.components[swapped ? 1 - k : k];
            for (size_t d = 0; d < 4; ++d)
            {
                // One percent of the smallest mean, 10, is 0.1, while the mean of 4000
                // unit-variance rows has a standard error of about 0.016.
                EXPECT_NEAR (found.mean[d], truth[k][d], 0.01 * std::abs (truth[k][d])) << kMeansInit;
                EXPECT_NEAR (found.sigma[d], 1.0, 0.05) << kMeansInit;
            }
            EXPECT_NEAR (gmm.weights[k], 0.5, 0.01) << kMeansInit;
        }
    }
}

TEST (TrainingEM, DumpsEverySecondIterationAndStopsWhenTheLikelihoodSettles)
{
    training_test::CapturedTrainingLog log;
    lyrevale::test::TemporaryFolder folder;
    const auto rows = trainer_test::samplesOfTwoGaussians (300, { { 0.0, 0.0 }, { 30.0, 30.0 } }, 4u);
    const auto dump = folder / "dump.model";

    {
        // With a limit of one iteration only iteration 0 runs.
        GMMTrainerBaseline trainer (1, 1e-4, 1e-3, 1, 2, 1);
        trainer.setIntermediateDumpFile (trainer_test::dumpIn (folder));
        GMM gmm (2, COVTYPE_DIAGONAL);
        trainer.train (gmm, rows);
        EXPECT_FALSE (dump.exists()); // iteration 0 is even: no dump, no likelihood
        // The search text ends in a space, so the "iteration time: " line that this run does log
        // is not a match.
        EXPECT_EQ (log.getText().find ("iter "), std::string::npos);
        EXPECT_NE (log.getText().find ("iteration time: "), std::string::npos);
    }

    GMMTrainerBaseline trainer (100, 1e-4, 1e-3, 1, 2, 1);
    trainer.setIntermediateDumpFile (trainer_test::dumpIn (folder));
    GMM gmm (2, COVTYPE_DIAGONAL);
    trainer.train (gmm, rows);

    // The log holds the output of both runs, but the first one had no "iter " line, so the
    // likelihood found here comes from the second.
    const auto text = log.getText();
    EXPECT_NE (text.find ("iter 1: ll "), std::string::npos);
    EXPECT_NE (text.find ("too small log likelihood increment, abort iteration.\n"), std::string::npos);
    // With a limit of 100 the last odd iteration would be 99, so its absence shows that training
    // stopped early.
    EXPECT_EQ (text.find ("iter 99: ll"), std::string::npos);
    EXPECT_NE (text.find ("dumping model to " + trainer_test::dumpIn (folder) + " ...\n"), std::string::npos);

    // The dump is a readable model of the same shape.
    GMM dumped (dump.getFullPathName().toStdString());
    EXPECT_EQ (dumped.numComponents, 2);
    EXPECT_EQ (dumped.dim, 2);
}

TEST (TrainingEM, VarianceFloorCoversConstantDimensionsSingleRowsAndSurplusComponents)
{
    training_test::QuietTrainingLog quiet;
    lyrevale::test::TemporaryFolder folder;

    struct Case
    {
        const char* name;
        CentroidMatrix rows;
        int components;
    };
    // In these rows the plain variance comes out as zero somewhere: in one column, in all columns
    // of a single row, or in components that gather only equal rows or none. All rows have two
    // columns, which the loop over d below relies on.
    const Case cases[] = {
        { "a constant dimension", { { 1.0, 5.0 }, { 2.0, 5.0 }, { 3.0, 5.0 }, { 8.0, 5.0 } }, 2 },
        { "one row", { { 4.0, -4.0 } }, 1 },
        { "more components than rows", { { 0.0, 1.0 }, { 10.0, 1.5 } }, 4 },
        { "one repeated row", CentroidMatrix (20, { 3.0, 3.0 }), 3 },
    };

    for (const auto& c : cases)
        for (const int kMeansInit : { 0, 1 })
        {
            std::srand (2);
            GMMTrainerBaseline trainer (6, 1e-4, 1e-9, kMeansInit, 2, 0);
            trainer.setIntermediateDumpFile (trainer_test::dumpIn (folder));
            GMM gmm (c.components, COVTYPE_DIAGONAL);
            trainer.train (gmm, c.rows);

            ASSERT_EQ ((int) gmm.components.size(), c.components) << c.name;
            double weightSum = 0.0;
            for (size_t k = 0; k < gmm.components.size(); ++k)
            {
                const auto& component = *gmm.components[k];
                for (size_t d = 0; d < 2; ++d)
                {
                    EXPECT_TRUE (std::isfinite (component.mean[d])) << c.name;
                    // The trainer's second argument, 1e-4, is a floor for the variance, and sigma
                    // is its square root, so no deviation falls below 0.01.
                    EXPECT_GE (component.sigma[d], 0.01) << c.name;
                }
                EXPECT_TRUE (std::isfinite (gmm.weights[k])) << c.name;
                weightSum += gmm.weights[k];
            }
            // The weights must still add up to 1 when there are more components than rows to share
            // out.
            EXPECT_NEAR (weightSum, 1.0, 1e-12) << c.name;
            EXPECT_TRUE (std::isfinite (gmm.log_probability_of (c.rows))) << c.name;
        }
}

TEST (TrainingEM, RefusesWhatItCannotTrain)
{
    training_test::CapturedTrainingLog log;
    GMMTrainerBaseline trainer (3, 1e-4, 1e-3, 0, 1, 0);
    trainer.setIntermediateDumpFile ({});
    GMM gmm (2, COVTYPE_DIAGONAL);

    try
    {
        trainer.train (gmm, {});
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // An empty set of rows is a runtime_error and is logged. The refusals below are
        // invalid_argument, which derives from logic_error, so a handler for runtime_error alone
        // does not catch them.
        EXPECT_STREQ (e.what(), "X.size() == 0");
    }
    EXPECT_NE (log.getText().find ("X.size() == 0\n"), std::string::npos);

    // The checks cover rows of uneven length, a value that is not finite, and rows without
    // columns.
    EXPECT_THROW (trainer.train (gmm, { { 1.0, 2.0 }, { 1.0 } }), std::invalid_argument);
    EXPECT_THROW (trainer.train (gmm, { { 1.0, NAN } }), std::invalid_argument);
    EXPECT_THROW (trainer.train (gmm, { {}, {} }), std::invalid_argument);
    // Here the rows are fine, but the model has no components to train.
    GMM none (0, COVTYPE_DIAGONAL);
    EXPECT_THROW (trainer.train (none, { { 1.0 } }), std::invalid_argument);
    // Bad settings are refused on construction, before there is a trainer to run: first a variance
    // floor of zero, then a zero as the fifth argument.
    EXPECT_THROW (GMMTrainerBaseline (3, 0.0, 1e-3, 0, 1, 0), std::invalid_argument);
    EXPECT_THROW (GMMTrainerBaseline (3, 1e-4, 1e-3, 0, 0, 0), std::invalid_argument);
}
