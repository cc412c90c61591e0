/*
 * A family of exponential functions that overwrite an array in place is measured against std::exp,
 * each function with its own error bound. One table of functions drives both the accuracy test and
 * the test of how many elements are written, so a new member is covered by both once it is listed.
 * The remaining tests look at the ends of the input range, the measuring harness and the reader
 * for lists of values.
 */
#include "analysis/chords/training/FastExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace fast_exp_test
{
struct Member
{
    const char* name;
    ExpFunction function;
    double maxRelativeError; // over [-700, 700]
};

// A bound of 0.0 for expExact means that it must equal std::exp to the last bit. The expTaylor
// bounds are looser than those of the other kinds at the same low number, such as 1e-4 against
// 2e-7 for 5.
const Member members[] = {
    { "expSimd5", expSimd5, 2e-7 },      { "expSimd7", expSimd7, 2e-10 },    { "expSimd9", expSimd9, 1e-13 },
    { "expSimd11", expSimd11, 1e-14 },   { "expScalar5", expScalar5, 2e-7 }, { "expScalar7", expScalar7, 2e-10 },
    { "expScalar9", expScalar9, 1e-13 }, { "expScalar11", expScalar11, 1e-14 },
    { "expScalar13", expScalar13, 1e-14 }, { "expNearest5", expNearest5, 2e-6 },
    { "expNearest7", expNearest7, 2e-9 }, { "expNearest9", expNearest9, 1e-12 },
    { "expNearest11", expNearest11, 1e-14 }, { "expNearest13", expNearest13, 1e-14 },
    { "expTaylor5", expTaylor5, 1e-4 },  { "expTaylor7", expTaylor7, 1e-6 }, { "expTaylor9", expTaylor9, 1e-9 },
    { "expTaylor11", expTaylor11, 1e-12 }, { "expTaylor13", expTaylor13, 1e-14 },
    { "expRational", expRational, 1e-14 }, { "expExact", expExact, 0.0 },
};

/** Evenly spaced values over [low, high], padded to a whole number of fours. */
std::vector<double> spread (double low, double high, int count)
{
    // The size is rounded up to a multiple of four, 200001 to 200004, because the expSimd members
    // write whole groups of four and would otherwise run past the end.
    std::vector<double> values ((size_t) (count + 3) / 4 * 4, 0.0);
    // The last value falls on high itself, so the count has to be at least 2 for the step to
    // exist.
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = low + (high - low) * i / (count - 1);
    return values;
}
} // namespace fast_exp_test

TEST (TrainingFastExp, EveryMemberStaysWithinItsErrorBound)
{
    const int count = 200001;
    const auto input = fast_exp_test::spread (-700.0, 700.0, count);
    for (const auto& member : fast_exp_test::members)
    {
        // Each function overwrites its argument, so it gets a fresh copy and the input stays
        // available for the reference values.
        auto values = input;
        member.function (values.data(), count);
        double worst = 0.0;
        for (int i = 0; i < count; ++i)
            worst = std::max (worst, std::abs (values[(size_t) i] - std::exp (input[(size_t) i]))
                                         / std::exp (input[(size_t) i]));
        EXPECT_LE (worst, member.maxRelativeError) << member.name;
    }
}

TEST (TrainingFastExp, SimdFiveAtZeroGivesItsConstantTermAndClampsBothEnds)
{
    // 800 must give the same result as 709.78, and -1000 the same as -708.39, since inputs past
    // either bound are pulled back to it.
    std::vector<double> values { 0.0, 800.0, 709.782712893384, -1000.0, -708.3964185322641, 1.0, -1.0, 0.5 };
    expSimd5 (values.data(), (int) values.size());

    // The result at zero is not exactly 1 but about 1.07e-7 below it, which is still inside this
    // member's bound of 2e-7.
    EXPECT_EQ (values[0], 0.9999998931108273);
    EXPECT_EQ (values[1], values[2]);
    EXPECT_EQ (values[3], values[4]);
    EXPECT_GT (values[1], 1e308); // the top of the range reduces to n = 1024: infinity

    EXPECT_GE (values[3], 0.0); // at the bottom of the range the power of two leaves the normal numbers
    EXPECT_LT (values[3], 1e-307);
    for (const size_t i : { 5u, 6u, 7u })
        EXPECT_NEAR (values[i] / std::exp (std::vector<double> { 1.0, -1.0, 0.5 }[i - 5]), 1.0, 2e-7);
}

TEST (TrainingFastExp, NegativeWholeReductionsStillLandOnTheFittedInterval)
{
    // x = -ln 2 makes t = -1 exactly; n becomes -2 and r sits near ln 2, the fitted interval's edge.
    std::vector<double> values { -std::log (2.0), -2.0 * std::log (2.0), 0, 0 };
    expScalar9 (values.data(), 2);
    EXPECT_NEAR (values[0], 0.5, 1e-13);
    EXPECT_NEAR (values[1], 0.25, 1e-13);
}

TEST (TrainingFastExp, FourWideMembersRewriteWholeGroupsAndTheOthersExactlyTheCount)
{
    for (const auto& member : fast_exp_test::members)
    {
        // The input is all zeros, so a written element turns into about 1 and an untouched one
        // stays 0. With a count of 5, four-wide members fill elements 0 to 7 and the others 0 to
        // 4.
        std::vector<double> values (12, 0.0);
        member.function (values.data(), 5);
        // The prefix of the name decides which behaviour is expected, so a four-wide member has to
        // be listed under a name that starts with "expSimd".
        const bool fourWide = std::string (member.name).rfind ("expSimd", 0) == 0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            const bool written = i < 5 || (fourWide && i < 8);
            EXPECT_NEAR (values[i], written ? 1.0 : 0.0, 1e-6) << member.name << " element " << i;
        }
    }
}

TEST (TrainingFastExp, HarnessMeasuresErrorsAgainstItsFirstEntry)
{
    const auto input = fast_exp_test::spread (-50.0, 50.0, 1001);
    // Entry 0 is the reference that the others are measured against, so its own errors are exactly
    // zero.
    std::vector<ExpVariant> table (4);
    table[0].function = expExact;
    table[1].function = expSimd5;
    table[2].function = expTaylor5;
    // table[3] has no function: it ends the table and stays untouched

    benchmarkExpVariants (table, input.data(), 1001);

    EXPECT_EQ (table[0].maxError, 0.0);
    EXPECT_EQ (table[0].rmsError, 0.0);
    EXPECT_GT (table[1].maxError, 0.0);
    EXPECT_LT (table[1].maxError, 2e-7);
    EXPECT_LE (table[1].rmsError, table[1].maxError);
    EXPECT_GT (table[2].maxError, table[1].maxError);
    EXPECT_TRUE (table[3].buffer.empty());
    // The 1001 values run from -50 to 50, so index 500 is x = 0.
    EXPECT_DOUBLE_EQ (table[0].buffer[500], 1.0);
}

TEST (TrainingFastExp, ReadValuesTakesOneValuePerLine)
{
    auto* file = std::tmpfile();
    // The blank third line counts as the value 0, and the last line counts although no line break
    // ends it.
    std::fputs ("1.5\n-2\n\n3e2", file);
    std::rewind (file);
    int count = 0;
    const auto values = readValues (file, count);
    std::fclose (file);

    EXPECT_EQ (count, 4);
    EXPECT_EQ (values, (std::vector<double> { 1.5, -2.0, 0.0, 300.0 }));
}
