/*
 * Fits a diagonal Gaussian mixture by expectation maximisation. Training checks the rows, sets
 * starting means, deviations and weights, then repeats an iteration that turns densities into
 * responsibilities and re-estimates the model from them. The responsibilities, the component
 * masses and the pointer to the caller's model are shared by the steps, so they must run in the
 * order used here: responsibilities, masses, weights, means, variances. Each parallel step builds
 * its own worker pool, whose destruction is the barrier before the next step reads the results.
 */
#include "analysis/chords/training/GMMTrainerBaseline.h"

#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/KMeansIISolver.h"
#include "analysis/chords/training/ScopeTimer.h"
#include "analysis/chords/training/Threadpool.h"
#include "analysis/chords/training/TrainingLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <stdexcept>

GMMTrainerBaseline::GMMTrainerBaseline (int iterations, double varianceFloor, double convergenceThreshold,
                                        int kMeansInit, int threadCount, int verbosityLevel)
    : maxIterations (iterations)
    , minVariance (varianceFloor)
    , threshold (convergenceThreshold)
    , initWithKMeans (kMeansInit)
    , threads (threadCount)
    , verbosity (verbosityLevel)
{
    if (threads < 1)
        throw std::invalid_argument ("the trainer needs at least one thread");
    // The negated comparison also rejects NaN, which a plain `<= 0` test would let through. A
    // floor above 0 keeps the fitted deviations above 0, and the densities divide by them.
    if (! (minVariance > 0.0) || ! std::isfinite (minVariance))
        throw std::invalid_argument ("the variance floor must be a number above 0");
}

void GMMTrainerBaseline::train (GMM& model, const CentroidMatrix& rows)
{
    if (rows.empty())
    {
        training_log::print ("%s\n", "X.size() == 0");
        throw std::runtime_error ("X.size() == 0");
    }
    if (model.numComponents < 1)
        throw std::invalid_argument ("a mixture to train needs at least one component");

    // The first row sets the width that the later loops use to index every row, so a shorter row
    // would be read past its end. The checks come before any change to the model, so refused data
    // leaves it as it was.
    const size_t width = rows.front().size();
    if (width == 0)
        throw std::invalid_argument ("the training rows hold no values");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].size() != width)
            throw std::invalid_argument ("training row " + std::to_string (i + 1) + " has "
                                         + std::to_string (rows[i].size()) + " values where the first has "
                                         + std::to_string (width));
        // A single NaN or infinity would spread through the sums into the means and deviations of
        // the components.
        for (const auto value : rows[i])
            if (! std::isfinite (value))
                throw std::invalid_argument ("training row " + std::to_string (i + 1) + " holds a value that is "
                                             "not a finite number");
    }

    // The steps below work on the caller's model through this pointer, so the model must stay
    // alive throughout training, and `init`, `iteration` and `dumpModel` rely on the pointer being
    // set.
    gmm = &model;
    dim = (int) width;
    model.dim = dim;
    model.components.clear();

    init (rows);

    const size_t k = (size_t) model.numComponents, n = rows.size();
    // Stored by component first, then by row, so that the density step can give each task whole
    // columns that no other task writes.
    responsibilities.assign (k, std::vector<double> (n, 0.0));
    pointNorm.assign (n, 0.0);
    componentMass.assign (k, 0.0);

    // The lowest finite value makes the first check pass as a huge gain, so training cannot stop
    // before there are two real measurements to compare.
    double previous = -DBL_MAX;
    for (int iter = 0; iter < maxIterations; ++iter)
    {
        ScopeTimer iterationTimer ("iteration total time", verbosity >= 2);

        const auto start = ScopeTimer::nowMilliseconds();
        iteration (rows);
        if (verbosity >= 1)
            training_log::print ("iteration time: %.3lfs\n", (double) (ScopeTimer::nowMilliseconds() - start) * 0.001);

        // True for iter 1, 3, 5 and so on, that is after the second, fourth and sixth iterations.
        // With maxIterations 5 the last dump and check follow the fourth, and the fifth still
        // updates the model.
        if (iter % 2 == 1)
        {
            dumpModel();

            const auto scoringStart = ScopeTimer::nowMilliseconds();
            const double ll = total_log_probability_of (model, rows, threads);
            if (verbosity >= 1)
            {
                training_log::print ("log_probability_of time: %.3lfs\n",
                                     (double) (ScopeTimer::nowMilliseconds() - scoringStart) * 0.001);
                training_log::print ("iter %d: ll %lf\n", iter, ll);
            }

            // Training goes on if either the relative change or the gain reaches the threshold.
            // With 0.01 and a previous value of -1000, a new value of -999.9 gains 0.1 and
            // continues, while -999.995 gains 0.005 and stops. The second test is signed, so a
            // drop can continue only through the relative test.
            if (std::abs (ll - previous) / std::abs (ll) >= threshold || ll - previous >= threshold)
            {
                previous = ll;
            }
            else
            {
                if (verbosity >= 1)
                    training_log::print ("too small log likelihood increment, abort iteration.\n");
                return;
            }
        }
    }
}

