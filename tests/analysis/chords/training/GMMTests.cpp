/*
 * Diagonal Gaussian components and the mixtures built from them are checked from the single
 * density up to whole model files. Densities come in an exact form and in a fast form that needs
 * scratch space from the caller, and both must agree within a tolerance. Models are written as
 * text and read back, and a read that fails must leave the model in memory unchanged. That is
 * checked by comparing the written text from before and after, so the writer serves as the measure
 * for the reader.
 */
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/ModelTextReader.h"
#include "analysis/chords/training/TrainingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace gmm_test
{
std::unique_ptr<GaussianComponent> component (std::vector<double> mean, std::vector<double> sigma)
{
    // The dimension is taken from the mean before it is moved away, so sigma has to have the same
    // length.
    auto c = std::make_unique<GaussianComponent> ((int) mean.size(), COVTYPE_DIAGONAL);
    c->mean = std::move (mean);
    c->sigma = std::move (sigma);
    return c;
}

GMM twoComponents()
{
    // The constructor records the number of components but leaves the list empty, so the caller
    // appends exactly that many and sets the dimension and the weights.
    GMM gmm (2, COVTYPE_DIAGONAL);
    gmm.dim = 3;
    gmm.weights = { 0.3, 0.7 };
    gmm.components.push_back (component ({ 1.5, -2.25, 1000.0 }, { 0.5, 1.0, 2.0 }));
    gmm.components.push_back (component ({ 0.0, 3.0, 1e-5 }, { 1.0, 0.125, 4.0 }));
    return gmm;
}

std::string written (const GMM& gmm)
{
    std::ostringstream out;
    gmm.write (out);
    return out.str();
}
} // namespace gmm_test

TEST (TrainingGaussian, DensitiesOfAStandardNormal)
{
    const auto c = gmm_test::component ({ 0.0 }, { 1.0 });
    std::vector<double> scratch ((size_t) c->workLength);

    // At the mean the density is 1 / sqrt (2 pi), and its logarithm is -0.5 ln (2 pi).
    EXPECT_DOUBLE_EQ (c->density ({ 0.0 }), 0.3989422804014327);
    EXPECT_DOUBLE_EQ (c->log_density ({ 0.0 }), -0.9189385332046727);
    // The fast form works in scratch space of workLength doubles and is held to a looser bound
    // than the exact one.
    EXPECT_NEAR (c->density_fast ({ 0.0 }, scratch.data()), 0.3989422804014327, 1e-7);
    EXPECT_NEAR (c->density ({ 1.0 }), 0.24197072451914337, 1e-15);
    EXPECT_NEAR (c->density_fast ({ 1.0 }, scratch.data()) / 0.24197072451914337, 1.0, 2e-7);

    // The third array holds variances, unlike the component's sigma, which is a standard
    // deviation. For -1 with variance 4 the exponent is -1 / 8 = -0.125 and the factor 1 / sqrt
    // (4) = 0.5; for 0.5 with variance 1 the exponent is -0.125 as well.
    const double x[] = { 0.5, -1.0 }, m[] = { 0.0, 0.0 }, v[] = { 1.0, 4.0 };
    EXPECT_NEAR (gaussianDensity (x, m, v, 2), 0.3989422804014327 * std::exp (-0.125) * 0.5 * 0.3989422804014327 * std::exp (-0.125), 1e-15);
    EXPECT_NEAR (gaussianLogDensity (x, m, v, 2), std::log (gaussianDensity (x, m, v, 2)), 1e-12);
}

TEST (TrainingGaussian, WorkLengthIsWholeGroupsOfFour)
{
    for (const auto& [dim, length] : { std::pair { 0, 0 }, { 1, 4 }, { 5, 8 }, { 12, 12 }, { 13, 16 } })
        EXPECT_EQ (GaussianComponent (dim, COVTYPE_DIAGONAL).workLength, length) << dim;
}

