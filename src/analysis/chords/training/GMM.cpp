/*
 * Evaluates a weighted sum of diagonal Gaussians and moves the model to and from its text form.
 * Reading builds weights and components in local variables and installs them once the whole text
 * has been accepted. Scoring takes a point, adds weight times density over the components and
 * takes the logarithm; the variants with a scratch buffer use the approximate exponential instead
 * of the exact one. The threaded functions split the rows into chunks, give each chunk its own
 * scratch and share the model between workers, so it must not change while they run.
 */
#include "analysis/chords/training/GMM.h"

#include "analysis/chords/training/ModelTextReader.h"
#include "analysis/chords/training/Threadpool.h"
#include "analysis/chords/training/TrainingLog.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <stdexcept>

// Only the component count is stored here. The weights and components stay empty until `read` or a
// trainer fills them, and a model in that state scores every point as an empty sum.
GMM::GMM (int k, int type)
    : numComponents (k)
    , covarianceType (type)
{
    if (type != COVTYPE_DIAGONAL)
    {
        training_log::print ("%s\n", "only diagonal matrix supported.");
        throw std::runtime_error ("only diagonal matrix supported.");
    }
    if (k < 0)
        throw std::invalid_argument ("a mixture cannot have a negative number of components");
}

GMM::GMM (const std::string& fileName)
    : numComponents (0)
    , covarianceType (COVTYPE_DIAGONAL)
{
    std::ifstream in (fileName);
    if (! in)
        throw ModelFileError (0, "cannot open the model file " + fileName);

    // The line number is kept and the file name is put in front of the message. Other exceptions,
    // such as the one for a covariance type that is not implemented, pass through without the file
    // name.
    try
    {
        read (in);
    }
    catch (const ModelFileError& e)
    {
        throw ModelFileError (e.getLine(), fileName + ": " + e.what());
    }
}

void GMM::read (std::istream& in)
{
    try
    {
        ModelTextReader reader (in);
        const int k = reader.readInt ("the number of components");
        if (k < 0)
            reader.fail ("the number of components cannot be negative");

        std::vector<double> newWeights;
        for (int i = 0; i < k; ++i)
        {
            newWeights.push_back (reader.readReal ("a weight"));
            if (newWeights.back() < 0.0)
                reader.fail ("a weight cannot be negative");
        }

        std::vector<std::unique_ptr<GaussianComponent>> newComponents;
        int newDim = 0;
        for (int i = 0; i < k; ++i)
        {
            auto component = std::make_unique<GaussianComponent> (newDim, COVTYPE_DIAGONAL);
            // The first component may have any dimension, which -1 requests; each later one must
            // repeat the dimension that the first one set.
            component->read (reader, i > 0 ? newDim : -1);
            newDim = component->dim;
            newComponents.push_back (std::move (component));
        }

        // Nothing above has touched the members, and moving the vectors cannot throw, so a failed
        // read leaves the old model whole. A count of 0 is accepted and gives dimension 0.
        numComponents = k;
        dim = newDim;
        weights = std::move (newWeights);
        components = std::move (newComponents);
    }
    catch (const std::exception& e)
    {
        training_log::print ("error loading gmm: %s\n", e.what());
        throw;
    }
}

void GMM::write (std::ostream& out) const
{
    // The count comes from numComponents but the lists come from the vectors, so all three must
    // agree for `read` to take the text back.
    out << numComponents << std::endl;
    for (const auto weight : weights)
        out << weight << " ";
    out << std::endl;
    for (const auto& component : components)
        component->write (out);
}

double GMM::probability_of (const std::vector<double>& x) const
{
    double sum = 0.0;
    for (size_t k = 0; k < components.size(); ++k)
        sum += weights[k] * components[k]->density (x);
    return sum;
}

double GMM::log_probability_of (const std::vector<double>& x) const
{
    const double sum = probability_of (x);
    // When every density underflows to 0 the result is ln 1e-15, about -34.54, instead of minus
    // infinity. The comparison is also false for NaN, which therefore gets the same value.
    return std::log (sum > 0.0 ? sum : 1e-15);
}

double GMM::log_probability_of (const std::vector<double>& x, double* scratch) const
{
    double sum = 0.0;
    // One buffer serves all components in turn, because each density call overwrites it before
    // using it.
    for (size_t k = 0; k < components.size(); ++k)
        sum += weights[k] * components[k]->density_fast (x, scratch);
    return std::log (sum > 0.0 ? sum : 1e-15);
}

double GMM::log_probability_of (const CentroidMatrix& rows) const
{
    double sum = 0.0;
    for (const auto& row : rows)
        sum += log_probability_of (row);
    return sum;
}

