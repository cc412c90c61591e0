/*
 * Applies one marker move and replays it from records. The first perform runs the lane's rules
 * without an undo manager, since this action is itself the undo step; later calls of perform and
 * undo put back a recorded grid together with its markers.
 */
#include "ui/markers/TimeSignatureMoveAction.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"

TimeSignatureMoveAction::TimeSignatureMoveAction (BeatsDataModel& beatsModel, TimeSignatureDataModel& signatures,
                                                  double from, double to, bool addedBar)
    : beats (&beatsModel)
    , timeSignatures (&signatures)
    , lane (beatsModel, signatures)
    , oldStart ((float) from)
    , newStart ((float) to)
    , addedBarBefore (addedBar)
{
}

bool TimeSignatureMoveAction::perform()
{
    if (gridAfter != nullptr)
    {
        beats->restoreGridSnapshot (gridAfter, markersAfter, true);
        return true;
    }

    auto marker = timeSignatures->getMarkerAt (oldStart);

    // A missing marker fails before anything is recorded, so gridBefore stays null and undo
    // returns false too.
    if (!marker.isValid())
        return false;

    gridBefore = beats->getBeatTimings();
    markersBefore = timeSignatures->getSnapshot();

    marker.setProperty (IDs::addedBar, addedBarBefore, nullptr);
    marker.setProperty (IDs::startTime, newStart, nullptr);
    lane.markerTimesChanged (marker, oldStart, newStart, nullptr);
    addedBarAfter = (bool) marker[IDs::addedBar];

    gridAfter = beats->getBeatTimings();
    markersAfter = timeSignatures->getSnapshot();
    return true;
}

bool TimeSignatureMoveAction::undo()
{
    if (gridBefore == nullptr)
        return false;

    beats->restoreGridSnapshot (gridBefore, markersBefore, true);
    return true;
}
