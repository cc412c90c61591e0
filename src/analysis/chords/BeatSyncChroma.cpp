/*
 * Turns beat times into frame ranges and merges the feature frames inside each range into one row.
 * A beat list can be closed at both ends and subdivided before it is converted to frame indices,
 * whose neighbouring pairs then bound the rows. The conversion hands back the times it kept beside
 * the indices, so that the two lists stay in step when a time is dropped. No state is held between
 * calls.
 */
#include "analysis/chords/BeatSyncChroma.h"

#include "analysis/beats/HpaBeatEstimator.h"
#include "analysis/chords/ChordFeatureMath.h"

#include <algorithm>
#include <cmath>

double medianTempo (const std::vector<double>& times)
{
    return bpmFromBeatTimes (times);
}

std::vector<double> prepareBeatList (const std::vector<double>& beatTimes, double audioSeconds)
{
    std::vector<double> list (beatTimes);
    if (list.empty())
        return list;

    if (list.front() != 0.0)
        list.insert (list.begin(), 0.0);
    // Beats at 0.5 and 1.0 s in 3 s of audio become 0, 0.5, 1.0, 3.0; audio that ends at or before
    // the last beat adds nothing.
    if (audioSeconds > list.back())
        list.push_back (audioSeconds);
    return list;
}

std::vector<double> doubleBeatTimes (const std::vector<double>& times)
{
    std::vector<double> doubled;
    // The empty list is handled apart because 2 * 0 - 1 would wrap round in the unsigned type and
    // ask for a huge reserve.
    doubled.reserve (times.empty() ? 0 : 2 * times.size() - 1);
    for (size_t i = 0; i < times.size(); ++i)
    {
        doubled.push_back (times[i]);
        if (i + 1 < times.size())
            doubled.push_back ((times[i] + times[i + 1]) * 0.5);
    }
    return doubled;
}

std::vector<double> quarterBeatTimes (const std::vector<double>& times)
{
    std::vector<double> quartered;
    quartered.reserve (times.empty() ? 0 : 4 * times.size() - 3);
    for (size_t i = 0; i < times.size(); ++i)
    {
        quartered.push_back (times[i]);
        if (i + 1 < times.size())
        {
            const auto step = times[i + 1] - times[i];
            for (double part : { 0.25, 0.5, 0.75 })
                quartered.push_back (times[i] + part * step);
        }
    }
    return quartered;
}

void frameTimesToIndices (const std::vector<double>& times, double framesPerSecond, std::vector<int>& indices,
                          std::vector<double>& keptTimes)
{
    int last = -1;
    for (const auto t : times)
    {
        const auto position = std::round (t * framesPerSecond);
        // Tested before the cast, since converting a value that an int cannot hold is undefined.
        if (!std::isfinite (position) || std::abs (position) > 1.0e9)
            continue;

        const auto index = (int) position;
        // At 10 frames per second the times 0.52, 0.54 and 0.61 give 5, 5 and 6, so the second is
        // dropped.
        if (index != last)
        {
            indices.push_back (index);
            keptTimes.push_back (t);
            last = index;
        }
    }
}

void beatSyncChroma (const Block2d<float>& frames, Block2d<float>& beats, const std::vector<int>& indices,
                     bool useAverage, float neighbourhood, int normalizeType)
{
    const int numRows = std::max (0, (int) indices.size() - 1);
    const int numFrames = frames.rows, numColumns = frames.cols;
    beats.resize (0, 0);
    beats.resize (numRows, numColumns);

    std::vector<float> accumulator ((size_t) numColumns), span;
    for (int j = 0; j < numRows; ++j)
    {
        int first = indices[(size_t) j], end = indices[(size_t) j + 1];

        if (neighbourhood >= 0.0f)
        {
            // The same number of frames goes from both ends: a span from 10 to 20 with
            // neighbourhood 0.5 loses 2 at each end and becomes 12 to 18.
            const auto trim = (int) ((float) (end - first + 1) * (1.0f - neighbourhood) * 0.5f);
            first += trim;
            end -= trim;
            // A range left empty is widened to one frame, backwards if the trimming emptied it and
            // forwards if the two beats share a frame.
            if (first == end)
            {
                if (trim > 0)
                    --first;
                else
                    ++end;
            }
        }
        else if (first == end)
        {
            // Nothing is written here, so the row stays as the resize above left it.
            continue;
        }

        std::fill (accumulator.begin(), accumulator.end(), 0.0f);

        // Beats before the first frame or past the last one hold only the frames they reach.
        first = std::max (first, 0);
        end = std::min (end, numFrames);
        // The count is zero or negative when the span lies wholly outside the block; the
        // accumulator then stays zero.
        const int count = end - first;
        if (count > 0)
        {
            for (int c = 0; c < numColumns; ++c)
            {
                if (useAverage)
                {
                    float sum = 0.0f;
                    for (int r = first; r < end; ++r)
                        sum += frames.at (r, c);
                    accumulator[(size_t) c] = sum / (float) count;
                }
                else
                {
                    span.resize ((size_t) count);
                    for (int r = first; r < end; ++r)
                        span[(size_t) (r - first)] = frames.at (r, c);
                    // Only the middle value has to reach its sorted place, so no full sort is
                    // needed. For an even count this is the upper of the two middle values, the
                    // third smallest of four.
                    std::nth_element (span.begin(), span.begin() + count / 2, span.end());
                    accumulator[(size_t) c] = span[(size_t) count / 2];
                }
            }
        }

        // Columns after the twelfth keep their merged values, and blocks narrower than twelve
        // columns are left as they are.
        if (normalizeType != 0 && numColumns >= 12)
            normalizeVector (accumulator.data(), 12, normalizeType, 0.001f, false, 0.0f);

        std::copy (accumulator.begin(), accumulator.end(), beats.getRow (j));
    }
}
