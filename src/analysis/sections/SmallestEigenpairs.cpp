/*
 * Finds the smallest eigenvalues and eigenvectors of a symmetric matrix by working on its
 * tridiagonal form. smallestEigenpairs reduces the matrix and obtains the eigenvalues, then
 * tridiagonalEigenvectors factors the shifted matrix once per wanted eigenvalue and solves with it
 * repeatedly, calling orthonormalise after each solve. The vectors are finally rotated back to the
 * coordinates of the input. A failure at any stage returns false, and outputs may already have
 * been written by then if only the last check fails.
 */
#include "SmallestEigenpairs.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace eigenpairs_detail
{
/** T - sigma I of a symmetric tridiagonal T, factored by Gaussian elimination with partial
    pivoting: P (T - sigma I) = L U with U upper triangular with two super-diagonals.
*/
class ShiftedTridiagonalFactors
{
public:
    ShiftedTridiagonalFactors (const Eigen::VectorXd& diagonal, const Eigen::VectorXd& offDiagonal, double sigma,
                               double tiny)
    {
        const int n = (int) diagonal.size();
        u0.assign ((size_t) n, 0.0);
        u1.assign ((size_t) n, 0.0);
        u2.assign ((size_t) n, 0.0);
        multipliers.assign ((size_t) n, 0.0);
        swapped.assign ((size_t) n, false);

        // alpha and beta are what is left of the current row after the eliminations so far: its
        // diagonal and its first super-diagonal entry.
        double alpha = diagonal[0] - sigma;
        double beta = n > 1 ? offDiagonal[0] : 0.0;

        for (int k = 0; k + 1 < n; ++k)
        {
            const double below = offDiagonal[k];
            const double nextDiagonal = diagonal[k + 1] - sigma;
            const double nextSuper = k + 2 < n ? offDiagonal[k + 1] : 0.0;

            double pivot[3] { alpha, beta, 0.0 };
            double other[3] { below, nextDiagonal, nextSuper };
            // Taking the larger entry as pivot keeps every multiplier at 1 or below in size, so
            // rounding errors do not grow. For diagonals 1 and 3, off-diagonal 2 and sigma 1,
            // alpha is 0 and below is 2: the rows swap and U becomes (2, 2; 0, 2).
            if (std::abs (below) > std::abs (alpha))
            {
                std::swap (pivot, other);
                swapped[(size_t) k] = true;
            }

            // The shift is practically an eigenvalue, so a vanishing pivot is expected. Replacing
            // it with a tiny one of the same sign keeps the solve finite, and the huge solution
            // that follows points along the wanted eigenvector.
            if (std::abs (pivot[0]) < tiny)
                pivot[0] = pivot[0] < 0.0 ? -tiny : tiny;

            const double m = other[0] / pivot[0];
            u0[(size_t) k] = pivot[0];
            u1[(size_t) k] = pivot[1];
            // This second super-diagonal entry is nonzero only after a swap, when the row from
            // below brings its own super-diagonal along.
            u2[(size_t) k] = pivot[2];
            multipliers[(size_t) k] = m;
            alpha = other[1] - m * pivot[1];
            beta = other[2] - m * pivot[2];
        }

        // The last row has nothing below it to eliminate, but solve divides by it as well, so it
        // gets the same lower limit.
        u0[(size_t) n - 1] = std::abs (alpha) < tiny ? (alpha < 0.0 ? -tiny : tiny) : alpha;
    }

    /** Solves (T - sigma I) x = b in place. */
    void solve (std::vector<double>& b) const
    {
        const int n = (int) b.size();
        for (int k = 0; k + 1 < n; ++k)
        {
            // Swaps and eliminations must alternate in the order in which the factors were made;
            // doing all swaps first would pair the multipliers with the wrong entries.
            if (swapped[(size_t) k])
                std::swap (b[(size_t) k], b[(size_t) k + 1]);
            b[(size_t) k + 1] -= multipliers[(size_t) k] * b[(size_t) k];
        }

        // Back substitution from the last row upwards: each row needs only the two entries after
        // it, which are already solved.
        for (int k = n - 1; k >= 0; --k)
        {
            double v = b[(size_t) k];
            if (k + 1 < n)
                v -= u1[(size_t) k] * b[(size_t) k + 1];
            if (k + 2 < n)
                v -= u2[(size_t) k] * b[(size_t) k + 2];
            b[(size_t) k] = v / u0[(size_t) k];
        }
    }

private:
    std::vector<double> u0, u1, u2, multipliers;
    std::vector<bool> swapped;
};

double norm (const std::vector<double>& v)
{
    double sum = 0.0;
    for (const auto x : v)
        sum += x * x;
    return std::sqrt (sum);
}

/** Removes the components along the earlier (orthonormal) vectors, twice for accuracy, and scales to unit length. */
bool orthonormalise (std::vector<double>& v, const std::vector<std::vector<double>>& earlier)
{
    // The first pass can leave a remainder through cancellation when v lies almost entirely along
    // earlier vectors; the second removes it.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : earlier)
        {
            double dot = 0.0;
            for (size_t i = 0; i < v.size(); ++i)
                dot += v[i] * e[i];
            for (size_t i = 0; i < v.size(); ++i)
                v[i] -= dot * e[i];
        }

    const double length = norm (v);
    // Fails when nothing is left after the projections or when the solve overflowed, since neither
    // can be scaled to unit length.
    if (!(length > 0.0) || !std::isfinite (length))
        return false;
    for (auto& x : v)
        x /= length;
    return true;
}

/** Eigenvectors of the tridiagonal matrix for the given ascending eigenvalues, by inverse iteration. */
bool tridiagonalEigenvectors (const Eigen::VectorXd& diagonal, const Eigen::VectorXd& offDiagonal,
                              const Eigen::VectorXd& wanted, Eigen::MatrixXd& vectors)
{
    const int n = (int) diagonal.size();
    const int count = (int) wanted.size();

    // The largest absolute row sum bounds the size of every eigenvalue, so tiny follows the
    // magnitude of the matrix. For an all-zero matrix it is set to 1 to keep tiny above 0.
    double scale = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double rowSum = std::abs (diagonal[i]);
        if (i > 0)
            rowSum += std::abs (offDiagonal[i - 1]);
        if (i + 1 < n)
            rowSum += std::abs (offDiagonal[i]);
        scale = std::max (scale, rowSum);
    }
    if (scale == 0.0)
        scale = 1.0;

    const double epsilon = std::numeric_limits<double>::epsilon();
    const double tiny = epsilon * scale;

    // A fixed start: the same matrix always gives the same eigenvectors.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> start (-1.0, 1.0);

    std::vector<std::vector<double>> found;
    double previousShift = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < count; ++j)
    {
        // Equal eigenvalues get slightly different shifts so that their solves differ.
        const double shift = std::max (wanted[j], previousShift + 10.0 * tiny);
        previousShift = shift;
        const ShiftedTridiagonalFactors factors (diagonal, offDiagonal, shift, tiny);

        std::vector<double> v ((size_t) n);
        // The generator runs on from vector to vector, so each one starts from different values,
        // even for equal eigenvalues.
        for (auto& x : v)
            x = start (random);
        if (!orthonormalise (v, found))
            return false;

        // Each solve magnifies the component whose eigenvalue lies nearest the shift. Earlier
        // vectors with close eigenvalues are magnified as well, so they are projected out after
        // every solve and not just at the end.
        for (int iteration = 0; iteration < 4; ++iteration)
        {
            factors.solve (v);
            if (!orthonormalise (v, found))
                return false;
        }
        found.push_back (std::move (v));
    }

    vectors.resize (n, count);
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < n; ++i)
            vectors (i, j) = found[(size_t) j][(size_t) i];
    return true;
}
} // namespace eigenpairs_detail

