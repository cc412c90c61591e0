#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BeatsDataModel;

/** The grid edits of the Bars menu: "Halve BPM", "Double BPM", "Shift Beats Left" and "Shift Beats
    Right". Each acts on the song's beat grid and is one undoable step of the song, which a later
    edit does not join. Whether a command is available is the command table's rule. Message thread
    only.
*/
class BarCommands
{
public:
    /** True for the four commands. */
    static bool handles (juce::CommandID commandID);

    /** Carries out a command on the grid with the song's undo manager; false for other ids. The grid
        model leaves a grid it cannot edit (too few bars, a tempo outside the limits) as it is.
    */
    static bool perform (juce::CommandID commandID, BeatsDataModel& beats, juce::UndoManager& undo);
};
