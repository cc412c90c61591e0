/*
 * Turns mouse and key input on a layer of notes into selections, previewed drags and undoable
 * edits. A press records where and on what it landed, and once the pointer has moved 3 pixels
 * startDrag copies the selected notes into dragOriginals. From then on applyDrag works out the
 * notes afresh from those copies, so rounding and snapping do not pile up from one move to the
 * next. On release finishDrag puts the copies back and replays the result as undoable actions; on
 * Escape it just puts them back. selectedNotes and dragOriginals are paired by index, so the
 * selection must keep its order while a drag runs.
 */
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/NoteLayerActions.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The three tools: 0 Smart (select, add, move, resize, velocity, rectangle, playhead), 1 Split and
// 2 Delete. The split and delete tools use the smart keys and fall back to the smart press for the
// right button (the context menu).

void NoteLayer::setEditMode (int mode)
{
    // A mode other than 1 or 2 becomes 0, so the mouse handlers have just three cases to tell
    // apart.
    auto newMode = mode == 1 || mode == 2 ? mode : 0;
    // Drum layers have no split tool: asking for it gives the smart tool, and mouseDown refuses to
    // split on them as well.
    if (drumLayer && newMode == 1)
        newMode = 0;
    // Only the smart tool drags and draws rectangles, and only it would end them.
    if (newMode != editMode)
        cancelMouseAction();
    // Set after the cancel above, because mouseDrag and mouseUp choose their handler by editMode.
    // A drag still open after the switch would get no release to finish it.
    editMode = newMode;
}

// Picks the cursor and returns whether the move was handled. The host check here also covers
// smartMouseMove, which uses host without a test of its own.
bool NoteLayer::mouseMove (const juce::MouseEvent& event)
{
    if (host == nullptr)
        return false;
    if (editMode == 1)
        host->setNoteCursor (splitCursor);
    else if (editMode == 2)
        host->setNoteCursor (deleteCursor);
    else
        smartMouseMove (event);
    return true;
}

void NoteLayer::smartMouseMove (const juce::MouseEvent& event)
{
    const auto position = event.position;
    // The zone comes from the same getHitZone call that smartMouseDown makes, so the cursor
    // announces what a press at this spot would start.
    switch (getHitZone (findNoteAt (position), position, event.mods))
    {
        case addZone: host->setNoteCursor (addCursor); break;
        case bodyZone:
            // With Command held applyDrag moves notes between rows and leaves their times alone,
            // so the cursor shows vertical arrows.
            host->setNoteCursor (event.mods.isCommandDown() ? juce::MouseCursor::UpDownResizeCursor
                                                            : juce::MouseCursor::UpDownLeftRightResizeCursor);
            break;
        case startZone:
        case endZone: host->setNoteCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case velocityZone: host->setNoteCursor (juce::MouseCursor::UpDownResizeCursor); break;
        default: host->setNoteCursor (juce::MouseCursor::NormalCursor); break;
    }
}

bool NoteLayer::mouseDown (const juce::MouseEvent& event)
{
    const auto right = event.mods.isRightButtonDown();
    if (editMode == 1)
    {
        if (right && !event.mods.isAltDown() && !event.mods.isCommandDown())
            return smartMouseDown (event);
        if (!editable || drumLayer || !event.mods.isLeftButtonDown())
            return false;
        lastMouse = event.position;
        if (auto* note = findNoteAt (event.position))
        {
            // The note under the pointer becomes the whole selection first, because
            // splitSelectedNote is given a position and no note.
            selectOnly (note);
            splitSelectedNote (event.position);
        }
        return true;
    }
    if (editMode == 2)
    {
        if (right)
            return smartMouseDown (event);
        if (!editable || !event.mods.isLeftButtonDown())
            return false;
        lastMouse = event.position;
        if (auto* note = findNoteAt (event.position))
        {
            // Selecting the note alone first narrows selectedNotes to it, so a larger earlier
            // selection is not deleted along with it.
            selectOnly (note);
            deleteNotes (selectedNotes);
        }
        return true;
    }
    return smartMouseDown (event);
}

// The split and delete tools finish their edit on the press, so their drags and releases are
// reported as handled and do nothing.
bool NoteLayer::mouseDrag (const juce::MouseEvent& event)
{
    return editMode == 0 ? smartMouseDrag (event) : true;
}

bool NoteLayer::mouseUp (const juce::MouseEvent& event)
{
    return editMode == 0 ? smartMouseUp (event) : true;
}

