/*
 * Changes where time signatures stand, on one of two paths picked by the grid: with exact beats
 * the beats model re-lays the bars, while on a bar list the marker's tree is written here and bar
 * lines are inserted or removed to match. A drag runs from beginDrag through repeated dragTo calls
 * to endDrag. The grid, tree and list kept at the press set the limits during the drag and are the
 * state it can return to. A non-null dragStartGrid is what marks a drag as under way. Bar numbers
 * on a bar list are derived from start times, so they are rewritten after its bar lines change.
 */
#include "ui/markers/TimeSigLaneEdits.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/markers/TimeSignatureMoveAction.h"

#include <algorithm>
#include <cmath>

namespace TimeSigLaneEditsDetail
{
// Seconds within which a bar line still counts as lying at a marker's start. Starts pass through
// single precision, so a test for equality could miss the line.
constexpr double sameTimeTolerance = 1.0e-5;

// Marker starts are stored in single precision: two starts typed 0.1 s apart may lie a few
// single-precision steps closer than that, and must still count as 0.1 s apart.
constexpr double gapRounding = 1.0e-4;

double startOf (const juce::ValueTree& marker)
{
    // A tree without the property gives 0.0, because an empty var converts to zero.
    return (double) marker[IDs::startTime];
}
} // namespace TimeSigLaneEditsDetail

TimeSigLaneEdits::TimeSigLaneEdits (BeatsDataModel& beatsModel, TimeSignatureDataModel& timeSignatureModel)
    : beats (&beatsModel)
    , timeSignatures (&timeSignatureModel)
{
}

bool TimeSigLaneEdits::hasExactGrid() const
{
    return beats->getBeatTimings()->hasExactGrid();
}

double TimeSigLaneEdits::getBarStart (int bar) const
{
    // During a drag the rules hold for the grid of the press, not for the preview on screen.
    const auto timings = dragStartGrid != nullptr ? dragStartGrid : beats->getBeatTimings();
    return barBeatToTime (*timings, timeSignatures, bar, 1);
}

int TimeSigLaneEdits::getBarNumberAt (double time) const
{
    // Holding `timings` keeps the bar list alive while `bars` and the iterator refer into it.
    const auto timings = beats->getBeatTimings();
    const auto& bars = timings->bars;

    if (bars.empty())
        return 0;

    const auto entry = findBarAtTime (*timings, time);
    return entry != bars.end() ? entry->bar : bars.back().bar;
}

double TimeSigLaneEdits::getLowestAllowedTime (const juce::ValueTree& marker) const
{
    // The marker being dragged is judged by the bar it had at the press: its live bar number
    // follows the preview.
    const auto& judged = isDragging() && marker == draggedMarker ? dragStartTree : marker;

    // With bar 0 starting at 0.0 s, the marker of bar 1 may come down to 0.2 s, while a marker of
    // bar 2 stops at the start of bar 1. An invalid tree skips this test and gets the second
    // limit.
    if (judged.isValid() && (int) judged[IDs::barNumber] == 1)
        return getBarStart (0) + firstBarMargin;

    return getBarStart (1);
}

bool TimeSigLaneEdits::canPlaceMarkerAt (const juce::ValueTree& marker, double time) const
{
    // Both sides are rounded to single precision as stored starts are. A limit that came out as
    // 0.30000001 would otherwise refuse a time of 0.3, although both are the same float.
    if ((float) time < (float) getLowestAllowedTime (marker))
        return false;

    const auto t = (double) (float) time;

    for (const auto& other : timeSignatures->getTree())
    {
        // Measured against itself the marker would be at distance 0 and always refused. An invalid
        // tree equals no listed marker, so a new one is measured against the whole list.
        if (other == marker)
            continue;

        const auto distance = std::abs ((double) (float) TimeSigLaneEditsDetail::startOf (other) - t);

        // As floats, starts typed 10.1 and 10.2 lie 0.0999994 apart: under 0.1, but above the
        // 0.0999 tested here, so they pass.
        if (distance < minimumGap - TimeSigLaneEditsDetail::gapRounding)
            return false;
    }

    return true;
}

