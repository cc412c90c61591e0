/*
 * Turns mouse and key input on a marker lane into selections, menus, new markers and drags.
 * mouseDown prepares a drag, startDrag takes a snapshot after the first few pixels, dragMarker
 * applies each movement and mouseUp ends it through endMarkerDrag. Contiguous lanes have shared
 * boundaries, group moves and reordering; on other lanes dragMarkerFree moves the selection.
 * mouseDrag passes no undo manager, so movements in between are not recorded: at the end the old
 * state is restored without undo and the final state applied with it. The drag fields are valid
 * from press to release, and mouseUp clears them.
 */
#include "ui/markers/MarkerTrack.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "ui/markers/MarkerTree.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
/** A right-button press without alt opens the menu. */
bool isMarkerPopupPress (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() && !mods.isAltDown();
}

/** Left with shift and ctrl but not alt, or any middle press: the work area pans. */
bool isMarkerPanPress (const juce::ModifierKeys& mods)
{
    return (mods.isLeftButtonDown() && mods.isShiftDown() && mods.isCtrlDown() && !mods.isAltDown()) ||
           mods.isMiddleButtonDown();
}

bool markerHasNoKeyModifiers (const juce::ModifierKeys& mods)
{
    // Command is tested besides ctrl because they are different keys on macOS.
    return !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
}
} // namespace detail

//==============================================================================
void MarkerTrack::mouseMove (const juce::MouseEvent& event)
{
    if (isEnabled())
        updateMouseCursor (event);
}

void MarkerTrack::updateMouseCursor (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    // Tested before everything else, so the panning hand takes precedence over the disabled state
    // and over whatever lies under the pointer.
    if ((mods.isShiftDown() && mods.isCtrlDown() && !mods.isAltDown()) || mods.isMiddleButtonDown())
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    if (!isEnabled())
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    // Announces what mouseDown does with the same keys: alt alone with the left button adds a
    // marker.
    if (mods.isAltDown() && !mods.isCtrlDown() && !mods.isShiftDown())
    {
        setMouseCursor (juce::MouseCursor::CopyingCursor);
        return;
    }

    const auto hit = hitTestAt (event.getPosition());
    // True on contiguous lanes only, so the group cursor does not show up on lanes that have no
    // group move.
    const auto groupKeys = isGroupMoveModifier (mods);

    switch (hit.part)
    {
        case MarkerHitPart::boundary:
            setMouseCursor (groupKeys ? groupMoveCursor : juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
            break;
        case MarkerHitPart::startEdge:
            setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor);
            break;
        case MarkerHitPart::endEdge:
            setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor);
            break;
        case MarkerHitPart::body:
            setMouseCursor (groupKeys && hit.marker->selected ? groupMoveCursor
                                                              : juce::MouseCursor (juce::MouseCursor::NormalCursor));
            break;
        case MarkerHitPart::none:
        default:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
}

void MarkerTrack::setDragGuide (bool shown, double seconds)
{
    if (barTrack == nullptr)
        return;

    // The time goes in before the guide is switched on, so it does not appear at its former place
    // first. When hiding, the time is ignored.
    if (shown)
        barTrack->setDragGuideTime (seconds);

    barTrack->setDragGuideState (shown);
}

