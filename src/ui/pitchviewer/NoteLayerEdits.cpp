/*
 * Changes a layer's notes through undoable actions and builds the quantize, join, split, overlap,
 * clipboard and command handling on them. An edit gathers its notes from the selection and hands
 * an action to the undo manager, or runs it at once when there is none; many edits then compare
 * the list's change time with listStamp to tell the host. Note objects travel between the list and
 * the actions, so pointers to them hold across undo and redo. Note times are relative to
 * noteTimeOffset while the grid works in song time, so the offset is added before snapping and
 * taken off afterwards.
 */
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/NoteLayerActions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

//==============================================================================
NoteLayer::AddNoteEventAction::AddNoteEventAction (NoteLayer& owner, NoteEventList::Ptr notes,
                                                   std::unique_ptr<NoteEvent> newNote)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notes)), owned (std::move (newNote))
    , note (owned.get())
{
}

// The generation number is taken when the action is built. A mismatch means the layer has moved on
// to another history, so the raw note pointer held here must not be used on it.
bool NoteLayer::AddNoteEventAction::isLive() const
{
    return layer != nullptr && layer->getHistoryGeneration() == generation && list != nullptr;
}

// Who holds the note tells the state: a filled `owned` means the note is out of the list and can
// be added, an empty one that it is already in. A second perform without an undo between them
// therefore changes nothing.
bool NoteLayer::AddNoteEventAction::perform()
{
    if (!isLive() || owned == nullptr)
        return true;
    layer->actionStarting();
    owned->onsetProbability = 1.0f;
    // Ownership passes to the list here, and `note` stays behind as the plain pointer that undo
    // looks for. The index is stored afresh on every run because a redo may place the note
    // elsewhere.
    index = list->insert (std::move (owned));
    // `reselect` is false until an undo has found the note selected, so on the first run the
    // selection is left to the edit that made the action.
    if (layer->isInUndoRedo() && reselect)
        layer->selectNote (note, false);
    layer->actionApplied();
    return true;
}

bool NoteLayer::AddNoteEventAction::undo()
{
    if (!isLive() || owned != nullptr)
        return true;
    layer->actionStarting();
    if (layer->isInUndoRedo())
    {
        // The selection must be asked before the note is deselected; the other way round the
        // answer would be lost and a redo would bring the note back unselected.
        reselect = layer->isSelected (note);
        layer->deselectNote (note, false);
    }
    // When the note is no longer in the list this leaves `owned` empty, and a later perform then
    // does nothing.
    owned = RemoveNoteEventAction::takeOut (*list, note, index);
    layer->actionApplied();
    return true;
}

//==============================================================================
NoteLayer::AddNoteEventsAction::AddNoteEventsAction (NoteLayer& owner, NoteEventList::Ptr notesList,
                                                     std::vector<std::unique_ptr<NoteEvent>> newNotes)
    : layer (&owner)
    , generation (owner.getHistoryGeneration())
    , list (std::move (notesList))
    , owned (std::move (newNotes))
{
    // The plain pointers are kept apart from `owned` because that vector is emptied when the notes
    // enter the list. They keep the given order, and `notes`, `owned` and `reselect` are matched
    // by position.
    for (const auto& note : owned)
        notes.push_back (note.get());
    reselect.resize (notes.size(), false);
}

bool NoteLayer::AddNoteEventsAction::isLive() const
{
    return layer != nullptr && layer->getHistoryGeneration() == generation && list != nullptr;
}

// A flag marks the state here instead of `owned`, since single slots of that vector may be empty
// after an undo while the action as a whole is still out of the list.
bool NoteLayer::AddNoteEventsAction::perform()
{
    if (!isLive() || added)
        return true;
    layer->actionStarting();
    std::vector<NoteEvent*> toReselect;
    for (size_t i = 0; i < owned.size(); ++i)
    {
        // A slot is empty when the undo before did not get that note back from the list. Such a
        // note must not be selected again either, so its flag is passed over with it.
        if (owned[i] == nullptr)
            continue;
        owned[i]->onsetProbability = 1.0f;
        if (reselect[i])
            toReselect.push_back (notes[i]);
    }
    list->insertAll (std::move (owned));
    // A vector that has been moved from has no promised content, so it is cleared to leave the
    // action in a known state until undo fills it again.
    owned.clear();
    added = true;
    // The notes are selected only after they are back in the list, and in one call, not note by
    // note inside the loop.
    if (layer->isInUndoRedo())
        layer->addToSelection (toReselect);
    layer->actionApplied();
    return true;
}

bool NoteLayer::AddNoteEventsAction::undo()
{
    if (!isLive() || !added)
        return true;
    layer->actionStarting();
    if (layer->isInUndoRedo())
    {
        // All flags are read before any note leaves the selection, and they overwrite those of an
        // earlier undo, so a redo restores the selection as it was just before this undo.
        for (size_t i = 0; i < notes.size(); ++i)
            reselect[i] = layer->isSelected (notes[i]);
        layer->removeFromSelection (notes);
    }
    owned = list->extractAll (notes);
    added = false;
    layer->actionApplied();
    return true;
}

//==============================================================================
NoteLayer::RemoveNoteEventAction::RemoveNoteEventAction (NoteLayer& owner, NoteEventList::Ptr notes, NoteEvent* target,
                                                         int listIndex, bool shouldReselect)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notes)), note (target)
    , index (listIndex), reselect (shouldReselect)
{
}

bool NoteLayer::RemoveNoteEventAction::isLive() const
{
    return layer != nullptr && layer->getHistoryGeneration() == generation && list != nullptr;
}

// Shared by the undo of an addition and the removal of a single note. `index` is corrected in
// place: with a stored index of 4 in a list of 3 notes, the note is searched for and its real
// place, or a negative number, is written back. The caller becomes the owner of what is returned.
std::unique_ptr<NoteEvent> NoteLayer::RemoveNoteEventAction::takeOut (NoteEventList& list, NoteEvent* note, int& index)
{
    // The stored index is only trusted while it still holds the same note.
    {
        // The lock covers the look at the list and is let go before removeAt. The index stays
        // right in between because the message thread is the only one that changes the list.
        const juce::SpinLock::ScopedLockType lock (list.lock);
        if (index < 0 || index >= list.size() || list.events[(size_t) index].get() != note)
            index = list.indexOfWithoutLocking (note);
    }
    if (index < 0)
        return {};
    return list.removeAt (index);
}

