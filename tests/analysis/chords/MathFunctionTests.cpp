/*
 * Pins down the numeric helpers on inputs small enough to work out by hand: peak marking,
 * recursive filtering, median and rank selection, reversal, rational approximation and random ids.
 * The functions in math_function work on raw pointers with explicit sizes, so the tests also check
 * what stays untouched outside the given range or after refused input. Refusals are reported on
 * standard error, which is captured and compared word for word.
 */
#include "analysis/chords/MathFunction.h"
#include "analysis/chords/NumericHelpers.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <vector>

TEST (MathFunction, MarksOnlyTheFirstOfEqualPeaksAndNeverTheEnds)
{
    struct Case
    {
        std::vector<double> values;
        std::vector<char> flags;
    };
    // In the first case index 1 rises from 1 to 3 and is marked, while index 2 merely continues
    // the plateau. In the second, both ends are higher than their neighbour and still stay
    // unmarked.
    const Case cases[] = {
        { { 1, 3, 3, 1 }, { 0, 1, 0, 0 } },
        { { 5, 1, 4 }, { 0, 0, 0 } },
        { { 0, 2, 1, 2, 0 }, { 0, 1, 0, 1, 0 } },
        { { 1, 1, 1, 1 }, { 0, 0, 0, 0 } }, // a flat line has no rise into a plateau
        { { 7 }, { 0 } },
    };

    for (const auto& c : cases)
    {
        // Filled with 9 so that a flag left unwritten, such as one at the ends, fails the
        // comparison.
        std::vector<char> flags (c.values.size(), 9);
        EXPECT_TRUE (math_function::markLocalMaxima (c.values.data(), flags.data(), (int) c.values.size()));
        EXPECT_EQ (flags, c.flags);
    }
}

TEST (MathFunction, FilterRunsTheRecursionThenDividesByTheLeadingCoefficient)
{
    const std::vector<double> x { 1, 0, 0, 4 };
    std::vector<double> y (4);

    // With the other coefficients at zero, the output is simply the input divided by 2.
    const double halfB[] = { 1, 0 }, halfA[] = { 2, 0 };
    math_function::filter (halfB, 2, halfA, 2, x.data(), 4, y.data());
    EXPECT_EQ (y, (std::vector<double> { 0.5, 0, 0, 2 }));

    // The feedback coefficient changes sign in the recursion, y[k] = x[k] + 0.5 y[k-1], so a
    // single 1 decays to 0.5 and 0.25.
    const double decayB[] = { 1, 0 }, decayA[] = { 1, -0.5 };
    math_function::filter (decayB, 2, decayA, 2, x.data(), 3, y.data());
    EXPECT_EQ (y[0], 1.0);
    EXPECT_EQ (y[1], 0.5);
    EXPECT_EQ (y[2], 0.25);

    // The onset envelope's leaky differentiator: y[k] = x[k] - x[k-1] + 0.99 y[k-1].
    const double diffB[] = { 1, -1 }, diffA[] = { 1, -0.99 };
    math_function::filter (diffB, 2, diffA, 2, x.data(), 4, y.data());
    // y[0] is 1, so y[1] = 0 - 1 + 0.99 = -0.01. The next values are -0.0099 and 4 - 0.009801 =
    // 3.990199.
    EXPECT_DOUBLE_EQ (y[1], -1.0 + 0.99);
    EXPECT_DOUBLE_EQ (y[2], 0.99 * (-1.0 + 0.99));
    EXPECT_DOUBLE_EQ (y[3], 4.0 + 0.99 * 0.99 * (-1.0 + 0.99));

    testing::internal::CaptureStderr();
    // Missing coefficients and an empty input are refused with different messages, in the order of
    // the calls, and neither may write to the output.
    std::vector<double> untouched { 9, 9, 9, 9 };
    math_function::filter (nullptr, 0, diffA, 2, x.data(), 4, untouched.data());
    math_function::filter (diffB, 2, diffA, 2, x.data(), 0, untouched.data());
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function filter (math_function): parameter errors!\n"
               "Error in function filter (math_function): input/output errors!\n");
    EXPECT_EQ (untouched, (std::vector<double> { 9, 9, 9, 9 }));
}