void GMMTrainerBaseline::dumpModel() const
{
    if (dumpFile.empty())
        return;

    training_log::print ("dumping model to %s ...\n", dumpFile.c_str());
    // Truncating means the file holds just the latest model, not a series of them.
    std::ofstream out (dumpFile, std::ios::trunc);
    if (! out)
        return; // training goes on without its intermediate copy

    gmm->write (out);
    training_log::print ("model dumped to %s ...\n", dumpFile.c_str());
}

void GMMTrainerBaseline::init (const CentroidMatrix& rows)
{
    const size_t n = rows.size(), d = (size_t) dim;
    const int k = gmm->numComponents;

    std::vector<double> mean (d, 0.0);
    for (const auto& row : rows)
        for (size_t j = 0; j < d; ++j)
            mean[j] += row[j];
    for (auto& value : mean)
        value /= (double) n;

    // A single row has no spread; the floor below then gives every deviation its least value.
    std::vector<double> deviation (d, 0.0);
    for (const auto& row : rows)
        for (size_t j = 0; j < d; ++j)
            deviation[j] += (row[j] - mean[j]) * (row[j] - mean[j]);
    const double floor = std::sqrt (minVariance);
    // This is the sample deviation with divisor n - 1: values 1 and 3 have mean 2 and squared
    // differences summing to 2, giving sqrt (2 / 1), about 1.414. The divisor is held at 1 or more
    // so that a single row does not divide by 0.
    for (auto& value : deviation)
        value = std::max (std::sqrt (value / (double) std::max<size_t> (n - 1, 1)), floor);

    gmm->components.clear();
    for (int c = 0; c < k; ++c)
        gmm->components.push_back (std::make_unique<GaussianComponent> (dim, gmm->covarianceType));

    if (initWithKMeans != 0)
    {
        KMeansIISolver solver (threads, 2.0, 2.0);
        SparseDataset points;
        toSparseFull (rows, points);
        CentroidMatrix centres;
        solver.cluster (points, centres, k);
        for (int c = 0; c < k; ++c)
        {
            auto& target = gmm->components[(size_t) c]->mean;
            const auto& centre = centres[(size_t) c];
            // The copy stops at the shorter of the two lengths. Where a centre has fewer than d
            // values, the remaining means keep the 0 from the component's constructor.
            std::copy (centre.begin(), centre.begin() + (std::ptrdiff_t) std::min (centre.size(), d), target.begin());
        }
    }
    else
    {
        for (int c = 0; c < k; ++c)
            gmm->components[(size_t) c]->mean = rows[std::min ((size_t) (random.uniform() * (double) n), n - 1)];
    }

    // Every component starts with the spread of the whole data set; only the means tell them apart
    // at first.
    for (auto& component : gmm->components)
        component->sigma = deviation;

    gmm->weights.assign ((size_t) k, 1.0 / k);
    gmm->normalize_weights();
}

