#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AppContext;
class LyricDataModel;

/** The Lyrics menu's commands for the shown song, carried out through the lyric model ("Lyric" in
    the data-model store): downloading lyrics, importing them as LRC or plain text through the import
    dialog, and exporting them as LRC or text (CR LF line ends, written whole through a temporary
    file). Without a lyrics service "Download Lyrics" says so and stays off. Message thread only.
*/
struct LyricCommands
{
    static bool handles (juce::CommandID id);

    /** Adjusts a command's info: the download entry is off, and says why, without a lyrics service. */
    static void adjustInfo (AppContext& context, juce::CommandID id, juce::ApplicationCommandInfo& info);

    static bool perform (AppContext& context, juce::CommandID id);

    /** What the import dialog's close does: on Ok (`result` 1) imports the text as LRC (`lrc`) or as
        plain text into the lyrics, with the song's audio length, and shows the lyric lane.
    */
    static void importDialogText (AppContext& context, LyricDataModel& lyrics, bool lrc, int result,
                                  const juce::String& text);

    /** Writes a text with CR LF line ends to the file through a temporary file; false, with the file
        untouched, when that fails.
    */
    static bool writeWithCrLf (const juce::File& file, const juce::String& text);
};
