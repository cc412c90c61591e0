/*
 * Turns an affinity matrix of beats into cluster labels. The matrix goes through laplacian and
 * then decompose, whose results the caller must place in the eigenvectors member before
 * smoothEigenvectors or labelsForK can work on them. Smoothing overwrites that member, so it
 * affects only later labelling, and a second call filters the filtered values again. labelsForK
 * hands normalised rows to kmeans, which takes its start centres from initCentres.
 */
#include "LaplacianClustering.h"

#include "RecurrenceAffinity.h"
#include "SimilarityMatrices.h"
#include "SmallestEigenpairs.h"

#include <algorithm>
#include <cmath>
#include <random>

template<typename Matrix, typename Vector>
void SpectralClustering<Matrix, Vector>::laplacian (const Matrix& affinity, Matrix& result) const
{
    const auto n = affinity.rows();
    Vector scale (n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        double degree = affinity.row (i).sum();
        // The negated test also catches NaN, which a plain "less than" would let through. A beat
        // with no affinity thus gets scale 1 instead of an infinite one.
        if (!(degree >= 1e-10))
            degree = 1.0;
        scale[i] = (float) (1.0 / std::sqrt ((float) degree));
    }

    // D^(-1/2) A D^(-1/2) with diagonal D is the element-wise scaling of A.
    result = -(scale.asDiagonal() * affinity * scale.asDiagonal());
    // For A = [[0, 4], [4, 0]] both degrees are 4 and both scales 0.5, so L = [[1, -1], [-1, 1]].
    result.diagonal().array() += 1.0f;
}

template<typename Matrix, typename Vector>
bool SpectralClustering<Matrix, Vector>::decompose (const Matrix& L, Vector& values, Matrix& vectors, int count) const
{
    // The solver fills locals, so a failure leaves the caller's outputs untouched; the later
    // assignment also converts to the storage order of Matrix.
    Eigen::VectorXf found;
    Eigen::MatrixXf foundVectors;
    if (!smallestEigenpairs (L, count, found, foundVectors))
        return false;

    values = found;
    vectors = foundVectors;
    return true;
}

template<typename Matrix, typename Vector>
void SpectralClustering<Matrix, Vector>::smoothEigenvectors (int width)
{
    const auto n = eigenvectors.rows();
    std::vector<float> column ((size_t) n);
    for (Eigen::Index c = 0; c < eigenvectors.cols(); ++c)
    {
        for (Eigen::Index r = 0; r < n; ++r)
            column[(size_t) r] = eigenvectors (r, c);
        medianFilter1d (column.data(), (int) n, width, column.data(), 1);
        for (Eigen::Index r = 0; r < n; ++r)
            eigenvectors (r, c) = column[(size_t) r];
    }
}

template<typename Matrix, typename Vector>
std::vector<int32_t> SpectralClustering<Matrix, Vector>::labelsForK (int k) const
{
    const int kept = (int) eigenvectors.cols();
    // The limit applies to clusters as well as columns: k = 8 with 5 kept eigenvectors gives
    // labels 0 to 4.
    const int c = std::min (k, kept);
    if (c < 1)
        return std::vector<int32_t> ((size_t) eigenvectors.rows(), 0);

    // A copy, so normalising leaves the stored eigenvectors intact for calls with another k.
    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> X = eigenvectors.leftCols (c);
    normalizeRows (X);
    return kmeans (X, c);
}

template<typename Matrix, typename Vector>
void SpectralClustering<Matrix, Vector>::initCentres (const Matrix& X, Matrix& centres) const
{
    const auto n = X.rows();
    const auto k = centres.rows();
    if (n == 0 || k == 0)
        return;

    // Seeded afresh on each call, so earlier clusterings cannot change the draw.
    std::mt19937 random (42);
    centres.row (0) = X.row (std::min<Eigen::Index> (64, n - 1));

    std::vector<float> runningSums ((size_t) n);
    for (Eigen::Index f = 1; f < k; ++f)
    {
        double sum = 0.0;
        for (Eigen::Index j = 0; j < n; ++j)
        {
            float nearest = (X.row (j) - centres.row (0)).squaredNorm();
            for (Eigen::Index c = 1; c < f; ++c)
                nearest = std::min (nearest, (X.row (j) - centres.row (c)).squaredNorm());
            // The root makes the weight the plain distance, not its square. Rows equal to a chosen
            // centre add nothing.
            sum += std::sqrt (nearest);
            runningSums[(size_t) j] = (float) sum;
        }

        const uint32_t u = random();
        // The top 24 bits give a fraction in [0, 1) that a float holds exactly. With distances 0,
        // 3, 1 the running sums are 0, 3, 4; a fraction of 0.5 gives r = 2 and picks row 1.
        const float r = (float) ((double) (u >> 8) * (1.0 / 16777216.0)) * runningSums.back();
        const auto chosen = std::lower_bound (runningSums.begin(), runningSums.end(), r) - runningSums.begin();
        centres.row (f) = X.row (std::min<Eigen::Index> (chosen, n - 1));
    }
}

template<typename Matrix, typename Vector>
std::vector<int32_t> SpectralClustering<Matrix, Vector>::kmeans (const Matrix& X, int k) const
{
    const auto n = X.rows();
    std::vector<int32_t> labels ((size_t) n, 0);
    if (n == 0 || k < 2)
        return labels;

    Matrix centres (k, X.cols());
    initCentres (X, centres);

    double previousCost = 0.0;
    std::vector<int> counts ((size_t) k);
    for (int iteration = 0; iteration < 100; ++iteration)
    {
        const Matrix previous = centres;

        double cost = 0.0;
        for (Eigen::Index j = 0; j < n; ++j)
        {
            int best = 0;
            float bestDistance = (X.row (j) - previous.row (0)).squaredNorm();
            for (int c = 1; c < k; ++c)
            {
                const float d = (X.row (j) - previous.row (c)).squaredNorm();
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = c;
                }
            }
            labels[(size_t) j] = best;
            cost += bestDistance;
        }

        std::fill (counts.begin(), counts.end(), 0);
        Matrix sums = Matrix::Zero (k, X.cols());
        for (Eigen::Index j = 0; j < n; ++j)
        {
            sums.row (labels[(size_t) j]) += X.row (j);
            ++counts[(size_t) labels[(size_t) j]];
        }
        // Skipping empty clusters avoids dividing by zero; duplicate start centres lead here,
        // since the later one loses every tie.
        for (int c = 0; c < k; ++c)
            if (counts[(size_t) c] > 0)
                centres.row (c) = sums.row (c) / (float) counts[(size_t) c];

        // The cost was measured against the previous centres, so both it and the centres must
        // stand still before the loop ends.
        const double shift = (double) (centres - previous).cwiseAbs().maxCoeff();
        const bool settled = shift < 1e-10 && std::abs (cost - previousCost) < 1e-10;
        previousCost = cost;
        if (iteration >= 2 && settled)
            break;
    }
    return labels;
}

// The method bodies are visible only here, so another Matrix and Vector pair needs its own
// instantiation to link.
template class SpectralClustering<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>, Eigen::VectorXf>;