bool NoteLayer::keyPressed (const juce::KeyPress& key)
{
    return smartKeyPressed (key);
}

//==============================================================================
bool NoteLayer::smartMouseDown (const juce::MouseEvent& event)
{
    // The transaction begins at the press, so adding a note and then stretching it in the same
    // gesture are undone together.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    // Every press starts from cleared flags. This is also where a gesture ended by Escape stops
    // being ignored if its release did not reach smartMouseUp.
    dragging = rectangleActive = adding = applied = gestureCancelled = false;
    selectionRect = {};
    grabbedIndex = -1;
    lastMouse = pressPosition = event.position;
    // Kept because the release decides by the modifiers held at the press, so letting go of Shift
    // in mid-gesture does not change its meaning.
    pressModifiers = event.mods;

    if (event.mods.isRightButtonDown())
    {
        pressedNote = findNoteAt (event.position);
        // A right press on an unselected note replaces the selection, while one on a selected note
        // keeps the group for the menu. On empty space the selection stays as it is.
        if (pressedNote != nullptr && !event.mods.isShiftDown() && !isSelected (pressedNote))
            deselectAll();
        if (pressedNote != nullptr)
            selectNote (pressedNote, true);
        if (host != nullptr)
            host->showNoteContextMenu (*this);
        return true;
    }

    if (!editable || !event.mods.isLeftButtonDown())
        return false;

    const auto value = getEffectiveSnapping();
    pressedNote = findNoteAt (event.position);
    pressZone = getHitZone (pressedNote, event.position, event.mods);
    adding = pressZone == addZone;
    // Read before the selection changes below, since a Shift click toggles the note at release and
    // needs to know its state before the press.
    wasSelected = isSelected (pressedNote);

    // The shortest length a snapped end drag may leave is the snap step at the note's start.
    // Without a note, without snapping or with a step of zero or less it is 0.05.
    minimumDragLength = pressedNote != nullptr ? (float) snapStep (pressedNote->startTime + noteTimeOffset, value) : 0.05f;
    if (value == SnappingValue::None || minimumDragLength <= 0.0f)
        minimumDragLength = 0.05f;

    // Pressing a note that is already selected keeps the others selected, so the group can be
    // dragged together. If no drag follows, smartMouseUp reduces the selection to that note.
    if (!event.mods.isShiftDown() && (pressedNote == nullptr || !isSelected (pressedNote)))
        deselectAll();

    if (pressZone == addZone)
    {
        addNoteAt (event.position, !event.mods.isShiftDown());
        // applyDrag ignores the add and end zones on a drum layer, so a drag after adding a drum
        // note moves it instead of stretching it.
        if (drumLayer)
            pressZone = bodyZone;
    }

    // With Shift held the selection waits: startDrag adds the note if the pointer moves, and
    // smartMouseUp toggles it if not.
    if (!event.mods.isShiftDown())
        selectNote (pressedNote, true);

    if (pressedNote != nullptr && (pressZone == addZone || pressZone == bodyZone) && host != nullptr)
        host->auditionNote (host->noteAtY (event.position.y));
    return true;
}

bool NoteLayer::smartMouseDrag (const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown())
        return false;
    if (gestureCancelled)
        return true;

    const auto distance = event.position.getDistanceFrom (pressPosition);
    if (pressedNote != nullptr && !rectangleActive)
    {
        if (!dragging)
        {
            // Less than 3 pixels still counts as a click, so a slightly unsteady hand does not
            // move notes.
            if (distance < 3.0f)
                return true;
            // The drag is measured from the press and not from where the threshold was crossed, so
            // the notes do not lag 3 pixels behind the pointer.
            if (!startDrag (pressedNote, pressZone, pressPosition))
                return false;
        }
        applyDrag (event.position, event.mods);
        return true;
    }

    // An add press that left no pressed note must not turn into a selection rectangle.
    if (dragging || pressZone == addZone)
        return true;

    // Alt and Command matter only for starting the rectangle; once active it follows the pointer
    // whatever keys are held.
    if (!rectangleActive && event.mods.isLeftButtonDown() && !event.mods.isAltDown() && !event.mods.isCommandDown()
        && distance >= 3.0f)
        rectangleActive = true;
    if (rectangleActive)
    {
        selectionRect = juce::Rectangle<float> (pressPosition, event.position).toNearestInt();
        repaint();
    }
    return true;
}