// The first run keeps the `reselect` given to the constructor, as the caller may already have
// dropped the note from the selection. A redo asks the layer anew, because the user may have
// changed the selection since the undo.
bool NoteLayer::RemoveNoteEventAction::perform()
{
    if (!isLive() || owned != nullptr)
        return true;
    layer->actionStarting();
    if (layer->isInUndoRedo())
    {
        reselect = layer->isSelected (note);
        layer->deselectNote (note, false);
    }
    owned = takeOut (*list, note, index);
    layer->actionApplied();
    return true;
}

// The note goes in wherever the list puts it, not at the old index, and the new place is stored so
// that a redo can usually take it out without a search.
bool NoteLayer::RemoveNoteEventAction::undo()
{
    if (!isLive() || owned == nullptr)
        return true;
    layer->actionStarting();
    index = list->insert (std::move (owned));
    if (layer->isInUndoRedo() && reselect)
        layer->selectNote (note, false);
    layer->actionApplied();
    return true;
}

//==============================================================================
NoteLayer::RemoveNoteEventsAction::RemoveNoteEventsAction (NoteLayer& owner, NoteEventList::Ptr notesList,
                                                           std::vector<NoteEvent*> targets,
                                                           std::vector<bool> shouldReselect)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notesList))
    , notes (std::move (targets)), reselect (std::move (shouldReselect))
{
    // A list of flags shorter than the list of notes is filled up with false, so the loops below
    // can index both with the same counter.
    reselect.resize (notes.size(), false);
}

bool NoteLayer::RemoveNoteEventsAction::isLive() const
{
    return layer != nullptr && layer->getHistoryGeneration() == generation && list != nullptr;
}

// On the first run the selection is not touched and the constructor's flags stand; the calling
// edit clears or filters the selection itself.
bool NoteLayer::RemoveNoteEventsAction::perform()
{
    if (!isLive() || removed)
        return true;
    layer->actionStarting();
    if (layer->isInUndoRedo())
    {
        for (size_t i = 0; i < notes.size(); ++i)
            reselect[i] = layer->isSelected (notes[i]);
        layer->removeFromSelection (notes);
    }
    // One slot per note is expected back, in the order of `notes`, since undo reads `owned[i]` for
    // the note at `notes[i]`.
    owned = list->extractAll (notes);
    removed = true;
    layer->actionApplied();
    return true;
}

bool NoteLayer::RemoveNoteEventsAction::undo()
{
    if (!isLive() || !removed)
        return true;
    layer->actionStarting();
    std::vector<NoteEvent*> toReselect;
    // Collected before insertAll, because afterwards `owned` no longer tells which notes were
    // really taken out and are coming back.
    for (size_t i = 0; i < notes.size(); ++i)
        if (owned[i] != nullptr && reselect[i])
            toReselect.push_back (notes[i]);
    list->insertAll (std::move (owned));
    owned.clear();
    removed = false;
    if (layer->isInUndoRedo())
        layer->addToSelection (toReselect);
    layer->actionApplied();
    return true;
}

//==============================================================================
NoteLayer::MoveNoteEventAction::MoveNoteEventAction (NoteLayer& owner, NoteEventList::Ptr notes, NoteEvent* target,
                                                     float newStart, float newEnd, int newPitch)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notes)), note (target)
    , start (newStart), end (newEnd), pitch (newPitch)
{
    // Drum hits keep their length.
    if (owner.isDrumLayer() && note != nullptr)
        end = note->endTime - note->startTime + newStart;
}

// Swaps the stored values with those of the note, so that the same code serves as perform, undo
// and redo. A note at 1.0 to 2.0 on pitch 60 moved to 1.5 to 2.5 on pitch 62 leaves 1.0, 2.0 and
// 60 in the action, and the next run puts them back.
bool NoteLayer::MoveNoteEventAction::perform()
{
    if (layer == nullptr || layer->getHistoryGeneration() != generation || list == nullptr)
        return true;
    layer->actionStarting();
    // The note is taken out before its times change and inserted again afterwards, which lets the
    // list find its new place. Changing the start in place would leave it where its old time
    // belonged.
    auto taken = list->extract (note);
    // Nothing has been swapped yet at this point, so a note missing from the list leaves the
    // action's values as they were.
    if (taken == nullptr)
        return true;
    std::swap (taken->startTime, start);
    std::swap (taken->endTime, end);
    std::swap (taken->pitch, pitch);
    list->insert (std::move (taken));
    if (layer->isInUndoRedo() && layer->isSelected (note))
        layer->resortSelection();
    layer->actionApplied();
    return true;
}

NoteLayer::MoveNoteEventsAction::MoveNoteEventsAction (NoteLayer& owner, NoteEventList::Ptr notes,
                                                       std::vector<MoveRecord> moves)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notes)), records (std::move (moves))
{
}

// Works by swapping, as the single move does, which makes undo the same call. Every record must
// hold a note, and a note may appear in just one record: two swaps on the same note, run again in
// the same order, would not lead back to its first position.
bool NoteLayer::MoveNoteEventsAction::perform()
{
    if (layer == nullptr || layer->getHistoryGeneration() != generation || list == nullptr)
        return true;
    layer->actionStarting();
    {
        // The lock is held from the first change to the end of the sort, so another thread that
        // takes it never meets a list with half the notes moved or out of order.
        const juce::SpinLock::ScopedLockType lock (list->lock);
        for (auto& record : records)
        {
            std::swap (record.note->startTime, record.start);
            std::swap (record.note->endTime, record.end);
            std::swap (record.note->pitch, record.pitch);
        }
        list->sortWithoutLocking();
    }
    // New start times can change the order among the selected notes as well, and edits such as the
    // overlap removal walk the selection in that order.
    layer->resortSelection();
    layer->actionApplied();
    return true;
}

NoteLayer::ChangeNoteEventParam::ChangeNoteEventParam (NoteLayer& owner, NoteEventList::Ptr notes, NoteEvent* target,
                                                       int parameterId, float newValue)
    : layer (&owner), generation (owner.getHistoryGeneration()), list (std::move (notes)), note (target)
    , parameter (parameterId), value (newValue)
{
}

// Swaps the value with the note's, so undo is again the same call. Parameter 1 is the velocity;
// any other number changes nothing and still reports success.
bool NoteLayer::ChangeNoteEventParam::perform()
{
    if (layer == nullptr || layer->getHistoryGeneration() != generation || note == nullptr)
        return true;
    layer->actionStarting();
    if (parameter == 1)
        std::swap (note->velocity, value);
    layer->actionApplied();
    return true;
}

