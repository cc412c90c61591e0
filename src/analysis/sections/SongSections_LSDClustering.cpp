/*
 * Clusters the beats once per cluster count from a single eigendecomposition. The affinity becomes
 * a Laplacian, its eigenvectors are median-filtered over the beats, and each k then fills its own
 * row of the label block from those shared vectors.
 */
#include "SongSections_LSD.h"

#include "LaplacianClustering.h"
#include "files/TaggedFeatureFiles.h"

#include <algorithm>
#include <iostream>

std::shared_ptr<Block2d<int32_t>> SongSections_LSD::clusterLevels (const Block2d<float>& affinity, int minLevelToUse,
                                                                   int maxLevelToUse, const std::string& debugFolder)
{
    RowMajorMatrixXfClustering clustering;
    clustering.maxClusters = maxLevelToUse;
    clustering.verboseOutput = false;

    const RowMajorMatrixXf A = Eigen::Map<const RowMajorMatrixXf> (affinity.data.data(), affinity.rows, affinity.cols);
    RowMajorMatrixXf L;
    clustering.laplacian (A, L);

    // On failure the method leaves before `labels` is assigned, so the member keeps its former
    // value.
    if (!clustering.decompose (L, clustering.eigenvalues, clustering.eigenvectors, clustering.maxClusters))
    {
        std::cout << "Failed to decompose the Laplacian" << std::endl;
        return {};
    }

    if (clustering.verboseOutput)
        std::cout << "The eigenvalues size: " << clustering.eigenvalues.size() << std::endl
                  << clustering.eigenvalues << std::endl
                  << "Eigenvectors shape: " << clustering.eigenvectors.rows() << " x "
                  << clustering.eigenvectors.cols() << std::endl
                  << clustering.eigenvectors << std::endl;

    if (!debugFolder.empty())
        writeEigenMatrixFile (debugFolder + "/eigenvectors.mat", clustering.eigenvectors);

    // Has to come before labelsForK, so that every level is clustered from the smoothed vectors.
    clustering.smoothEigenvectors (settings.eigenvectorMedianWidth);

    if (!debugFolder.empty())
        writeEigenMatrixFile (debugFolder + "/eigenvectors_smoothed.mat", clustering.eigenvectors);

    // Levels 3 to 10 give 8 rows, with k = 3 in row 0; a reversed range gives a block without
    // rows.
    const int levels = std::max (0, maxLevelToUse - minLevelToUse + 1);
    auto result = std::make_shared<Block2d<int32_t>> (levels, affinity.rows);
    // The member and the returned pointer share one block, so the rows filled below appear in
    // both.
    labels = result;

    for (int k = minLevelToUse; k <= maxLevelToUse; ++k)
    {
        const auto row = clustering.labelsForK (k);
        std::copy (row.begin(), row.end(), result->getRow (k - minLevelToUse));
    }
    return result;
}