void TimeSigLaneEdits::initNewMarkerTree (juce::ValueTree& marker, double time, const juce::String& colourText) const
{
    TimeSignature inForce;
    timeSignatures->getTimeSignatureAt (time, inForce);

    marker.setProperty (IDs::markerText,
                        TimeSignatureDataModel::formatTimeSignature (inForce.numerator, inForce.denominator), nullptr);
    marker.setProperty (IDs::barNumber, getBarNumberAt (time), nullptr);
    marker.setProperty (IDs::markerColor, colourText, nullptr);
}

//==============================================================================
void TimeSigLaneEdits::markerTimesChanged (juce::ValueTree marker, double oldStart, double newStart,
                                           juce::UndoManager* undo)
{
    if (hasExactGrid())
    {
        // The start goes back to where the present grid has it, so that the beats model makes the
        // move from a marker and bars that agree.
        marker.setProperty (IDs::startTime, oldStart, nullptr);
        beats->moveTimeSignature (marker, newStart, (bool) marker[IDs::addedBar], undo);
        return;
    }

    // On a bar list an unmoved marker must leave here: going on would take away its added bar line
    // and look for a place to make it again.
    if (oldStart == newStart)
        return;

    auto target = newStart;

    {
        const auto timings = beats->getBeatTimings();
        const auto& bars = timings->bars;

        if (!bars.empty())
        {
            const auto bar = findBarAtTime (*timings, oldStart);
            const auto lastBar = findBarAtTime (*timings, beats->audioLength.get());

            // A start is held at the beginning of the bar in which the audio ends. With audio of
            // 60 s ending in a bar that starts at 58 s, a move to 59 s lands at 58 s. An unknown
            // length (0) sets no cap.
            if (lastBar != bars.end() && beats->audioLength.get() > 0.0)
                target = std::min (target, (double) lastBar->time);

            // A marker coming from bar 1 does not pass that bar's own line: with bar 1 at 2.0 s, a
            // move to 1.5 s lands at 2.0 s.
            if (bar != bars.end() && bar->bar == 1 && newStart < (double) bar->time)
                target = (double) bar->time;

            // The old line goes before the new place is judged, or a short move would find its own
            // old line nearby and make none. The first entry of the list is never removed.
            if ((bool) marker[IDs::addedBar] && bar != bars.end() && bar != bars.begin())
                beats->removeBarLine ((int) (bar - bars.begin()), nullptr, false);
        }
    }

    // dragTo has written the new start already, so after it this writes only a target that was
    // clamped.
    if (TimeSigLaneEditsDetail::startOf (marker) != target)
        marker.setProperty (IDs::startTime, target, nullptr);

    // The grid is read afresh because the removal above may have changed it, and the iterator from
    // findNearestBeat is compared with the end of this same list. With the nearest line at 12.0 s,
    // a target of 12.05 s makes no bar line and 12.3 s makes one.
    const auto timings = beats->getBeatTimings();
    const auto nearest = beats->findNearestBeat (target);
    const bool makesBarLine =
        nearest != timings->bars.end() && std::abs ((double) nearest->time - target) >= minimumGap;

    if (makesBarLine)
        beats->insertBarLineAt ((float) target, nullptr, false);

    // The flag tells the next move or deletion whether a bar line goes with the marker. Numbering
    // follows the grid change and comes before the notification, so listeners read numbers that
    // match the bars.
    marker.setProperty (IDs::addedBar, makesBarLine, nullptr);
    renumberMarkers();
    timeSignatures->notifyChanged (nullptr);
}

