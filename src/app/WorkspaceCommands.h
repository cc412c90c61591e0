#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class AppContext;
class WorkspaceComponent;
struct CommandState;

/** The View commands that act on the main window's workspace: the side panel (show, dock), the
    bottom panel, the main viewers (F1 to F4) and the bottom panel's "Tools" and "Analyzers" pages.
    Message thread only.
*/
class WorkspaceCommands
{
public:
    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** True when the command can act on this workspace now (F4 needs a song sheet viewer that is not
        already showing); false without a workspace.
    */
    static bool canCarryOut (WorkspaceComponent* workspace, juce::CommandID commandID);

    /** Carries out a command on the workspace; explicitState is the state a remote-control
        invocation asks a toggle to take. False when the command is not one of these or cannot act.
    */
    static bool perform (WorkspaceComponent& workspace, AppContext& context, juce::CommandID commandID,
                         std::optional<bool> explicitState);

    /** What opening the bottom panel's Mixer/Stems page does to the main viewer: over the waveform or
        the pitch viewer it asks for "Show Stems" (through invokeAsync, so that the page finishes
        showing first); over the song sheet nothing changes; over the stems it switches the stem mixer
        on when the song has stem files.
    */
    static void mixerPageShown (WorkspaceComponent& workspace, AppContext& context,
                                const std::function<void (juce::CommandID)>& invokeAsync);

    /** Fills in what the command rules read of the workspace (none: everything absent). */
    static void describe (WorkspaceComponent* workspace, CommandState& state);
};
