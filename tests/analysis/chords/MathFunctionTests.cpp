#include "analysis/chords/MathFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (MathFunction, MarksOnlyTheFirstOfEqualPeaksAndNeverTheEnds)
{
    struct Case
    {
        std::vector<double> values;
        std::vector<char> flags;
    };
    const Case cases[] = {
        { { 1, 3, 3, 1 }, { 0, 1, 0, 0 } },
        { { 5, 1, 4 }, { 0, 0, 0 } },
        { { 0, 2, 1, 2, 0 }, { 0, 1, 0, 1, 0 } },
        { { 1, 1, 1, 1 }, { 0, 0, 0, 0 } }, // a flat line has no rise into a plateau
        { { 7 }, { 0 } },
    };

    for (const auto& c : cases)
    {
        std::vector<char> flags (c.values.size(), 9);
        EXPECT_TRUE (math_function::markLocalMaxima (c.values.data(), flags.data(), (int) c.values.size()));
        EXPECT_EQ (flags, c.flags);
    }
}

TEST (MathFunction, FilterRunsTheRecursionThenDividesByTheLeadingCoefficient)
{
    const std::vector<double> x { 1, 0, 0, 4 };
    std::vector<double> y (4);

    const double halfB[] = { 1, 0 }, halfA[] = { 2, 0 };
    math_function::filter (halfB, 2, halfA, 2, x.data(), 4, y.data());
    EXPECT_EQ (y, (std::vector<double> { 0.5, 0, 0, 2 }));

    const double decayB[] = { 1, 0 }, decayA[] = { 1, -0.5 };
    math_function::filter (decayB, 2, decayA, 2, x.data(), 3, y.data());
    EXPECT_EQ (y[0], 1.0);
    EXPECT_EQ (y[1], 0.5);
    EXPECT_EQ (y[2], 0.25);

    // The onset envelope's leaky differentiator: y[k] = x[k] - x[k-1] + 0.99 y[k-1].
    const double diffB[] = { 1, -1 }, diffA[] = { 1, -0.99 };
    math_function::filter (diffB, 2, diffA, 2, x.data(), 4, y.data());
    EXPECT_DOUBLE_EQ (y[1], -1.0 + 0.99);
    EXPECT_DOUBLE_EQ (y[2], 0.99 * (-1.0 + 0.99));
    EXPECT_DOUBLE_EQ (y[3], 4.0 + 0.99 * 0.99 * (-1.0 + 0.99));

    testing::internal::CaptureStderr();
    std::vector<double> untouched { 9, 9, 9, 9 };
    math_function::filter (nullptr, 0, diffA, 2, x.data(), 4, untouched.data());
    math_function::filter (diffB, 2, diffA, 2, x.data(), 0, untouched.data());
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function filter (math_function): parameter errors!\n"
               "Error in function filter (math_function): input/output errors!\n");
    EXPECT_EQ (untouched, (std::vector<double> { 9, 9, 9, 9 }));
}

TEST (MathFunction, MedianSelectsWithinTheRangeAndGivesUpAfterThePassLimit)
{
    std::vector<double> odd { 5, 1, 4 };
    EXPECT_EQ (math_function::medianOfRange (odd.data(), 0, 2, 3), 4.0);

    std::vector<double> even { 4, 1, 3, 2 };
    EXPECT_EQ (math_function::medianOfRange (even.data(), 0, 3, 4), 2.5);

    std::vector<double> inner { 100, 9, 7, 8, -100 };
    EXPECT_EQ (math_function::medianOfRange (inner.data(), 1, 3, 3), 8.0);
    EXPECT_EQ (inner.front(), 100.0);
    EXPECT_EQ (inner.back(), -100.0);

    std::vector<double> values { 3, 1, 2 };
    EXPECT_TRUE (std::isinf (math_function::medianOfRange (values.data(), 0, 2, 0)));

    std::vector<double> ranks { 6, 2, 9, 4, 4, 1, 8 };
    const double sorted[] = { 1, 2, 4, 4, 6, 8, 9 };
    for (int k = 1; k <= 7; ++k)
    {
        auto copy = ranks;
        EXPECT_EQ (math_function::quickSelect (copy.data(), 0, 6, k, 7), sorted[k - 1]) << "rank " << k;
    }
}
