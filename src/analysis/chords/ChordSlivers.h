#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

/** One chord of a chord list while slivers are merged: its span in seconds and its label. */
class BeatsDataModel;

struct ChordSpan
{
    double start = 0.0;
    double end = 0.0;
    std::string label;

    bool operator== (const ChordSpan&) const = default;
};

/** Merges the chords the beat grid does not support into a neighbour: a chord that lasts less than
    half its bar (at least one beat), a quarter of a beat spared, and so a single beat in 4/4 or 3/4
    and less than a beat in 2/4 or 6/8, is taken for a sliver of the recognition, not a chord
    change. It goes to the neighbour whose change then falls on the stronger place of the
    grid (a bar line before a beat before anything else; the earlier neighbour when both are alike),
    and neighbours that then carry the same label become one chord. A chord list without a grid
    (fewer than two beats) is returned as it is.

    beatTimes and barLineTimes: ascending times in seconds; every bar line is one of the beats.
*/
std::vector<ChordSpan> mergeChordSlivers (std::vector<ChordSpan> chords, const std::vector<double>& beatTimes,
                                          const std::vector<double>& barLineTimes);

/** The same on a chord track ("Marker" children in time order with "startTime", "endTime" and
    "markerText"; a marker ends where the next one starts at the latest), removing the merged markers
    and moving the ends of the others through the undo manager (which may be null). Returns the
    number of markers removed.
*/
int mergeChordSliversInTrack (juce::ValueTree chordTrack, const std::vector<double>& beatTimes,
                              const std::vector<double>& barLineTimes, juce::UndoManager* undoManager);

/** The same on the beats and bar lines of the song's current grid (nothing without beats). */
int mergeChordSliversOnGrid (juce::ValueTree chordTrack, const BeatsDataModel& beats, juce::UndoManager* undoManager);
