#pragma once

#include "analysis/chords/training/RandomSource.h"

#include <ostream>
#include <vector>

class ModelTextReader;

/** Covariance types of the training package's Gaussians; only the diagonal one is implemented. */
constexpr int COVTYPE_SPHERICAL = 0;
constexpr int COVTYPE_DIAGONAL = 1;
constexpr int COVTYPE_FULL = 2;

/** One Gaussian of a mixture: a mean and one standard deviation (not variance) per dimension.
    The densities are read-only and may run on many threads at once; `sample` draws from the component's
    own random source and must not run concurrently on one component.
*/
class GaussianComponent
{
public:
    /** Throws std::runtime_error "only diagonal matrix supported." for any type but COVTYPE_DIAGONAL. */
    GaussianComponent (int dim, int covarianceType);

    /** Sum over d of -ln (sigma_d sqrt (2 pi)) - (x_d - mean_d)^2 / (2 sigma_d^2); a zero sigma counts as
        1e-15 in the logarithm. */
    double log_density (const std::vector<double>& x) const;

    /** Product over d of the normal densities (1 for dim 0); non-finite for a zero sigma. */
    double density (const std::vector<double>& x) const;

    /** `density` through the fast exponential; scratch holds at least `workLength` reals. */
    double density_fast (const std::vector<double>& x, double* scratch) const;

    /** mean_d + sigma_d z_d with fresh standard normal deviates z_d. */
    std::vector<double> sample();

    /** Three lines of the model text file: "D type", the means, the standard deviations. */
    void write (std::ostream& out) const;

    /** Reads the dimension, type, means and standard deviations; throws ModelFileError for text that is
        not a component (or whose dimension is not `requiredDim`, when that is 0 or more), and
        std::runtime_error "COVTYPE_SPHERICAL not implemented" or "COVTYPE_FULL not implemented" for those
        types. The component is unchanged when reading fails. */
    void read (ModelTextReader& reader, int requiredDim = -1);

    /** 4 x ceil (D / 4): the scratch length of the four-wide fast exponential. */
    static int workLengthFor (int dim) noexcept { return (dim + 3) / 4 * 4; }

    int dim;
    int covarianceType;
    std::vector<double> mean;
    std::vector<double> sigma;
    std::vector<std::vector<double>> fullCovariance; // written for COVTYPE_FULL, never filled here
    RandomSource random;
    int workLength;

private:
    /** Throws the refusal text of the spherical and full types. */
    void checkImplemented() const;
};
