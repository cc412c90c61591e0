#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignatureDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;

/** The undoable replacement of the song's beat grid by another snapshot.

    The first perform installs the new timings (moving the time signatures as asked) and records
    the markers as they then are; later performs (redo) and undo put back the grid and the
    markers they recorded, as the same marker objects. Between two grids without exact beats the
    marker changes are replayed through a private undo manager instead.

    A reference lane's models go with the lane while its steps stay in the song's history; once they
    are gone, the step changes nothing.
*/
class ReplaceBeatTimingsAction : public juce::UndoableAction
{
public:
    /** oldTimings defaults to the model's current timings and `before` to a snapshot taken now;
        an `after` given here makes the first perform restore it (the edit was prepared already).
    */
    ReplaceBeatTimingsAction (BeatsDataModel& model, TimeSignatureDataModel* timeSignatures,
                              BeatTimings::Ptr newTimings, bool retimeTimeSignatures, bool notify,
                              BeatTimings::Ptr oldTimings, TimeSignatureEditSnapshot before, bool snapTimeSignatures,
                              TimeSignatureEditSnapshot after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    /** The grids the step moves between (for tests and the size estimate). */
    const BeatTimings::Ptr& getOldTimings() const noexcept { return oldTimings; }
    const BeatTimings::Ptr& getNewTimings() const noexcept { return newTimings; }

    /** 100 + 16 per bar-list entry of both grids + per exact grid 12 per bar and 4 per bar line +
        8 per beat time (beat times shared by both grids counted once), at most INT_MAX.
    */
    static int estimateSize (const BeatTimings* oldTimings, const BeatTimings* newTimings);

private:
    void replayBarListStep (const BeatTimings::Ptr& timings, bool forward);
    bool areModelsGone() const;

    juce::WeakReference<BeatsDataModel> model;
    juce::WeakReference<TimeSignatureDataModel> timeSignatures;
    bool hasTimeSignatures;
    BeatTimings::Ptr oldTimings;
    BeatTimings::Ptr newTimings;
    TimeSignatureEditSnapshot before;
    TimeSignatureEditSnapshot after;
    bool retimeTimeSignatures;
    bool notify;
    bool snapTimeSignatures;
    bool barListOnly;
    bool performed = false;
    juce::UndoManager markerUndo { 30000, 30 };

    JUCE_DECLARE_NON_COPYABLE (ReplaceBeatTimingsAction)
};
