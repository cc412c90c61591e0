#pragma once

#include "analysis/chords/training/GMMTrainer.h"
#include "analysis/chords/training/RandomSource.h"

#include <string>
#include <vector>

/** Expectation maximisation for a diagonal GMM. The means start at random rows or at k-means|| centres,
    every standard deviation at the data's; each iteration's E and M steps run their per-component or
    per-point work on a worker pool of `threads` workers built for the step.

    Every second iteration the model is dumped to the intermediate file and the data's log-likelihood is
    measured; training stops when it changes by less than the threshold (relatively and absolutely) or
    after maxIterations. Progress lines go to the training log by verbosity (1: iterations, 2: also step
    timings).
*/
class GMMTrainerBaseline : public GMMTrainer
{
public:
    /** minVariance: the floor of every variance, above 0; threads: at least 1. */
    GMMTrainerBaseline (int maxIterations, double minVariance, double threshold, int initWithKMeans, int threads,
                        int verbosity);

    /** Throws std::runtime_error "X.size() == 0" for no rows, std::invalid_argument for rows of different
        lengths, fewer than one component or non-finite values, and the GMM's own texts for a type it
        refuses. */
    void train (GMM& gmm, const CentroidMatrix& rows) override;

    /** Where every second iteration dumps the model; "gmm-training-intermediate-dump.model" in the
        current folder unless set; empty for no dump. */
    void setIntermediateDumpFile (std::string path) { dumpFile = std::move (path); }
    const std::string& getIntermediateDumpFile() const noexcept { return dumpFile; }

    static constexpr const char* defaultDumpFile = "gmm-training-intermediate-dump.model";

protected:
    virtual void init (const CentroidMatrix& rows);
    virtual void iteration (const CentroidMatrix& rows);
    virtual void update_weights();
    virtual void update_means (const CentroidMatrix& rows);
    virtual void update_variance (const CentroidMatrix& rows);

private:
    void dumpModel() const;

    int dim = 0;
    RandomSource random;
    GMM* gmm = nullptr;
    int maxIterations;
    double minVariance;
    double threshold;
    int initWithKMeans;
    int threads;
    int verbosity;
    std::vector<std::vector<double>> responsibilities; // [k][i]
    std::vector<double> componentMass;                 // N_k
    std::vector<double> pointNorm;                     // per row
    int pointCount = 0;
    std::string dumpFile = defaultDumpFile;
};
