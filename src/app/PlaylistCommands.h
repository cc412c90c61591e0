#pragma once

#include "app/CommandState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class AppContext;
class WorkspaceComponent;

/** The Playlist menu's commands, carried out through the playlists model ("Playlists" in the
    data-model store): previous and next song, random order, play from the top, auto-advance, and
    showing the playlist in the side panel. Nothing happens while a modal component is shown or the
    model is not registered. Message thread only.
*/
struct PlaylistCommands
{
    static bool handles (juce::CommandID id);

    /** Fills the playlist part of the command state (what can be played, the two switches). */
    static void describe (AppContext& context, CommandState& state);

    /** Carries out a command; `explicitState` sets a switch instead of flipping it. */
    static bool perform (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id,
                         std::optional<bool> explicitState);
};
