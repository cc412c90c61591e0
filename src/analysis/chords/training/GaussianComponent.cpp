/*
 * Evaluates, samples, writes and reads one Gaussian with a separate standard deviation per
 * dimension. Since the dimensions are independent, the density is a product of one-dimensional
 * densities and the log density a sum. The fast density first collects all exponents in a caller's
 * buffer, so that one array call can exponentiate them together. The buffer length follows from
 * the dimension, so the two change together, in the constructor and in `read`.
 */
#include "analysis/chords/training/GaussianComponent.h"

#include "analysis/chords/training/FastExp.h"
#include "analysis/chords/training/ModelTextReader.h"
#include "analysis/chords/training/TrainingLog.h"

#include <cmath>
#include <stdexcept>

namespace gaussian_component_detail
{
// These are 1 / sqrt (2 pi) and sqrt (2 pi), the normalising factor of a one-dimensional Gaussian
// and its inverse.
constexpr double inverseSqrtTwoPi = 0.3989422804014327;
constexpr double sqrtTwoPi = 2.5066282746310002;
} // namespace gaussian_component_detail

GaussianComponent::GaussianComponent (int dimension, int type)
    : dim (dimension)
    , covarianceType (type)
    , workLength (workLengthFor (dimension))
{
    if (type != COVTYPE_DIAGONAL)
    {
        training_log::print ("%s\n", "only diagonal matrix supported.");
        throw std::runtime_error ("only diagonal matrix supported.");
    }
    if (dimension < 0)
        throw std::invalid_argument ("a Gaussian needs a dimension of at least 0");

    // The deviations start at 0 as placeholders and must be set before a density is asked for,
    // since the densities divide by them.
    mean.assign ((size_t) dim, 0.0);
    sigma.assign ((size_t) dim, 0.0);
}

void GaussianComponent::checkImplemented() const
{
    // Type values other than these two return normally. The callers then answer with a neutral
    // value: 0 for a log density, 1 for a density, no values for a sample.
    if (covarianceType == COVTYPE_SPHERICAL)
        throw std::runtime_error ("COVTYPE_SPHERICAL not implemented");
    if (covarianceType == COVTYPE_FULL)
        throw std::runtime_error ("COVTYPE_FULL not implemented");
}

double GaussianComponent::log_density (const std::vector<double>& x) const
{
    checkImplemented();
    if (covarianceType != COVTYPE_DIAGONAL)
        return 0.0;

    // At distance 1 from the mean with deviation 1, one dimension adds -0.9189 - 0.5 = -1.4189,
    // the logarithm of the 0.2420 that `density` gives there.
    double sum = 0.0;
    for (int d = 0; d < dim; ++d)
    {
        const double scaled = sigma[(size_t) d] * gaussian_component_detail::sqrtTwoPi;
        const double difference = x[(size_t) d] - mean[(size_t) d];
        sum += -std::log (scaled > 0.0 ? scaled : 1e-15)
               - difference * difference / (2.0 * sigma[(size_t) d] * sigma[(size_t) d]);
    }
    return sum;
}

double GaussianComponent::density (const std::vector<double>& x) const
{
    checkImplemented();
    if (covarianceType != COVTYPE_DIAGONAL)
        return 1.0;

    double product = 1.0;
    for (int d = 0; d < dim; ++d)
    {
        const double s = sigma[(size_t) d];
        const double difference = x[(size_t) d] - mean[(size_t) d];
        product *= gaussian_component_detail::inverseSqrtTwoPi / s
                   * std::exp (-difference * difference / (2.0 * s * s));
    }
    return product;
}

double GaussianComponent::density_fast (const std::vector<double>& x, double* scratch) const
{
    checkImplemented();
    if (covarianceType != COVTYPE_DIAGONAL)
        return 1.0;

    for (int d = 0; d < dim; ++d)
    {
        const double s = sigma[(size_t) d];
        const double difference = x[(size_t) d] - mean[(size_t) d];
        // The minus sign sits in the divisor: a difference of 3 with deviation 1 gives 9 / -2 =
        // -4.5.
        scratch[d] = difference * difference / (-2.0 * s * s);
    }
    // The array exponential works on groups of four and also rewrites the elements after the last
    // dimension. Setting them to 0 gives it defined input, and the product below leaves them out.
    for (int d = dim; d < workLength; ++d)
        scratch[d] = 0.0;

    // Exponents below about -708.4 are clamped, so a very distant coordinate yields a tiny
    // positive factor where the exact exponential could reach 0.
    expSimd5 (scratch, workLength);

    double product = 1.0;
    for (int d = 0; d < dim; ++d)
        product *= gaussian_component_detail::inverseSqrtTwoPi / sigma[(size_t) d] * scratch[d];
    return product;
}

std::vector<double> GaussianComponent::sample()
{
    checkImplemented();
    if (covarianceType != COVTYPE_DIAGONAL)
        return {};

    std::vector<double> x ((size_t) dim);
    // Scales and shifts a standard normal draw per dimension. Drawing uses the component's own
    // random source, so unlike the densities this method is not const.
    for (int d = 0; d < dim; ++d)
        x[(size_t) d] = mean[(size_t) d] + sigma[(size_t) d] * random.normal();
    return x;
}

void GaussianComponent::write (std::ostream& out) const
{
    // The dimension is written from its own field, so it must equal the lengths of mean and sigma
    // for `read` to accept the text.
    out << dim << " " << covarianceType << std::endl;
    for (const auto value : mean)
        out << value << " ";
    out << std::endl;

    if (covarianceType == COVTYPE_DIAGONAL)
    {
        for (const auto value : sigma)
            out << value << " ";
        out << std::endl;
    }
    else if (covarianceType == COVTYPE_FULL)
    {
        for (const auto& row : fullCovariance)
        {
            for (const auto value : row)
                out << value << " ";
            out << std::endl;
        }
    }
}

void GaussianComponent::read (ModelTextReader& reader, int requiredDim)
{
    const int newDim = reader.readInt ("the dimension of a component");
    if (newDim < 0)
        reader.fail ("a component's dimension cannot be negative");
    // A negative requiredDim switches this check off, as the mixture does for its first component.
    if (requiredDim >= 0 && newDim != requiredDim)
        reader.fail ("this component has " + std::to_string (newDim) + " dimensions where the first has "
                     + std::to_string (requiredDim));

    const int type = reader.readInt ("the covariance type of a component");
    if (type == COVTYPE_SPHERICAL)
        throw std::runtime_error ("COVTYPE_SPHERICAL not implemented");
    if (type == COVTYPE_FULL)
        throw std::runtime_error ("COVTYPE_FULL not implemented");
    if (type != COVTYPE_DIAGONAL)
        reader.fail ("unknown covariance type " + std::to_string (type));

    // Grown number by number, so a count that the file does not back with numbers allocates nothing.
    std::vector<double> newMean, newSigma;
    for (int d = 0; d < newDim; ++d)
        newMean.push_back (reader.readReal ("a mean"));
    for (int d = 0; d < newDim; ++d)
    {
        newSigma.push_back (reader.readReal ("a standard deviation"));
        if (newSigma.back() < 0.0)
            reader.fail ("a standard deviation cannot be negative");
    }

    // Reached only after every number has been accepted, so a failure above leaves the component
    // unchanged. The work length must follow the new dimension, because `density_fast` pads and
    // exponentiates that many elements.
    dim = newDim;
    covarianceType = type;
    workLength = workLengthFor (dim);
    mean = std::move (newMean);
    sigma = std::move (newSigma);
}