void TimeSigLaneEdits::renumberMarkers()
{
    for (auto marker : timeSignatures->getTree())
    {
        const auto bar = getBarNumberAt (TimeSigLaneEditsDetail::startOf (marker));

        // A missing number reads as 0 and would look right for a marker in bar 0, so its presence
        // is tested too.
        if (!marker.hasProperty (IDs::barNumber) || (int) marker[IDs::barNumber] != bar)
            marker.setProperty (IDs::barNumber, bar, nullptr);
    }
}

void TimeSigLaneEdits::removeAddedBarLineAt (double time)
{
    const auto timings = beats->getBeatTimings();
    const auto& bars = timings->bars;
    const auto nearest = beats->findNearestBeat (time);

    // The nearest line may belong to another place, so it is removed only when it lies at `time`:
    // one at 12.0 s goes for 12.000004 s and stays for 12.1 s. The first line stays in any case.
    if (nearest == bars.end() || nearest == bars.begin() ||
        std::abs ((double) nearest->time - time) >= TimeSigLaneEditsDetail::sameTimeTolerance)
        return;

    beats->removeBarLine ((int) (nearest - bars.begin()), nullptr, false);
    renumberMarkers();
}

void TimeSigLaneEdits::releaseBarLineOf (const juce::ValueTree& marker)
{
    // An exact grid is re-laid by the beats model itself, and undo and redo put its snapshots
    // back whole: only a bar list needs its bar lines kept in step here.
    if (!hasExactGrid() && (bool) marker[IDs::addedBar])
        removeAddedBarLineAt (TimeSigLaneEditsDetail::startOf (marker));

    auto list = timeSignatures->getTree();

    // Ahead of a deletion the marker is still listed, so the list is empty here only once the last
    // marker has gone. The 4/4 at 0.0 s then becomes the first child, which the lane refuses to
    // delete.
    if (list.getNumChildren() == 0)
        list.addChild (TimeSignatureDataModel::createMarker ({ 0.0, 4, 4, 0, false }), 0, nullptr);

    // A first marker made here reads "4/4", which is how a bare "4" is shown.
    timeSignatures->notifyChanged (nullptr);
}

void TimeSigLaneEdits::restoreBarLineOf (const juce::ValueTree& marker)
{
    if (!hasExactGrid())
    {
        const auto time = TimeSigLaneEditsDetail::startOf (marker);
        const auto timings = beats->getBeatTimings();
        const auto nearest = beats->findNearestBeat (time);

        // A line already at the start is left alone, or the bar would be split by a duplicate. The
        // marker's addedBar flag is not consulted.
        if (nearest != timings->bars.end() &&
            std::abs ((double) nearest->time - time) >= TimeSigLaneEditsDetail::sameTimeTolerance)
        {
            beats->insertBarLineAt ((float) time, nullptr, false);
            renumberMarkers();
        }
    }

    timeSignatures->notifyChanged (nullptr);
}

//==============================================================================
void TimeSigLaneEdits::beginDrag (const juce::ValueTree& marker, juce::UndoManager* undo)
{
    // What a refused drag takes back at its end is this gesture's own transaction, never an
    // earlier edit that was left open.
    if (undo != nullptr)
        undo->beginNewTransaction();

    dragStartGrid = beats->getBeatTimings();
    // The copy is detached and keeps the values of the press, while draggedMarker shares the live
    // node and serves to recognise the marker by identity.
    dragStartTree = marker.createCopy();
    dragStartMarkers = timeSignatures->getSnapshot();
    draggedMarker = marker;
}

void TimeSigLaneEdits::endPress (juce::ValueTree marker)
{
    // The lane may have written addedBar at the press; this takes it back. A marker other than the
    // dragged one is left untouched.
    if (isDragging() && marker == draggedMarker)
        marker.copyPropertiesFrom (dragStartTree, nullptr);

    forgetDrag();
}

void TimeSigLaneEdits::forgetDrag()
{
    dragStartGrid.reset();
    dragStartTree = {};
    dragStartMarkers = {};
    draggedMarker = {};
}