// Takes the snapshot that applyDrag and finishDrag work from, and returns false when the grabbed
// note has no entry in it. The note is selected first so that it is part of the snapshot.
bool NoteLayer::startDrag (NoteEvent* grabbedNote, int zone, juce::Point<float> pressAt)
{
    pressedNote = grabbedNote;
    pressZone = zone;
    pressPosition = pressAt;
    selectNote (pressedNote, false);
    dragOriginals.clear();
    if (pressZone == addZone && !selectedNotes.empty())
    {
        // The end follows the pointer from the start; a cancelled drag gives the note back the
        // end it was added with.
        auto copy = *selectedNotes.front();
        addedNoteEnd = copy.endTime;
        // The end starts 0.001 after the start and follows the pointer from there. For a note at
        // 2.0, an unsnapped drag of 0.5 gives an end of 2.501, while a drag of 0.02 gives 2.021,
        // which applyDrag raises to 2.05.
        copy.endTime = copy.startTime + 0.001f;
        dragOriginals.push_back (copy);
    }
    else
    {
        for (auto* note : selectedNotes)
            dragOriginals.push_back (*note);
    }
    const auto found = std::find (selectedNotes.begin(), selectedNotes.end(), pressedNote);
    // applyDrag indexes dragOriginals with this without checking it, so a drag may not begin
    // unless it is in range. While adding there is one copy, so the grabbed note has to be the
    // first one selected.
    grabbedIndex = found == selectedNotes.end() ? -1 : (int) (found - selectedNotes.begin());
    if (grabbedIndex < 0 || grabbedIndex >= (int) dragOriginals.size())
    {
        dragging = false;
        dragOriginals.clear();
        return false;
    }
    // The notes stand at zero shift now, so a body drag that has not yet reached another snap
    // position or row returns early instead of sounding the note again.
    lastShift = 0.0;
    lastRowOffset = 0;
    applied = true;
    dragging = true;
    return true;
}

// Returns how many rows the dragged notes move, limited as one group so that their intervals stay
// the same.
int NoteLayer::rowOffsetOfDrag (juce::Point<float> position, size_t count) const
{
    // Beyond the grid's top or bottom the pointer names no row: the notes stay on the last one.
    const auto row = host->noteAtY (position.y), pressRow = host->noteAtY (pressPosition.y);
    if (row < 0 || pressRow < 0)
        return lastRowOffset;

    // Nor does a drag take a note off the keyboard; a note already off it may come back on.
    constexpr int lowestKey = 21, highestKey = 108;
    auto lowest = highestKey, highest = lowestKey;
    for (size_t i = 0; i < count; ++i)
    {
        lowest = std::min (lowest, dragOriginals[i].pitch);
        highest = std::max (highest, dragOriginals[i].pitch);
    }
    const auto shown = host->getDisplayTransposition();
    // With no transposition and pitches from 60 to 64, the offset may run from -39 to 44. A note
    // at 110 would give an upper limit of -2, which max raises to 0: it cannot go higher but can
    // still come down.
    return juce::jlimit (std::min (0, lowestKey - shown - lowest), std::max (0, highestKey - shown - highest),
                         row - pressRow);
}