//==============================================================================
namespace NoteLayerEditsDetail
{
// Takes ownership of the action in both cases. Without an undo manager it is deleted before this
// returns, together with any notes it still owns, so a caller must not touch the action or a
// removed note afterwards.
bool performAction (juce::UndoManager* undoManager, juce::UndoableAction* action)
{
    if (undoManager != nullptr)
        return undoManager->perform (action);
    std::unique_ptr<juce::UndoableAction> owned (action);
    return owned->perform();
}

// A count of 0 or 1 keeps the singular: "Delete Note" with 1 stays as it is, with 3 it becomes
// "Delete Notes".
juce::String plural (const juce::String& name, size_t count)
{
    return count >= 2 ? name + "s" : name;
}
} // namespace NoteLayerEditsDetail

// Renames the transaction that is open now and does not begin one, which is why edits can call it
// after their actions have run.
void NoteLayer::nameTransaction (const juce::String& transactionName)
{
    if (undoManager != nullptr)
        undoManager->setCurrentTransactionName (transactionName);
}

// Adds a copy of the given note and returns its place in the list, or -1 when there is no list or
// the undo manager refuses the action. The host is told here directly, while removeNote and
// moveNote leave that to their caller.
int NoteLayer::addNote (const NoteEvent& note)
{
    if (notes == nullptr)
        return -1;
    auto action = std::make_unique<AddNoteEventAction> (*this, notes, std::make_unique<NoteEvent> (note));
    auto* raw = action.get();
    bool accepted = false;
    int index = -1;
    if (undoManager != nullptr)
    {
        // The undo manager keeps the action in its history, so it can still be asked its place.
        accepted = undoManager->perform (action.release());
        index = accepted ? raw->getIndex() : -1;
    }
    else
    {
        // Here the action lives until the end of this function, so its index can be read, and the
        // note stays in the list after the action is gone.
        accepted = action->perform();
        index = action->getIndex();
    }
    if (accepted && host != nullptr)
        host->markActiveNotesEdited();
    return index;
}

// With `selectedKnown` the note counts as selected without asking the layer, for callers that know
// it was or have already taken it out of the selection. An undo then selects it again.
void NoteLayer::removeNote (NoteEvent* note, bool selectedKnown)
{
    if (notes == nullptr || note == nullptr)
        return;
    const auto index = notes->indexOf (note);
    if (index < 0)
        return;
    NoteLayerEditsDetail::performAction (undoManager,
                                         new RemoveNoteEventAction (*this, notes, note, index,
                                                                    selectedKnown ? true : isSelected (note)));
}

void NoteLayer::moveNote (NoteEvent* note, float start, float end, int pitch)
{
    if (notes == nullptr || note == nullptr)
        return;
    NoteLayerEditsDetail::performAction (undoManager, new MoveNoteEventAction (*this, notes, note, start, end, pitch));
}

// The vector is taken by value because callers pass the layer's own selection, which is emptied
// further down while this copy must stay whole.
void NoteLayer::deleteNotes (std::vector<NoteEvent*> toDelete)
{
    if (toDelete.empty())
        return;
    nameTransaction (NoteLayerEditsDetail::plural ("Delete Note", toDelete.size()));
    if (notes != nullptr)
    {
        // One action for all of them: the notes leave the list in one pass and one hold of its
        // lock, and an undo brings them back the same way. A note given twice, or not in the list,
        // is passed over. The message thread is the list's only writer, so it looks without the lock.
        std::vector<NoteEvent*> targets;
        // Kept in step with `targets`: both grow only after a note has passed the check, so
        // position i means the same note in each. Given A, B and A again, the result is A and B.
        std::vector<bool> reselect;
        std::unordered_set<const NoteEvent*> seen;
        for (auto* note : toDelete)
        {
            if (note == nullptr || !seen.insert (note).second || notes->indexOfWithoutLocking (note) < 0)
                continue;
            targets.push_back (note);
            reselect.push_back (isSelected (note));
        }
        if (!targets.empty())
            NoteLayerEditsDetail::performAction (undoManager, new RemoveNoteEventsAction (*this, notes, std::move (targets),
                                                                                          std::move (reselect)));
    }
    // Outside an undo or redo the removal leaves the selection alone, so it is emptied here, after
    // the selected state of each note was recorded for the undo.
    deselectAll();
    notifyIfEdited();
}

// Every record needs a note, as its times are read here for drums. The list is sorted once however
// many notes move, and telling the host is left to the caller.
void NoteLayer::moveNotes (std::vector<MoveRecord> moves)
{
    if (notes == nullptr || moves.empty())
        return;
    // Drum hits keep their length, as a single move keeps it.
    if (drumLayer)
        for (auto& move : moves)
            move.end = move.note->endTime - move.note->startTime + move.start;
    NoteLayerEditsDetail::performAction (undoManager, new MoveNoteEventsAction (*this, notes, std::move (moves)));
}

// Returns pointers to the new notes in the order given, so a caller can select them; the result is
// empty when there is nothing to add, no list, or the action is refused.
std::vector<NoteEvent*> NoteLayer::addNotes (const std::vector<NoteEvent>& toAdd)
{
    if (notes == nullptr || toAdd.empty())
        return {};
    std::vector<std::unique_ptr<NoteEvent>> copies;
    copies.reserve (toAdd.size());
    for (const auto& note : toAdd)
        copies.push_back (std::make_unique<NoteEvent> (note));
    auto action = std::make_unique<AddNoteEventsAction> (*this, notes, std::move (copies));
    // Copied before the action is given away, since performAction may delete it. The pointers stay
    // good because by then the list owns the notes.
    auto added = action->getNotes();
    if (!NoteLayerEditsDetail::performAction (undoManager, action.release()))
        return {};
    if (host != nullptr)
        host->markActiveNotesEdited();
    return added;
}

// Expects each note once and in the list, and unlike deleteNotes does not filter for it. The
// selection is not changed either, so the caller has to drop the removed notes from it.
void NoteLayer::removeNotes (std::vector<NoteEvent*> toRemove, bool selectedKnown)
{
    if (notes == nullptr || toRemove.empty())
        return;
    std::vector<bool> reselect;
    reselect.reserve (toRemove.size());
    for (auto* note : toRemove)
        reselect.push_back (selectedKnown || isSelected (note));
    NoteLayerEditsDetail::performAction (
        undoManager, new RemoveNoteEventsAction (*this, notes, std::move (toRemove), std::move (reselect)));
}