bool TimeSigLaneEdits::dragTo (juce::ValueTree marker, double time, bool carriesBarLine, juce::UndoManager* undo)
{
    if (!isDragging())
        return false;

    const auto t = std::max ({ time, 0.0, getLowestAllowedTime (marker) });

    if (dragStartGrid->hasExactGrid())
    {
        // A refused place is not previewed, so the marker and bars stay at the last allowed one
        // while the caller learns of the refusal.
        auto allowed = canPlaceMarkerAt (marker, t);

        if (allowed && TimeSigLaneEditsDetail::startOf (marker) != t)
        {
            beats->beginGridEdit();
            allowed = beats->previewMoveTimeSignature (marker, t, carriesBarLine);
        }

        return allowed;
    }

    const auto previous = TimeSigLaneEditsDetail::startOf (marker);
    // The length comes from the press, not from the live tree, so rounding does not build up over
    // many moves: a marker pressed at 4.0 to 6.5 s and dragged to 10.0 s ends at 12.5 s.
    const auto length = (double) dragStartTree[IDs::endTime] - TimeSigLaneEditsDetail::startOf (dragStartTree);
    marker.setProperty (IDs::startTime, t, undo);
    marker.setProperty (IDs::endTime, t + length, undo);
    markerTimesChanged (marker, previous, t, undo);
    return canPlaceMarkerAt (marker, t);
}

bool TimeSigLaneEdits::endDrag (juce::ValueTree marker, bool released, bool shownAllowed, bool carriesBarLine,
                                juce::UndoManager* undo)
{
    if (!isDragging())
        return false;

    bool kept = false;

    if (dragStartGrid->hasExactGrid())
    {
        const auto startGrid = dragStartGrid;

        // The place is tested before forgetDrag, while the limits still come from the grid of the
        // press.
        if (released && shownAllowed && canPlaceMarkerAt (marker, TimeSigLaneEditsDetail::startOf (marker)))
        {
            forgetDrag();
            beats->commitBarTimings (undo);
            // Only a different grid object counts as a move, so a commit that leaves the same grid
            // reports false.
            kept = beats->getBeatTimings() != startGrid;

            if (kept && undo != nullptr)
                undo->setCurrentTransactionName ("Move Time Signature");
        }
        else
        {
            forgetDrag();
            beats->cancelGridEdit();
        }

        if (undo != nullptr)
            undo->beginNewTransaction();

        return kept;
    }

    if (undo != nullptr)
        undo->setCurrentTransactionName ("Move TS");

    // Both values are read before the restore below, which puts the marker back and would lose the
    // landing place.
    const auto landed = TimeSigLaneEditsDetail::startOf (marker);
    const auto allowed = canPlaceMarkerAt (marker, landed);
    const auto oldStart = TimeSigLaneEditsDetail::startOf (dragStartTree);

    if (!allowed && undo != nullptr)
        undo->undoCurrentTransactionOnly();

    // The marker, its place in the list and the grid go back to the press; an allowed move is
    // then made again from there as one undoable step.
    const auto startGrid = dragStartGrid;
    // Local copies are needed because forgetDrag clears the members.
    const auto startMarkers = dragStartMarkers;
    forgetDrag();
    beats->restoreGridSnapshot (startGrid, startMarkers, false);

    if (allowed && undo != nullptr && landed != oldStart)
    {
        // The undo manager takes ownership of the action and performs it at once. Without an undo
        // manager, or when the marker landed where it started, the restored state stands and false
        // is returned.
        undo->perform (new TimeSignatureMoveAction (*beats, *timeSignatures, oldStart, landed, carriesBarLine),
                       "Time Signature Move");
        kept = true;
    }

    if (undo != nullptr)
        undo->beginNewTransaction();

    timeSignatures->notifyChanged (nullptr);
    juce::ignoreUnused (marker);
    return kept;
}