//==============================================================================
void MarkerTrack::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    // Cleared ahead of the early returns below, so that after a pan, menu or alt press mouseDrag
    // finds nothing prepared.
    dragHit = {};
    dragPrepared = false;
    const auto& mods = event.mods;

    // Leaves before the position is stored, so panning does not change where the next paste goes.
    if (detail::isMarkerPanPress (mods))
        return;

    // Besides the drag itself, the menu actions and the paste command read this position later.
    mouseDownPosition = event.getPosition();

    if (detail::isMarkerPopupPress (mods))
    {
        const auto hit = hitTestAt (mouseDownPosition);

        // A right press on an unselected marker makes it the whole selection; on a selected one
        // the selection stays, so the menu can act on several markers. A boundary belongs to two
        // markers and therefore changes nothing.
        if (hit.marker != nullptr && hit.part != MarkerHitPart::none && hit.part != MarkerHitPart::boundary &&
            !hit.marker->selected)
        {
            deselectAllMarkers();
            selectMarker (hit.marker);
        }
        else if (hit.part == MarkerHitPart::none && !contiguous)
        {
            // Only lanes with gaps lose their selection here; a contiguous lane keeps it when
            // nothing is hit.
            deselectAllMarkers();
        }

        showContextMenu();
        return;
    }

    if (!mods.isLeftButtonDown())
        return;

    if (mods.isAltDown() && !mods.isCtrlDown() && !mods.isShiftDown())
    {
        auto t = xToTime (mouseDownPosition.x);
        const auto grid = beats != nullptr ? beats->getSnapping() : SnappingValue::None;

        // Auto and CurrentSetting name no grid of their own, so the lane's snap value is used for
        // them. Any other grid is used directly, and None, which also stands in for a missing
        // beats model, leaves the time as pressed.
        if (grid == SnappingValue::Auto || grid == SnappingValue::CurrentSetting)
            t = snapTime (t, laneSnapValue);
        else if (grid != SnappingValue::None)
            t = snapTime (t, (int) grid);

        addMarker ((float) t, -1, -1, nullptr);
        return;
    }

    auto hit = hitTestAt (mouseDownPosition);

    // The outer edges of a contiguous lane are no handle: a press there is a press on nothing.
    if (hit.part == MarkerHitPart::none)
        hit = {};

    if (hit.part != MarkerHitPart::boundary)
    {
        if (hit.marker == nullptr)
        {
            deselectAllMarkers();
        }
        else if (mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
        {
            // Shift on a selected marker takes it out; on an unselected one it adds the run from
            // the current marker to the pressed one, in either direction. With marker 2 current, a
            // press on 5 selects 2 to 5 and a press on 0 selects 0 to 2. Markers selected before
            // stay selected.
            if (hit.marker->selected)
            {
                deselectMarker (hit.marker);
            }
            else if (currentMarker != nullptr && indexOfMarker (currentMarker) >= 0)
            {
                auto* anchor = currentMarker;
                const auto from = juce::jmin (indexOfMarker (anchor), indexOfMarker (hit.marker));
                const auto to = juce::jmax (indexOfMarker (anchor), indexOfMarker (hit.marker));

                for (int i = from; i <= to; ++i)
                    selectMarker (getMarker (i));

                // Selecting the run can make another marker current. The anchor is put back so
                // that the next shift press again measures from the same marker.
                setCurrentMarker (anchor);
            }
            else
            {
                selectMarker (hit.marker);
            }
        }
        else if (mods.isCtrlDown() && !mods.isAltDown())
        {
            // Ctrl together with alt matches none of these branches: those are the group move
            // keys, and the selection has to survive the press for the run to be moved.
            toggleMarkerSelected (hit.marker);
        }
        else if (detail::markerHasNoKeyModifiers (mods))
        {
            selectOnlyMarker (hit.marker);
        }

        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);
    }

    // By now the selection has been updated, so a marker that cannot be moved can still be
    // selected, but no drag is prepared for it.
    if (hit.marker == nullptr || !hit.marker->movable)
        return;

    if (hit.part == MarkerHitPart::boundary)
    {
        // On a boundary hit.marker is the marker to the left and hit.other the one to the right.
        // The selection is replaced by what the drag will move: with the group keys the right
        // marker and all that follow it, otherwise just the two neighbours. With six markers and
        // the boundary between 2 and 3, the group is 3, 4 and 5.
        deselectAllMarkers();

        if (isGroupMoveModifier (mods))
        {
            for (int i = indexOfMarker (hit.other) + 1; i < objects.size(); ++i)
                selectMarker (getMarker (i));

            selectMarker (hit.other);
        }
        else
        {
            selectMarker (hit.other);
            selectMarker (hit.marker);
        }
    }

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    // Happens when the press has just removed the last marker from the selection with shift or
    // ctrl; such a press must not turn into a drag.
    if (selection.empty())
        return;

    dragHit = hit;
    dragPrepared = true;
    swapTarget = nullptr;
    // The times at the press are kept because the marker's own change during the drag, and a
    // reorder even points dragHit.marker at another object.
    const auto range = hit.marker->getTimeRange();
    dragStartTimes[0] = range.getStart();
    dragStartTimes[1] = range.getEnd();
    beginMarkerDrag (hit.marker);

    // The body of a marker on a contiguous lane is moved by order and not to an exact time, so it
    // gets no guide.
    if (!(hit.part == MarkerHitPart::body && contiguous))
        setDragGuide (true, hit.part == MarkerHitPart::boundary && hit.other != nullptr ? hit.other->startTime.get()
                                                                                        : hit.marker->startTime.get());
}

// Runs once per drag, on the first movement that counts as one. The snapshot and the start index
// taken here are what the end of the drag restores before it records anything.
void MarkerTrack::startDrag (const juce::MouseEvent& event)
{
    dragStarted = true;
    setSongSheetSuspended (true);

    const auto part = dragHit.part;

    if (!(part == MarkerHitPart::body && contiguous))
        setDragGuide (true, dragHit.marker->startTime.get());

    // Decided once for the whole drag. With the group keys held but no valid run selected,
    // groupMove stays false and dragMarker then moves nothing.
    if (contiguous && isGroupMoveModifier (event.mods) &&
        (part == MarkerHitPart::boundary || (part == MarkerHitPart::body && dragHit.marker->selected)))
        groupMove = isGroupMoveSelection();

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);
    dragSnapshot.clear();
    dragSnapshotTrees.clear();

    for (auto* marker : selection)
    {
        // The two lists run in parallel: the copy keeps the old times, while the live tree
        // identifies the marker even after sorting has changed its index. Adding to one without
        // the other would pair times with the wrong marker.
        dragSnapshot.push_back (marker->state.createCopy());
        dragSnapshotTrees.push_back (marker->state);
    }

    dragStartIndex = indexOfMarker (dragHit.marker);
    // The keys held at the start decide the kind of drag to the end, so letting go of ctrl midway
    // does not turn a group move into something else. Shift for snapping is read afresh with each
    // movement.
    dragModifiers = event.mods;

    // Starts a fresh step, so that what the end of the drag records is not joined to the previous
    // edit.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void MarkerTrack::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || !dragPrepared || dragHit.marker == nullptr)
        return;

    if (detail::isMarkerPopupPress (event.mods) || detail::isMarkerPanPress (event.mods))
        return;

    if (!dragStarted)
    {
        // Up to three pixels still count as a click, which keeps a slightly shaky click from
        // shifting a marker. Once the drag has started the limit no longer applies, and the
        // pointer may return to where it began.
        if (event.getDistanceFromDragStart() <= 3)
            return;

        startDrag (event);
    }

    dragMarker (event.getPosition(), event.mods, nullptr);
}

