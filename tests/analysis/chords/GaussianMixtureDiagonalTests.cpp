/*
 * Compares mixture densities with closed forms and with directDensity(), a plain sum over
 * components, and then covers extreme input, allocation, the text form and the in-place
 * exponential. Mixtures come either from mixtureOf(), which fills in chosen numbers and then runs
 * the two precomputation steps, or from the shared fixtures, which take a seed. Tests about
 * messages start a stream capture before calling likelihood(), so that silence can be checked as
 * well as output. The last two tests call clampedExpInPlace() directly, with its limits and its
 * element count.
 */
#include "analysis/chords/ClampedExp.h"
#include "analysis/chords/GaussianMixtureDiagonal.h"
#include "analysis/chords/ChordModelFixtures.h"
#include "support/ScopedAllocationCounter.h"
#include "support/StandardStreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace
{
constexpr double twoPi = 6.283185307179586;
// Ends before the printed result, so the match does not depend on how a non-finite number is
// written out.
constexpr const char* rankDeficientLine = "ERROR [Gaussian_Distribution], [The covariance matrix is rank deficient], [result: ";

// Builds a mixture from weights and one pair of mean and variance per component. The component
// count is taken from the weights, so both lists must have the same length.
GaussianMixtureDiagonal mixtureOf (std::vector<double> weights, std::vector<std::pair<std::vector<double>, std::vector<double>>> meansAndVariances)
{
    GaussianMixtureDiagonal mixture ("test", (std::int32_t) weights.size());
    mixture.weights = std::move (weights);
    for (auto& [mean, variance] : meansAndVariances)
    {
        Gaussian_Distribution c ((std::int32_t) mean.size());
        c.mean = mean;
        c.variance = variance;
        // Needs the final variance, because the inverse variance and the normalizer are derived
        // from it.
        c.precompute();
        mixture.components.push_back (std::move (c));
    }
    // Comes last, once the weights and all components are in place, as the factors depend on them.
    mixture.computeComponentFactors();
    return mixture;
}

// The density written out component by component, as the model defines it.
double directDensity (const GaussianMixtureDiagonal& m, const std::vector<double>& x)
{
    // The power of two pi uses the first component's dimension for all components: for 12 it is (2
    // pi)^-6, about 1.6e-5.
    const double scale = std::pow (twoPi, -0.5 * m.components.front().dimension);
    double p = 0.0;
    for (size_t k = 0; k < m.components.size(); ++k)
    {
        const auto& c = m.components[k];
        // The product of the variances is the determinant of a diagonal covariance, and e is the
        // squared distance from the mean with each axis divided by its variance.
        double product = 1.0, e = 0.0;
        for (int i = 0; i < c.dimension; ++i)
        {
            product *= c.variance[(size_t) i];
            e += (x[(size_t) i] - c.mean[(size_t) i]) * (x[(size_t) i] - c.mean[(size_t) i]) / c.variance[(size_t) i];
        }
        // The exponent is clamped at the same minimum as in the tested code; without that, far
        // vectors would give zero here and a tiny positive value there.
        p += scale * m.weights[k] / std::sqrt (product) * std::exp (std::max (-0.5 * e, clampedExpMinimum));
    }
    return p;
}
} // namespace

TEST (GaussianMixtureDiagonal, OneStandardComponentIsTheNormalDensity)
{
    const auto mixture = mixtureOf ({ 1.0 }, { { std::vector<double> (12, 0.0), std::vector<double> (12, 1.0) } });
    const double peak = std::pow (twoPi, -6.0);

    EXPECT_NEAR (mixture.likelihood (std::vector<double> (12, 0.0)), peak, peak * 1e-15);
    // Checks the expected value itself against a rounded constant, so a slip in the formula for
    // the peak cannot pass unnoticed.
    EXPECT_NEAR (peak, 1.6e-5, 0.05e-5);

    for (double value : { 0.5, 1.0, -2.0, 3.0 })
    {
        std::vector<double> x (12, 0.0);
        x[3] = value;
        x[11] = value / 2;
        // The two non-zero coordinates give v^2 + (v/2)^2 = 1.25 v^2. For v = -2 that is 5, so the
        // density is the peak times exp(-2.5).
        const double squared = value * value * 1.25;
        EXPECT_NEAR (mixture.likelihood (x), peak * std::exp (-0.5 * squared), peak * std::exp (-0.5 * squared) * 1e-14)
            << value;
    }
}

TEST (GaussianMixtureDiagonal, MatchesTheDirectFormulaAcrossSizesAndRuns)
{
    // Component counts on both sides of whole vectors and of the stack run of 200.
    for (int count : { 1, 3, 4, 5, 127, 140, 199, 200, 201, 450 })
    {
        for (int dimension : { 12, 5 })
        {
            // The count doubles as the seed, so a failing combination can be repeated from its
            // message.
            const auto mixture = chord_model_fixtures::makeMixture ("m", count, dimension, (std::uint32_t) count);
            for (std::uint32_t seed = 0; seed < 4; ++seed)
            {
                const auto x = chord_model_fixtures::randomVector (dimension, seed);
                const double expected = directDensity (*mixture, x);
                // The tolerance is relative, as densities here can differ by many orders of
                // magnitude.
                EXPECT_NEAR (mixture->likelihood (x), expected, std::abs (expected) * 1e-12)
                    << count << " components of " << dimension;
            }
        }
    }
}

