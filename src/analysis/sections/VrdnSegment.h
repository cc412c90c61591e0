#pragma once

#include "analysis/chords/Chromagram.h"
#include "analysis/dsp/Block2d.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** The labelled segmentation: one level of sections, each named ("Intro", "Verse", "Chorus" ...),
    from beat-synchronous chroma. Boundaries are the peaks of a novelty curve of a smoothed
    time-lag recurrence matrix; each section is described by how it correlates with the whole song,
    and sections whose descriptions are alike form a group that gets one name.

    Built for one run on the section job's worker and thrown away afterwards.
*/
class VrdnSegment
{
public:
    /** Receives a percentage and returns true when the analysis is to stop. */
    using Progress = std::function<bool (int)>;

    VrdnSegment() = default;
    virtual ~VrdnSegment() = default;

    /** Runs the whole analysis (progress 10, 20, 30, 40, 70, 80, 90) and fills boundaries,
        boundaryTimes and names. A song of no more than minSectionFrames beat frames, or a stop,
        leaves names empty. An empty progress callback never stops.
    */
    void segmentSong (const Chromagram& features, double songLengthSeconds, const Progress& progress);

    /** Fills boundaries (beat-frame indices, the first 0 and the last the final frame); false when
        the song is too short or the analysis was stopped.
    */
    bool findBoundaries (const Chromagram& features, std::vector<int32_t>& boundaries, const Progress& progress);

    /** One group id per section (the index of the group's first section; -1 for a section that is
        not even like itself); empty when stopped.
    */
    std::vector<int32_t> labelSegments (const Chromagram& features, const std::vector<int32_t>& boundaries,
                                        const Progress& progress);

    /** boundaryTimes from boundaries: inner boundaries move (embedding - 1) / 2 frames later, the
        last time is the song length.
    */
    void computeBoundaryTimes (const std::vector<double>& frameTimes);

    /** names from the group ids, with the section names of the labelled segmentation. */
    void setSegmentNames (const std::vector<int32_t>& groupIds);

    int32_t embedding = 3;
    float neighbourFraction = 0.04f;
    float smoothingWidth = 27.0f;
    float minSectionFrames = 14.0f;
    float spare = 0.0f; // handed to the peak picking, which has no use for it

    std::vector<int32_t> boundaries;
    std::vector<float> boundaryTimes;
    std::vector<std::string> names;
    double songLength = 0.0;
};

/** The novelty of every column of a square matrix: the squared difference to the next column, summed
    over the rows and scaled to 0 .. 1 (the last column has none and gives 0).
*/
std::vector<float> frameDifferenceCurve (const Block2d<float>& matrix);

/** 0, every strict local maximum that is the first largest value of the window of w values around
    it, and the last index.
*/
std::vector<int32_t> pickPeaks (const std::vector<float>& curve, int window);

/** How rows first .. end - 1 of the features, flattened and standardised, correlate with every
    window of as many rows that starts before the last such window.
*/
std::vector<float> slidingCorrelation (const Block2d<float>& features, int first, int end);

/** The standardised sliding correlation of every section between consecutive boundaries. */
std::vector<std::vector<float>> segmentCorrelationCurves (const Block2d<float>& features,
                                                          const std::vector<int32_t>& boundaries);

/** Group ids from a section-by-section similarity matrix (row-standardised best alignment scores):
    a section joins the group of row i when its score passes half of row i's own score.
*/
std::vector<int32_t> groupSimilarSegments (const Block2d<float>& similarity);