void MarkerTrack::mouseUp (const juce::MouseEvent& event)
{
    // Comes before the enabled test, so the suspension set by startDrag is lifted even if the lane
    // was disabled during the drag.
    if (songSheetSuspended)
        setSongSheetSuspended (false);

    const auto& mods = event.mods;

    if (isEnabled() && !detail::isMarkerPopupPress (mods) && !detail::isMarkerPanPress (mods))
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        setDragGuide (false, 0.0);

        // Has to run before the clean-up below, since it reads the snapshot, dragHit and
        // groupMove.
        if (dragStarted)
            endMarkerDrag (event);
    }

    dragSnapshot.clear();
    dragSnapshotTrees.clear();
    dragHit = {};
    dragPrepared = false;
    dragStarted = false;
    groupMove = false;
}

void MarkerTrack::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (!isEnabled() || detail::isMarkerPanPress (event.mods))
        return;

    mouseDownPosition = event.getPosition();
    const auto hit = hitTestAt (mouseDownPosition);

    if (hit.part == MarkerHitPart::boundary)
        return;

    if (hit.marker != nullptr && hit.part != MarkerHitPart::none)
    {
        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);

        // The presses of a double click change the selection too: with ctrl they can toggle the
        // marker off again. The marker under the pointer is edited in that case.
        if (selection.empty())
            selection.push_back (hit.marker);

        editMarkerInDialog (selection, 0);
        return;
    }

    if (contiguous)
        return;

    auto t = xToTime (mouseDownPosition.x);
    const auto grid = beats != nullptr ? beats->getSnapping() : SnappingValue::None;

    // Differs from the alt press in mouseDown: Auto and CurrentSetting snap to a bar line if one
    // is close, and a fixed grid leaves the time as pressed.
    if (grid == SnappingValue::Auto || grid == SnappingValue::CurrentSetting)
        t = snapTime (t, (int) SnappingValue::BarIfClose);

    addMarker ((float) t, -1, -1, nullptr);
}

WaveformView* MarkerTrack::findShownWaveformView() const
{
    auto* area = findParentComponentOfClass<WaveformWorkArea>();
    // A view that is not on screen counts as absent; wheel and magnify events then take the normal
    // component route.
    return area != nullptr && area->getWaveformView().isShowing() ? &area->getWaveformView() : nullptr;
}

void MarkerTrack::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The event is converted to the view's coordinates, because the view is to react around the
    // pointer as if it had received the event itself.
    if (auto* view = findShownWaveformView())
        view->forwardMouseWheel (event.getEventRelativeTo (view), wheel);
    else
        juce::Component::mouseWheelMove (event, wheel);
}

void MarkerTrack::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    if (auto* view = findShownWaveformView())
        view->mouseMagnify (event.getEventRelativeTo (view), scaleFactor);
    else
        juce::Component::mouseMagnify (event, scaleFactor);
}

bool MarkerTrack::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // With shift, ctrl or alt held the key is not consumed and goes on to other handlers.
    if ((key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey)) &&
        !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        deleteSelectedMarkers();
        return true;
    }

    return false;
}