// Both bounds of the range are inclusive and the last argument limits the passes. With a limit of
// 0 the search ends without a result and returns infinity, so a caller that sets a limit has to
// expect that value.
TEST (MathFunction, MedianSelectsWithinTheRangeAndGivesUpAfterThePassLimit)
{
    std::vector<double> odd { 5, 1, 4 };
    EXPECT_EQ (math_function::medianOfRange (odd.data(), 0, 2, 3), 4.0);

    std::vector<double> even { 4, 1, 3, 2 };
    // An even count gives the mean of the two middle values, (2 + 3) / 2.
    EXPECT_EQ (math_function::medianOfRange (even.data(), 0, 3, 4), 2.5);

    std::vector<double> inner { 100, 9, 7, 8, -100 };
    // Looks at 9, 7 and 8 alone; the outliers on both sides must neither count nor move.
    EXPECT_EQ (math_function::medianOfRange (inner.data(), 1, 3, 3), 8.0);
    EXPECT_EQ (inner.front(), 100.0);
    EXPECT_EQ (inner.back(), -100.0);

    std::vector<double> values { 3, 1, 2 };
    EXPECT_TRUE (std::isinf (math_function::medianOfRange (values.data(), 0, 2, 0)));

    std::vector<double> ranks { 6, 2, 9, 4, 4, 1, 8 };
    const double sorted[] = { 1, 2, 4, 4, 6, 8, 9 };
    // Ranks start at 1, and the repeated 4 fills ranks 3 and 4. Each rank gets a fresh copy
    // because selection may reorder the data.
    for (int k = 1; k <= 7; ++k)
    {
        auto copy = ranks;
        EXPECT_EQ (math_function::quickSelect (copy.data(), 0, 6, k, 7), sorted[k - 1]) << "rank " << k;
    }
}

TEST (MathFunction, ReversesInPlaceAndReportsAnEmptyInput)
{
    std::vector<double> even { 1, 2, 3, 4 }, odd { 1, 2, 3 };
    math_function::reverse (even.data(), 4);
    math_function::reverse (odd.data(), 3);
    EXPECT_EQ (even, (std::vector<double> { 4, 3, 2, 1 }));
    EXPECT_EQ (odd, (std::vector<double> { 3, 2, 1 }));

    testing::internal::CaptureStderr();
    math_function::reverse (even.data(), 0);
    // A null pointer is reported as an empty input even though the size says 3.
    math_function::reverse (nullptr, 3);
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function reverse (math_function): the input size is 0.\n"
               "Error in function reverse (math_function): the input size is 0.\n");
    EXPECT_EQ (even, (std::vector<double> { 4, 3, 2, 1 }));
}

// The result is a numerator and a denominator in lowest terms, as a resampler needs them: 44100 /
// 48000 becomes 147 / 160. For 0.4 the expansion is 1 / (2 + 1/2) = 2/5. In the last check pi / 10
// has the reciprocal 3.18, so its first term alone gives 1/3.
TEST (NumericHelpers, ContinuedFractionGivesTheRatesResamplingFactors)
{
    struct Case
    {
        double x;
        double numerator, denominator;
    };
    const Case cases[] = {
        { 44100.0 / 48000.0, 147, 160 },
        { 48000.0 / 44100.0, 160, 147 },
        { 11025.0 / 44100.0, 1, 4 },
        { 0.75, 3, 4 },
        { 2.0, 2, 1 },
        { 1.5, 3, 2 },
        { 0.5, 1, 2 },
        { 0.4, 2, 5 },
        { 11025.0 / 48000.0, 147, 640 },
        { 96000.0 / 44100.0, 320, 147 },
        { 0.7, 7, 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (continuedFraction (c.x, 1e-10), (std::vector<double> { c.numerator, c.denominator })) << c.x;

    // An expansion that does not settle within its terms keeps only the first one.
    EXPECT_EQ (continuedFraction (std::numbers::pi / 10.0, 0.0), (std::vector<double> { 1, 3 }));
}

TEST (NumericHelpers, RandomIdTextIsSixCharactersStartingWithALetter)
{
    // Two generators with the same seed are needed, as drawing an id advances the state of the one
    // it uses.
    juce::Random first (77), second (77);
    EXPECT_EQ (randomIdText (first), randomIdText (second));

    for (int i = 0; i < 200; ++i)
    {
        const auto id = randomIdText();
        ASSERT_EQ (id.size(), 6u);
        // The cast matters: passing a negative char to std::isalpha is undefined.
        EXPECT_TRUE (std::isalpha ((unsigned char) id[0])) << id;
        EXPECT_TRUE (std::all_of (id.begin(), id.end(), [] (char c) { return std::isalnum ((unsigned char) c) != 0; }))
            << id;
    }
    // Two ids could in principle coincide; the check relies on six characters giving far more
    // texts than two draws are likely to repeat.
    EXPECT_NE (randomIdText(), randomIdText());
}
