#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignature.h"
#include "models/TimeSignatureDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;

/** The undoable change made in the time-signature editor: the new time signature written into its
    marker and the bars re-laid from it to the next time-signature change in the chosen way.

    On a grid with exact beats the first perform does the edit and records the grid and markers
    after it; redo and undo put back the recorded grid and markers (the same marker objects) without
    recomputing anything. On a bar-list-only grid redo repeats the edit and undo reinstalls the old
    bar list and rewrites the old time signature.
*/
class TimeSignaturesChangeAction : public juce::UndoableAction
{
public:
    /** addsMarker: the edit is of a marker inserted for it in the same transaction, whose undo
        takes the marker out again.
    */
    TimeSignaturesChangeAction (BeatsDataModel& beats, TimeSignatureDataModel& timeSignatures,
                                const TimeSignature& oldSignature, const TimeSignature& newSignature,
                                TimeSignatureEditKind editKind, double tempo, int barCount, bool addsMarker);

    /** False, recording nothing, when the grid has fewer than 3 bar lines. */
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

private:
    void relayBars (juce::Range<double> range);
    void renumberMarkers();

    BeatsDataModel* model;
    TimeSignatureDataModel* timeSignatures;
    int index = -1;
    TimeSignatureEditKind editKind;
    BeatTimings::Ptr oldTimings;
    BeatTimings::Ptr newTimings;
    TimeSignatureEditSnapshot before;
    TimeSignatureEditSnapshot after;
    TimeSignature oldSignature;
    TimeSignature newSignature;
    double tempo;
    int barCount;
    bool addsMarker;
    bool performed = false;

    JUCE_DECLARE_NON_COPYABLE (TimeSignaturesChangeAction)
};