void NoteLayer::applyDrag (juce::Point<float> position, juce::ModifierKeys mods)
{
    if (selectedNotes.empty() || host == nullptr || notes == nullptr)
        return;
    if (drumLayer && pressZone != bodyZone && pressZone != velocityZone)
        return;

    // While adding, dragOriginals holds a single copy, so this limits the change to the new note
    // even if more are selected.
    const auto count = std::min (selectedNotes.size(), dragOriginals.size());
    const auto verticalOnly = pressZone == bodyZone && mods.isCommandDown();
    const auto value = getEffectiveSnapping();
    const auto useSnap = snapping != nullptr && snapping->getSnapping() != SnappingValue::None
                         && !mods.isShiftDown() && !verticalOnly;
    const auto dt = verticalOnly ? 0.0 : timeAtX (position.x) - timeAtX (pressPosition.x);
    const auto dr = rowOffsetOfDrag (position, count);
    const auto off = (double) noteTimeOffset;
    const auto& grabbed = dragOriginals[(size_t) grabbedIndex];
    // Saved times are the note's own; adding noteTimeOffset puts them on the time scale of the
    // pointer, the snapping and the song length.
    const auto g = grabbed.startTime + off;
    // Only the grabbed note is snapped. The others take the same shift and keep their distances:
    // if it starts at 1.1 and snaps to 1.5, all of them move by 0.4.
    auto t = g + dt;
    if (useSnap)
        t = snapTo (t, value);

    // Notes stop at the song's start and, when its length is known, at its end, where the view
    // ends: beyond them they would not be played. One that lies beyond already may come back,
    // but goes no further.
    auto earliest = g;
    auto latest = (double) grabbed.endTime + off;
    for (size_t i = 0; i < count; ++i)
    {
        earliest = std::min (earliest, dragOriginals[i].startTime + off);
        latest = std::max (latest, dragOriginals[i].endTime + off);
    }
    const auto songLength = host->getSongLength();
    const auto latestShift =
        songLength > 0.0 ? std::max (0.0, songLength - latest) : std::numeric_limits<double>::max();
    const auto earliestShift = std::min (0.0, -earliest);
    // With a song length of 10, an earliest start of 1 and a latest end of 9.5, the shift stays
    // between -1 and 0.5. Clamping after the snap means a note can stop off the grid at either
    // limit.
    const auto shift = std::max (std::min (t - g, latestShift), earliestShift);

    // The note is out of the list while its times change, so the list is not left out of order.
    // taken owns it meanwhile, and insert hands that ownership back.
    const auto reinsert = [this] (NoteEvent* note, auto&& change)
    {
        auto taken = notes->extract (note);
        change (note);
        if (taken != nullptr)
            notes->insert (std::move (taken));
    };

    // Changes each dragged note where the list keeps it: one by one for a few notes; many leave the
    // list and come back in one pass and one hold of its lock, so the player never hears half an edit.
    const auto changeEach = [this, count, &reinsert] (auto&& change)
    {
        if (count <= 31)
        {
            for (size_t i = 0; i < count; ++i)
                reinsert (selectedNotes[i], [&] (NoteEvent* note) { change (i, note); });
            return;
        }
        const std::vector<NoteEvent*> moving (selectedNotes.begin(), selectedNotes.begin() + (std::ptrdiff_t) count);
        // juce::SpinLock is not re-entrant, so while it is held the calls must be the
        // WithoutLocking ones; a call that took the lock again would hang.
        const juce::SpinLock::ScopedLockType lock (notes->lock);
        auto taken = notes->extractAllWithoutLocking (moving);
        for (size_t i = 0; i < count; ++i)
            change (i, moving[i]);
        notes->insertAllWithoutLocking (std::move (taken));
    };

    switch (pressZone)
    {
        case addZone:
        case endZone:
        {
            const auto e0 = grabbed.endTime + off;
            auto v = e0 + dt;
            if (useSnap)
                v = snapTo (v, value);
            v = std::min (v, e0 + latestShift);
            // Ends move by the same amount, but each note is held to this length on its own. A
            // note from 2.0 to 3.0 whose end is dragged back by 1.2 without snapping stops at 2.05
            // and not at 1.8.
            const auto w = useSnap ? (double) minimumDragLength : 0.05;
            changeEach ([&] (size_t i, NoteEvent* note)
                        {
                            auto end = dragOriginals[i].endTime + (v - e0);
                            if (end - note->startTime < w)
                                end = note->startTime + w;
                            note->endTime = (float) end;
                        });
            break;
        }
        case bodyZone:
        {
            host->setNoteCursor (verticalOnly ? juce::MouseCursor::UpDownResizeCursor
                                              : juce::MouseCursor::UpDownLeftRightResizeCursor);
            // Moves that stay within the same snap position and row stop here, so the list is not
            // reordered and the note is not sounded for every pixel.
            if (applied && shift == lastShift && dr == lastRowOffset)
                return;
            const auto place = [&] (size_t i, NoteEvent* note)
            {
                const auto& saved = dragOriginals[i];
                note->pitch = saved.pitch + dr;
                note->startTime = (float) (saved.startTime + shift);
                note->endTime = shift == 0.0 ? saved.endTime : (float) (saved.endTime + shift);
            };
            if (count > 31)
            {
                // Many notes change in one hold of the lock, so the player never hears half a move.
                const juce::SpinLock::ScopedLockType lock (notes->lock);
                for (size_t i = 0; i < count; ++i)
                    place (i, selectedNotes[i]);
                // The notes were changed inside the list, so its order has to be restored before
                // the lock is released.
                notes->sortWithoutLocking();
            }
            else
            {
                for (size_t i = 0; i < count; ++i)
                    reinsert (selectedNotes[i], [&] (NoteEvent* note) { place (i, note); });
            }
            lastShift = shift;
            lastRowOffset = dr;
            applied = true;
            // Sounded as it is shown, as the press sounded it: on its row of the transposed view.
            host->auditionNote (selectedNotes[(size_t) grabbedIndex]->pitch + host->getDisplayTransposition());
            break;
        }
        case startZone:
            changeEach ([&] (size_t i, NoteEvent* note)
                        {
                            // Starts move within their notes, so only the song's start holds them.
                            const auto startShift = std::max (t - g, earliestShift);
                            // The start stops 0.05 before the saved end: a note from 1.0 to 1.5
                            // whose start is dragged right by 0.8 ends up starting at 1.45.
                            note->startTime = (float) std::min (dragOriginals[i].startTime + startShift,
                                                                dragOriginals[i].endTime - 0.05);
                        });
            break;
        case velocityZone:
        {
            const auto dy = position.y - pressPosition.y;
            // The pointer travel that covers the full velocity range: 180 pixels in a view 400
            // high, and 250 from a height of about 556 upwards. At 400, dragging up 90 pixels
            // takes a velocity of 0.5 to 1.0.
            const auto range = std::min (0.45 * host->getViewHeight(), 250.0);
            for (size_t i = 0; i < count; ++i)
                selectedNotes[i]->velocity = (float) juce::jlimit (0.0, 1.0, dragOriginals[i].velocity - dy / range);
            break;
        }
        default: break;
    }
    repaint();
}

