#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class BeatsDataModel;

/** Turns the times of text notes into bar lines: the bar lines from the first note to the last
    are replaced by one bar line at each note. Message thread only.
*/
struct NoteBarConversion
{
    /** The times (seconds, in lane order) become the bar starts of the range from the first to the
        later of the last and the first, as one undoable grid edit (none without an undo manager).
        False, changing nothing, for an empty list.
    */
    static bool convert (BeatsDataModel& beats, const std::vector<float>& startTimes, juce::UndoManager* undoManager);
};