void GMMTrainerBaseline::iteration (const CentroidMatrix& rows)
{
    const bool timed = verbosity >= 2;
    const int k = gmm->numComponents;
    const int n = (int) rows.size();

    {
        ScopeTimer timer ("calculate probability of y given x", timed);
        // Kept for `update_weights`, which is not given the rows.
        pointCount = n;
        const sparse_data::Chunking chunking (k, threads);
        std::vector<std::vector<double>> scratch ((size_t) chunking.getNumChunks(),
                                                  std::vector<double> ((size_t) gmm->getWorkLength(), 0.0));
        // Declared last in the block, so it is destroyed first: the tasks have finished before the
        // scratch and chunking they refer to go away, and before the next step reads the columns.
        ThreadLib::Threadpool pool (threads);
        for (int c = 0; c < chunking.getNumChunks(); ++c)
            pool.enqueue (
                [&, c] {
                    auto* work = scratch[(size_t) c].data();
                    for (int j = chunking.begin (c); j < chunking.end (c); ++j)
                    {
                        const auto& component = *gmm->components[(size_t) j];
                        const double weight = gmm->weights[(size_t) j];
                        auto& column = responsibilities[(size_t) j];
                        for (int i = 0; i < n; ++i)
                            column[(size_t) i] = component.density_fast (rows[(size_t) i], work) * weight;
                    }
                },
                1);
    }

    {
        ScopeTimer timer ("normalize probability", timed);
        // Each task normalises a run of rows; the rows are independent, so runs replace one task per row.
        const sparse_data::Chunking chunking (n, threads);
        ThreadLib::Threadpool pool (threads);
        for (int c = 0; c < chunking.getNumChunks(); ++c)
            pool.enqueue (
                [&, c] {
                    for (int i = chunking.begin (c); i < chunking.end (c); ++i)
                    {
                        double sum = 0.0;
                        for (int j = 0; j < k; ++j)
                            sum += responsibilities[(size_t) j][(size_t) i];
                        // Values 0.03 and 0.01 sum to 0.04 and become 0.75 and 0.25. If every
                        // density of a row is 0, dividing by 1e-15 leaves zeros instead of NaN,
                        // and the row then adds nothing to any component.
                        const double norm = sum > 0.0 ? sum : 1e-15;
                        pointNorm[(size_t) i] = norm;
                        for (int j = 0; j < k; ++j)
                            responsibilities[(size_t) j][(size_t) i] /= norm;
                    }
                },
                1);
    }

    {
        ScopeTimer timer ("calculate N_k", timed);
        for (int j = 0; j < k; ++j)
        {
            double sum = 0.0;
            for (const auto value : responsibilities[(size_t) j])
                sum += value;
            // The mean and variance updates divide by this mass, so it must not be 0. A component
            // whose responsibilities are all 0 gets 1e-6, after which its means become 0 and its
            // deviations fall to the floor.
            if (n == 0 || sum == 0.0 || std::isnan (sum))
                sum = 1e-6;
            else if (sum < 0.0)
                training_log::print ("N_k[%d] = %f\n", j, sum);
            componentMass[(size_t) j] = sum;
        }
    }

    {
        ScopeTimer timer ("calculate weights", timed);
        update_weights();
    }
    {
        ScopeTimer timer ("update means", timed);
        update_means (rows);
    }
    {
        ScopeTimer timer ("update variance", timed);
        // Runs after the means because the squared differences are taken from the new means, not
        // those of the previous iteration.
        update_variance (rows);
    }
}

void GMMTrainerBaseline::update_weights()
{
    for (size_t j = 0; j < componentMass.size(); ++j)
        gmm->weights[j] = componentMass[j] / (double) pointCount;
    gmm->normalize_weights();
}

void GMMTrainerBaseline::update_means (const CentroidMatrix& rows)
{
    ThreadLib::Threadpool pool (threads);
    for (int j = 0; j < gmm->numComponents; ++j)
        pool.enqueue (
            [&, j] {
                // The sum is local and each task writes just its own component's mean, so the
                // tasks need no lock. Rows 1 and 4 with responsibilities 0.5 and 1 give 4.5 / 1.5
                // = 3.
                std::vector<double> sum ((size_t) dim, 0.0);
                const auto& r = responsibilities[(size_t) j];
                for (size_t i = 0; i < rows.size(); ++i)
                    for (size_t d = 0; d < (size_t) dim; ++d)
                        sum[d] += r[i] * rows[i][d];
                const double scale = 1.0 / componentMass[(size_t) j];
                auto& mean = gmm->components[(size_t) j]->mean;
                for (size_t d = 0; d < (size_t) dim; ++d)
                    mean[d] = sum[d] * scale;
            },
            1);
}

void GMMTrainerBaseline::update_variance (const CentroidMatrix& rows)
{
    // The floor is given as a variance but compared with deviations, so its root is used: 0.0001
    // becomes 0.01.
    const double floor = std::sqrt (minVariance);
    ThreadLib::Threadpool pool (threads);
    for (int j = 0; j < gmm->numComponents; ++j)
        pool.enqueue (
            [&, j] {
                auto& component = *gmm->components[(size_t) j];
                std::vector<double> sum ((size_t) dim, 0.0);
                const auto& r = responsibilities[(size_t) j];
                for (size_t i = 0; i < rows.size(); ++i)
                    for (size_t d = 0; d < (size_t) dim; ++d)
                    {
                        const double difference = rows[i][d] - component.mean[d];
                        sum[d] += r[i] * difference * difference;
                    }
                const double scale = 1.0 / componentMass[(size_t) j];
                // With rows 1 and 4, responsibilities 0.5 and 1 and the mean 3, the weighted
                // squares are 2 + 1 = 3, the variance is 3 / 1.5 = 2 and the stored deviation
                // about 1.414.
                for (size_t d = 0; d < (size_t) dim; ++d)
                    component.sigma[d] = std::max (std::sqrt (sum[d] * scale), floor);
            },
            1);
}
