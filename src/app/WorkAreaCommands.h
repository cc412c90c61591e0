#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class WaveformWorkArea;
struct CommandState;

/** The commands that act on the timeline work area: showing and hiding the marker lanes, tidying
    the section, sub-section and chord markers, simplifying every chord, adding a note marker at the
    playhead, zooming in, out and back to the whole song, and the stem lanes' mono and coloured-background
    display. The main content component hands them the work area of its workspace.
    Message thread only.
*/
class WorkAreaCommands
{
public:
    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Carries out a command; explicitState is the state a remote-control invocation asks a toggle
        to take (a lane toggle whose lane already has that state does nothing). False for commands
        it does not handle.
    */
    static bool perform (WaveformWorkArea& workArea, juce::CommandID commandID, std::optional<bool> explicitState);

    /** Whether a command can act on the work area (none: never). A lane toggle can once its lane is
        installed: before that, showing the lane would show nothing, so its menu entry is greyed out.
    */
    static bool canCarryOut (const WaveformWorkArea* workArea, juce::CommandID commandID);

    /** Fills in what the command rules read of the work area (none: everything absent). */
    static void describe (const WaveformWorkArea* workArea, CommandState& state);

    /** The lane kind (0..6) of a lane toggle; -1 for other commands. */
    static int getLaneKind (juce::CommandID commandID) noexcept;

    /** The lane kind that a "Tidy ... Markers" command tidies; -1 for other commands. */
    static int getTidiedLaneKind (juce::CommandID commandID) noexcept;

    /** The lane kind that "Simplify ALL Chords" or "Insert Note marker" edits; -1 for other commands. */
    static int getEditedLaneKind (juce::CommandID commandID) noexcept;
};
