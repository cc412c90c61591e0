#pragma once

#include "models/BarBeat.h"
#include "models/ExactBeatGrid.h"
#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class TimeSignatureDataModel;

/** A snapshot of where the bars and beats of a song lie: the bar list (one entry per bar line,
    the last one closing the last bar) and, for songs analysed or edited with exact beats, the
    exact grid from which the bar list is derived.

    Published snapshots are immutable and shared as `Ptr`; an edit copies, changes the copy and
    installs it. Copying a snapshot copies the bar list only and leaves the grid out: code that
    keeps the grid shares the pointer explicitly.

    A bar list may hold several consecutive entries with the same bar number (one per beat, as
    some importers write them): the bar that contains a time starts at the last entry at or before
    it whose beat is 1, and the next bar starts at the first later entry with another bar number.
*/
struct BeatTimings
{
    using Ptr = std::shared_ptr<const BeatTimings>;
    using BarIterator = std::vector<BarBeat>::const_iterator;

    BeatTimings() = default;
    BeatTimings (const BeatTimings& other)
        : bars (other.bars)
    {
    }
    BeatTimings (BeatTimings&&) noexcept = default;
    BeatTimings& operator= (BeatTimings&&) noexcept = default;

    BeatTimings& operator= (const BeatTimings& other)
    {
        bars = other.bars;
        exactGrid.reset();
        return *this;
    }

    bool hasExactGrid() const noexcept { return exactGrid != nullptr; }

    std::vector<BarBeat> bars;
    ExactBeatGrid::Ptr exactGrid;
};

/** Sets the sample position of every entry: sampleRate * time in single precision, rounded to the
    nearest integer with halves to even (limited to the 32-bit range).
*/
void updateSamplePositions (BeatTimings& timings, float sampleRate);

/** True when every entry's time is finite and later than the one before: what every bar list that
    an edit installs must be (an empty or one-entry list is).
*/
bool hasStrictlyIncreasingTimes (const std::vector<BarBeat>& bars);

/** A new snapshot holding the list, without grid. */
BeatTimings::Ptr makeBeatTimings (std::vector<BarBeat>&& bars);

/** The snapshot of a grid: one entry per bar line (the closing one included) with the line's time
    as float, bar = index and beat 1. Nothing without a grid, or when a bar-line time is not a
    finite float or not greater than the one before as a float.
*/
BeatTimings::Ptr makeBeatTimingsFromGrid (ExactBeatGrid::Ptr grid);

/** Replaces the list by the "BarBeat" children of a "BeatTimings" tree ("time", "bar", "beat";
    a missing property reads as 0) with sample positions 0.
*/
void readBeatTimingsTree (const juce::ValueTree& beatTimingsTree, BeatTimings& result);

/** For every entry from `first` up to (not including) `last`: its time when not negative, then
    the beatsPerBar - 1 evenly spaced points inside its bar that are above 0 (single precision).
*/
void subdivideBars (BeatTimings::BarIterator first, BeatTimings::BarIterator last, int beatsPerBar,
                    std::vector<double>& out);

/** The entry of the bar that contains a time: with a grid the entry of its bar line
    (ExactBeatGrid::barIndexAt); with a bar list the downbeat entry of the bar that contains the
    time, where an entry up to 1e-5 s after the time counts as at or before it. The list end for
    an empty list.
*/
BeatTimings::BarIterator findBarAtTime (const BeatTimings& timings, double time);

/** The first entry after a bar's entry with another bar number (the next bar start), or the list end. */
BeatTimings::BarIterator findNextBarStart (const std::vector<BarBeat>& bars, BeatTimings::BarIterator bar);

/** Time in seconds of a beat (1 = downbeat) of a bar (bar-list index, clamped to the list).
    With a grid the beat is interpolated from the exact beats. With a bar list: 0 for an empty list,
    -1 when the entry at the index does not carry that bar number, else the bar's beats are spread
    evenly over the numerator in force (without time-signature model, the bar line itself).
*/
double barBeatToTime (const BeatTimings& timings, const TimeSignatureDataModel* timeSignatures, int bar, int beat);

/** Expands a bar list to beat times with the time signatures (sorted by start): between every two
    bar lines the numerator's beats, evenly spaced, keeping only beats above 0; the first bar line
    itself is not appended. Appends to beatTimes (and beatNumbers, 1 = downbeat, when given);
    signatureBarIndices gets 0 and the index of every bar line where a time signature takes over
    (at the line its start is at, or less than GridTolerance::onLine after).
    Writes nothing for fewer than 2 bar lines or without time signatures.
*/
void expandBarsToBeats (const std::vector<BarBeat>& bars, const std::vector<TimeSignature>& timeSignatures,
                        std::vector<double>& beatTimes, std::vector<int>& signatureBarIndices,
                        std::vector<int>* beatNumbers);