//==============================================================================
void MarkerTrack::dragMarkerFree (juce::Point<int> position, juce::ModifierKeys modifiers, juce::UndoManager* undo)
{
    // Moves the whole selection on a lane whose markers may have gaps. Each call starts again from
    // the snapshot and the full distance since the press, so snapping and limits do not add up
    // from one movement to the next, and dragging back restores the old places.
    auto* dragged = dragHit.marker;

    if (dragged == nullptr)
        return;

    const auto snap = beats != nullptr && beats->getSnapping() != SnappingValue::None && !modifiers.isShiftDown();
    const auto resolution = getSnapResolution();
    // A marker stays inside the song as it does on contiguous lanes: dragged past the song's end it
    // could be neither seen nor reached again.
    const auto songEnd = totalRange.getEnd() > 0.0 ? totalRange.getEnd() : std::numeric_limits<double>::infinity();
    // Limits a start so that the marker's end also stays in the song: with a song of 100 s and a
    // length of 10 s the start may run from 0 to 90. A marker longer than the song gets 0, because
    // the upper limit is kept from going negative.
    const auto keepInSong = [songEnd] (double newStart, double length)
    { return juce::jlimit (0.0, juce::jmax (0.0, songEnd - length), newStart); };

    // Markers moved together keep their spacing: the move stops where the first of them reaches
    // the song's start or one of them the song's end, instead of piling them up there.
    auto delta = xToTime (position.x) - xToTime (mouseDownPosition.x);
    auto lowest = -std::numeric_limits<double>::infinity();
    auto highest = std::numeric_limits<double>::infinity();

    // Finds how far the group may move either way. Markers at 4 to 6 and 10 to 15 in a song of 20
    // s give -4 and 5, so a drag by 8 s is cut to 5 and both markers move by the same amount.
    for (const auto& snapshot : dragSnapshot)
    {
        const auto range = MarkerTree::getTimeRange (snapshot);
        lowest = juce::jmax (lowest, -(double) range.getStart());
        highest = juce::jmin (highest, songEnd - range.getEnd());
    }

    // A marker that lies outside the song already does not pull the others back.
    delta = juce::jlimit (juce::jmin (lowest, 0.0), juce::jmax (highest, 0.0), delta);
    auto start = (double) dragStartTimes[0] + delta;

    if (snap)
        start = snapTime (start, resolution);

    // Needed again after snapping, which can push the start past the limit: with a song end of 100
    // s and a length of 3 s, a start of 97 snapped to 98 goes back to 97.
    start = keepInSong (start, (double) (dragStartTimes[1] - dragStartTimes[0]));

    // The dragged marker alone decides. If it cannot be placed, none of the group moves in this
    // call and the different fill style shows the refusal.
    if (canPlaceMarkerAt (dragged, start))
    {
        for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
        {
            // Looked up by tree rather than by index, as the order may have changed since the
            // press. A marker no longer in the lane is skipped.
            auto* marker = getMarker (indexOf (dragSnapshotTrees[i]));

            if (marker == nullptr)
                continue;

            const auto snapshotStart = MarkerTree::getStartTime (dragSnapshot[i]);
            auto newStart = (double) snapshotStart + delta;

            // Each marker is snapped for itself, so with snapping on the spacing inside the group
            // can change a little.
            if (snap)
                newStart = snapTime (newStart, resolution);

            const auto duration = marker->getTimeRange().getLength();
            newStart = keepInSong (newStart, (double) duration);
            marker->setTimeRange ((float) newStart, (float) newStart + duration, undo);
            // Reports the start at the press, not the one from the previous movement, because the
            // new start was worked out from there as well.
            markerTimesChanged (marker->state, snapshotStart, (float) newStart, undo);
        }

        dragged->fillStyle = 1;
    }
    else
    {
        dragged->fillStyle = 3;
    }

    setDragGuide (true, start);
    setLayoutDirty (true, false);
    repaint();
}

void MarkerTrack::dragMarker (juce::Point<int> position, juce::ModifierKeys modifiers, juce::UndoManager* undo)
{
    if (!contiguous)
    {
        dragMarkerFree (position, modifiers, undo);
        return;
    }

    auto* dragged = dragHit.marker;

    if (dragged == nullptr)
        return;

    const auto part = dragHit.part;
    auto t = xToTime (position.x);

    // A body drag uses the time as a distance from the press. Snapping one end of that distance
    // would make the marker jump, so only edges and boundaries snap.
    if (beats != nullptr && beats->getSnapping() != SnappingValue::None && part != MarkerHitPart::body &&
        !modifiers.isShiftDown())
        t = snapTime (t, getSnapResolution());

    const auto range = dragged->getTimeRange();
    const auto minimum = (float) minimumLength;
    const auto groupKeys = isGroupMoveModifier (dragModifiers);

    if (part == MarkerHitPart::startEdge)
    {
        // The end stays put and the start gives way. With a minimum of 0.5 s and a marker at 4 to
        // 6, the pointer at 5.8 would leave 0.2 s, so the start becomes 5.5.
        auto start = juce::jlimit ((float) totalRange.getStart(), (float) totalRange.getEnd(),
                                   juce::jmin (range.getEnd(), (float) t));
        const auto end = juce::jmax (range.getEnd(), start);

        if (end - start < minimum)
            start = end - minimum;

        dragged->setTimeRange (start, end, undo);
    }
    else if (part == MarkerHitPart::endEdge)
    {
        // The mirror case: the start stays and the end gives way. With the same marker and
        // minimum, the pointer at 4.2 gives an end of 4.5.
        auto end = juce::jlimit ((float) totalRange.getStart(), (float) totalRange.getEnd(),
                                 juce::jmax (range.getStart(), (float) t));
        const auto start = juce::jmin (range.getStart(), end);

        if (end - start < minimum)
            end = start + minimum;

        dragged->setTimeRange (start, end, undo);
    }
    else if (part == MarkerHitPart::boundary && !groupMove && !groupKeys)
    {
        moveBoundary (dragged, dragHit.other, (float) t, undo);
    }
    else if (part == MarkerHitPart::boundary || part == MarkerHitPart::body)
    {
        if (part == MarkerHitPart::body && detail::markerHasNoKeyModifiers (dragModifiers) && movedMarker == nullptr)
        {
            // The first movement of a body splits the marker in two. The real one stays in the
            // list, marks the place where it would land and changes its fill style; a floating
            // copy follows the pointer. dragHit.marker is pointed at the copy, so later calls move
            // that, and movedMarker being set keeps this from happening twice.
            movedMarker = dragged;
            movedMarker->fillStyle = 2;
            floatingMarker = createMarkerObject (movedMarker);
            floatingMarker->selected = true;
            floatingMarker->fillStyle = 1;
            dragHit.marker = floatingMarker.get();
            dragged = floatingMarker.get();
        }

        if (groupKeys)
        {
            if (groupMove)
                moveGroup ((float) t);
        }
        else if (part == MarkerHitPart::body && dragged == floatingMarker.get())
        {
            const auto delta = t - xToTime (mouseDownPosition.x);
            const auto start = (float) (dragStartTimes[0] + delta);
            const auto end = juce::jmax ((float) (dragStartTimes[1] + delta), start);
            // The copy follows the pointer without limits and without undo. It serves display and
            // finding the target; the times that count are those of the marker in the list.
            floatingMarker->setTimeRange (start, end, nullptr);
            markerTimesChanged (floatingMarker->state, dragStartTimes[0], start, undo);
        }

        if (movedMarker != nullptr && floatingMarker != nullptr)
            reorderMovedMarker();
    }

    if (part != MarkerHitPart::body)
        setDragGuide (true, t);

    setLayoutDirty (true, false);
    repaint();
}

