#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AppContext;

/** The file commands of the main content component that the application can carry out: the audio
    export, showing the song or its audio in the file manager, replacing the song's audio, and the
    song-sheet PDF export's explanation while no song sheet is shown. Message thread only.
*/
class FileCommands
{
public:
    explicit FileCommands (AppContext& context);

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Carries out a command for the shown song; true for every command it handles. */
    bool perform (juce::CommandID commandID);

    /** What "Show Song in Explorer..." shows for a song file: its ".lvsong" song folder when the
        file is a ".song" file in one, else the file itself.
    */
    static juce::File getSongFileToReveal (const juce::File& songFile);

private:
    AppContext& context;

    JUCE_DECLARE_NON_COPYABLE (FileCommands)
};
