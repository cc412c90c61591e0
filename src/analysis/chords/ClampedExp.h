#pragma once

/** The most negative argument the clamped exponential takes as it is: ln of the smallest normal
    double, so that exp of it is about 2.2250738585072014e-308 rather than an underflow to 0. */
inline constexpr double clampedExpMinimum = -708.3964185322641;

/** Above this argument the exponential is larger than any double. */
inline constexpr double clampedExpOverflow = 709.782712893384;

/** Replaces every value v by exp (max (v, clampedExpMinimum)) in place, with double accuracy (a few
    units in the last place): +infinity above clampedExpOverflow, not-a-number stays not-a-number.

    Written as plain loops over the whole array that the compiler turns into vector code, with no
    table and no allocation, so any number of threads may call it at once.
*/
void clampedExpInPlace (double* values, int count) noexcept;
