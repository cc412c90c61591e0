/*
 * Runs the section analysis of a song from samples and beat times to cluster labels on several
 * levels. analyze computes constant-Q and MFCC frames, reduces both to one row per beat interval,
 * builds a recurrence affinity from the first and a path between successive beats from the second,
 * combines them and clusters the result. Beat lists, settings, labels and merged levels are
 * members that are overwritten along the way, so a run that returns false can leave them partly
 * changed.
 */
#include "SongSections_LSD.h"

#include "HarmonicConstQ.h"
#include "MfccFeatures.h"
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/chords/BeatSyncChroma.h"
#include "files/TaggedFeatureFiles.h"

#include <algorithm>
#include <cmath>

namespace lsd_pipeline_detail
{
/** Ends the run when the callback asks to stop. */
bool stopAt (const SongSections_LSD::Progress& progress, int percent)
{
    // A true result from the callback means stop. Without a callback the run is never interrupted.
    return progress != nullptr && progress (percent);
}

/** One row per beat interval: the whole interval's frames reduced by mean or median, unnormalised. */
Block2d<float> beatRows (const Block2d<float>& frames, const std::vector<int32_t>& beatFrames, bool useMean)
{
    Block2d<float> rows;
    beatSyncChroma (frames, rows, beatFrames, useMean, -1.0f, 0);
    return rows;
}

/** Beats per level that a merged segment must at least last, before the bar size q is applied. */
int barsOfLevel (int levelIndex)
{
    // Level 0 gives 8, levels 1 to 3 give 4, levels 4 to 6 give 2 and later ones 1, so finer
    // levels may keep shorter segments.
    if (levelIndex == 0)
        return 8;
    if (levelIndex <= 3)
        return 4;
    if (levelIndex <= 6)
        return 2;
    return 1;
}
} // namespace lsd_pipeline_detail

Block2d<float> SongSections_LSD::computeMfcc (const std::vector<float>& samples, int sampleRate) const
{
    const int nfft = sampleRate == 11025 ? 1024 : 2048;
    const auto frames = computeMfccFrames (samples, sampleRate, nfft, sectionFeatureHop (sampleRate), "hann", true,
                                           "reflect", 2.0f, settings.melBands, 0.0, sampleRate / 2,
                                           settings.mfccCount, true);

    // The width is taken from the first frame, so all frames must have the same number of
    // coefficients. No frames give an empty block.
    const int columns = frames.empty() ? 0 : (int) frames.front().size();
    Block2d<float> block ((int) frames.size(), columns);
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy (frames[f].begin(), frames[f].end(), block.getRow ((int) f));
    return block;
}

void SongSections_LSD::padBeatFrames (int frameCount)
{
    // Intervals lie between neighbouring entries, so the music before the first beat needs an
    // entry at 0. Both lists grow together because they are read as pairs.
    if (!beatFrames.empty() && beatFrames.front() != 0)
    {
        beatFrames.insert (beatFrames.begin(), 0);
        beatTimes.insert (beatTimes.begin(), 0.0);
    }

    // Closes the last interval at the song's end. When the last beat already lies at or after
    // durationSeconds nothing is added, which keeps the times ascending.
    if (!beatTimes.empty() && durationSeconds > beatTimes.back())
    {
        beatTimes.push_back (durationSeconds);
        beatFrames.push_back (frameCount);
    }
}

