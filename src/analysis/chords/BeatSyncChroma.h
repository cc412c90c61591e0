#pragma once

#include "analysis/dsp/Block2d.h"

#include <vector>

/** Beat lists and the merging of feature frames into one row per beat. Plain functions, safe on any
    thread.
*/

/** Beats per minute from the median interval between consecutive times: 60 / median (the mean of the
    two middle intervals for an even count); 0 for fewer than two times or a median that is not above 0.
*/
double medianTempo (const std::vector<double>& times);

/** The beat list that beat synchronisation runs on: the given beats with 0 put in front when they
    start later, and the audio's end appended when it lies after the last beat. Without beats there
    is nothing to synchronise to and the list stays empty.
*/
std::vector<double> prepareBeatList (const std::vector<double>& beatTimes, double audioSeconds);

/** Every time followed by the midpoint to the next one; 2n - 1 times for n. */
std::vector<double> doubleBeatTimes (const std::vector<double>& times);

/** Every interval cut into quarters; 4n - 3 times for n. */
std::vector<double> quarterBeatTimes (const std::vector<double>& times);

/** Frame index of each time (t x fps to the nearest whole number, halves away from zero); a time
    that falls on the frame of the time kept before it is dropped, as are times that are not finite
    numbers. Appends to both outputs.
*/
void frameTimesToIndices (const std::vector<double>& times, double framesPerSecond, std::vector<int>& indices,
                          std::vector<double>& keptTimes);

/** One row per beat: beat j merges frame rows indices[j] up to, not including, indices[j + 1] (a
    neighbourhood from 0 to 1 keeps that middle part of the span; below 0 the whole span, an empty
    span staying zero), by mean or by median per column, and normalises its first 12 values with
    normalizeType (0: not at all). Frames outside the block count as absent; a span without frames
    gives a zero row.
*/
void beatSyncChroma (const Block2d<float>& frames, Block2d<float>& beats, const std::vector<int>& indices,
                     bool useAverage, float neighbourhood, int normalizeType);