// At 50 the first component's squared distance is 12 * 2500 / 1e-6 = 3e10 and the second's is
// about 3e8, so both exponents lie far below the clamp.
TEST (GaussianMixtureDiagonal, FarVectorGivesTheClampedFloorWithoutAMessage)
{
    const auto mixture = mixtureOf ({ 0.25, 0.75 }, { { std::vector<double> (12, 0.0), std::vector<double> (12, 1e-6) },
                                                      { std::vector<double> (12, 0.1), std::vector<double> (12, 1e-4) } });
    // With every exponential at the same floor, the density is the floor times the sum of the
    // factors, which gives the upper bound checked below.
    double factors = 0.0;
    for (auto f : mixture.componentFactors)
        factors += f;

    lyrevale::test::StandardStreamCapture capture;
    const double p = mixture.likelihood (std::vector<double> (12, 50.0));

    // A positive floor keeps the logarithm of the density finite.
    EXPECT_GT (p, 0.0);
    EXPECT_LE (p, factors * 2.2250738585072014e-308 * (1 + 1e-12));
    EXPECT_EQ (capture.getOutput(), "");
}

// In the direct formula a zero variance makes the product zero and its inverse root infinite, and
// at value 0.0 the distance term is 0 / 0, which is NaN. Neither vector can therefore give a
// usable number, and each call has to report it.
TEST (GaussianMixtureDiagonal, ZeroVarianceGivesANonFiniteDensityAndAMessageEachTime)
{
    auto variance = std::vector<double> (12, 1.0);
    variance[4] = 0.0;
    const auto mixture = mixtureOf ({ 1.0 }, { { std::vector<double> (12, 0.0), variance } });

    lyrevale::test::StandardStreamCapture capture;
    for (double value : { 0.0, 0.3 })
        EXPECT_FALSE (std::isfinite (mixture.likelihood (std::vector<double> (12, value))));

    const auto output = capture.getOutput();
    const auto first = output.find (rankDeficientLine);
    // Must stop here if nothing was found: npos + 1 wraps to 0, and output.back() needs a
    // non-empty string.
    ASSERT_NE (first, std::string::npos);
    // Searching from one past the first hit finds the message of the second call.
    EXPECT_NE (output.find (rankDeficientLine, first + 1), std::string::npos);
    EXPECT_EQ (output.back(), '\n');
}

TEST (GaussianMixtureDiagonal, EmptyMixtureHasNoFactorsAndZeroDensity)
{
    GaussianMixtureDiagonal mixture ("", 0);
    mixture.computeComponentFactors();

    lyrevale::test::StandardStreamCapture capture;
    EXPECT_TRUE (mixture.componentFactors.empty());
    // A sum over no components is exactly zero, and unlike the rank-deficient case it is not
    // reported.
    EXPECT_EQ (mixture.likelihood (std::vector<double> (12, 0.5)), 0.0);
    EXPECT_EQ (capture.getOutput(), "");
}

TEST (GaussianMixtureDiagonal, ReadsOnlyItsOwnDimensionOfALongerVector)
{
    const auto mixture = chord_model_fixtures::makeMixture ("m", 7, 12, 3);
    auto x = chord_model_fixtures::randomVector (12, 9);
    const double p = mixture->likelihood (x);

    // A NaN would spread into any sum that touched it, so exact equality shows that the extra
    // values are not read.
    x.insert (x.end(), { 100.0, -4.0, std::numeric_limits<double>::quiet_NaN() });
    EXPECT_EQ (mixture->likelihood (x), p);
}

TEST (GaussianMixtureDiagonal, ComponentsOfSmallerDimensionIgnoreTheRest)
{
    // The factor takes the first component's dimension; each exponent its own component's.
    const auto mixture = mixtureOf ({ 0.5, 0.5 }, { { { 0.0, 0.0, 0.0 }, { 1.0, 1.0, 1.0 } }, { { 1.0 }, { 1.0 } } });
    const double scale = std::pow (twoPi, -1.5);
    const std::vector<double> x { 1.0, 2.0, 2.0 };

    // The first component sees 1 + 4 + 4 = 9 and gives exp(-4.5). The second looks at x[0] alone,
    // which equals its mean, and gives 1, still scaled by (2 pi)^-1.5.
    EXPECT_NEAR (mixture.likelihood (x), 0.5 * scale * std::exp (-4.5) + 0.5 * scale * 1.0, 1e-15);
}