std::vector<GenericMarker*> MarkerTrack::getGroupOfMove() const
{
    std::vector<GenericMarker*> group;

    // The list order makes the group run from left to right, so front and back are its outer
    // markers. If all of four markers are selected, 1 to 3 move; if only the first is, the group
    // is empty and moveGroup does nothing.
    for (auto* marker : objects)
        if (marker->selected)
            group.push_back (marker);

    // The lane's first marker stays where it is; the rest of the run moves.
    if (!group.empty() && group.front() == objects.getFirst())
        group.erase (group.begin());

    return group;
}

// Moves the run as a block and lets its two neighbours take up the difference. One distance is
// worked out from the snapshot, limited at the left boundary and then at the right one, and
// finally applied to each marker of the run.
void MarkerTrack::moveGroup (float seconds)
{
    const auto group = getGroupOfMove();

    if (group.empty())
        return;

    // Gives the range a marker had when the drag started; a marker without a snapshot answers with
    // its present range.
    const auto snapshotOf = [this] (const GenericMarker* marker) -> juce::Range<float>
    {
        for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
            if (dragSnapshotTrees[i] == marker->state)
                return MarkerTree::getTimeRange (dragSnapshot[i]);

        return marker->getTimeRange();
    };

    const auto firstStart = snapshotOf (group.front()).getStart();
    const auto lastEnd = snapshotOf (group.back()).getEnd();

    // A boundary press moves the run's first start to the pointer; a press on a body moves the run
    // by as much as the pointer moved, so the run does not jump to where the body was taken.
    auto delta = dragHit.part == MarkerHitPart::boundary ? seconds - firstStart
                                                         : seconds - (float) xToTime (mouseDownPosition.x);

    // A run that ends with the lane's last marker has no neighbour to stop it at the song's end:
    // the last marker keeps at least the minimum length before the song's end and ends there, so
    // the run never goes where it could be neither seen nor reached.
    auto* next = getNeighbour (group.back(), false);
    const auto songEnd = (float) totalRange.getEnd();
    // A last marker that already reached beyond the song's end at the start of the drag is not
    // shortened to that end.
    const auto lastEndLimit = juce::jmax (songEnd, lastEnd);

    // With a song end of 100 s, a minimum of 0.5 s and the last marker starting at 90, the run can
    // move right by 9.5 s at most. The inner limit of 0 keeps the run from being pulled left when
    // the last marker already starts too late.
    if (next == nullptr && songEnd > 0.0f)
        delta = juce::jmin (delta,
                            juce::jmax (0.0f, songEnd - (float) minimumLength - snapshotOf (group.back()).getStart()));

    // moveBoundary answers with the time it could really give the edge, and the distance is
    // corrected to match. The right edge is tried with that corrected distance and may shorten it
    // again. Without a next marker it returns the time unchanged.
    const auto before = moveBoundary (getNeighbour (group.front(), true), group.front(), firstStart + delta, nullptr);
    delta = before - firstStart;
    const auto after = moveBoundary (group.back(), next, lastEnd + delta, nullptr);
    delta = after - lastEnd;

    for (auto* marker : group)
    {
        const auto snapshot = snapshotOf (marker);
        const auto start = snapshot.getStart() + delta;
        auto end = start + snapshot.getLength();

        // The lane's last marker gets shorter instead of running out of the song: 90 to 100 moved
        // by 5 s becomes 95 to 100 in a song of 100 s.
        if (next == nullptr && songEnd > 0.0f && marker == group.back())
            end = juce::jmax (start, juce::jmin (end, lastEndLimit));

        marker->setTimeRange (start, end, nullptr);
        markerTimesChanged (marker->state, snapshot.getStart(), start, nullptr);
    }

    // Has to wait until the run's starts are final: the neighbour before the run was set with the
    // first corrected distance, which the right boundary may have reduced since.
    joinMarkerEnds (nullptr);
}

