#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/markers/TimeSigLaneEdits.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;

/** The undoable move of a time-signature marker on a bar list, made when a drag is released: the
    marker in force at the old start moves to the new start and takes its bar line along (when
    "addedBar" is set before the move) or makes one where it lands.

    The first perform makes the move and records the grid and the markers before and after it;
    undo and redo put those records back, so undo leaves the bar list exactly as it was.
*/
class TimeSignatureMoveAction : public juce::UndoableAction
{
public:
    TimeSignatureMoveAction (BeatsDataModel& beats, TimeSignatureDataModel& timeSignatures, double oldStart,
                             double newStart, bool addedBarBefore);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    /** The marker's "addedBar" after the move (known once performed). */
    bool getAddedBarAfter() const noexcept { return addedBarAfter; }

private:
    BeatsDataModel* beats;
    TimeSignatureDataModel* timeSignatures;
    TimeSigLaneEdits lane;
    float oldStart;
    float newStart;
    bool addedBarBefore;
    bool addedBarAfter = true;

    BeatTimings::Ptr gridBefore, gridAfter;
    TimeSignatureEditSnapshot markersBefore, markersAfter;

    JUCE_DECLARE_NON_COPYABLE (TimeSignatureMoveAction)
};
