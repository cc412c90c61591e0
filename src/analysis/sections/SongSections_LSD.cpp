#include "SongSections_LSD.h"

#include "HarmonicConstQ.h"
#include "MfccFeatures.h"
#include "files/TaggedFeatureFiles.h"

#include <algorithm>
#include <cmath>

namespace lsd_pipeline_detail
{
/** Ends the run when the callback asks to stop. */
bool stopAt (const SongSections_LSD::Progress& progress, int percent)
{
    return progress != nullptr && progress (percent);
}

/** Frame index of every beat time (nearest frame, halves away from zero); a beat on the frame of
    the beat kept before it is dropped.
*/
void beatTimesToFrames (const std::vector<double>& times, double framesPerSecond, std::vector<int32_t>& frames,
                        std::vector<double>& kept)
{
    int last = -1;
    for (const auto t : times)
    {
        if (!std::isfinite (t))
            continue;
        const auto frame = (int32_t) std::llround (t * framesPerSecond);
        if (frame == last)
            continue;
        frames.push_back (frame);
        kept.push_back (t);
        last = frame;
    }
}

/** One row per beat interval: the frames from one beat frame up to the next, reduced per column
    by their mean or by the value at the middle of their sorted list (the upper middle one for an
    even count). Intervals without frames give zero rows.
*/
Block2d<float> beatRows (const Block2d<float>& frames, const std::vector<int32_t>& beatFrames, bool useMean)
{
    const int rows = std::max (0, (int) beatFrames.size() - 1);
    Block2d<float> result (rows, frames.cols);
    std::vector<float> column;
    for (int j = 0; j < rows; ++j)
    {
        const int first = std::max (0, beatFrames[(size_t) j]);
        const int end = std::min (beatFrames[(size_t) j + 1], frames.rows);
        if (first >= end)
            continue;

        const int count = end - first;
        for (int c = 0; c < frames.cols; ++c)
        {
            if (useMean)
            {
                double sum = 0.0;
                for (int f = first; f < end; ++f)
                    sum += frames.at (f, c);
                result.at (j, c) = (float) (sum / count);
                continue;
            }

            column.resize ((size_t) count);
            for (int f = first; f < end; ++f)
                column[(size_t) (f - first)] = frames.at (f, c);
            std::nth_element (column.begin(), column.begin() + count / 2, column.end());
            result.at (j, c) = column[(size_t) count / 2];
        }
    }
    return result;
}

/** Beats per level that a merged segment must at least last, before the bar size q is applied. */
int barsOfLevel (int levelIndex)
{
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

    const int columns = frames.empty() ? 0 : (int) frames.front().size();
    Block2d<float> block ((int) frames.size(), columns);
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy (frames[f].begin(), frames[f].end(), block.getRow ((int) f));
    return block;
}

void SongSections_LSD::padBeatFrames (int frameCount)
{
    if (!beatFrames.empty() && beatFrames.front() != 0)
    {
        beatFrames.insert (beatFrames.begin(), 0);
        beatTimes.insert (beatTimes.begin(), 0.0);
    }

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

    if (samples == nullptr || beats == nullptr || beats->empty() || !(beats->back() >= 10.0) || sampleRate <= 0)
        return false;

    if (newSettings != nullptr)
        settings = *newSettings;
    const int barBeats = beatsPerBar % 4 == 0 ? 4 : 3;
    minLevel = minimumLevel;
    maxLevel = maximumLevel;
    durationSeconds = (double) ((int64_t) samples->size() / sampleRate);

    const std::string debugFolder = debugEnabled ? debugFolderToUse : std::string();
    const int hop = sectionFeatureHop (sampleRate);
    const double framesPerSecond = (double) sampleRate / hop;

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

    beatTimesToFrames (*beats, framesPerSecond, beatFrames, beatTimes);
    padBeatFrames (std::min (constQ->rows, mfcc.rows));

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

    for (int i = 1; i < affinity.rows; ++i)
        for (int j = 0; j < i; ++j)
        {
            const float a = affinity.at (i, j), b = affinity.at (j, i);
            if (a < b || b < a)
                affinity.at (i, j) = affinity.at (j, i) = std::min (a, b);
        }

    if (!debugFolder.empty())
        writeBlockMatrixFile (debugFolder + "/combined.mat", affinity);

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
        const float beatSeconds = tempo > 0.0f ? 60.0f / tempo : 0.0f;
        std::vector<float> minLengths;
        for (int level = 0; level < labels->rows; ++level)
            minLengths.push_back ((float) (barBeats * barsOfLevel (level) - 1) * beatSeconds);

        writeLevels (*labels, beatTimes, mergedLevels, minLengths,
                     debugFolder.empty() ? std::string() : debugFolder + "/merged");
        alignToStableBoundaries (mergedLevels, 1, 4, 3);

        if (!debugFolder.empty())
            writeLevelTexts (debugFolder + "/merged/alignfused_level", mergedLevels);
    }

    return true;
}