TEST (TrainingGaussian, SamplesFollowTheMeanAndDeviation)
{
    auto c = gmm_test::component ({ 5.0, -3.0 }, { 2.0, 0.5 });
    double sum[2] = {}, squares[2] = {};
    // With 50000 draws and a deviation of 2 the mean has a standard error of about 0.009, so the
    // limit of 0.03 leaves room for more than three of them.
    const int n = 50000;
    for (int i = 0; i < n; ++i)
    {
        const auto x = c->sample();
        ASSERT_EQ (x.size(), 2u);
        for (int d = 0; d < 2; ++d)
        {
            sum[d] += x[(size_t) d];
            squares[d] += x[(size_t) d] * x[(size_t) d];
        }
    }
    for (int d = 0; d < 2; ++d)
    {
        // The deviation comes from the mean of the squares less the square of the mean.
        const double mean = sum[d] / n, deviation = std::sqrt (squares[d] / n - mean * mean);
        EXPECT_NEAR (mean, c->mean[(size_t) d], 0.03);
        EXPECT_NEAR (deviation / c->sigma[(size_t) d], 1.0, 0.02);
    }
}

TEST (TrainingGMM, RefusesEveryCovarianceTypeButDiagonal)
{
    training_test::CapturedTrainingLog log;
    for (const int type : { COVTYPE_SPHERICAL, COVTYPE_FULL, 7 })
    {
        try
        {
            GMM gmm (2, type);
            FAIL() << type;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "only diagonal matrix supported.");
        }
        EXPECT_THROW (GaussianComponent (3, type), std::runtime_error);
    }
    // The refusal is logged as well as thrown, and the captured log shows it.
    EXPECT_NE (log.getText().find ("only diagonal matrix supported.\n"), std::string::npos);
}

TEST (TrainingGMM, ScoresTheMixtureAndFloorsFarPoints)
{
    const auto gmm = gmm_test::twoComponents();
    const std::vector<double> x { 1.0, 2.5, 3.0 };
    // The mixture is the sum of the component densities, each times its weight; the other ways of
    // scoring are compared with this value.
    const double expected = 0.3 * gmm.components[0]->density (x) + 0.7 * gmm.components[1]->density (x);
    EXPECT_DOUBLE_EQ (gmm.probability_of (x), expected);
    EXPECT_DOUBLE_EQ (gmm.log_probability_of (x), std::log (expected));
    EXPECT_NEAR (gmm.probability_of_variance (x) / expected, 1.0, 1e-12);

    std::vector<double> scratch ((size_t) gmm.getWorkLength());
    EXPECT_NEAR (gmm.log_probability_of (x, scratch.data()), std::log (expected), 1e-6);

    // So far out both densities vanish, and the mixture is held at 1e-15 so that its logarithm
    // stays finite. The form with scratch space has the same floor: ln (1e-15) is about -34.54.
    EXPECT_NEAR (gmm.log_probability_of ({ 1e6, -1e6, 1e6 }), std::log (1e-15), 1e-12);
    EXPECT_NEAR (gmm.log_probability_of ({ 1e6, -1e6, 1e6 }, scratch.data()), -34.538776394910684, 1e-9);
    // Naming the type selects the overload for a set of rows, which adds up the logarithms of the
    // rows, so an empty set gives 0.
    EXPECT_EQ (gmm.log_probability_of (CentroidMatrix {}), 0.0);
    EXPECT_DOUBLE_EQ (gmm.log_probability_of (CentroidMatrix { x, x }), 2.0 * std::log (expected));
}

TEST (TrainingGMM, WritesTheModelTextFileAndReadsItBack)
{
    const auto gmm = gmm_test::twoComponents();
    const auto text = gmm_test::written (gmm);
    // The text holds the number of components, the weights, and then for each component its
    // dimension and covariance type, its means and its deviations. A space follows each number in
    // a list, also the last one, so a reader of these strings should not trim them.
    EXPECT_EQ (text, "2\n"
                     "0.3 0.7 \n"
                     "3 1\n"
                     "1.5 -2.25 1000 \n"
                     "0.5 1 2 \n"
                     "3 1\n"
                     "0 3 1e-05 \n"
                     "1 0.125 4 \n");

    std::istringstream in (text);
    GMM read (0, COVTYPE_DIAGONAL);
    read.read (in);
    EXPECT_EQ (read.numComponents, 2);
    EXPECT_EQ (read.dim, 3);
    EXPECT_EQ (read.weights, gmm.weights);
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ (read.components[k]->mean, gmm.components[k]->mean);
        EXPECT_EQ (read.components[k]->sigma, gmm.components[k]->sigma);
        // The work length is not in the file; it is worked out again from the dimension, 3 rounded
        // up to 4.
        EXPECT_EQ (read.components[k]->workLength, 4);
    }
    EXPECT_EQ (gmm_test::written (read), text);

    // Any whitespace separates the numbers; six significant digits is what a written file keeps.
    std::istringstream loose ("1\t1\r\n\n 2 1 0.1234567 7 2.5\n3.25");
    // The model still holds two components from the read above, and a successful read replaces
    // them with the single one.
    read.read (loose);
    EXPECT_EQ (gmm_test::written (read), "1\n1 \n2 1\n0.123457 7 \n2.5 3.25 \n");
}

