#pragma once

#include "models/BeatTimings.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGrid.h"
#include "models/TimeSignatureDataModel.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace lyrevale::test
{
/** An exact grid of equal bars: `padBeats` extrapolated beats before the first bar line, then
    numBars bars of beatsPerBar beats each beatPeriod apart from firstBarTime, the closing line and
    `padBeats` beats after it. The analysed range covers the bars.
*/
ExactBeatGrid::Ptr makeRegularGrid (double firstBarTime, double beatPeriod, int beatsPerBar, int numBars,
                                    int padBeats = 16, int beatUnit = 4);

/** An exact grid of bars with the given numbers of beats, every beat beatPeriod apart from
    firstBarTime, with `padBeats` extrapolated beats on either side (beat unit 4).
*/
ExactBeatGrid::Ptr makeMetreGrid (double firstBarTime, double beatPeriod, const std::vector<int>& beatsPerBar,
                                  int padBeats = 16);

/** An exact grid over the given beat times with bar lines at the given beat indices (the last is
    the closing line) and one metre for every bar. Null when the parts are not a valid grid.
*/
ExactBeatGrid::Ptr makeGrid (std::vector<double> times, std::vector<uint32_t> barLines, BarInfo metre = {});

/** Bar lines at the given times: bar = index, beat 1. */
std::vector<BarBeat> makeBarList (const std::vector<double>& times);

/** A "BeatTimings" tree holding one "BarBeat" child per entry. */
juce::ValueTree makeBeatTimingsTree (const std::vector<BarBeat>& bars);

/** A "TimeSigs" tree with one marker per record. */
juce::ValueTree makeTimeSigsTree (const std::vector<TimeSignature>& signatures);

/** The beats and time-signature models wired to each other as the application wires them. */
struct BeatGridModels
{
    BeatGridModels();
    ~BeatGridModels();

    /** Loads a song's "Beats" and "TimeSigs" trees into the models (without undo). */
    void load (juce::ValueTree beatsTree, juce::ValueTree timeSigsTree);

    /** Loads a "Beats" tree holding the bar list and a song length, with the given time signatures. */
    void loadBarList (const std::vector<double>& barTimes, double songLength,
                      const std::vector<TimeSignature>& signatures);

    /** Loads an exact grid as a saved song holds it: the grid's text, its bar list, the song
        length and one marker per record, at the single-precision time of its bar ("barNumber").
    */
    void loadExactGrid (ExactBeatGrid::Ptr grid, double songLength, std::vector<TimeSignature> signatures);

    juce::ValueTree beatsTree { IDs::Beats };
    juce::ValueTree timeSigsTree { IDs::TimeSigs };
    TimeSignatureDataModel timeSignatures;
    BeatsDataModel beats;
};
/** What a grid edit can change, copied so that a later state can be compared bit for bit: the
    bar list, the exact grid, the "BeatTimings" tree, the tempo properties and the time-signature
    markers (the objects themselves and a deep copy of their properties).
*/
struct GridState
{
    static GridState capture (BeatGridModels& models);

    BeatTimings::Ptr timings;
    std::vector<BarBeat> bars;
    std::vector<double> beatTimes;
    std::vector<uint32_t> barLines;
    std::vector<BarInfo> barInfos;
    juce::ValueTree barTree;
    float bpm = 0.0f, avgBpm = 0.0f;
    std::vector<juce::ValueTree> markerObjects;
    juce::ValueTree markers;
};

/** Success when two states hold the same grid bit for bit and the same marker objects (unless
    sameMarkerObjects is false, for a grid read back from a file) with the same properties;
    otherwise says what differs.
*/
testing::AssertionResult haveSameGrid (const GridState& expected, const GridState& actual,
                                       bool sameMarkerObjects = true);
} // namespace lyrevale::test