void NoteLayer::setInUndoRedo (bool inside)
{
    // The drag is cancelled while the flag still has its old value, so the notes are put back
    // before the undo state begins.
    if (inside)
        cancelMouseAction();
    inUndoRedo = inside;
}

// Returns false when there is no undo manager or nothing to undo or redo; in that case the layer
// is not refreshed.
bool NoteLayer::undoOrRedo (bool undo)
{
    if (undoManager == nullptr)
        return false;
    cancelMouseAction();
    undoManager->beginNewTransaction();
    // While the flag is set the actions restore the selection themselves, and actionApplied holds
    // back its repaint, so a transaction of many actions is drawn once at the end.
    inUndoRedo = true;
    const auto done = undo ? undoManager->undo() : undoManager->redo();
    inUndoRedo = false;
    if (!done)
        return false;
    refreshAfterUndo();
    repaint();
    return true;
}

// The actions call this once their own checks have passed and before they touch a note. For an
// ordinary edit it does nothing.
void NoteLayer::actionStarting()
{
    // The application's undo runs straight on the song's undo manager, also while the mouse button
    // is held: the drag ends first, so that the step undone finds the notes where it left them.
    if (dragging && isInUndoRedo())
        cancelMouseAction();
}

void NoteLayer::actionApplied()
{
    // An undo or redo changes the notes as an edit does: what their caches hold is no longer them.
    if (isInUndoRedo() && host != nullptr)
        host->markNotesEdited (*this);
    // This covers an undo that did not come through undoOrRedo or setInUndoRedo, where nobody else
    // would redraw the layer or update its commands.
    if (undoManager != nullptr && undoManager->isPerformingUndoRedo() && !inUndoRedo)
    {
        repaint();
        refreshCommandState();
    }
}

// Brings the layer's own state in line with a list that an undo or redo has changed. An unchanged
// change time means there is nothing to do, and false is returned.
bool NoteLayer::refreshAfterUndo()
{
    if (notes == nullptr || notes->getLastChangeTime() == listStamp)
        return false;
    listStamp = notes->getLastChangeTime();
    // The press and the drag are forgotten because they may refer to a note that has just left the
    // list.
    pressedNote = nullptr;
    dragging = false;
    rectangleActive = false;
    selectionRect = {};
    // A note the undo took out of the list leaves the selection.
    std::vector<NoteEvent*> gone;
    // The missing notes are collected first and removed afterwards, since taking them out inside
    // the loop would change the vector it walks.
    for (auto* note : selectedNotes)
        if (notes->indexOf (note) < 0)
            gone.push_back (note);
    removeFromSelection (gone);
    resortSelection();
    refreshCommandState();
    return true;
}

// Tells the host only when the list has changed since the last stamp, so an edit can call this at
// its end without knowing whether it really moved or removed something.
void NoteLayer::notifyIfEdited()
{
    if (notes == nullptr || notes->getLastChangeTime() == listStamp)
        return;
    listStamp = notes->getLastChangeTime();
    if (host != nullptr)
        host->markActiveNotesEdited();
}

//==============================================================================
SnappingValue NoteLayer::getEffectiveSnapping() const
{
    if (snapping == nullptr)
        return SnappingValue::None;
    const auto value = snapping->getSnapping();
    // These two settings name no fixed grid of their own, so sixteenths are used. None is passed
    // on unchanged, and callers take it as no snapping.
    if (value == SnappingValue::Auto || value == SnappingValue::CurrentSetting)
        return SnappingValue::Sixteenth;
    return value;
}

// Expects and returns song time. Without a snapping source or a grid the time comes back
// unchanged, so callers need not test for that.
double NoteLayer::snapTo (double time, SnappingValue value) const
{
    if (snapping == nullptr || value == SnappingValue::None)
        return time;
    return snapping->snapTime (time, value, snapTolerance);
}

// A result of 0 or less means there is no step at this time. Callers have to replace it with a
// length of their own.
double NoteLayer::snapStep (double time, SnappingValue value) const
{
    if (snapping == nullptr)
        return 0.0;
    return snapping->getSnapStepDuration (time, value);
}

// Moves starts, lengths or both to the grid. Drum layers accept starts alone, because a drum hit
// keeps its length.
void NoteLayer::quantizeNotes (bool starts, bool durations, SnappingValue value)
{
    if (selectedNotes.empty() || (drumLayer && durations) || notes == nullptr)
        return;
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (NoteLayerEditsDetail::plural ("Quantize Note", selectedNotes.size()));

    if (value == SnappingValue::CurrentSetting)
    {
        // Resolved once before the loop, so that all notes use the same grid. A setting that names
        // no grid falls back to sixteenths, and so does None below: asking to quantize still
        // quantizes when snapping is switched off.
        const auto grid = snapping != nullptr ? snapping->getSnapping() : SnappingValue::Sixteenth;
        value = grid == SnappingValue::Auto || grid == SnappingValue::CurrentSetting ? SnappingValue::Sixteenth : grid;
    }
    if (value == SnappingValue::None)
        value = SnappingValue::Sixteenth;

    const auto off = (double) noteTimeOffset;
    std::vector<MoveRecord> moves;
    moves.reserve (selectedNotes.size());
    for (auto* note : selectedNotes)
    {
        // `q` is the snapped start and `f` the start the note will get. If 1.03 snaps to 1.0, a
        // note from 1.03 to 1.28 with `starts` alone becomes 1.0 to 1.25, its length kept.
        const auto start = note->startTime + off;
        const auto q = snapTo (start, value);
        const auto f = starts ? q : start;
        auto e = f + (note->endTime - note->startTime);
        double m = 0.05;
        if (durations)
        {
            // The end is snapped as if the note began on the grid, then shifted back by the same
            // distance. With starts left alone, a note from 1.03 to 1.30 gives 1.27; if that snaps
            // to 1.25 the end becomes 1.27999, so the length fits the grid while the start stays
            // put.
            e = snapTo (e - (f - q), value);
            e = e + (f - q) - 0.00001;
            m = snapStep (f, value);
            // Past the grid's last bar line there is no step: a note there keeps the shortest
            // length a drag gives, instead of ending before it starts.
            if (m <= 0.0)
                m = 0.05;
        }
        // Keeps a note from collapsing: if the end snapped onto the start and the step is 0.125,
        // the note becomes 0.12499 long. When durations are not quantized the limit is 0.05, so
        // shorter notes are lengthened to just under that.
        if (!drumLayer && e - f < m)
            e = f + m - 0.00001;
        moves.push_back ({ note, (float) (f - off), (float) (e - off), note->pitch });
    }
    // All of them as one move: the list is put in order once, and its player never hears half of it.
    moveNotes (std::move (moves));
    resortSelection();
    repaint();
    notifyIfEdited();
}

