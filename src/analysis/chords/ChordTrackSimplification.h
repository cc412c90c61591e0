#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Simplifies the labels of a chord track ("Marker" children in time order with "startTime",
    "endTime" and "markerText") as `SimplifyChords` does a list of segments: each label is reduced
    to the vocabulary of `level` (clamped to 0..3), the bass is dropped unless `showBass`, and a
    marker whose label becomes that of the marker before it is removed, that marker's end moving to
    its end. Writes go through the undo manager, which may be null. Returns the number of markers
    removed.
*/
int simplifyChordsInTrack (juce::ValueTree chordTrack, int level, bool showBass, juce::UndoManager* undoManager);
