#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

/** One component of a chord model: a Gaussian with a diagonal covariance over `dimension`
    elements. Filled by the model-file readers, precomputed once, then only read.
*/
class Gaussian_Distribution
{
public:
    Gaussian_Distribution() = default;

    /** A component of the given dimension with zeroed mean, variance and inverseVariance. */
    explicit Gaussian_Distribution (std::int32_t dimension);

    /** After mean and variance are filled: inverseVariance[i] = 1 / variance[i] and normalizer =
        1 / sqrt (product of the variances). Variances are used as they stand: a zero variance
        makes both infinite, which every density of the mixture then shows. */
    void precompute();

    /** Reads the text form written by writeText: the dimension, one integer that is read and
        ignored, the means and the variances, whitespace-separated; then precomputes. False, with
        the component in an unspecified state, when a number is missing, the dimension is negative
        or larger than the text left in the stream could hold. */
    bool readText (std::istream& in);

    /** Writes the dimension, the integer 1, the means and the variances, each on its own line,
        with enough digits to read back the same doubles. */
    void writeText (std::ostream& out) const;

    std::int32_t dimension = 0;
    std::vector<double> mean;
    std::vector<double> variance;
    std::vector<double> inverseVariance;
    double normalizer = 0.0;
};