// Replaces the selected notes of each pitch by one that reaches from the first start to the latest
// end, gaps included. On one pitch, 1.0 to 1.5 and 2.0 to 2.5 become 1.0 to 2.5.
void NoteLayer::joinNotes()
{
    if (selectedNotes.empty() || drumLayer || notes == nullptr)
        return;

    std::map<int, std::vector<NoteEvent*>> byPitch;
    for (auto* note : selectedNotes)
        byPitch[note->pitch].push_back (note);

    // The joined notes leave the list in one action and the new ones enter it in another.
    std::vector<NoteEvent*> joined;
    std::vector<NoteEvent> copies;
    for (auto& [pitch, group] : byPitch)
    {
        if (group.size() < 2)
            continue;
        // The first note of the group gives the start, velocity and everything else. This relies
        // on the selection being in order of start time, as only the end is compared with the
        // others.
        NoteEvent copy = *group.front();
        for (auto* note : group)
            copy.endTime = std::max (copy.endTime, note->endTime);
        joined.insert (joined.end(), group.begin(), group.end());
        copies.push_back (std::move (copy));
    }
    if (joined.empty())
        return;
    // Built before `joined` is moved into the removal, as that vector cannot be read afterwards.
    const std::unordered_set<const NoteEvent*> gone (joined.begin(), joined.end());
    removeNotes (std::move (joined), true);
    const auto added = addNotes (copies);

    // The selection still lists the joined notes, because the removal does not touch it outside an
    // undo. They are told apart by address alone, as the objects no longer belong to the list.
    std::vector<NoteEvent*> kept;
    for (auto* note : selectedNotes)
        if (gone.count (note) == 0)
            kept.push_back (note);
    clearSelection();
    kept.insert (kept.end(), added.begin(), added.end());
    selectNotes (kept, true);
    nameTransaction ("Join Notes");
    repaint();
    notifyIfEdited();
}

// Gives all selected notes the earliest start and the latest end among them: 1.0 to 1.5 and 1.2 to
// 2.0 both become 1.0 to 2.0.
void NoteLayer::chordifyNotes()
{
    if (selectedNotes.size() < 2 || drumLayer)
        return;
    auto a = selectedNotes.front()->startTime, b = selectedNotes.front()->endTime;
    for (auto* note : selectedNotes)
    {
        a = std::min (a, note->startTime);
        b = std::max (b, note->endTime);
    }
    std::vector<MoveRecord> moves;
    // Notes already within 0.0001 s of both times are left out, and when none remain the edit ends
    // before it opens a transaction, so no empty step is named.
    for (auto* note : selectedNotes)
        if (std::abs (note->startTime - a) >= 0.0001f || std::abs (note->endTime - b) >= 0.0001f)
            moves.push_back ({ note, a, b, note->pitch });
    if (moves.empty())
        return;
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Chordify Notes");
    moveNotes (std::move (moves));
    resortSelection();
    repaint();
    notifyIfEdited();
}

// Lengthens each selected note up to the next later start. The last notes have none after them and
// keep their end.
void NoteLayer::legatoNotes()
{
    if (selectedNotes.empty() || drumLayer)
        return;
    // A sorted copy, so the selection keeps its own order while the notes are worked through.
    auto ordered = selectedNotes;
    std::stable_sort (ordered.begin(), ordered.end(), [] (const NoteEvent* x, const NoteEvent* y)
                      { return x->startTime != y->startTime ? x->startTime < y->startTime : x->endTime < y->endTime; });
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Legato Notes");

    // The starts only rise along the order, so the next start more than 30 ms later never lies
    // before the one found for the note before.
    std::vector<MoveRecord> moves;
    size_t next = 0;
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        auto* note = ordered[i];
        next = std::max (next, i + 1);
        // Notes starting within 30 ms of each other count as played together. With starts at 1.0,
        // 1.02 and 2.0, the first two are both extended to 1.99999 and not cut at each other.
        while (next < ordered.size() && !(ordered[next]->startTime > note->startTime + 0.03f))
            ++next;
        if (next == ordered.size())
            continue;
        const auto c = ordered[next]->startTime;
        const auto newEnd = c - 0.00001f;
        // A note that already reaches or passes the next start is left as it is, so this edit does
        // not remove overlaps.
        if (note->endTime < c && newEnd > note->startTime)
            moves.push_back ({ note, note->startTime, newEnd, note->pitch });
    }
    moveNotes (std::move (moves));
    resortSelection();
    repaint();
    notifyIfEdited();
}

void NoteLayer::setFixedNoteLength()
{
    if (selectedNotes.empty() || drumLayer)
        return;
    auto value = snapping != nullptr ? snapping->getSnapping() : SnappingValue::Sixteenth;
    if (value == SnappingValue::None || value == SnappingValue::Auto || value == SnappingValue::CurrentSetting)
        value = SnappingValue::Sixteenth;
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Fixed Note Length");

    std::vector<MoveRecord> moves;
    for (auto* note : selectedNotes)
    {
        // The step is asked for at each note's own song time, since it can differ along the song.
        // Where there is no step, snapTolerance serves as the shortest length.
        const auto length = std::max (snapTolerance, snapStep (note->startTime + noteTimeOffset, value));
        // Ends just before the full step: a start of 1.0 with a step of 0.125 gives 1.12499, so a
        // note on the next grid line does not overlap.
        const auto newEnd = (float) (note->startTime + length - 0.00001);
        if (std::abs (note->endTime - newEnd) >= 0.0001f)
            moves.push_back ({ note, note->startTime, newEnd, note->pitch });
    }
    moveNotes (std::move (moves));
    resortSelection();
    repaint();
    notifyIfEdited();
}

