/*
 * Evaluates, reads and writes a mixture of diagonal Gaussians. readText fills the weights and
 * components and ends with computeComponentFactors, which folds each weight and normalizer into
 * one factor and copies means and inverse variances into a padded layout. likelihood reads only
 * the factors and that packed copy, so a change to weights or components has no effect until
 * computeComponentFactors runs again. Each evaluation passes through componentExponents,
 * clampedExpInPlace and weightedSum, one run of components at a time.
 */
#include "analysis/chords/GaussianMixtureDiagonal.h"

#include "analysis/chords/ClampedExp.h"
#include "analysis/chords/StreamBytes.h"
#include "analysis/sections/files/BoundedStreamReader.h"
#include "analysis/chords/VectorClones.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace gaussian_mixture_detail
{
constexpr int lanes = 4; // the packed stride is a multiple of this many doubles

/** exponents[k] = -0.5 * sum_i (x[i] - means[i * stride + k])^2 * inverseVariances[i * stride + k]
    for k < count (a multiple of lanes). Blocks of components keep their sums in registers while
    the dimensions go by. */
LYREVALE_VECTOR_CLONES
void componentExponents (const double* x, const double* means, const double* inverseVariances, int stride,
                         int dimension, int count, double* exponents) noexcept
{
    int k0 = 0;

    for (; k0 < count; k0 += lanes)
    {
        double sums[lanes] = {};
        for (int i = 0; i < dimension; ++i)
        {
            const double xi = x[i];
            // Row i of the packed layout, moved on to the current block. With 6 components and a
            // stride of 8, the second block covers columns 4 to 7, of which 6 and 7 are padding.
            const double* m = means + (size_t) i * (size_t) stride + k0;
            const double* iv = inverseVariances + (size_t) i * (size_t) stride + k0;
            for (int j = 0; j < lanes; ++j)
            {
                const double d = xi - m[j];
                sums[j] += d * d * iv[j];
            }
        }
        for (int j = 0; j < lanes; ++j)
            exponents[k0 + j] = -0.5 * sums[j];
    }
}

/** sum_k factors[k] * terms[k], in four running sums. */
double weightedSum (const double* factors, const double* terms, int count) noexcept
{
    double sums[lanes] = {};
    int k = 0;

    for (; k + lanes <= count; k += lanes)
        for (int j = 0; j < lanes; ++j)
            sums[j] += factors[k + j] * terms[k + j];

    // The count here excludes padding, whose exponent of 0 would become a term of 1 and which has
    // no entry in the factors. With 6 terms, 0 to 3 go to the four sums and 4 and 5 to the first.
    for (; k < count; ++k)
        sums[0] += factors[k] * terms[k];

    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
} // namespace gaussian_mixture_detail

GaussianMixtureDiagonal::GaussianMixtureDiagonal (std::string n, std::int32_t count)
    : name (std::move (n)), numComponents (count)
{
}

void GaussianMixtureDiagonal::computeComponentFactors()
{
    // Resetting first means that a mixture without components reports dimension 0 and likelihood 0
    // instead of using an earlier layout.
    packedCount = packedStride = packedDimension = 0;
    packedMeans.clear();
    packedInverseVariances.clear();

    if (components.empty())
        return;

    jassert ((size_t) numComponents == components.size() && weights.size() == components.size());

    constexpr double twoPi = 6.283185307179586;
    const double scale = std::pow (twoPi, -0.5 * components.front().dimension);

    componentFactors.assign ((size_t) std::max (numComponents, 0), 0.0);
    // The smallest of the three sizes bounds every loop below, because the assertion above checks
    // nothing in a release build.
    const int count = (int) std::min ({ componentFactors.size(), components.size(), weights.size() });

    for (int k = 0; k < count; ++k)
        componentFactors[(size_t) k] = scale * weights[(size_t) k] * components[(size_t) k].normalizer;

    packedCount = count;
    // Rounds up to whole lanes: 6 components give (6 + 3) / 4 * 4 = 8, while 200 stay 200.
    packedStride = (count + gaussian_mixture_detail::lanes - 1) / gaussian_mixture_detail::lanes
                   * gaussian_mixture_detail::lanes;
    packedDimension = 0;
    for (int k = 0; k < count; ++k)
        packedDimension = std::max (packedDimension, (int) components[(size_t) k].mean.size());

    // Padding (beyond a component's own dimension, or beyond the last component) has mean 0 and
    // inverse variance 0, so it adds nothing to an exponent.
    packedMeans.assign ((size_t) packedDimension * (size_t) packedStride, 0.0);
    packedInverseVariances.assign (packedMeans.size(), 0.0);

    for (int k = 0; k < count; ++k)
    {
        const auto& c = components[(size_t) k];
        // Copies only the elements that both vectors really hold; the others keep their neutral
        // padding.
        const auto d = std::min ({ (size_t) std::max (c.dimension, 0), c.mean.size(), c.inverseVariance.size() });

        for (size_t i = 0; i < d; ++i)
        {
            packedMeans[i * (size_t) packedStride + (size_t) k] = c.mean[i];
            packedInverseVariances[i * (size_t) packedStride + (size_t) k] = c.inverseVariance[i];
        }
    }
}

double GaussianMixtureDiagonal::likelihood (const double* x) const noexcept
{
    alignas (64) double exponents[componentsPerRun];
    double p = 0.0;

    for (int start = 0; start < packedCount; start += componentsPerRun)
    {
        // componentsPerRun is a multiple of lanes, so paddedCount is one too, as
        // componentExponents requires. For 250 components the stride is 252: the first run takes
        // 200, the second has count 50 and paddedCount 52.
        const int count = std::min (componentsPerRun, packedCount - start);
        const int paddedCount = std::min (componentsPerRun, packedStride - start);

        gaussian_mixture_detail::componentExponents (x, packedMeans.data() + start,
                                                     packedInverseVariances.data() + start, packedStride,
                                                     packedDimension, paddedCount, exponents);
        clampedExpInPlace (exponents, paddedCount);
        p += gaussian_mixture_detail::weightedSum (componentFactors.data() + start, exponents, count);
    }

    if (! std::isfinite (p))
        std::cout << "ERROR [Gaussian_Distribution], [The covariance matrix is rank deficient], [result: " << p
                  << '\n';

    return p;
}

double GaussianMixtureDiagonal::likelihood (const std::vector<double>& x) const noexcept
{
    // The pointer overload reads packedDimension values without knowing the length, so it has to
    // be checked here.
    if (x.size() < (size_t) packedDimension)
    {
        jassertfalse;
        return std::numeric_limits<double>::quiet_NaN();
    }

    return likelihood (x.data());
}

bool GaussianMixtureDiagonal::readText (std::istream& in)
{
    std::int32_t count = 0;
    if (! (in >> count) || count < 0)
        return false;

    // The count is held against the text that is left before anything is sized by it, so an absurd
    // count returns false instead of requesting that much memory.
    const auto remaining = BoundedStreamReader (in).getRemaining();
    if ((std::int64_t) count > maxTextNumbers (remaining))
        return false;

    numComponents = count;
    weights.assign ((size_t) count, 0.0);
    for (auto& w : weights)
        in >> w;

    // Once an extraction fails the stream stays failed, so a single test after the loop covers all
    // the weights.
    if (! in)
        return false;

    components.clear();
    components.reserve ((size_t) count);

    for (int k = 0; k < count; ++k)
    {
        Gaussian_Distribution component;
        if (! component.readText (in))
            return false;

        // The factors take their power of 2 pi from the first component alone, so all components
        // must share its dimension.
        if (! components.empty() && component.dimension != components.front().dimension)
            return false;

        components.push_back (std::move (component));
    }

    computeComponentFactors();
    return true;
}

void GaussianMixtureDiagonal::writeText (std::ostream& out) const
{
    const auto oldPrecision = out.precision (std::numeric_limits<double>::max_digits10);

    out << numComponents << '\n';
    for (auto w : weights)
        out << w << ' ';
    out << '\n';

    // Restored before the components are written, since each of them sets and restores the
    // precision itself.
    out.precision (oldPrecision);

    for (const auto& c : components)
        c.writeText (out);
}