bool SongSections_LSD::analyze (std::shared_ptr<const std::vector<float>> samples, int sampleRate,
                                std::shared_ptr<const std::vector<double>> beats, float tempo, int beatsPerBar,
                                int minimumLevel, int maximumLevel, const Settings* newSettings,
                                const Progress& progress, const std::string& debugFolderToUse, bool debugEnabled)
{
    using namespace lsd_pipeline_detail;

    // Written as a negated comparison so that a last beat that is not a number is refused as well.
    if (samples == nullptr || beats == nullptr || beats->empty() || !(beats->back() >= shortestAnalysedSeconds) || sampleRate <= 0)
        return false;

    // Beats before 0 s or past the song's end would only make empty intervals that cluster among
    // themselves.
    const auto beatsInSong = beatsWithinSong (*beats, samples->size(), sampleRate);
    // Checked again because dropping beats outside the song can leave none, or only ones that are
    // too early.
    if (beatsInSong.empty() || !(beatsInSong.back() >= shortestAnalysedSeconds))
        return false;

    if (newSettings != nullptr)
        settings = *newSettings;
    // Multiples of 4 count as bars of 4 and everything else as bars of 3, so 8 gives 4 and 6 gives
    // 3. This only affects the minimum lengths used for merging.
    const int barBeats = beatsPerBar % 4 == 0 ? 4 : 3;
    minLevel = minimumLevel;
    maxLevel = maximumLevel;
    // The integer division drops the fraction: 10.9 s counts as 10 s, and padBeatFrames compares
    // the last beat with that value.
    durationSeconds = (double) ((int64_t) samples->size() / sampleRate);

    // Empty when debugging is off, so the later blocks need only test the folder name.
    const std::string debugFolder = debugEnabled ? debugFolderToUse : std::string();
    const int hop = sectionFeatureHop (sampleRate);
    const double framesPerSecond = (double) sampleRate / hop;

    // 0 and 1 both leave the widths alone, and 0 must not reach the division. Setting the lowest
    // bit makes each quotient odd and at least 1: 9 / 2 = 4 becomes 5, and 1 / 2 = 0 becomes 1. An
    // odd window has a true centre.
    if (settings.downsample != 1 && settings.downsample != 0)
    {
        settings.timeLagMedianWidth = (settings.timeLagMedianWidth / settings.downsample) | 1;
        settings.diagonalWidth = (settings.diagonalWidth / settings.downsample) | 1;
        settings.eigenvectorMedianWidth = (settings.eigenvectorMedianWidth / settings.downsample) | 1;
    }

    int counter = 10;
    if (stopAt (progress, counter))
        return false;

    const auto constQ = computeHarmonicCqt (samples->data(), (int) samples->size(), sampleRate, debugFolder, progress,
                                            counter);
    if (constQ == nullptr)
        return false;
    // Converts the values in place, so the debug file and the beat rows below both see decibels.
    toDecibels (constQ->data.data(), constQ->data.size(), true);

    const auto mfcc = computeMfcc (*samples, sampleRate);
    counter += 10;
    if (stopAt (progress, counter))
        return false;

    if (!debugFolder.empty())
    {
        WritePitchSpectrum (debugFolder + "/constQ.pspec", *constQ, (float) hop / (float) sampleRate,
                            midiToHz (24, 440.0), 252.0f, 36);
        writeBlockMatrixFile (debugFolder + "/mfcc.mat", mfcc);
    }

    frameTimesToIndices (beatsInSong, framesPerSecond, beatFrames, beatTimes);
    // The two features can differ in frame count; the smaller one keeps the closing entry within
    // both. Padding must come before beatRows, which forms its intervals from these entries.
    padBeatFrames (std::min (constQ->rows, mfcc.rows));

    // The setting chooses mean or median for the constant-Q rows only; the MFCC rows always use
    // the mean. Both use the same beat frames, so row i means the same interval in each.
    const auto constQBeats = beatRows (*constQ, beatFrames, settings.meanAggregation != 0);
    const auto mfccBeats = beatRows (mfcc, beatFrames, true);

    if (!debugFolder.empty())
    {
        WriteBeatChroma (debugFolder + "/" + "constQ" + ".beatchroma", constQBeats, beatTimes);
        WriteBeatChroma (debugFolder + "/mfcc" + ".beatchroma", mfccBeats, beatTimes);
    }

    Block2d<float> affinity;
    if (!buildRecurrence (constQBeats, affinity, settings.useCosineDistance != 0, progress, counter, debugFolder))
        return false;

    std::vector<float> path;
    buildPathMatrix (mfccBeats, path);
    combineAffinities (affinity, path);

    // Makes the affinity exactly symmetric before clustering by giving both halves of a pair the
    // smaller value. Equal pairs are left untouched.
    for (int i = 1; i < affinity.rows; ++i)
        for (int j = 0; j < i; ++j)
        {
            const float a = affinity.at (i, j), b = affinity.at (j, i);
            if (a < b || b < a)
                affinity.at (i, j) = affinity.at (j, i) = std::min (a, b);
        }

    if (!debugFolder.empty())
        writeBlockMatrixFile (debugFolder + "/combined.mat", affinity);

    // Stored before the next stop check, so a run stopped there returns false although labels
    // already holds the new result.
    labels = clusterLevels (affinity, minLevel, maxLevel, debugFolder);

    if (stopAt (progress, counter + 20))
        return false;

    if (labels == nullptr)
        return false;

    if (!debugFolder.empty())
    {
        writeBlockMatrixFile (debugFolder + "/all_clusters.mat", *labels);
        WriteVector (debugFolder + "/beats.vec", std::vector<float> (beatTimes.begin(), beatTimes.end()));
    }

    if (settings.mergeSegments != 0)
    {
        // An unknown tempo gives a beat length of 0 and with it a minimum length of 0 on every
        // level.
        const float beatSeconds = tempo > 0.0f ? 60.0f / tempo : 0.0f;
        std::vector<float> minLengths;
        // One beat less than the full number of bars, which leaves room for a boundary that is off
        // by a beat. At 120 beats per minute in bars of 4, level 0 needs (4 * 8 - 1) * 0.5 = 15.5
        // s and level 5 needs 3.5 s.
        for (int level = 0; level < labels->rows; ++level)
            minLengths.push_back ((float) (barBeats * barsOfLevel (level) - 1) * beatSeconds);

        writeLevels (*labels, beatTimes, mergedLevels, minLengths,
                     debugFolder.empty() ? std::string() : debugFolder + "/merged");
        // Works on the levels that writeLevels has just filled, so it has to follow that call; the
        // texts written below show the aligned result.
        alignToStableBoundaries (mergedLevels, 1, 4, 3);

        if (!debugFolder.empty())
            writeLevelTexts (debugFolder + "/merged/alignfused_level", mergedLevels);
    }

    return true;
}
