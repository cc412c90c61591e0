#pragma once

#include "ui/pitchviewer/NoteLayer.h"

/** The undoable note edits. Each holds its own reference to the note list and a weak reference to
    the layer; an action whose layer is gone, or whose layer has been given another note list since,
    does nothing (it still reports success, so the rest of the song's history stays).
*/
class NoteLayer::AddNoteEventAction : public juce::UndoableAction
{
public:
    AddNoteEventAction (NoteLayer& layer, NoteEventList::Ptr list, std::unique_ptr<NoteEvent> note);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 68; }
    NoteEvent* getNote() const noexcept { return note; }
    int getIndex() const noexcept { return index; }

private:
    bool isLive() const;
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    std::unique_ptr<NoteEvent> owned;
    NoteEvent* note;
    int index = -1;
    bool reselect = false;
};

/** The addition of many notes as one action: they enter the list in one hold of its lock and leave
    it in one, as the same objects; inside an undo or redo the selected ones leave the selection
    and those are selected again when they come back.
*/
class NoteLayer::AddNoteEventsAction : public juce::UndoableAction
{
public:
    /** The notes to add, none of them empty. */
    AddNoteEventsAction (NoteLayer& layer, NoteEventList::Ptr list, std::vector<std::unique_ptr<NoteEvent>> notes);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 68 * (int) notes.size(); }

    /** The added notes, in the order given. */
    const std::vector<NoteEvent*>& getNotes() const noexcept { return notes; }

private:
    bool isLive() const;
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    std::vector<NoteEvent*> notes;
    std::vector<std::unique_ptr<NoteEvent>> owned;
    std::vector<bool> reselect;
    bool added = false;
};

class NoteLayer::RemoveNoteEventAction : public juce::UndoableAction
{
public:
    RemoveNoteEventAction (NoteLayer& layer, NoteEventList::Ptr list, NoteEvent* note, int index, bool reselect);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 68; }

    /** Takes the note out at the stored index when it still holds the same note, else wherever the
        note is now; nothing when it is not in the list.
    */
    static std::unique_ptr<NoteEvent> takeOut (NoteEventList& list, NoteEvent* note, int& index);

private:
    bool isLive() const;
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    std::unique_ptr<NoteEvent> owned;
    NoteEvent* note;
    int index;
    bool reselect;
};

/** The removal of many notes as one action: they leave the list in one hold of its lock and come
    back in one, as the same objects; inside an undo or redo the selected ones leave the selection
    and those are selected again when they come back.
*/
class NoteLayer::RemoveNoteEventsAction : public juce::UndoableAction
{
public:
    /** The notes to remove, each once and in the list; `reselect` says which to select again. */
    RemoveNoteEventsAction (NoteLayer& layer, NoteEventList::Ptr list, std::vector<NoteEvent*> notes,
                            std::vector<bool> reselect);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 68 * (int) notes.size(); }

private:
    bool isLive() const;
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    std::vector<NoteEvent*> notes;
    std::vector<std::unique_ptr<NoteEvent>> owned;
    std::vector<bool> reselect;
    bool removed = false;
};

class NoteLayer::MoveNoteEventAction : public juce::UndoableAction
{
public:
    MoveNoteEventAction (NoteLayer& layer, NoteEventList::Ptr list, NoteEvent* note, float start, float end, int pitch);
    bool perform() override;
    bool undo() override { return perform(); }
    int getSizeInUnits() override { return 76; }

private:
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    NoteEvent* note;
    float start, end;
    int pitch;
};

class NoteLayer::MoveNoteEventsAction : public juce::UndoableAction
{
public:
    MoveNoteEventsAction (NoteLayer& layer, NoteEventList::Ptr list, std::vector<MoveRecord> records);
    bool perform() override;
    bool undo() override { return perform(); }
    int getSizeInUnits() override { return 24 * (int) records.size() + 56; }

private:
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    std::vector<MoveRecord> records;
};

class NoteLayer::ChangeNoteEventParam : public juce::UndoableAction
{
public:
    ChangeNoteEventParam (NoteLayer& layer, NoteEventList::Ptr list, NoteEvent* note, int parameter, float value);
    bool perform() override;
    bool undo() override { return perform(); }
    int getSizeInUnits() override { return 60; }

private:
    juce::WeakReference<NoteLayer> layer;
    int generation;
    NoteEventList::Ptr list;
    NoteEvent* note;
    int parameter;
    float value;
};