// Moves the real marker to another place in the list while its copy is dragged. It goes directly
// after the marker in which the copy's start lies, or to the front if the copy starts before the
// lane. The starts set here serve to sort it there; rippleMarkers follows once the order is right.
void MarkerTrack::reorderMovedMarker()
{
    const auto copyStart = floatingMarker->startTime.get();
    auto* target = getMarkerAtTime (copyStart);

    if (target == movedMarker)
        target = nullptr;

    // swapTarget remembers the marker just passed, so that a copy resting over it does not cause a
    // new change with each mouse movement. It is forgotten as soon as the copy is over something
    // else.
    if (target != swapTarget)
        swapTarget = nullptr;

    auto* first = objects.getFirst();
    const auto movedRange = movedMarker->getTimeRange();
    auto changed = false;

    if (movedMarker != first && objects.size() >= 2 && copyStart < first->startTime.get())
    {
        // With the first marker at 0 to 8 and a moved one 4 s long, the moved one gets 0 to 4 and
        // the former first 2 to 10, so sorting puts them in that order.
        const auto firstRange = first->getTimeRange();
        movedMarker->setTimeRange (firstRange.getStart(), firstRange.getStart() + movedRange.getLength(), nullptr);

        // The former first marker goes second: it starts inside its own old span too, before the
        // marker that followed it, so that sorting by start keeps every other marker in its order.
        const auto middle = firstRange.getStart() + juce::jmin (movedRange.getLength(), firstRange.getLength()) / 2.0f;
        first->setTimeRange (middle, middle + firstRange.getLength(), nullptr);
        changed = true;
    }
    else if (target != nullptr && swapTarget == nullptr &&
             (copyStart > movedRange.getStart() || movedRange.getStart() != target->getTimeRange().getEnd()))
    {
        // With A at 0 to 8, B at 8 to 12 and C at 12 to 16, C dragged to 10 lies in B, which it
        // already follows, so the condition above rejects it. Dragged to 7 it lies in A and is
        // given the start 4, which sorts it between A and B.
        swapTarget = target;

        if (movedMarker == first)
        {
            // The moved marker is leaving the front, so the second one takes over the lane's
            // start.
            if (auto* second = getMarker (1))
            {
                const auto secondLength = second->getTimeRange().getLength();
                second->setTimeRange (movedRange.getStart(), movedRange.getStart() + secondLength, nullptr);
            }
        }

        // Read only now, because the target may be the second marker, whose range has just
        // changed.
        const auto targetRange = target->getTimeRange();
        const auto middle = targetRange.getStart() + targetRange.getLength() / 2.0f;
        movedMarker->setTimeRange (middle, middle + movedRange.getLength(), nullptr);
        changed = true;
    }

    if (changed)
    {
        // The order has to be settled before the times are rippled, as the starts set above are
        // just sorting keys.
        sortMarkersTree();
        rippleMarkers (nullptr);
        // The floating copy is held outside the lane's list and is therefore laid out separately.
        layoutMarker (floatingMarker.get());
    }
}

// Puts the edge shared by two neighbours as close to the wanted time as their minimum lengths
// allow, and returns where it ended up so that callers can correct their distance. One of the two
// may be null; with neither, the time comes back unchanged.
float MarkerTrack::moveBoundary (GenericMarker* left, GenericMarker* right, float seconds, juce::UndoManager* undo)
{
    if (left == nullptr && right == nullptr)
        return seconds;

    const auto minimum = (float) minimumLength;
    // Without a left marker the right one's own range supplies the lower limit.
    const auto leftRange = (left != nullptr ? left : right)->getTimeRange();
    const auto ls = leftRange.getStart();
    const auto le = leftRange.getEnd();
    auto answer = seconds;

    if (right != nullptr)
    {
        const auto rs = right->startTime.get();
        const auto re = juce::jmax (rs, right->endTime.get());
        const auto g = juce::jlimit (ls, juce::jmax (ls, re), seconds);
        // With the left start at 0, the right end at 10 and a minimum of 1, a wanted time of 9.8
        // gives 9 and one of 0.3 gives 1.
        auto x = g >= ls + minimum ? juce::jmin (re - minimum, g) : ls + minimum;

        // Decides which minimum wins when there is no room for both: the longer marker gives way.
        // With a minimum of 1, left at 0 to 1 and right at 1 to 1.5, the edge is first set to 1
        // and then moved to 0.5, so the right marker gets its full second.
        if (juce::jmax (le, ls) - ls >= re - rs)
        {
            if (re - x < minimum)
                x = re - minimum;
        }
        else if (x - ls < minimum)
        {
            x = ls + minimum;
        }

        if (left != nullptr)
        {
            // Whatever edge was chosen, the range written is neither reversed nor shorter than the
            // minimum; the same holds for the right marker below.
            const auto start = juce::jmin (ls, x);
            left->setTimeRange (start, x - start < minimum ? start + minimum : x, undo);
        }

        const auto end = juce::jmax (re, x);
        right->setTimeRange (end - x < minimum ? end - minimum : x, end, undo);
        answer = x;
    }
    else
    {
        // Without a right neighbour the marker reaches to the lane's end, or further if the wanted
        // time lies beyond. The answer remains the wanted time.
        const auto end = juce::jmax ((float) totalRange.getEnd(), seconds);
        left->setTimeRange (juce::jmin (ls, end), end, undo);
    }

    setLayoutDirty (true, true);
    repaint();
    return answer;
}

