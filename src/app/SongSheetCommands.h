#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AppContext;
class WorkspaceComponent;

/** The "Song Sheet" menu's commands that act on the song sheet: its options dialog, collapsing and
    expanding its sections and the twelve zoom levels.
*/
namespace SongSheetCommands
{
bool handles (juce::CommandID id);
bool canCarryOut (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id);
bool perform (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id);
} // namespace SongSheetCommands
