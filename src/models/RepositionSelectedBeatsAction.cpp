#include "models/RepositionSelectedBeatsAction.h"

#include "models/BeatsDataModel.h"

#include <algorithm>

RepositionSelectedBeatsAction::RepositionSelectedBeatsAction (BeatsDataModel& m, TimeSignatureDataModel* signatures,
                                                              int first, int last, float startTime)
    : before (m.getBeatTimings())
    , model (&m)
    , timeSignatures (signatures)
    , hasTimeSignatures (signatures != nullptr)
    , firstBar (first)
    , lastBar (last)
    , newStartTime (startTime)
    , movedFirstBar (first)
    , movedLastBar (last)
{
    if (timeSignatures != nullptr)
        timeSignaturesBefore = timeSignatures->getSnapshot();
}

bool RepositionSelectedBeatsAction::areModelsGone() const
{
    return model == nullptr || (hasTimeSignatures && timeSignatures == nullptr);
}

bool RepositionSelectedBeatsAction::perform()
{
    // A redo after the models went: nothing to move, and the rest of the history stays.
    if (areModelsGone())
        return true;

    // Every perform starts from the grid the first one found (undo puts it back), so a redo moves
    // the selection it was given. The corrected selection counts only in the grid it was made
    // for: given again, a block that held the last bar line would no longer reach past the song end.
    BeatsDataModel::BarSelection selection { firstBar, lastBar };

    // A refused move is not recorded: the undo manager drops an action whose first perform fails.
    if (!model->repositionSelectedListBars (selection, (double) newStartTime, false))
        return false;

    movedFirstBar = selection.firstBar;
    movedLastBar = selection.lastBar;

    if (timeSignatures != nullptr)
        timeSignatures->notifyChanged (nullptr);

    return true;
}

bool RepositionSelectedBeatsAction::undo()
{
    // An empty grid before the move is still the grid to go back to. Reporting failure here would
    // make the undo manager throw away the song's whole undo history.
    if (areModelsGone())
        return true;

    model->restoreGridSnapshot (before, timeSignaturesBefore, false);

    if (timeSignatures != nullptr)
        timeSignatures->notifyChanged (nullptr);

    return true;
}

int RepositionSelectedBeatsAction::getSizeInUnits()
{
    return 50 + 40 * (int) std::min<size_t> (before->bars.size(), 50000000);
}