//==============================================================================
void MarkerTrack::endMarkerDrag (const juce::MouseEvent&)
{
    // Turns the finished drag into an undo step; mouseUp calls it only if a drag had started.
    // There is one way of committing for each kind: free move, group move, reorder, and edge or
    // boundary. After a reorder drag this pointer is the floating copy, not the marker in the
    // list.
    auto* dragged = dragHit.marker;

    if (dragged != nullptr)
    {
        if (undoManager != nullptr)
            undoManager->setCurrentTransactionName ("Move Marker");

        onMarkerDragEnd (dragged);
    }

    const auto groupKeys = isGroupMoveModifier (dragModifiers);
    // Worked out before the clean-up, which sets movedMarker back to null.
    const auto reordered = contiguous && !groupKeys && movedMarker != nullptr;
    const auto boundaryPress = dragHit.part == MarkerHitPart::boundary;

    if (!contiguous)
    {
        // Back to the press without undo, in the time order the lane had then ...
        std::vector<std::pair<GenericMarker*, juce::Range<float>>> finalRanges;

        for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
            if (auto* marker = getMarker (indexOf (dragSnapshotTrees[i])))
            {
                finalRanges.emplace_back (marker, marker->getTimeRange());
                marker->setTimeRangeFrom (MarkerTree::getTimeRange (dragSnapshot[i]), nullptr);
            }

        sortMarkersTree();

        // ... then to the final times with it, and into time order as part of the step: the layout
        // would sort the list later without the undo manager, and undoing an earlier step, which
        // adds or removes children by index, would then take away another marker.
        for (const auto& [marker, finalRange] : finalRanges)
            marker->setTimeRangeFrom (finalRange, undoManager);

        MarkerTree::sortByStartTime (parent, undoManager);
    }
    else if (groupKeys)
    {
        // Without a valid run the group keys moved nothing, so there is nothing to record.
        if (groupMove)
            commitGroupMove();
    }
    else if (reordered)
    {
        commitReorder();
    }
    else if (dragged != nullptr)
    {
        commitEdgeDrag();
    }

    // Clean-up: the markers look normal again and the floating copy goes.
    auto* placed = dragged;

    if (groupMove)
    {
        for (auto* marker : objects)
            if (marker->selected)
                marker->fillStyle = 0;
    }

    if (reordered)
    {
        // The check at the end needs the marker that is in the list. dragHit.marker still points
        // at the copy, so it is cleared before the copy is destroyed.
        placed = movedMarker;
        movedMarker->fillStyle = 0;
        dragHit.marker = nullptr;
        floatingMarker.reset();
        movedMarker = nullptr;
        swapTarget = nullptr;
    }
    else if (dragged != nullptr)
    {
        dragged->fillStyle = 0;
    }

    // These markers were selected by the boundary press for the drag alone. A run moved as a group
    // stays selected.
    if (boundaryPress && !groupMove)
        deselectAllMarkers();

    dragHit.marker = nullptr;

    if (undoManager != nullptr)
    {
        // A drag that changed nothing leaves an empty transaction: undoing then would take back
        // the user's previous edit instead.
        const auto recorded = undoManager->getNumActionsInCurrentTransaction() > 0;
        // The count above has to be read before this call, because afterwards it refers to the
        // new, empty transaction.
        undoManager->beginNewTransaction();

        // A final position that is not allowed takes the whole drag back. This applies only if
        // something was recorded and the marker is still in the lane.
        if (recorded && placed != nullptr && indexOfMarker (placed) >= 0 &&
            !canPlaceMarkerAt (placed, placed->startTime.get()))
            undoManager->undo();
    }

    dragStartIndex = -1;
    setLayoutDirty (true, false);
    repaint();
    commandStatusChanged();
}

// Records a group move for undo. The markers are already at their final times, so each is put back
// without undo and then set again with it; the step thus leads from the times at the press to the
// final ones, without the movements between.
void MarkerTrack::commitGroupMove()
{
    std::vector<GenericMarker*> group;

    for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
        if (auto* marker = getMarker (indexOf (dragSnapshotTrees[i])))
        {
            group.push_back (marker);
            const auto finalRange = marker->getTimeRange();
            marker->setTimeRangeFrom (MarkerTree::getTimeRange (dragSnapshot[i]), nullptr);
            marker->setTimeRangeFrom (finalRange, undoManager);
        }

    if (group.empty() || dragSnapshot.empty())
        return;

    // The snapshot follows the order of the selection, but the neighbours below are looked up from
    // the outermost markers, so the group has to be in lane order.
    std::sort (group.begin(), group.end(),
               [this] (GenericMarker* a, GenericMarker* b) { return indexOfMarker (a) < indexOfMarker (b); });

    // If the run includes the lane's first marker, that one stays in place and the moving part
    // begins with the next.
    auto* firstMoved = getGroupOfMove().empty() ? group.front() : getGroupOfMove().front();
    const auto firstSnapshotStart = [&]
    {
        for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
            if (dragSnapshotTrees[i] == firstMoved->state)
                return MarkerTree::getStartTime (dragSnapshot[i]);
        return firstMoved->startTime.get();
    }();
    const auto lastSnapshotEnd = [&]
    {
        for (size_t i = 0; i < dragSnapshotTrees.size(); ++i)
            if (dragSnapshotTrees[i] == group.back()->state)
                return MarkerTree::getTimeRange (dragSnapshot[i]).getEnd();
        return group.back()->getTimeRange().getEnd();
    }();

    // The neighbour was not selected and so has no snapshot. Its old end is rebuilt from the run's
    // old start: with the neighbour at 0 to 4 and a run moved from 4 to 5, it goes back to 0 to 4
    // without undo and then to 0 to 5 with it. A selected neighbour was already recorded in the
    // loop above.
    if (auto* before = getNeighbour (firstMoved, true); before != nullptr && !before->selected)
    {
        const auto finalRange = before->getTimeRange();
        before->setTimeRange (finalRange.getStart(), firstSnapshotStart, nullptr);
        before->setTimeRangeFrom (finalRange, undoManager);
    }

    // The same on the other side, where the old start equals the run's old end: a run that ended
    // at 10 and now ends at 11 puts this marker back to 10 before 11 is recorded.
    if (auto* after = getNeighbour (group.back(), false))
    {
        const auto finalRange = after->getTimeRange();
        after->setTimeRange (lastSnapshotEnd, finalRange.getEnd(), nullptr);
        after->setTimeRangeFrom (finalRange, undoManager);
    }
}

