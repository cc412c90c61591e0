#pragma once

#include "analysis/chords/Gaussian_Distribution.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/** One chord model: a mixture of diagonal Gaussians over chroma vectors.

    Built by a reader (set numComponents and weights, append precomputed components, then call
    computeComponentFactors), after which it is only read, from any number of threads at once.
    The density is linear, not a logarithm: the classifier compares and normalises the raw values.
*/
class GaussianMixtureDiagonal
{
public:
    /** An empty mixture; readers pass an empty name and 0 and fill both later. */
    GaussianMixtureDiagonal (std::string name, std::int32_t numComponents);

    /** After every component is filled and precomputed: componentFactors[k] = (2 pi)^(-D/2) *
        weights[k] * components[k].normalizer, with D the first component's dimension. Does nothing
        for a mixture without components. Also lays the components out for likelihood().
    */
    void computeComponentFactors();

    /** The mixture density p(x) = sum_k componentFactors[k] * exp (max (e_k, clampedExpMinimum)),
        e_k = -0.5 * sum_i (x[i] - mean_k[i])^2 * inverseVariance_k[i] over the component's own
        dimension. A result that is not finite is written to standard output as an error line and
        returned all the same. Allocates nothing.

        x must hold at least getDimension() values; only those are read.
    */
    double likelihood (const double* x) const noexcept;

    /** As above; a vector shorter than getDimension() is a programming error and gives NaN. */
    double likelihood (const std::vector<double>& x) const noexcept;

    /** The largest dimension of the components (all are equal in a model read from a file); 0
        before computeComponentFactors or without components. */
    int getDimension() const noexcept { return packedDimension; }

    /** Reads the text form: the component count K, K weights, then K components in the text form
        of Gaussian_Distribution; then precomputes everything. The caller sets the name. False when
        the text ends early or holds a number that cannot be read, a negative count, counts larger
        than the rest of the stream could hold, or components of different dimensions.
    */
    bool readText (std::istream& in);

    /** Writes the form that readText reads, with enough digits to read back the same doubles. */
    void writeText (std::ostream& out) const;

    std::string name;
    std::int32_t numComponents = 0;
    std::vector<double> weights;
    std::vector<Gaussian_Distribution> components;
    std::vector<double> componentFactors;

    /** The exponents of this many components are kept on the stack at once; larger mixtures are
        evaluated in runs of this size. */
    static constexpr int componentsPerRun = 200;

private:
    // The components dimension by dimension (element i of component k at i * packedStride + k,
    // the stride rounded up to whole vectors and the padding zero), so that one pass over the
    // components runs in vector registers.
    int packedCount = 0;
    int packedStride = 0;
    int packedDimension = 0;
    std::vector<double> packedMeans;
    std::vector<double> packedInverseVariances;
};

/** One model set: the mixtures of one chroma sub-band in stored order, shared read-only by the
    model data and the classifiers; the mixtures die with the last holder. */
using GmmModelSet = std::shared_ptr<std::vector<std::unique_ptr<GaussianMixtureDiagonal>>>;
