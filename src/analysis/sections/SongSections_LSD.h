#pragma once

#include "analysis/dsp/Block2d.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

    /** One segment of one level: times in seconds, the cluster id and its decimal text, and the
        index of its first beat interval.
    */
    struct Segment
    {
        float start = 0.0f;
        float end = 0.0f;
        std::string label;
        int32_t id = 0;
        int32_t firstBeat = 0;
    };
    using Level = std::vector<Segment>;
    using Levels = std::vector<Level>;

    /** Receives the progress in percent; returns true when the analysis is to stop. May be empty. */
    using Progress = std::function<bool (int)>;

    virtual ~SongSections_LSD() = default;

    /** The time (seconds) the last beat must reach for a song to be analysed at all. */
    static constexpr double shortestAnalysedSeconds = 10.0;

    /** Runs the whole analysis on the mono samples and the song's beat times (seconds, ascending):
        the harmonic constant-Q and MFCC features, synchronised to the beats, their affinities and
        the clustering for every k from minLevel to maxLevel, then, with mergeSegments, the merged
        and aligned levels. settings, when given, replace the analyser's own; tempo (beats per
        minute) and beatsPerBar set the shortest segments of the merged levels.

        Beats before 0 s or past the end of the samples are left out. False without beats or when
        the last beat (of the given ones, and of those within the song) lies before 10 s (nothing
        is reported), when the progress callback asks to stop (reports run from 10 to 95), and when
        the clustering fails.
        Debug files are written only when debugEnabled is set and debugFolder is not empty. One
        analyser serves one call; run it on a worker thread.
    */
    bool analyze (std::shared_ptr<const std::vector<float>> samples, int sampleRate,
                  std::shared_ptr<const std::vector<double>> beats, float tempo, int beatsPerBar, int minLevel,
                  int maxLevel, const Settings* settings, const Progress& progress, const std::string& debugFolder,
                  bool debugEnabled);

    /** The number of levels: the rows of the label block (0 before a successful analysis). */
    int getNumLevels() const noexcept { return labels != nullptr ? labels->rows : 0; }

    /** The raw segments of label row `level` (emptied first; nothing for a row that does not exist). */
    void getLevelSegments (int level, std::vector<Segment>& out) const;

    /** A copy of a merged level; the level must exist (std::out_of_range otherwise). */
    Level getMergedLevel (int level) const;

    /** The MFCC of the samples as frames x mfccCount (FFT of 1024 samples at 11025 Hz, 2048 at other
        rates, one frame per section hop).
    */
    Block2d<float> computeMfcc (const std::vector<float>& samples, int sampleRate) const;

    /** Puts a first boundary at frame 0 and time 0 when the beats start later, and a last one at
        frameCount and durationSeconds when the song lasts beyond the last beat.
    */
    void padBeatFrames (int frameCount);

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

    /** Builds every level from the label rows, re-indexes them level by level, merges the segments
        shorter than each level's minimum length (seconds) into `merged` (emptied first) and, with a
        debug folder, writes the levels as built, re-indexed and merged as ".sections" texts.
    */
    static void writeLevels (const Block2d<int32_t>& labels, const std::vector<double>& beatTimes, Levels& merged,
                             const std::vector<float>& minLengths, const std::string& debugFolder);

    /** Level 0 as it is, every further level relabelled after the level before it. */
    static Levels reindexLevels (const Levels& levels);

    /** Gives the current level's clusters the labels of the previous level's clusters they overlap
        most (largest total overlap first, ties to the larger label texts); clusters left over take
        a label of their own that the previous level does not use.
    */
    static void matchLabelsToPrevious (const Level& previous, Level& current);

    /** Level number `level` (1-based) of the re-indexed levels with every segment shorter than
        minLength merged into a neighbour, as the neighbours, the lower levels and the boundaries of
        the lower levels decide. Trace lines on the standard output with verbose.
    */
    static Level mergeShortSegments (const Levels& levels, float minLength, int level, bool verbose);

    /** The segments first..last replaced by one with the first's start and first beat, the last's
        end, and the id with its text.
    */
    static Level mergeSegmentRange (const Level& segments, int first, int last, int id);

    /** Times (seconds) of the first beats at which at least minCount segments of the levels from
        index firstLevel on start, at least 6 beat intervals apart, after 0.
    */
    static std::vector<float> findStableBoundaries (const Levels& levels, int firstLevel, int minCount);

    /** Moves the inner segment starts of the levels from index firstLevel on to the nearest stable
        boundary within tolerance seconds, never onto or past a neighbour's start.
    */
    static void alignToStableBoundaries (Levels& levels, int firstLevel, int minCount, int tolerance);

    /** The level index whose labels are spread most evenly (entropy / ln k) among those that give
        more segments than the song's length asks for; the last level when none does.
    */
    int chooseBestLevel() const;

    /** The entropy of the cluster sizes of level k (not a number when a cluster is empty). */
    double labelEntropy (int k) const;

    /** Writes every level to pathPrefix + (index + 2) + ".sections". */
    static void writeLevelTexts (const std::string& pathPrefix, const Levels& levels);

    Settings settings;
    int32_t minLevel = 5;
    int32_t maxLevel = 5;
    double durationSeconds = 0.0;
    std::vector<double> beatTimes;
    std::vector<int32_t> beatFrames;
    std::shared_ptr<Block2d<int32_t>> labels;
    Levels mergedLevels;
};

/** The segments of one label row: a new segment wherever the label changes, the first starting at
    0 and the last ending at the last beat time (the song's end). Emptied first.
*/
void segmentsFromLabels (int row, const Block2d<int32_t>& labels, const std::vector<double>& beatTimes,
                         std::vector<SongSections_LSD::Segment>& out);

/** Seconds that two segments share. */
float segmentOverlap (const SongSections_LSD::Segment& a, const SongSections_LSD::Segment& b);

/** The id of the segment of the level that overlaps the segment most (the first on equal overlap),
    -1 when none overlaps it.
*/
int bestOverlapId (const SongSections_LSD::Segment& segment, const SongSections_LSD::Level& level);

/** Over the levels below the 1-based level: segment starts within tolerance of the segment's start,
    and of its end.
*/
std::pair<int, int> countBoundaryVotes (const SongSections_LSD::Levels& levels, int level,
                                        const SongSections_LSD::Segment& segment, float tolerance);

bool hasSegmentWithId (const SongSections_LSD::Level& level, int id);

/** A copy of the 1-based level; empty when it does not exist. */
SongSections_LSD::Level copyLevel (const SongSections_LSD::Levels& levels, int level);