// Records a reorder by replaying it: the order and times at the press are restored without undo,
// then the same steps run again with the undo manager. The two halves have to mirror each other,
// or undo would not lead back to the state at the press.
void MarkerTrack::commitReorder()
{
    auto* moved = movedMarker;
    const auto finalRange = moved->getTimeRange();
    const auto finalIndex = indexOfMarker (moved);
    const auto startIndex = dragStartIndex;

    // Both places in the list must be known, as the moves below work by index.
    if (finalIndex < 0 || startIndex < 0)
        return;

    // Back to the state at the press without undo ...
    moved->setTimeRange (dragStartTimes[0], dragStartTimes[1], nullptr);
    parent.moveChild (finalIndex, startIndex, nullptr);

    // The moved marker ended at the front, so its final start is the lane's start. The marker that
    // is first again after the move back gets that time before the rest is rippled.
    if (finalIndex == 0 && startIndex != 0)
        if (auto* first = getMarker (0))
            first->setTimeRange (finalRange.getStart(), finalRange.getStart() + first->getTimeRange().getLength(),
                                 nullptr);

    rippleMarkers (nullptr);

    // ... then to the final state with it, so the transaction holds exactly the change.
    moved->setTimeRangeFrom (finalRange, undoManager);
    parent.moveChild (startIndex, finalIndex, undoManager);

    // The opposite case: the moved marker was first and has left, so the new first one takes over
    // the start it had at the press. This belongs to the final state and is recorded.
    if (startIndex == 0 && finalIndex != 0)
        if (auto* first = getMarker (0))
            first->setTimeRange (dragStartTimes[0], dragStartTimes[0] + first->getTimeRange().getLength(), undoManager);

    rippleMarkers (undoManager);
}

// Records the drag of an edge or a boundary. The range at the press comes from dragStartTimes, so
// no snapshot is needed here.
void MarkerTrack::commitEdgeDrag()
{
    auto* dragged = dragHit.marker;
    const auto finalRange = dragged->getTimeRange();
    const auto finalIndex = indexOfMarker (dragged);
    // The order may have changed during the drag. The index is corrected only if both places are
    // known and differ.
    const auto moved = finalIndex >= 0 && dragStartIndex >= 0 && finalIndex != dragStartIndex;

    dragged->setTimeRange (dragStartTimes[0], dragStartTimes[1], nullptr);

    if (moved)
        parent.moveChild (finalIndex, dragStartIndex, nullptr);

    if (dragHit.part == MarkerHitPart::boundary && dragHit.other != nullptr)
    {
        // Neighbours on a contiguous lane meet, so the right marker's old start is the left one's
        // old end. With 0 to 4 and 4 to 9 and the boundary dragged to 5, the right marker goes
        // back to 4 to 9 without undo and then to 5 to 9 with it.
        auto* right = dragHit.other;
        const auto rightFinal = right->getTimeRange();
        right->setTimeRange (dragStartTimes[1], rightFinal.getEnd(), nullptr);
        right->setTimeRangeFrom (rightFinal, undoManager);
        deselectAllMarkers();
    }

    // An unchanged range records nothing here, which lets endMarkerDrag recognise a drag without
    // effect by its empty transaction.
    if (finalRange != juce::Range<float> (dragStartTimes[0], dragStartTimes[1]))
        dragged->setTimeRangeFrom (finalRange, undoManager);

    if (moved)
        parent.moveChild (dragStartIndex, finalIndex, undoManager);
}

// Tells whether the selection can move as one run, and if so also gives its markers the fill style
// of a drag; endMarkerDrag resets that style. A lane of two markers or fewer has no group move.
bool MarkerTrack::isGroupMoveSelection()
{
    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    if (selection.empty() || objects.size() <= 2)
        return false;

    for (size_t i = 0; i < selection.size(); ++i)
    {
        if (!selection[i]->movable)
            return false;

        // The markers must follow each other without a gap: indexes 2, 3, 4 pass, while 2, 4 fail.
        if (i > 0 && indexOfMarker (selection[i]) != indexOfMarker (selection[i - 1]) + 1)
            return false;
    }

    for (auto* marker : selection)
        marker->fillStyle = 1;

    return true;
}

bool MarkerTrack::isGroupMoveModifier (juce::ModifierKeys modifiers) const
{
    // Shift is not looked at, so it can be held as well to switch off snapping while a group is
    // moved.
    return contiguous && modifiers.isCtrlDown() && modifiers.isAltDown();
}