// Cuts the first selected note in two at the given point. A position of exactly 0, 0 means none
// was given, and the last mouse position is used.
void NoteLayer::splitSelectedNote (juce::Point<float> position)
{
    if (selectedNotes.empty() || drumLayer || notes == nullptr)
        return;
    auto* note = selectedNotes.front();
    if (position.isOrigin())
        position = lastMouse;
    auto t = timeAtX (position.x);
    const auto r = rowAt (position);
    // Snapping comes first, in song time, and the offset is taken off afterwards so the result can
    // be compared with the note's own times.
    t = snapTo (t, getEffectiveSnapping());
    t -= noteTimeOffset;
    // The point must lie on the note's row and strictly inside it, after snapping. A click near an
    // edge that snaps onto the edge therefore splits nothing.
    if (r != note->pitch || !(note->startTime < t && t < note->endTime))
        return;
    // Both halves have to be at least snapTolerance long, the first one counted with the tiny gap
    // it leaves before the second.
    if (t - note->startTime - 0.00001 < snapTolerance || note->endTime - t < snapTolerance)
        return;

    // Copied before the removal, because without an undo manager the note is deleted with its
    // action. A note from 1.0 to 2.0 cut at 1.5 gives 1.0 to 1.49999 and 1.5 to 2.0, both with the
    // old pitch and velocity.
    NoteEvent first = *note, second = *note;
    first.endTime = (float) (t - 0.00001);
    second.startTime = (float) t;
    removeNote (note, true);
    addNote (first);
    addNote (second);
    nameTransaction ("Split Note");
    // The selection still holds the note that was removed, so it must be emptied before anything
    // uses it again.
    clearSelection();
    refreshCommandState();
    repaint();
    notifyIfEdited();
}

// Only sorts the notes into those to shorten and those to remove; the caller carries it out.
// `ordered` must rise by start time: then comparing neighbours is enough, since a note that ends
// before the next one also ends before all later ones.
void NoteLayer::removeOverlapIn (const std::vector<NoteEvent*>& ordered, std::vector<MoveRecord>& moves,
                                 std::vector<NoteEvent*>& removed)
{
    // Each note only changes its own end, which no later step reads.
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        auto* n = ordered[i];
        auto* m = ordered[i + 1];
        // Notes that merely touch, one ending exactly where the next starts, do not count as
        // overlapping.
        if (!(m->startTime < n->endTime))
            continue;
        // A note from 1.0 to 2.0 followed by one at 1.5 is cut to 1.49999. If both start at 1.0
        // nothing would be left of the first, so it is removed and the later one in the order
        // stays.
        const auto newEnd = m->startTime - 0.00001f;
        if (newEnd > n->startTime)
            moves.push_back ({ n, n->startTime, newEnd, n->pitch });
        else
            removed.push_back (n);
    }
}

void NoteLayer::makeMonophonic()
{
    if (selectedNotes.empty() || drumLayer)
        return;
    std::vector<MoveRecord> moves;
    std::vector<NoteEvent*> removed;
    removeOverlapIn (selectedNotes, moves, removed);
    // The notes leave the selection before they leave the list. That is why removeNotes is told
    // they were selected: asking the layer by then would give the wrong answer for the undo.
    removeFromSelection (removed);
    moveNotes (std::move (moves));
    removeNotes (std::move (removed), true);
    resortSelection();
    refreshCommandState();
    repaint();
    nameTransaction ("Remove Note Overlap (make monophonic)");
    notifyIfEdited();
}

// Does the same for each pitch by itself, so notes sounding together on different rows are left
// alone. The rows keep the order of the selection, which removeOverlapIn depends on.
void NoteLayer::removeOverlapPerRow()
{
    if (selectedNotes.empty() || drumLayer)
        return;
    std::map<int, std::vector<NoteEvent*>> rows;
    for (auto* note : selectedNotes)
        rows[note->pitch].push_back (note);
    std::vector<MoveRecord> moves;
    std::vector<NoteEvent*> removed;
    for (auto& [pitch, row] : rows)
        if (row.size() >= 2)
            removeOverlapIn (row, moves, removed);
    removeFromSelection (removed);
    moveNotes (std::move (moves));
    removeNotes (std::move (removed), true);
    resortSelection();
    repaint();
    nameTransaction ("Remove Note Overlap (per row)");
    notifyIfEdited();
}

void NoteLayer::copySelection()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    // A plain copy: a paste into a section places it from the section's start.
    clipboardKind = 0;
    if (host == nullptr)
        return;
    auto& clipboard = host->getNoteClipboard();
    // The clipboard holds copies with their original times, so later edits do not reach it.
    // Copying with nothing selected empties it.
    clipboard.clear();
    for (auto* note : selectedNotes)
        clipboard.push_back (*note);
}

void NoteLayer::cutSelection()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    // The copy has to come first, as the deletion empties the selection.
    copySelection();
    deleteNotes (selectedNotes);
}

void NoteLayer::pasteNotesAt (double songTime)
{
    if (host == nullptr || notes == nullptr)
        return;
    // Works on its own copy of the clipboard, which the shifting and trimming below leave
    // untouched.
    const auto clipboard = host->getNoteClipboard();
    deselectAll();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    nameTransaction (NoteLayerEditsDetail::plural ("Paste Note", clipboard.size()));
    if (!clipboard.empty())
    {
        // The earliest note lands on the paste time and the others keep their distance to it.
        // Pasting at 10.0 with an offset of 0.5 and an earliest start of 2.0 shifts all by 7.5:
        // that note then starts at 9.5 in the layer, which is 10.0 in the song.
        auto s0 = clipboard.front().startTime;
        for (const auto& note : clipboard)
            s0 = std::min (s0, note.startTime);
        // The pasted notes keep to the song as dragged ones do: they begin at its start at the
        // earliest and, when its length is known, end at its end at the latest. A note that would
        // start there or later is left out, as it would never be played.
        const auto shift = (float) (std::max (0.0, songTime) - noteTimeOffset - s0);
        const auto songLength = host->getSongLength();
        const auto songEnd = (float) (songLength - noteTimeOffset);
        std::vector<NoteEvent> copies;
        copies.reserve (clipboard.size());
        for (auto copy : clipboard)
        {
            copy.startTime += shift;
            copy.endTime += shift;
            // A length of 0 means it is not known, and nothing is trimmed or left out. Otherwise a
            // note running past a song end of 60.0 is cut to 60.0, taking an offset of 0.
            if (songLength > 0.0)
            {
                if (copy.startTime >= songEnd)
                    continue;
                copy.endTime = std::min (copy.endTime, songEnd);
            }
            copies.push_back (std::move (copy));
        }
        // All of them as one action: they enter the list in one pass and one hold of its lock.
        selectNotes (addNotes (copies), false);
    }
    // Closes the transaction, so that the next edit becomes an undo step of its own and does not
    // join the paste.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    repaint();
    notifyIfEdited();
}

