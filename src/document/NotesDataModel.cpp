/*
 * Answers time queries by scanning the bound tree's children in order, so nothing is cached and
 * edits show at once. The previous and next lookups both start from the index search and treat its
 * -1 as "before the first note".
 */
#include "document/NotesDataModel.h"

#include "document/Identifiers.h"

NotesDataModel::NotesDataModel()
    : state (IDs::Markers)
{
    state.addListener (this);
}

NotesDataModel::~NotesDataModel()
{
    state.removeListener (this);
}

void NotesDataModel::setSongData (const juce::ValueTree& notesTree, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD

    state.removeListener (this);
    state = notesTree;
    state.addListener (this);
    // Called after the rebinding, so a listener that queries the model already gets the new song's
    // notes.
    listeners.call ([this, undoManager] (Listener& l) { l.notesTreeChanged (state, undoManager); });
}

float NotesDataModel::getStartTime (int index) const
{
    return (float) state.getChild (index).getProperty (IDs::startTime, 0.0);
}

int NotesDataModel::getMarkerIndexAt (double time) const
{
    const int numNotes = state.getNumChildren();
    for (int i = 0; i < numNotes; ++i)
    {
        const double start = getStartTime (i);
        if (isSameTime (start, time))
            return i;
        // Ascending order allows stopping here: with starts 1, 2 and 3, time 2.5 stops at index 2
        // and gives 1, and time 0.5 gives -1.
        if (start > time)
            return i - 1;
    }
    return numNotes - 1;
}

float NotesDataModel::getPreviousMarkerTime (double time, bool zeroWhenNone) const
{
    int index = getMarkerIndexAt (time);
    if (index < 0)
    {
        if (zeroWhenNone)
            return 0.0f;
        // The first note stands in although it starts later; without notes its start reads as 0.
        index = 0;
    }

    const float start = getStartTime (index);
    if (!isSameTime (start, time))
        return start;

    // On a note's own start, "previous" means the note before it.
    if (index > 0)
        return getStartTime (index - 1);
    return zeroWhenNone ? 0.0f : getStartTime (0);
}

float NotesDataModel::getNextMarkerTime (double time) const
{
    int index = getMarkerIndexAt (time);
    // Before the first note, -1 becomes 0; without notes it stays -1.
    if (index < state.getNumChildren() - 1)
        ++index;
    if (index < 0)
        return 0.0f;
    return getStartTime (index);
}

juce::Range<float> NotesDataModel::getMarkerRange (int index) const
{
    if (!juce::isPositiveAndBelow (index, state.getNumChildren()))
        return {};

    const auto note = state.getChild (index);
    const float start = (float) note.getProperty (IDs::startTime, 0.0);
    const float end = (float) note.getProperty (IDs::endTime, 0.0);
    return { start, juce::jmax (start, end) };
}