// Ends a drag by undoing the preview. Without cancel, each changed note is then set again through
// an action, so the action starts from the state before the drag and undo can return to it.
void NoteLayer::finishDrag (bool cancel)
{
    if (notes == nullptr)
        return;
    const auto count = std::min (selectedNotes.size(), dragOriginals.size());
    // Has to come before the restore below, which would otherwise leave the note with the 0.001
    // length that startDrag put in its copy.
    if (cancel && pressZone == addZone && !dragOriginals.empty())
        dragOriginals.front().endTime = addedNoteEnd;
    if (!cancel)
    {
        juce::String transaction = "Add Note";
        // A new drum note is dragged in the body zone, so the zone alone would name the step a
        // move; adding keeps it "Add Note".
        if (!adding)
        {
            switch (pressZone)
            {
                case bodyZone: transaction = "Move Note"; break;
                case startZone: transaction = "Adjust Note Start"; break;
                case endZone: transaction = "Adjust Note End"; break;
                case velocityZone: transaction = "Adjust Note Volume"; break;
                default: break;
            }
        }
        nameTransaction (selectedNotes.size() >= 2 ? transaction + "s" : transaction);
    }

    if (pressZone == velocityZone)
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* note = selectedNotes[i];
            const auto dragged = note->velocity;
            if (dragged == dragOriginals[i].velocity)
                continue;
            // The old velocity goes back before the action is made, and the dragged one is handed
            // over as the new value. Notes whose velocity did not change get no action.
            note->velocity = dragOriginals[i].velocity;
            if (!cancel)
            {
                auto* action = new ChangeNoteEventParam (*this, notes, note, 1, dragged);
                // UndoManager::perform takes ownership of the action. Without a manager the
                // unique_ptr runs it once and deletes it, so the edit still happens but cannot be
                // undone.
                if (undoManager != nullptr)
                    undoManager->perform (action);
                else
                    std::unique_ptr<juce::UndoableAction> (action)->perform();
            }
        }
    }

    // Velocity is left out because the block above has already dealt with it; a velocity drag
    // finds no difference here and makes no move records.
    const auto differs = [] (const NoteEvent& a, const NoteEvent& b)
    { return a.startTime != b.startTime || a.endTime != b.endTime || a.pitch != b.pitch; };

    // The same limit as in applyDrag: 32 notes or more are restored in one hold of the lock and
    // share a single action, while fewer go one by one.
    if (count >= 32)
    {
        std::vector<MoveRecord> records;
        {
            const juce::SpinLock::ScopedLockType lock (notes->lock);
            for (size_t i = 0; i < count; ++i)
            {
                auto* note = selectedNotes[i];
                const auto& saved = dragOriginals[i];
                if (!differs (*note, saved))
                    continue;
                // Records the dragged values before the next lines overwrite them with the saved
                // ones.
                records.push_back ({ note, note->startTime, note->endTime, note->pitch });
                note->startTime = saved.startTime;
                note->endTime = saved.endTime;
                note->pitch = saved.pitch;
            }
            if (!records.empty())
                notes->sortWithoutLocking();
        }
        // The lock was released at the end of the block above, so the action does not run while
        // this thread still holds it.
        if (!cancel && !records.empty())
        {
            auto* action = new MoveNoteEventsAction (*this, notes, std::move (records));
            if (undoManager != nullptr)
                undoManager->perform (action);
            else
                std::unique_ptr<juce::UndoableAction> (action)->perform();
        }
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* note = selectedNotes[i];
            const auto& saved = dragOriginals[i];
            if (!differs (*note, saved))
                continue;
            const auto start = note->startTime, end = note->endTime;
            const auto pitch = note->pitch;
            // Taken out before its times change and inserted again afterwards, as in applyDrag.
            // The dragged values were copied just above, since moveNote needs them once the old
            // ones are back.
            auto taken = notes->extract (note);
            note->startTime = saved.startTime;
            note->endTime = saved.endTime;
            note->pitch = saved.pitch;
            if (taken != nullptr)
                notes->insert (std::move (taken));
            if (!cancel)
                moveNote (note, start, end, pitch);
        }
    }

    // A cancel has put the old times back, so the selection needs no new order in that case.
    if (!cancel)
        resortSelection();
    applied = false;
    repaint();
}