// Adds a note at a point in the view, selects it and keeps it as the pressed note. A row below 0
// means the point is on no pitch, and nothing is added.
void NoteLayer::addNoteAt (juce::Point<float> position, bool snap)
{
    const auto pitch = rowAt (position);
    if (notes == nullptr || pitch < 0)
        return;
    const auto value = getEffectiveSnapping();
    auto t = timeAtX (position.x);
    if (snap && value != SnappingValue::None)
        t = snapTo (t, value);
    // Back from song time to layer time. A press snapped to 2.0 with an offset of 0.5 and a step
    // of 0.125 gives a note from 1.5 to 1.62499, and 0.125 is also stored as the drag length.
    const auto start = t - noteTimeOffset;
    // Past the grid's last bar line there is no step: the note keeps the length of the press.
    if (value != SnappingValue::None)
        if (const auto step = snapStep (t, value); step > 0.0)
            minimumDragLength = (float) step;
    // Without a press before (a command) there is no drag length yet: a note 0.05 s long.
    const auto length = minimumDragLength > 0.0f ? (double) minimumDragLength : 0.05;

    NoteEvent note;
    note.pitch = pitch;
    note.velocity = newNoteAmplitude;
    note.startTime = (float) start;
    note.endTime = (float) (start + length - 0.00001);
    const auto index = addNote (note);
    // The range check also covers the -1 of a refused addition, where no note is pressed.
    pressedNote = index >= 0 && index < notes->size() ? notes->events[(size_t) index].get() : nullptr;
    clearSelection();
    selectNote (pressedNote, true);
    refreshCommandState();
    wasSelected = false;
    nameTransaction ("Add Note");
}

//==============================================================================
void NoteLayer::getAllCommands (juce::Array<juce::CommandID>& commands) const
{
    // A command added here also needs a case in getCommandInfo, because perform gives up on an id
    // that gets no name there, and a case in perform or performSectionCommand.
    const juce::CommandID ids[] = { addNoteCommand, quantizeNotesCommand, quantizeStartsCommand, quantizeDurationsCommand,
                         joinNotesCommand, chordifyNotesCommand, splitNoteCommand, makeMonophonicCommand,
                         removeOverlapPerRowCommand, legatoCommand, fixedLengthCommand, 0x302218, 0x302219, 0x302220,
                         0x302221, 0x302222, 0x302223, juce::StandardApplicationCommandIDs::undo,
                         juce::StandardApplicationCommandIDs::redo, juce::StandardApplicationCommandIDs::cut,
                         juce::StandardApplicationCommandIDs::copy, juce::StandardApplicationCommandIDs::paste,
                         juce::StandardApplicationCommandIDs::del, juce::StandardApplicationCommandIDs::selectAll };
    for (auto id : ids)
        commands.add (id);
}

// Returns false for an unknown id and leaves both strings as they were. getCommandInfo takes the
// texts of the section commands from here but spells out those of the note commands itself, so a
// changed text has to be changed in both.
bool NoteLayer::describeCommand (juce::CommandID id, juce::String& shortName, juce::String& description)
{
    switch (id)
    {
        case quantizeNotesCommand:
            shortName = "Quantize Starts & Durations";
            description = "Quantize selected notes start and durations using the current quantization settings";
            return true;
        case quantizeStartsCommand: shortName = "Quantize Starts"; description = "Quantize the start time of the selected notes"; return true;
        case quantizeDurationsCommand: shortName = "Quantize Durations"; description = "Quantize the duration of the selected notes"; return true;
        case joinNotesCommand: shortName = "Join Notes"; description = "Join multiple midi notes into one note"; return true;
        case splitNoteCommand: shortName = "Split Note"; description = "Split selected note at mouse cursor"; return true;
        case makeMonophonicCommand:
            shortName = "Make Monophonic";
            description = "Remove all overlap between the selected notes to make them monophonic";
            return true;
        case removeOverlapPerRowCommand:
            shortName = "Remove Overlap (same row)";
            description = "Remove overlap between the selected notes on each pitch row";
            return true;
        case addNoteCommand: shortName = "Add Note"; description = "Add a note at the clicked location"; return true;
        case legatoCommand: shortName = "Legato"; description = "Make the selected notes legato"; return true;
        case fixedLengthCommand: shortName = "Fixed Length"; description = "Set the selected notes to a fixed length"; return true;
        case chordifyNotesCommand:
            shortName = "Chordify Notes";
            description = "Extend the selected notes to a common start and end time";
            return true;
        case 0x302218: shortName = "Copy MIDI Notes in Section"; description = "Copy MIDI notes in the selected section"; return true;
        case 0x302219:
            shortName = "Copy MIDI Notes to All Named Sections";
            description = "Copy MIDI notes in this section to all sections with the same name";
            return true;
        case 0x302220: shortName = "Paste MIDI Notes to Section"; description = "Paste MIDI notes to the selected section"; return true;
        case 0x302221: shortName = "Copy MIDI Notes in Sub-Section"; description = "Copy MIDI notes in the selected sub-section"; return true;
        case 0x302222:
            shortName = "Copy MIDI Notes to All Named Sub-Sections";
            description = "Copy MIDI notes in this sub-section to all sub-sections with the same name";
            return true;
        case 0x302223: shortName = "Paste MIDI Notes to Sub-Section"; description = "Paste MIDI notes to the selected sub-section"; return true;
        default: return false;
    }
}

