#pragma once

#include <Eigen/Core>

/** The count smallest eigenvalues (ascending) and their unit eigenvectors (as columns) of a
    symmetric float matrix, through Eigen: the matrix is reduced to tridiagonal form once, the
    tridiagonal eigenvalues are found by Eigen's self-adjoint solver, and only the wanted
    eigenvectors are computed (inverse iteration in double precision, kept orthogonal to each other)
    and taken back through the reduction. This costs a fraction of a full decomposition, which would
    also turn every rotation onto all n eigenvectors.

    False when the solver does not converge, the matrix is empty or not square, or it or a result
    holds a value that is not a finite number. count is limited to the matrix size.
*/
bool smallestEigenpairs (const Eigen::MatrixXf& symmetric, int count, Eigen::VectorXf& values,
                         Eigen::MatrixXf& vectors);
