// The training package: one EM iteration of the diagonal-mixture trainer (100,000 points x 12 dimensions x
// 64 components) beside a plain single-threaded loop of the same maths with the C library's exp; and the
// fast array exponential against std::exp over 10^7 values.
#include "analysis/chords/training/FastExp.h"
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/GMMTrainerBaseline.h"
#include "analysis/chords/training/TrainingLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace training_bench_detail
{
constexpr int points = 100000, dimensions = 12, components = 64;

const CentroidMatrix& trainingRows()
{
    // The fixed seed gives the same rows in every run, and both EM benchmarks share this one copy.
    static const CentroidMatrix rows = [] {
        std::mt19937 engine (7);
        std::normal_distribution<double> normal (0.0, 1.0);
        std::uniform_real_distribution<double> centre (-10.0, 10.0);
        CentroidMatrix centres (components, std::vector<double> (dimensions));
        for (auto& row : centres)
            for (auto& value : row)
                value = centre (engine);
        CentroidMatrix data ((size_t) points, std::vector<double> (dimensions));
        // Points go to the centres in turn, with unit-variance noise: 100,000 = 64 x 1562 + 32, so
        // the first 32 clusters get 1563 points and the others 1562.
        for (size_t i = 0; i < data.size(); ++i)
            for (int d = 0; d < dimensions; ++d)
                data[i][(size_t) d] = centres[i % components][(size_t) d] + normal (engine);
        return data;
    }();
    return rows;
}

/** The trainer with its iteration step reachable: `train` with no iterations initialises the model. */
class SteppedTrainer : public GMMTrainerBaseline
{
public:
    explicit SteppedTrainer (int threads) : GMMTrainerBaseline (0, 1e-4, 1e-4, 0, threads, 0)
    {
        setIntermediateDumpFile ({});
    }
    using GMMTrainerBaseline::iteration;
};

// The iteration step takes only the rows and works on the model that train set up, so train must
// come first. Each pass continues from the previous one's result instead of restarting.
void emIteration (benchmark::State& state)
{
    training_log::setOutput (nullptr);
    const auto& rows = trainingRows();
    SteppedTrainer trainer ((int) state.range (0));
    GMM gmm (components, COVTYPE_DIAGONAL);
    trainer.train (gmm, rows);

    for (auto _ : state)
        trainer.iteration (rows);
    state.SetItemsProcessed (state.iterations() * points);
}

/** The same E and M steps as one plain loop on the calling thread, with std::exp. */
void plainEmIteration (benchmark::State& state)
{
    training_log::setOutput (nullptr);
    const auto& rows = trainingRows();
    // Used only to give the plain loop a starting model through the same initialisation; the loop
    // below never calls its iteration step.
    SteppedTrainer initialiser (1);
    GMM gmm (components, COVTYPE_DIAGONAL);
    initialiser.train (gmm, rows);

    // Indexed by component, then point: first the weighted density, then, once normalised, the
    // component's share of the point. It takes 64 x 100,000 doubles, about 51 MB, allocated once
    // outside the timing.
    std::vector<std::vector<double>> r (components, std::vector<double> (points));
    for (auto _ : state)
    {
        for (int k = 0; k < components; ++k)
        {
            const auto& c = *gmm.components[(size_t) k];
            for (int i = 0; i < points; ++i)
            {
                // The covariance is diagonal, so the density is a product of one-dimensional
                // normals, started from the weight. At the mean with every sigma 1, the 12 factors
                // of 0.3989 multiply to about 1.6e-5. Far from the mean the product can underflow
                // to 0.
                double p = gmm.weights[(size_t) k];
                for (int d = 0; d < dimensions; ++d)
                {
                    const double diff = rows[(size_t) i][(size_t) d] - c.mean[(size_t) d];
                    p *= 0.3989422804014327 / c.sigma[(size_t) d]
                         * std::exp (-diff * diff / (2.0 * c.sigma[(size_t) d] * c.sigma[(size_t) d]));
                }
                r[(size_t) k][(size_t) i] = p;
            }
        }
        for (int i = 0; i < points; ++i)
        {
            double sum = 0.0;
            for (int k = 0; k < components; ++k)
                sum += r[(size_t) k][(size_t) i];
            // If every density underflowed, dividing by 1e-15 leaves the shares at 0 where 0 / 0
            // would give NaN; such a point then adds nothing to any component.
            const double norm = sum > 0.0 ? sum : 1e-15;
            for (int k = 0; k < components; ++k)
                r[(size_t) k][(size_t) i] /= norm;
        }
        for (int k = 0; k < components; ++k)
        {
            auto& c = *gmm.components[(size_t) k];
            double mass = 0.0;
            std::vector<double> sum (dimensions, 0.0), squares (dimensions, 0.0);
            for (int i = 0; i < points; ++i)
            {
                mass += r[(size_t) k][(size_t) i];
                for (int d = 0; d < dimensions; ++d)
                    sum[(size_t) d] += r[(size_t) k][(size_t) i] * rows[(size_t) i][(size_t) d];
            }
            // Keeps the divisions below finite for a component without points: its weight becomes
            // 1e-6 / 100,000 = 1e-11, its mean 0 and its sigma the 0.01 floor.
            mass = mass > 0.0 ? mass : 1e-6;
            gmm.weights[(size_t) k] = mass / points;
            for (int d = 0; d < dimensions; ++d)
                c.mean[(size_t) d] = sum[(size_t) d] / mass;
            // A second pass over the points is needed because the deviations are taken from the
            // mean just updated.
            for (int i = 0; i < points; ++i)
                for (int d = 0; d < dimensions; ++d)
                {
                    const double diff = rows[(size_t) i][(size_t) d] - c.mean[(size_t) d];
                    squares[(size_t) d] += r[(size_t) k][(size_t) i] * diff * diff;
                }
            // The floor keeps sigma from reaching 0, which the next density step divides by.
            for (int d = 0; d < dimensions; ++d)
                c.sigma[(size_t) d] = std::max (std::sqrt (squares[(size_t) d] / mass), 0.01);
        }
        // Points with no share and the substitute mass can move the sum of the weights away from
        // 1.
        gmm.normalize_weights();
        benchmark::DoNotOptimize (gmm.weights.data());
    }
    state.SetItemsProcessed (state.iterations() * points);
}

constexpr int expCount = 10000000;

const std::vector<double>& expInput()
{
    static const std::vector<double> values = [] {
        std::vector<double> v ((size_t) expCount);
        std::mt19937 engine (3);
        // Within this range the results stay finite and nonzero, from about 1.9e-22 to 5.2e21.
        std::uniform_real_distribution<double> uniform (-50.0, 50.0);
        for (auto& x : v)
            x = uniform (engine);
        return v;
    }();
    return values;
}

// The function overwrites its array, so each iteration needs a fresh copy of the input, made with
// the clock paused. Without it the second pass would take exponentials of values as large as 5e21
// and overflow to infinity. Input and working array take 80 MB each.
void runExp (benchmark::State& state, ExpFunction function)
{
    const auto& input = expInput();
    std::vector<double> values (input.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy (input.begin(), input.end(), values.begin());
        state.ResumeTiming();
        function (values.data(), expCount);
        benchmark::DoNotOptimize (values.data());
    }
    state.SetItemsProcessed (state.iterations() * expCount);
}

void fastExp (benchmark::State& state)
{
    runExp (state, expSimd5);
}

void stdExp (benchmark::State& state)
{
    runExp (state, expExact);
}
} // namespace training_bench_detail

// Wall time is used here because CPU time by default covers the calling thread alone and would
// miss work done on the other threads.
BENCHMARK (training_bench_detail::emIteration)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (training_bench_detail::plainEmIteration)->Unit (benchmark::kMillisecond);
BENCHMARK (training_bench_detail::fastExp)->Unit (benchmark::kMillisecond);
BENCHMARK (training_bench_detail::stdExp)->Unit (benchmark::kMillisecond);