void NoteLayer::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) const
{
    const auto hasSel = !selectedNotes.empty();
    const auto noDrag = !dragging;
    const auto clipboardFull = host != nullptr && !host->getNoteClipboard().empty();
    // Fills in one command. `onDrums` says whether a drum layer offers it; when false the command
    // is shown inactive there whatever `enabled` says.
    const auto set = [&] (const juce::String& shortName, const juce::String& description, bool enabled, bool onDrums)
    {
        info.setInfo (shortName, description, "Editing", 0);
        info.setActive (enabled && (onDrums || !drumLayer));
    };
    namespace IDs = juce::StandardApplicationCommandIDs;
    switch (id)
    {
        case IDs::del:
            set ("Delete", {}, hasSel, true);
            info.addDefaultKeypress (juce::KeyPress::deleteKey, 0);
            break;
        case IDs::cut:
            set ("Cut", {}, hasSel, true);
            info.addDefaultKeypress ('x', juce::ModifierKeys::commandModifier);
            break;
        case IDs::copy:
            set ("Copy", {}, hasSel, true);
            info.addDefaultKeypress ('c', juce::ModifierKeys::commandModifier);
            break;
        case IDs::paste:
            set ("Paste", {}, clipboardFull, true);
            info.addDefaultKeypress ('v', juce::ModifierKeys::commandModifier);
            break;
        case IDs::selectAll:
            set ("Select All", {}, notes != nullptr && notes->size() > 0, true);
            info.addDefaultKeypress ('a', juce::ModifierKeys::commandModifier);
            break;
        case IDs::undo:
            // The name carries the description of the step that would be undone, so it changes as
            // the history does.
            set ("Undo " + (undoManager != nullptr ? undoManager->getUndoDescription() : juce::String()), "Undo",
                 undoManager != nullptr && undoManager->canUndo(), true);
            info.addDefaultKeypress ('z', juce::ModifierKeys::commandModifier);
            break;
        case IDs::redo:
            set ("Redo " + (undoManager != nullptr ? undoManager->getRedoDescription() : juce::String()), "Redo",
                 undoManager != nullptr && undoManager->canRedo(), true);
            info.addDefaultKeypress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
            break;
        case quantizeNotesCommand:
            set ("Quantize Starts & Durations",
                 "Quantize selected notes start and durations using the current quantization settings", hasSel && noDrag,
                 false);
            break;
        case quantizeStartsCommand:
            set ("Quantize Starts", "Quantize the start time of the selected notes", hasSel && noDrag, true);
            break;
        case quantizeDurationsCommand:
            set ("Quantize Durations", "Quantize the duration of the selected notes", hasSel && noDrag, false);
            break;
        case joinNotesCommand:
            set ("Join Notes", "Join multiple midi notes into one note", selectedNotes.size() >= 2 && noDrag, false);
            break;
        case splitNoteCommand:
            // Offered for exactly one note, since the split works on the first of the selection
            // and would pass over the others.
            set ("Split Note", "Split selected note at mouse cursor", selectedNotes.size() == 1 && noDrag, false);
            break;
        case makeMonophonicCommand:
            set ("Make Monophonic", "Remove all overlap between the selected notes to make them monophonic",
                 hasSel && noDrag, false);
            break;
        case removeOverlapPerRowCommand:
            set ("Remove Overlap (same row)", "Remove overlap between the selected notes on each pitch row",
                 hasSel && noDrag, false);
            break;
        case addNoteCommand:
            set ("Add Note", "Add a note at the clicked location", editable && noDrag, true);
            break;
        case legatoCommand: set ("Legato", "Make the selected notes legato", hasSel && noDrag, false); break;
        case fixedLengthCommand:
            set ("Fixed Length", "Set the selected notes to a fixed length", hasSel && noDrag, false);
            break;
        case chordifyNotesCommand:
            set ("Chordify Notes", "Extend the selected notes to a common start and end time",
                 selectedNotes.size() >= 2 && noDrag, true);
            break;
        case copySectionNotesCommand:
        case copyNotesToNamedSectionsCommand:
        case pasteSectionNotesCommand:
        case copySubSectionNotesCommand:
        case copyNotesToNamedSubSectionsCommand:
        case pasteSubSectionNotesCommand:
        {
            juce::String shortName, description;
            describeCommand (id, shortName, description);
            // Pasting needs something on the clipboard; the copying commands are held back by a
            // running drag alone.
            const auto pastes = id == pasteSectionNotesCommand || id == pasteSubSectionNotesCommand;
            set (shortName, description, noDrag && (!pastes || clipboardFull), true);
            break;
        }
        // The short name stays empty for an id not known here, which perform takes as the sign to
        // refuse it.
        default: break;
    }
}

// Returns true once the command was recognised and passed to its edit, even if that edit found
// nothing to change. False means the id is unknown or refused, or is what performSectionCommand
// answered.
bool NoteLayer::perform (juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    getCommandInfo (id, info);
    if (info.shortName.isEmpty())
        return false;
    // Commands that a drum layer refuses.
    if (drumLayer
        && (id == quantizeNotesCommand || id == quantizeDurationsCommand || id == joinNotesCommand
            || id == splitNoteCommand || id == makeMonophonicCommand || id == removeOverlapPerRowCommand
            || id == legatoCommand || id == fixedLengthCommand))
        return false;

    // A command that comes while notes are being dragged (a key typed with the button held) ends
    // the drag first, the notes back where it found them: the drag's notes are the selection it
    // grabbed, and they are only recorded when it ends.
    if (dragging)
        cancelMouseAction();

    namespace IDs = juce::StandardApplicationCommandIDs;
    switch (id)
    {
        // The selection is copied into the call, so deleteNotes can empty it while working through
        // its own list.
        case IDs::del: deleteNotes (selectedNotes); break;
        case IDs::cut: cutSelection(); break;
        case IDs::copy: copySelection(); break;
        case IDs::paste: pasteNotesAt (host != nullptr ? host->getPlayheadTime() : 0.0); break;
        case IDs::selectAll: selectAll(); break;
        case IDs::undo: undoOrRedo (true); break;
        case IDs::redo: undoOrRedo (false); break;
        // The setting may come through as None here; quantizeNotes turns that into sixteenths,
        // while adding and splitting take it as free placement.
        case quantizeNotesCommand: quantizeNotes (true, true, getEffectiveSnapping()); break;
        case quantizeStartsCommand: quantizeNotes (true, false, getEffectiveSnapping()); break;
        case quantizeDurationsCommand: quantizeNotes (false, true, getEffectiveSnapping()); break;
        case joinNotesCommand: joinNotes(); break;
        case splitNoteCommand: splitSelectedNote (lastMouse); break;
        case makeMonophonicCommand: makeMonophonic(); break;
        case removeOverlapPerRowCommand: removeOverlapPerRow(); break;
        case addNoteCommand:
            // Shift held at this moment places the note without snapping its start. The key is
            // read live because a command brings no mouse event with it.
            addNoteAt (lastMouse, !juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
            break;
        case legatoCommand: legatoNotes(); break;
        case fixedLengthCommand: setFixedNoteLength(); break;
        case chordifyNotesCommand: chordifyNotes(); break;
        default: return performSectionCommand (id);
    }
    return true;
}
