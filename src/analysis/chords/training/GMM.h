#pragma once

#include "analysis/chords/training/GaussianComponent.h"
#include "analysis/chords/training/SparseData.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/** A Gaussian mixture with diagonal covariances: weighted components, their densities and
    log-probabilities (exact, or fast through the array exponential), and the model text file:

        K
        w_1 ... w_K
        then per component:  D type / D means / D standard deviations

    Reals are written with the stream's default formatting (six significant digits). A model is read-only
    while it is evaluated, so any number of threads may score points at once, each with its own scratch.
*/
class GMM
{
public:
    /** Throws std::runtime_error "only diagonal matrix supported." for any type but COVTYPE_DIAGONAL. */
    GMM (int numComponents, int covarianceType);

    /** Reads a model text file; throws ModelFileError when it cannot be opened or read (see `read`). */
    explicit GMM (const std::string& fileName);

    /** Replaces the model by the one in the stream. A stream that is not a whole, well-formed model throws
        ModelFileError naming the line; the spherical and full types throw their "not implemented" texts.
        Either way the message goes to the training log as "error loading gmm: ..." and the model is left as
        it was. All components must share one dimension. */
    void read (std::istream& in);

    void write (std::ostream& out) const;

    /** Sum over k of weight_k x density_k (x). */
    double probability_of (const std::vector<double>& x) const;

    /** ln of `probability_of`, with 1e-15 for a sum that is not above 0. */
    double log_probability_of (const std::vector<double>& x) const;

    /** As above through the fast density; scratch holds at least the first component's workLength reals. */
    double log_probability_of (const std::vector<double>& x, double* scratch) const;

    /** Sums over the rows (0 for none). */
    double log_probability_of (const CentroidMatrix& rows) const;
    double log_probability_of (const CentroidMatrix& rows, double* scratch) const;

    /** The rows' total log-probability, scored on `threads` workers. */
    double log_probability_of (const CentroidMatrix& rows, int threads) const;

    /** Every row's log-probability into out, scored on `threads` workers. */
    void log_probability_of (const CentroidMatrix& rows, std::vector<double>& out, int threads) const;

    /** Sum over k of weight_k x `gaussianDensity` (x, mean_k, sigma_k^2). */
    double probability_of_variance (const std::vector<double>& x) const;

    /** Divides every weight by the sum of the weights. */
    void normalize_weights();

    /** The scratch length of the fast scores (0 for a model without components). */
    int getWorkLength() const noexcept { return components.empty() ? 0 : components.front()->workLength; }

    int numComponents;
    int covarianceType;
    int dim = 0;
    std::vector<double> weights;
    std::vector<std::unique_ptr<GaussianComponent>> components;
};

/** exp (-0.5 sum (x_d - m_d)^2 / v_d) / ((2 pi)^(D/2) sqrt (prod v_d)); a result that is not finite is
    reported on standard error and still returned. */
double gaussianDensity (const double* x, const double* m, const double* v, int D);

/** -D ln (2 pi) / 2 - (ln (prod v_d) + sum (x_d - m_d)^2 / v_d) / 2. */
double gaussianLogDensity (const double* x, const double* m, const double* v, int D);

/** out[i] := log-probability of row i under the mixture, scored in chunks on a pool of `threads` workers;
    complete when it returns. */
void threaded_log_probability_of (const GMM& gmm, const CentroidMatrix& rows, std::vector<double>& out, int threads);

/** Sum of `threaded_log_probability_of`. */
double total_log_probability_of (const GMM& gmm, const CentroidMatrix& rows, int threads);
