#include "analysis/chords/ClampedExp.h"

#include "analysis/chords/VectorClones.h"

#include <bit>
#include <cstdint>
#include <limits>

// exp (x) = 2^n * exp (r) with n the nearest integer to x / ln 2 and |r| <= ln 2 / 2. n comes from
// the rounding of the shifter addition (its low mantissa bits then hold n), 2^n is built in the
// exponent field, and exp (r) is its Taylor polynomial to degree 13, whose truncation error
// (|r|^14 / 14!) lies below 1e-17. All steps are branch-free so the loop vectorises.
LYREVALE_VECTOR_CLONES
void clampedExpInPlace (double* values, int count) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2High = 0.6931471803691238; // ln 2 in 33 significant bits: n * ln2High is exact
    constexpr double ln2Low = 1.9082149292705877e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const auto shifterBits = std::bit_cast<std::int64_t> (shifter);

    for (int i = 0; i < count; ++i)
    {
        const double v = values[i];
        double x = clampedExpMinimum > v ? clampedExpMinimum : v; // keeps a NaN
        x = x > clampedExpOverflow ? clampedExpOverflow : x;

        const double shifted = x * log2e + shifter;
        const double n = shifted - shifter;
        const double r = (x - n * ln2High) - n * ln2Low;

        double p = 1.0 / 6227020800.0; // 1/13!
        p = p * r + 1.0 / 479001600.0;
        p = p * r + 1.0 / 39916800.0;
        p = p * r + 1.0 / 3628800.0;
        p = p * r + 1.0 / 362880.0;
        p = p * r + 1.0 / 40320.0;
        p = p * r + 1.0 / 5040.0;
        p = p * r + 1.0 / 720.0;
        p = p * r + 1.0 / 120.0;
        p = p * r + 1.0 / 24.0;
        p = p * r + 1.0 / 6.0;
        p = p * r + 0.5;
        p = p * r + 1.0;
        p = p * r + 1.0;

        // n lies in -1022 … 1024; 2^n is applied as 2^a * 2^(n - a) with a = n / 2 rounded, both
        // normal doubles, so only the last multiplication rounds.
        const double halfShifted = n * 0.5 + shifter;
        const std::int64_t aBits = std::bit_cast<std::int64_t> (halfShifted) - shifterBits;
        const std::int64_t bBits = std::bit_cast<std::int64_t> (shifted) - shifterBits - aBits;
        const double scaleA = std::bit_cast<double> ((aBits + 1023) << 52);
        const double scaleB = std::bit_cast<double> ((bBits + 1023) << 52);

        values[i] = v > clampedExpOverflow ? infinity : (p * scaleA) * scaleB;
    }
}
