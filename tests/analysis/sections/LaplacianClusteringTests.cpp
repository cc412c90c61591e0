/*
 * Follows the clustering of beats from an affinity matrix to labels, stage by stage. The eigenpair
 * solver is compared with Eigen's full decomposition, then the Laplacian and k-means are checked
 * on inputs small enough to work out by hand. Finally clusterLevels runs the whole chain on
 * affinities built from known blocks, and its labels are compared with the blocks as partitions,
 * since label numbers carry no meaning. Random input comes from fixed seeds, so a run can be
 * repeated.
 */
#include "analysis/sections/SimilarityMatrices.h"
#include "analysis/sections/SmallestEigenpairs.h"
#include "analysis/sections/SongSections_LSD.h"
#include "analysis/sections/LaplacianClustering.h"

#include "support/StandardStreamCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace
{
using Matrix = RowMajorMatrixXf;

/** An affinity of blocks: beats within one block (given as its length) link strongly, others
    weakly, with seeded noise; block labels repeat in the order given.
*/
Block2d<float> blockAffinity (const std::vector<int>& lengths, const std::vector<int>& blockLabels,
                              std::vector<int>& truth, float across = 0.02f)
{
    // The output is emptied first, so a caller may pass in a vector that was used before.
    truth.clear();
    for (size_t b = 0; b < lengths.size(); ++b)
        truth.insert (truth.end(), (size_t) lengths[b], blockLabels[b]);

    const int n = (int) truth.size();
    Block2d<float> a (n, n);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (0.0f, 0.05f);
    // Only pairs below the diagonal are drawn and each is mirrored, which keeps the matrix exactly
    // symmetric; the diagonal is not written. With the defaults, links within a label lie between
    // 0.8 and 0.85 and the others between 0.02 and 0.07.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            a.at (i, j) = a.at (j, i) = (truth[(size_t) i] == truth[(size_t) j] ? 0.8f : across) + noise (random);
    return a;
}

/** True when the two labellings split the beats the same way, whatever the label numbers. */
bool samePartition (const std::vector<int32_t>& labels, const std::vector<int>& truth)
{
    // Two maps are needed to prove a one-to-one match. Forward catches one label covering two
    // blocks, backward catches one block split over two labels. Labels 5 5 2 match truth 0 0 1,
    // but 5 5 5 fails at the third beat, where forward already holds 5 -> 0. The labels must be at
    // least as long as the truth.
    std::map<int, int> forward, backward;
    for (size_t i = 0; i < truth.size(); ++i)
    {
        const auto [f, fNew] = forward.emplace (labels[i], truth[i]);
        const auto [b, bNew] = backward.emplace (truth[i], labels[i]);
        if (f->second != truth[i] || b->second != labels[i])
            return false;
    }
    return true;
}

// Each value is written to both halves, diagonal included, because the comparison below uses a
// self-adjoint solver that reads just one triangle.
Matrix randomSymmetric (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Matrix m (n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            m (i, j) = m (j, i) = value (random);
    return m;
}
} // namespace

TEST (SmallestEigenpairs, MatchAFullDecomposition)
{
    for (const int n : { 2, 5, 40, 120 })
    {
        const Eigen::MatrixXf m = randomSymmetric (n, (unsigned) n);
        // Sizes 2 and 5 ask for the complete set of pairs, 40 and 120 only for the 13 smallest.
        const int count = std::min (n, 13);
        Eigen::VectorXf values;
        Eigen::MatrixXf vectors;
        ASSERT_TRUE (smallestEigenpairs (m, count, values, vectors)) << n;
        ASSERT_EQ (values.size(), count);
        ASSERT_EQ (vectors.rows(), n);
        ASSERT_EQ (vectors.cols(), count);

        // The reference works in double precision and returns its eigenvalues in ascending order,
        // so its first entries are the smallest ones.
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> full (m.cast<double>());
        for (int i = 0; i < count; ++i)
        {
            // The tolerance grows with the size of the matrix: 4e-5 for 2 rows, 2.4e-3 for 120.
            EXPECT_NEAR (values[i], full.eigenvalues()[i], 2e-5 * n) << n << " " << i;
            const Eigen::VectorXd v = vectors.col (i).cast<double>();
            // An eigenvector's sign is arbitrary, so the absolute dot product is compared with 1.
            EXPECT_NEAR (std::abs (v.dot (full.eigenvectors().col (i))), 1.0, 1e-3) << n << " " << i;
        }
        // The products of the columns with one another form the identity only if the vectors have
        // unit length and are mutually orthogonal.
        const Eigen::MatrixXf gram = vectors.transpose() * vectors;
        EXPECT_LT ((gram - Eigen::MatrixXf::Identity (count, count)).cwiseAbs().maxCoeff(), 1e-4f) << n;
    }
}

TEST (SmallestEigenpairs, RepeatedEigenvaluesGetOrthogonalVectors)
{
    // Three disconnected groups: the Laplacian's eigenvalue 0 three times over.
    std::vector<int> truth;
    auto affinity = blockAffinity ({ 10, 12, 9 }, { 0, 1, 2 }, truth, 0.0f);
    // An across value of 0 still leaves noise of up to 0.05 between the groups; clearing it is
    // what truly disconnects them.
    for (int i = 0; i < affinity.rows; ++i)
        for (int j = 0; j < affinity.cols; ++j)
            if (truth[(size_t) i] != truth[(size_t) j])
                affinity.at (i, j) = 0.0f;

    RowMajorMatrixXfClustering clustering;
    const Matrix A = Eigen::Map<const Matrix> (affinity.data.data(), affinity.rows, affinity.cols);
    Matrix L;
    clustering.laplacian (A, L);

    Eigen::VectorXf values;
    Eigen::MatrixXf vectors;
    ASSERT_TRUE (smallestEigenpairs (L, 5, values, vectors));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (values[i], 0.0f, 1e-5f);
    // The fourth value must stand clear of the three zeros, since each group is strongly linked
    // within itself.
    EXPECT_GT (values[3], 0.5f);

    const Eigen::MatrixXf gram = vectors.transpose() * vectors;
    EXPECT_LT ((gram - Eigen::MatrixXf::Identity (5, 5)).cwiseAbs().maxCoeff(), 1e-4f);
    // Vectors sharing an eigenvalue may be rotated among themselves, so they cannot be compared
    // one by one with a reference. Checking L v = lambda v accepts whichever basis the solver
    // picked.
    const Eigen::MatrixXf residual = L * vectors - vectors * values.asDiagonal();
    EXPECT_LT (residual.cwiseAbs().maxCoeff(), 1e-4f);
}

TEST (SmallestEigenpairs, RefuseWhatCannotBeDecomposed)
{
    Eigen::VectorXf values;
    Eigen::MatrixXf vectors;
    EXPECT_FALSE (smallestEigenpairs (Eigen::MatrixXf(), 3, values, vectors));
    EXPECT_FALSE (smallestEigenpairs (Eigen::MatrixXf::Zero (2, 3), 1, values, vectors));

    Eigen::MatrixXf withNan = Eigen::MatrixXf::Identity (4, 4);
    // Both mirrored entries are set, so the matrix is refused for the NaN and not for lost
    // symmetry.
    withNan (1, 2) = withNan (2, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (smallestEigenpairs (withNan, 2, values, vectors));

    // Asking for 13 pairs of a 1 x 1 matrix is not an error: the count is cut to the one pair
    // there is.
    ASSERT_TRUE (smallestEigenpairs (Eigen::MatrixXf::Constant (1, 1, 0.5f), 13, values, vectors));
    EXPECT_EQ (values.size(), 1);
    EXPECT_EQ (vectors (0, 0), 1.0f);
}

TEST (SpectralClustering, LaplacianTreatsBeatsWithoutDegreeAsDegreeOne)
{
    Matrix A (3, 3);
    // Beats 0 and 1 are linked and beat 2 has no link at all.
    A << 0, 1, 0, 1, 0, 0, 0, 0, 0;
    RowMajorMatrixXfClustering clustering;
    Matrix L;
    clustering.laplacian (A, L);
    Matrix expected (3, 3);
    // Beat 2 gets 1 on the diagonal. A row of zeros would instead add an eigenvalue 0, making the
    // lone beat look like a group of its own.
    expected << 1, -1, 0, -1, 1, 0, 0, 0, 1;
    EXPECT_TRUE (L.isApprox (expected));
}

TEST (SpectralClustering, KMeansStartsTiesAndEmptyCentres)
{
    RowMajorMatrixXfClustering clustering;

    // Fewer than 65 points start from the last point, otherwise from point 64.
    for (const int n : { 10, 64, 65, 100 })
    {
        Matrix X (n, 1);
        // Each point's value is its own index, so the centre's value tells which point was picked:
        // 9, 63, 64 and 64 for the four sizes.
        for (int i = 0; i < n; ++i)
            X (i, 0) = (float) i;
        Matrix centres (1, 1);
        clustering.initCentres (X, centres);
        EXPECT_EQ (centres (0, 0), (float) std::min (64, n - 1)) << n;
    }

    // A point half-way between two centres goes to the lower centre number; points at distance 0
    // from a chosen centre are never chosen again.
    Matrix line (3, 1);
    line << 0.0f, 1.0f, 2.0f;
    const auto labels = clustering.kmeans (line, 2);
    EXPECT_NE (labels[0], labels[2]);
    // Point 1 is equally far from both ends, so it must share the smaller of their two labels,
    // whichever end holds it.
    EXPECT_EQ (labels[1], std::min (labels[0], labels[2]));

    // Duplicated points leave a third centre without points: it keeps its place and k-means ends.
    Matrix twice (4, 1);
    twice << 0.0f, 0.0f, 5.0f, 5.0f;
    const auto three = clustering.kmeans (twice, 3);
    EXPECT_EQ (three[0], three[1]);
    EXPECT_EQ (three[2], three[3]);
    EXPECT_NE (three[0], three[2]);

    // Rows that are not numbers end within the iteration limit.
    Matrix broken = Matrix::Constant (5, 2, std::numeric_limits<float>::quiet_NaN());
    // Only the number of labels is checked, one for each row; distances to NaN rows give no
    // meaningful grouping.
    EXPECT_EQ (clustering.kmeans (broken, 2).size(), 5u);
}

TEST (SpectralClustering, RecoversTheBlocksOfABlockStructuredAffinity)
{
    struct Case
    {
        std::vector<int> lengths, blockLabels;
        int k;
    };
    // Where a block label occurs twice, as in 0 1 0 1, the separate stretches must end up in one
    // cluster; the last two cases use blocks of unequal length.
    const Case cases[] {
        { { 20, 20 }, { 0, 1 }, 2 },
        { { 16, 24, 16, 24 }, { 0, 1, 0, 1 }, 2 },
        { { 30, 12, 25, 18, 15 }, { 0, 1, 2, 1, 3 }, 4 },
        { { 70, 40, 50 }, { 0, 1, 2 }, 3 },
    };
    for (const auto& c : cases)
    {
        std::vector<int> truth;
        const auto affinity = blockAffinity (c.lengths, c.blockLabels, truth);

        SongSections_LSD analyser;
        // A median over a single beat changes nothing, so the block edges are not smoothed before
        // clustering.
        analyser.settings.eigenvectorMedianWidth = 1;
        const auto labels = analyser.clusterLevels (affinity, 2, 6, {});
        ASSERT_NE (labels, nullptr);
        // The result is the object the analyser itself holds in labels, not a separate one.
        ASSERT_EQ (labels, analyser.labels);
        ASSERT_EQ (labels->rows, 5);
        ASSERT_EQ (labels->cols, (int) truth.size());

        // Levels start at two clusters, so k clusters are found in row k - 2; for k = 4 that is
        // row 2.
        const auto* row = labels->getRow (c.k - 2);
        EXPECT_TRUE (samePartition (std::vector<int32_t> (row, row + labels->cols), truth)) << c.k;

        // Row 0 holds two clusters, row r at most r + 2.
        for (int r = 0; r < labels->rows; ++r)
        {
            // The set is sorted, so its first and last elements are the smallest and largest label
            // in the row.
            const std::set<int32_t> used (labels->getRow (r), labels->getRow (r) + labels->cols);
            EXPECT_LE ((int) used.size(), r + 2);
            EXPECT_GE (*used.begin(), 0);
            EXPECT_LT (*used.rbegin(), r + 2);
        }

        // The same affinity always gives the same labels.
        SongSections_LSD again;
        again.settings.eigenvectorMedianWidth = 1;
        EXPECT_EQ (again.clusterLevels (affinity, 2, 6, {})->data, labels->data);
    }
}

TEST (SpectralClustering, DegenerateAffinities)
{
    SongSections_LSD analyser;

    // Fewer beats than levels: the levels past n cluster into n clusters.
    Block2d<float> small (3, 3);
    // A chain of three beats: 0 and 1 linked with 1, 1 and 2 with 0.1. Levels 2 to 13 give twelve
    // rows, though no more than three clusters are possible.
    small.data = { 0, 1, 0, 1, 0, 0.1f, 0, 0.1f, 0 };
    const auto labels = analyser.clusterLevels (small, 2, 13, {});
    ASSERT_NE (labels, nullptr);
    EXPECT_EQ (labels->rows, 12);
    for (const auto v : labels->data)
        EXPECT_TRUE (v >= 0 && v < 3);

    // A constant affinity and one without links both give labels; one beat gives a single cluster.
    Block2d<float> constant (8, 8);
    std::fill (constant.data.begin(), constant.data.end(), 0.5f);
    EXPECT_NE (analyser.clusterLevels (constant, 2, 4, {}), nullptr);
    EXPECT_NE (analyser.clusterLevels (Block2d<float> (8, 8), 2, 4, {}), nullptr);
    const auto one = analyser.clusterLevels (Block2d<float> (1, 1), 2, 4, {});
    ASSERT_NE (one, nullptr);
    // Levels 2, 3 and 4 each give one row with the single beat in cluster 0.
    EXPECT_EQ (one->data, (std::vector<int32_t> { 0, 0, 0 }));

    // Not-a-number affinities fail the decomposition with its message and keep the earlier labels.
    const auto earlier = analyser.labels;
    Block2d<float> broken (4, 4);
    broken.at (1, 2) = broken.at (2, 1) = std::numeric_limits<float>::quiet_NaN();
    // The capture has to exist before the call, as the message is printed during it.
    lyrevale::test::StandardStreamCapture capture;
    EXPECT_EQ (analyser.clusterLevels (broken, 2, 4, {}), nullptr);
    EXPECT_EQ (capture.getOutput(), "Failed to decompose the Laplacian\n");
    EXPECT_EQ (analyser.labels, earlier);
}