double GMM::log_probability_of (const CentroidMatrix& rows, double* scratch) const
{
    double sum = 0.0;
    for (const auto& row : rows)
        sum += log_probability_of (row, scratch);
    return sum;
}

double GMM::log_probability_of (const CentroidMatrix& rows, int threads) const
{
    return total_log_probability_of (*this, rows, threads);
}

void GMM::log_probability_of (const CentroidMatrix& rows, std::vector<double>& out, int threads) const
{
    threaded_log_probability_of (*this, rows, out, threads);
}

double GMM::probability_of_variance (const std::vector<double>& x) const
{
    double sum = 0.0;
    for (size_t k = 0; k < components.size(); ++k)
    {
        const auto& component = *components[k];
        std::vector<double> variance (component.sigma.size());
        // The components store standard deviations while `gaussianDensity` expects variances,
        // hence the squares.
        for (size_t d = 0; d < variance.size(); ++d)
            variance[d] = component.sigma[d] * component.sigma[d];
        sum += weights[k] * gaussianDensity (x.data(), component.mean.data(), variance.data(), component.dim);
    }
    return sum;
}

void GMM::normalize_weights()
{
    // Weights 2 and 6 become 0.25 and 0.75. The total must not be 0.
    const double total = std::accumulate (weights.begin(), weights.end(), 0.0);
    for (auto& weight : weights)
        weight /= total;
}

namespace gmm_detail
{
/** Sum of (x_d - m_d)^2 / v_d, and the product of the v_d. */
void varianceTerms (const double* x, const double* m, const double* v, int D, double& exponent, double& product)
{
    exponent = 0.0;
    product = 1.0;
    for (int d = 0; d < D; ++d)
    {
        const double difference = x[d] - m[d];
        exponent += difference * difference / v[d];
        product *= v[d];
    }
}
} // namespace gmm_detail

double gaussianDensity (const double* x, const double* m, const double* v, int D)
{
    double exponent = 0.0, product = 1.0;
    gmm_detail::varianceTerms (x, m, v, D, exponent, product);

    // The constant is 2 pi. Dividing by 2.0 keeps the half for odd D: three dimensions need the
    // power 1.5, not 1.
    const double result = std::exp (-0.5 * exponent) / (std::pow (6.283185307179586, D / 2.0) * std::sqrt (product));
    if (! std::isfinite (result))
        std::fprintf (stderr, "[Gaussian Distribution], [The covariance matrix is rank deficient], [result: %lf]\n",
                      result);
    return result;
}

double gaussianLogDensity (const double* x, const double* m, const double* v, int D)
{
    double exponent = 0.0, product = 1.0;
    gmm_detail::varianceTerms (x, m, v, D, exponent, product);
    // The constant is ln (2 pi) / 2. No exponential is taken, so a distant point keeps a finite,
    // large negative value where the density itself would underflow to 0.
    return -D * 0.9189385332046727 - 0.5 * (std::log (product) + exponent);
}

void threaded_log_probability_of (const GMM& gmm, const CentroidMatrix& rows, std::vector<double>& out, int threads)
{
    if (threads < 1)
        throw std::invalid_argument ("scoring needs at least one thread");

    const int n = (int) rows.size();
    out.resize ((size_t) n);
    if (n == 0)
        return;

    const sparse_data::Chunking chunking (n, threads);
    // A buffer per chunk keeps concurrent tasks from overwriting each other's exponents. It is
    // declared outside the pool's block so that it outlives the workers that refer to it.
    std::vector<std::vector<double>> scratch ((size_t) chunking.getNumChunks(),
                                              std::vector<double> ((size_t) gmm.getWorkLength(), 0.0));
    {
        ThreadLib::Threadpool pool (threads);
        for (int c = 0; c < chunking.getNumChunks(); ++c)
        {
            const int begin = chunking.begin (c), end = chunking.end (c);
            // The futures are dropped: destroying the pool waits for every task.
            pool.enqueue (
                [&, c, begin, end] {
                    for (int i = begin; i < end; ++i)
                        out[(size_t) i] = gmm.log_probability_of (rows[(size_t) i], scratch[(size_t) c].data());
                },
                1);
        }
    }
}

double total_log_probability_of (const GMM& gmm, const CentroidMatrix& rows, int threads)
{
    std::vector<double> values;
    threaded_log_probability_of (gmm, rows, values, threads);
    // Adding up in row order after all scores are ready makes the total independent of the order
    // in which the workers finish.
    return std::accumulate (values.begin(), values.end(), 0.0);
}