TEST (GaussianMixtureDiagonal, LikelihoodAllocatesNothing)
{
    if (! lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // 450 components are more than two stack runs of 200, so a fallback to the heap for large
    // mixtures would be counted.
    const auto mixture = chord_model_fixtures::makeMixture ("m", 450, 12, 1);
    const auto x = chord_model_fixtures::randomVector (12, 2);

    // Starts after the mixture and the vector are built, so their own allocations are not counted.
    lyrevale::test::ScopedAllocationCounter counter;
    double sum = 0.0;
    for (int i = 0; i < 10; ++i)
        sum += mixture->likelihood (x.data());

    EXPECT_GT (sum, 0.0);
    EXPECT_EQ (counter.getAllocations(), 0);
}

TEST (GaussianMixtureDiagonal, TextFormReadsBackTheSameMixture)
{
    const auto written = chord_model_fixtures::makeMixture ("m", 5, 12, 11);
    std::stringstream text;
    written->writeText (text);

    // Starts with no components, so the count has to come from the text.
    GaussianMixtureDiagonal read ("m", 0);
    ASSERT_TRUE (read.readText (text));

    EXPECT_EQ (read.numComponents, 5);
    // Exact equality instead of a tolerance: the text must carry enough digits for each double to
    // return unchanged.
    EXPECT_EQ (read.weights, written->weights);
    ASSERT_EQ (read.components.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (read.components[k].mean, written->components[k].mean);
        EXPECT_EQ (read.components[k].variance, written->components[k].variance);
        EXPECT_EQ (read.components[k].inverseVariance, written->components[k].inverseVariance);
        EXPECT_EQ (read.components[k].normalizer, written->components[k].normalizer);
    }
    // The factors match without a call to computeComponentFactors() here, so readText() leaves the
    // mixture ready for use.
    EXPECT_EQ (read.componentFactors, written->componentFactors);
}

// As the cases show, a text holds a count, that many weights, and per component a dimension, one
// more number, the means and the variances. Mixed dimensions are refused here although a mixture
// built by hand may have them. The two huge counts must be turned down by comparison with the
// length of the text, not by trying to read or reserve that much.
TEST (GaussianMixtureDiagonal, TextFormRefusesWhatCannotBeAMixture)
{
    const char* const texts[] = {
        "",                                   // no count
        "-1",                                 // negative count
        "2 0.5",                              // a weight missing
        "1 1.0 2 1 0.1",                      // means and variances missing
        "1 1.0 -2 1",                         // negative dimension
        "2 0.5 0.5 1 1 0 1 2 1 0 0 1 1",      // components of different dimensions
        "1000000 1 1",                        // more weights than the text could hold
        "1 1.0 1000000 1 0 1",                // a dimension larger than the text
        "1 1.0 1 1 zero 1",                   // a word where a number is due
    };

    for (const auto* text : texts)
    {
        std::istringstream in (text);
        GaussianMixtureDiagonal mixture ("m", 0);
        EXPECT_FALSE (mixture.readText (in)) << '"' << text << '"';
    }
}

TEST (ClampedExp, HasDoubleAccuracyAndClampsBothEnds)
{
    std::vector<double> arguments;
    // These arguments stay inside both clamping limits, so std::exp is a fair reference for all of
    // them.
    for (double x = -708.0; x < 709.7; x += 0.37)
        arguments.push_back (x);
    // 0.3465... is half of ln 2, where rounding x / ln 2 to the nearest integer changes from 0 to
    // 1, so both signs test the edge of such a range reduction.
    for (double x : { -1e-300, 0.0, 1e-300, 0.5, -0.5, 0.34657359027997264, -0.34657359027997264 })
        arguments.push_back (x);

    // The function overwrites its input, so the arguments are kept apart for the comparison.
    auto values = arguments;
    clampedExpInPlace (values.data(), (int) values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], std::exp (arguments[i]), std::exp (arguments[i]) * 1e-15) << arguments[i];

    const double inf = std::numeric_limits<double>::infinity();
    // Four values at or below the lower limit, one just under the overflow point near 709.783,
    // three above it, and a NaN.
    std::vector<double> edges { -708.3964185322641, -709.0, -1e6, -inf, 709.78, 709.8, 1e6, inf,
                                std::numeric_limits<double>::quiet_NaN() };
    clampedExpInPlace (edges.data(), (int) edges.size());

    const double smallestNormal = std::exp (-708.3964185322641);
    EXPECT_NEAR (smallestNormal, 2.2250738585072014e-308, 1e-321);
    // All four must be the identical floor value, including the one for minus infinity.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (edges[(size_t) i], edges[0]) << i;
    EXPECT_NEAR (edges[0], smallestNormal, 1e-321);
    EXPECT_NEAR (edges[4], std::exp (709.78), std::exp (709.78) * 1e-15);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ (edges[(size_t) i], inf) << i;
    // NaN has to pass through; a clamp written with the comparison the wrong way round would turn
    // it into a limit.
    EXPECT_TRUE (std::isnan (edges[8]));
}

// Counts from 0 to 9 cover whole vectors and leftovers. The elements behind the count must keep
// their 1.0, which a loop that stores full vectors past the end would change to e.
TEST (ClampedExp, TouchesExactlyTheGivenCount)
{
    for (int count = 0; count < 10; ++count)
    {
        std::vector<double> values (12, 1.0);
        clampedExpInPlace (values.data(), count);
        for (int i = 0; i < 12; ++i)
            EXPECT_DOUBLE_EQ (values[(size_t) i], i < count ? std::exp (1.0) : 1.0) << count << " " << i;
    }
}