TEST (TrainingGMM, MalformedModelFilesAreRefusedWithTheirLineAndLeaveTheModelAsItWas)
{
    struct Case
    {
        const char* text;
        int line;
        const char* message;
    };
    // Several texts fail only after valid weights or a whole component have been read, which is
    // where a half replaced model would show. The count of two billion must end in the ordinary
    // message about a missing weight and not in a failed allocation.
    const Case cases[] = {
        { "", 1, "the file ends where the number of components should be" },
        { "two\n", 1, "\"two\" is not a whole number (the number of components)" },
        { "-1\n", 1, "the number of components cannot be negative" },
        { "2\n0.5\n", 2, "the file ends where a weight should be" },
        { "1\n1 \n2 1\n0 0\n1 nan\n", 5, "\"nan\" is not a finite number (a standard deviation)" },
        { "1\n1 \n2 1\n0 0\n1 -2\n", 5, "a standard deviation cannot be negative" },
        { "1\n-0.5\n", 2, "a weight cannot be negative" },
        { "1\n1\n2 9\n", 3, "unknown covariance type 9" },
        { "1\n1\n-2 1\n", 3, "a component's dimension cannot be negative" },
        { "1\n1\n2 1\n0 1e999\n", 4, "\"1e999\" is not a finite number (a mean)" },
        { "2\n0.5 0.5\n1 1\n0\n1\n2 1\n0 0\n1 1\n", 6, "this component has 2 dimensions where the first has 1" },
        { "1\n1\n3 1\n0 0 0\n1 1\n", 5, "the file ends where a standard deviation should be" },
        { "2000000000\n1\n", 2, "the file ends where a weight should be" },
    };

    training_test::CapturedTrainingLog log;
    for (const auto& c : cases)
    {
        auto gmm = gmm_test::twoComponents();
        // The written text serves as a snapshot of the model, taken before the read and compared
        // once the error has been caught.
        const auto before = gmm_test::written (gmm);
        std::istringstream in (c.text);
        try
        {
            gmm.read (in);
            ADD_FAILURE() << "read: " << c.text;
        }
        catch (const ModelFileError& e)
        {
            EXPECT_EQ (e.getLine(), c.line) << c.text;
            EXPECT_EQ (std::string (e.what()), "line " + std::to_string (c.line) + ": " + c.message) << c.text;
        }
        EXPECT_EQ (gmm_test::written (gmm), before) << c.text;
    }

    // The refused covariance types keep their own texts.
    for (const auto& [text, message] : { std::pair { "1\n1\n2 0\n0 0\n1\n", "COVTYPE_SPHERICAL not implemented" },
                                         std::pair { "1\n1\n2 2\n", "COVTYPE_FULL not implemented" } })
    {
        // These types are known but not supported, so their errors carry no line number, unlike
        // the unknown type 9 above. The model starts empty and has to stay so.
        GMM gmm (0, COVTYPE_DIAGONAL);
        std::istringstream in (text);
        try
        {
            gmm.read (in);
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), message);
        }
        EXPECT_NE (log.getText().find (std::string ("error loading gmm: ") + message + "\n"), std::string::npos);
        EXPECT_TRUE (gmm.components.empty());
    }
}

TEST (TrainingGMM, AFileThatCannotBeOpenedIsAClearError)
{
    training_test::QuietTrainingLog quiet;
    try
    {
        GMM gmm ("/nonexistent/folder/none.model");
        FAIL();
    }
    catch (const ModelFileError& e)
    {
        EXPECT_EQ (e.getLine(), 0);
        EXPECT_NE (std::string (e.what()).find ("cannot open the model file /nonexistent/folder/none.model"),
                   std::string::npos);
    }
}
