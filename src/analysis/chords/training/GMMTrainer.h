#pragma once

#include "analysis/chords/training/SparseData.h"

class GMM;

/** Fits a Gaussian mixture to dense training rows. */
class GMMTrainer
{
public:
    virtual ~GMMTrainer() = default;

    /** Fits `gmm` in place: its number of components and covariance type are already set. */
    virtual void train (GMM& gmm, const CentroidMatrix& rows) = 0;
};
