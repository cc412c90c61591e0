/*
 * Computes Kaiser windows and symmetric FIR taps from closed formulas. The window takes ratios of
 * a truncated Bessel series; the filter integrates a piecewise linear gain against cosines band by
 * band, then mirrors the cosine coefficients around the centre tap.
 */
#include "analysis/dsp/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace filter_design_detail
{
double sinc (double x)
{
    if (x == 0.0)
        return 1.0;

    const auto px = juce::MathConstants<double>::pi * x;
    return std::sin (px) / px;
}
} // namespace filter_design_detail

double bessel_i0 (double x)
{
    double sum = 1.0;
    double term = 1.0;

    for (int k = 1; k <= 25; ++k)
    {
        // term is (x / 2)^k / k!, built from the one before, and the series adds its square. For x
        // = 2 the sum runs 1, 2, 2.25 and so on, until a square falls below 1e-8 of the sum.
        term = term * (x * 0.5) / (double) k;
        const auto squared = term * term;
        sum += squared;

        if (squared < 1e-8 * sum)
            break;
    }

    return sum;
}

std::vector<double> kaiser_window (int n, double beta)
{
    jassert (n > 0 && n % 2 == 1);

    if (n == 1)
        return { 1.0 };

    const auto halfLength = (n - 1) / 2;
    const auto denominator = bessel_i0 (beta);
    const auto span = (double) (n - 1);

    std::vector<double> window ((size_t) n);

    for (int i = 0; i <= halfLength; ++i)
    {
        const auto ratio = 2.0 * (double) i / span;
        const auto value = bessel_i0 (beta * std::sqrt (1.0 - ratio * ratio)) / denominator;
        window[(size_t) (halfLength + i)] = value;
        window[(size_t) (halfLength - i)] = value;
    }

    return window;
}

std::vector<double> fir_least_squares (int order, const double (&edges)[4], const double (&amplitudes)[4])
{
    jassert (order >= 0 && order % 2 == 0);

    using filter_design_detail::sinc;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double oneOverFourPiSquared = 0.025330295910584444;

    const int half = order / 2;
    std::vector<double> b ((size_t) half + 1, 0.0);

    for (int band = 0; band < 4; band += 2)
    {
        // Halving turns edges given against half the sampling rate into cycles per sample, so 1
        // becomes 0.5.
        const auto f0 = edges[band] * 0.5;
        const auto f1 = edges[band + 1] * 0.5;

        // A band of zero width adds nothing to the integrals (and would divide by zero for its slope).
        if (f1 == f0)
            continue;

        const auto slope = (amplitudes[band + 1] - amplitudes[band]) / (f1 - f0);
        const auto intercept = amplitudes[band] - slope * f0;

        b[0] += slope * 0.5 * (f1 * f1 - f0 * f0) + intercept * (f1 - f0);

        for (int k = 1; k <= half; ++k)
        {
            const auto kd = (double) k;
            // Integral over the band of the gain line times cos (2 pi k f), by parts: the slope
            // gives the cosine difference, the edge gains the sinc terms.
            b[(size_t) k] +=
                slope * oneOverFourPiSquared * (std::cos (twoPi * kd * f1) - std::cos (twoPi * kd * f0)) / (kd * kd) +
                f1 * (slope * f1 + intercept) * sinc (2.0 * kd * f1) -
                f0 * (slope * f0 + intercept) * sinc (2.0 * kd * f0);
        }
    }

    std::vector<double> a ((size_t) half + 1);
    for (size_t k = 0; k < a.size(); ++k)
        a[k] = 4.0 * b[k];
    // The constant term has half the weight of the cosines. With gain 1 over edges 0, 0.5, 0.5, 1,
    // b[0] is 0.5 and the centre tap 1.
    a[0] *= 0.5;

    std::vector<double> coefficients ((size_t) order + 1);
    for (int i = 0; i < half; ++i)
        coefficients[(size_t) i] = a[(size_t) (half - i)] * 0.5;
    coefficients[(size_t) half] = a[0];
    for (int j = 1; j <= half; ++j)
        coefficients[(size_t) (half + j)] = a[(size_t) j] * 0.5;

    return coefficients;
}