bool smallestEigenpairs (const Eigen::MatrixXf& symmetric, int count, Eigen::VectorXf& values,
                         Eigen::MatrixXf& vectors)
{
    using namespace eigenpairs_detail;

    const auto n = symmetric.rows();
    if (n == 0 || symmetric.cols() != n || !symmetric.allFinite())
        return false;

    // A negative count becomes 0. No more than n orthogonal vectors exist, so a larger count would
    // make orthonormalise fail.
    const int kept = (int) std::clamp<Eigen::Index> (count, 0, n);
    if (n == 1)
    {
        values = Eigen::VectorXf::Constant (kept, symmetric (0, 0));
        vectors = Eigen::MatrixXf::Ones (1, kept);
        return true;
    }

    const Eigen::Tridiagonalization<Eigen::MatrixXf> reduction (symmetric);
    // The reduction runs in float, but the steps on the tridiagonal matrix use double, where close
    // eigenvalues can be told apart better.
    const Eigen::VectorXd diagonal = reduction.diagonal().cast<double>();
    const Eigen::VectorXd offDiagonal = reduction.subDiagonal().cast<double>();

    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
    solver.computeFromTridiagonal (diagonal, offDiagonal, Eigen::EigenvaluesOnly);
    if (solver.info() != Eigen::Success)
        return false;

    // Eigen returns the eigenvalues in ascending order, so the first ones are the smallest and
    // already in the order that the shifts need.
    const Eigen::VectorXd wanted = solver.eigenvalues().head (kept);
    Eigen::MatrixXd tridiagonalVectors;
    if (!tridiagonalEigenvectors (diagonal, offDiagonal, wanted, tridiagonalVectors))
        return false;

    values = wanted.cast<float>();
    // The input equals Q T Q^T, so an eigenvector y of T becomes the eigenvector Q y of the input,
    // with the same eigenvalue.
    vectors = reduction.matrixQ() * tridiagonalVectors.cast<float>();
    return values.allFinite() && vectors.allFinite();
}