bool NoteLayer::smartMouseUp (const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown() || !editable)
        return false;

    bool committed = false;
    if (gestureCancelled)
    {
        // Escape ended the gesture: the release changes nothing.
    }
    else if (!rectangleActive && !dragging && pressedNote != nullptr)
    {
        if (pressModifiers.isShiftDown())
        {
            if (wasSelected)
                deselectNote (pressedNote, true);
            else
                selectNote (pressedNote, true);
        }
        else
        {
            selectOnly (pressedNote);
        }
    }
    else if (rectangleActive)
    {
        // Takes in the release position, which may be past the last drag event, before the notes
        // in the rectangle are looked up.
        smartMouseDrag (event);
        const auto found = findNotesInRect (selectionRect);
        if (!pressModifiers.isShiftDown())
            clearSelection();
        selectNotes (found, false);
        rectangleActive = false;
        selectionRect = {};
        repaint();
    }
    else if (dragging && pressedNote != nullptr)
    {
        finishDrag (false);
        committed = true;
    }
    else if (pressedNote == nullptr && host != nullptr)
    {
        // A click on empty space places the playhead at the press position, snapped unless Shift
        // was held.
        auto t = timeAtX (pressPosition.x);
        if (!pressModifiers.isShiftDown())
            t = snapTo (t, getEffectiveSnapping());
        host->setPlayheadTime (t);
    }

    dragOriginals.clear();
    dragging = adding = gestureCancelled = false;
    pressedNote = nullptr;
    pressZone = noZone;
    // Called after the gesture state is cleared, so whatever it triggers finds no drag in
    // progress.
    if (committed)
        notifyIfEdited();
    return true;
}

void NoteLayer::cancelMouseAction()
{
    if (rectangleActive)
    {
        // The gesture is over: moving on does not draw the rectangle again, and the release neither
        // selects nor moves the playhead.
        rectangleActive = false;
        selectionRect = {};
        gestureCancelled = true;
        repaint();
        if (host != nullptr)
            host->setNoteCursor (juce::MouseCursor::NormalCursor);
        return;
    }
    // A press that has not yet become a drag is left alone, so its release still counts as a
    // click.
    if (dragging)
    {
        finishDrag (true);
        dragging = false;
        dragOriginals.clear();
        // Makes smartMouseDrag and smartMouseUp ignore the rest of the gesture while the button is
        // still held.
        gestureCancelled = true;
    }
}

bool NoteLayer::smartKeyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancelMouseAction();
        // Returns false even after a cancel, so JUCE goes on offering the Escape key to other
        // components.
        return false;
    }
    // Deleting or selecting notes during a drag would break the index pairing between
    // selectedNotes and dragOriginals.
    if (dragging)
        return false;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto deleteKey = code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey;
    const auto ctrlD = mods.isCommandDown() && !mods.isShiftDown() && !mods.isAltDown()
                       && (code == 'D' || code == 'd');
    if (deleteKey || ctrlD)
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction();
        deleteNotes (selectedNotes);
        return true;
    }

    if (mods.isCommandDown() && mods.isShiftDown()
        && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
    {
        // The key counts as handled even with nothing selected, and the check protects front and
        // back, which must not be called on an empty list.
        if (selectedNotes.empty())
            return true;
        if (code == juce::KeyPress::leftKey)
            selectPreviousNote (selectedNotes.front(), true);
        else
            selectNextNote (selectedNotes.back(), true);
        return true;
    }
    return false;
}
