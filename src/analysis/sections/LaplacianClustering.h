#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <vector>

/** Spectral clustering of the beats of a song by the eigenvectors of the normalised Laplacian of
    their affinity matrix, with a k-means whose start centres come from a Mersenne Twister seeded
    with 42: the same affinity always gives the same labels.

    Matrix is a dense float matrix type (the program uses a row-major Eigen matrix) and Vector its
    column vector. One object serves one clustering on one thread.
*/
template<typename Matrix, typename Vector>
class SpectralClustering
{
public:
    virtual ~SpectralClustering() = default;

    /** L = I - D^(-1/2) A D^(-1/2), D holding the row sums of A; a row summing to less than 1e-10
        (or to something that is not a number) counts as degree 1.
    */
    void laplacian (const Matrix& affinity, Matrix& result) const;

    /** The count smallest eigenvalues of the symmetric matrix L (ascending) and their unit
        eigenvectors as columns. False when the solver does not succeed, when L holds values that are
        not finite numbers or is not square, and for an empty matrix.
    */
    bool decompose (const Matrix& L, Vector& values, Matrix& vectors, int count) const;

    /** Median-filters every kept eigenvector along the beats (edge values mirrored). */
    void smoothEigenvectors (int width);

    /** The cluster of every beat for k clusters (at most as many as eigenvectors are kept): k-means
        on the first k eigenvectors with every row scaled to unit length (rows of zeros stay zero).
    */
    std::vector<int32_t> labelsForK (int k) const;

    /** k-means of the rows of X from the seeded start centres: at least three and at most 100
        iterations; ties go to the lower centre and a centre without points stays where it was.
    */
    std::vector<int32_t> kmeans (const Matrix& X, int k) const;

    /** Fills the k rows of centres: the row min (64, n - 1) first, then rows drawn with probability
        proportional to their distance from the nearest centre chosen so far.
    */
    void initCentres (const Matrix& X, Matrix& centres) const;

    int maxClusters = 0;
    bool verboseOutput = false;
    Vector eigenvalues;
    Matrix eigenvectors;
};

using RowMajorMatrixXfClustering =
    SpectralClustering<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>, Eigen::VectorXf>;
