#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignatureDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;

/** The undoable block move of selected bar lines on a grid without exact beats
    ("Change bar timings"): perform moves them again from the current grid, undo puts back the
    grid and the time-signature markers as they were when the action was made. Once the models
    are gone (a reference lane that was removed), the step changes nothing.
*/
class RepositionSelectedBeatsAction : public juce::UndoableAction
{
public:
    RepositionSelectedBeatsAction (BeatsDataModel& model, TimeSignatureDataModel* timeSignatures, int firstBar,
                                   int lastBar, float newStartTime);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    /** The selection as the last perform left it (extending the list past the song end can correct it). */
    int getFirstBar() const noexcept { return movedFirstBar; }
    int getLastBar() const noexcept { return movedLastBar; }

private:
    bool areModelsGone() const;

    BeatTimings::Ptr before;
    TimeSignatureEditSnapshot timeSignaturesBefore;
    juce::WeakReference<BeatsDataModel> model;
    juce::WeakReference<TimeSignatureDataModel> timeSignatures;
    bool hasTimeSignatures;
    int firstBar;
    int lastBar;
    float newStartTime;
    int movedFirstBar;
    int movedLastBar;

    JUCE_DECLARE_NON_COPYABLE (RepositionSelectedBeatsAction)
};
