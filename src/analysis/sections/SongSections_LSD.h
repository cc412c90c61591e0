#pragma once

#include "analysis/dsp/Block2d.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Finds a song's sections as a hierarchy of levels by Laplacian structural decomposition: beats
    that sound alike (nearest neighbours in harmonic content) and beats that follow each other with
    a similar timbre are joined in one affinity matrix, whose normalised Laplacian's eigenvectors
    are clustered once for every cluster count.

    One analyser serves one analysis on one worker thread; afterwards its results are only read.
*/
class SongSections_LSD
{
public:
    /** The analysis settings, with the section job's defaults. */
    struct Settings
    {
        int32_t timeLagMedianWidth = 7;      // beats of the median along time in the time-lag domain
        int32_t diagonalWidth = 1;           // beats this close are never nearest neighbours
        int32_t eigenvectorMedianWidth = 13; // beats of the median applied to every eigenvector
        int32_t stackedFrames = 1;           // beat frames joined into one vector for the distances
        int32_t melBands = 128;
        int32_t mfccCount = 13;
        int32_t useCosineDistance = 1;       // cosine-based distance, else squared Euclidean
        float pathWeight = -1.0f;            // weight of the recurrence; negative: balanced by degree
        int32_t meanAggregation = 0;         // beat-synchronous constant-Q by mean, else by median
        int32_t spareA = 5;
        int32_t mergeSegments = 1;           // build the merged levels after clustering
        int32_t downsample = 1;              // divides the three widths when not 1
        int32_t neighbourRule = -1;          // nearest neighbours, or -1 / -2 for the count rules
        int32_t spareB = 10;
        int32_t expectedSectionSeconds = 30; // seconds per expected section when one level is chosen
    };

    /** Receives the progress in percent; returns true when the analysis is to stop. May be empty. */
    using Progress = std::function<bool (int)>;

    virtual ~SongSections_LSD() = default;

    /** The filtered recurrence affinity of the beat-synchronous feature rows (n x n): nearest
        neighbours by the distance chosen, mutual links only, a median along every lag of the
        time-lag form. Reports counter + 10 and counter + 15 (raising counter); false when asked to
        stop. debugFolder empty: no debug files.
    */
    bool buildRecurrence (const Block2d<float>& features, Block2d<float>& out, bool useCosineDistance,
                          const Progress& progress, int& counter, const std::string& debugFolder);

    /** n - 1 affinities of successive rows: exp (-d / sigma), d the squared distance of rows i and
        i + 1 and sigma the upper middle of those distances. Empty for fewer than two rows.
    */
    void buildPathMatrix (const Block2d<float>& rows, std::vector<float>& path) const;

    /** Weighs the recurrence by mu (pathWeight, or the balancing weight when that is negative) and
        puts (1 - mu) x path on the first off-diagonals, in place.
    */
    void combineAffinities (Block2d<float>& recurrence, const std::vector<float>& path) const;

    /** Clusters the beats for every k from minLevel to maxLevel through the Laplacian of the
        symmetric affinity A; the label block (one row per k, one column per beat) also becomes
        `labels`. Empty, with "Failed to decompose the Laplacian" on the standard output, when the
        decomposition fails.
    */
    std::shared_ptr<Block2d<int32_t>> clusterLevels (const Block2d<float>& affinity, int minLevel, int maxLevel,
                                                     const std::string& debugFolder);

    Settings settings;
    int32_t minLevel = 5;
    int32_t maxLevel = 5;
    double durationSeconds = 0.0;
    std::vector<double> beatTimes;
    std::vector<int32_t> beatFrames;
    std::shared_ptr<Block2d<int32_t>> labels;
};
