/*
 * Reads and writes one diagonal Gaussian as text and derives the inverse variances and the
 * normalizer that its density needs. readText rebuilds the object from the dimension it reads, and
 * calls precompute only after all variances have passed the check.
 */
#include "analysis/chords/Gaussian_Distribution.h"

#include "analysis/chords/StreamBytes.h"
#include "analysis/sections/files/BoundedStreamReader.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

Gaussian_Distribution::Gaussian_Distribution (std::int32_t d)
    : dimension (d), mean ((size_t) std::max (d, 0)), variance (mean.size()), inverseVariance (mean.size())
{
}

void Gaussian_Distribution::precompute()
{
    inverseVariance.resize (variance.size());
    double product = 1.0;

    for (size_t i = 0; i < variance.size(); ++i)
    {
        inverseVariance[i] = 1.0 / variance[i];
        product *= variance[i];
    }

    // Variances 4 and 9 have the product 36, which gives a normalizer of 1 / 6.
    normalizer = 1.0 / std::sqrt (product);
}

bool Gaussian_Distribution::readText (std::istream& in)
{
    std::int32_t d = 0, ignored = 0;
    if (! (in >> d >> ignored) || d < 0)
        return false;

    const auto remaining = BoundedStreamReader (in).getRemaining();
    // Means and variances take d numbers each. The product is formed in 64 bits because 2 * d can
    // exceed 32, and it is tested before the vectors are allocated.
    if (2 * (std::int64_t) d > maxTextNumbers (remaining))
        return false;

    *this = Gaussian_Distribution (d);

    for (auto& m : mean)
        in >> m;
    for (auto& v : variance)
        in >> v;

    if (! in)
        return false;

    // A variance that is not above 0 makes every density of the component no number.
    if (! std::all_of (variance.begin(), variance.end(), [] (double v) { return std::isfinite (v) && v > 0.0; }))
        return false;

    precompute();
    return true;
}

void Gaussian_Distribution::writeText (std::ostream& out) const
{
    const auto oldPrecision = out.precision (std::numeric_limits<double>::max_digits10);

    out << dimension << ' ' << 1 << '\n';
    for (auto m : mean)
        out << m << ' ';
    out << '\n';
    for (auto v : variance)
        out << v << ' ';
    out << '\n';

    out.precision (oldPrecision);
}
