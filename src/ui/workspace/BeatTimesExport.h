#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class BeatsDataModel;
class UserDialogs;

/** Writes a song's beats to a plain text file: one line per beat, its time in seconds with three
    decimals, a tab and its number in the bar (1 the downbeat, 0 outside the bars); or, without
    numbers, one time per line in the stream's default notation. Message thread only.
*/
class BeatTimesExport
{
public:
    /** The file's text: one line per time, each ended by a new line; no header, no blank line at the end.
        numbers, when given, holds one number per time.
    */
    static std::string formatBeatTimes (const std::vector<double>& times, const std::vector<int>* numbers);

    /** Asks for a file with the "Save to beats file" chooser (filtering "*.beats", starting at
        initialPath, empty for the chooser's default place) and writes the beats there. A name without
        an extension gets ".beats"; when that file exists already, the user is asked before it is
        overwritten. Returns true when the file was written; a cancelled choice writes nothing, and a
        place that cannot be written changes nothing and is reported in an "Export Error" notice.
    */
    static bool exportBeatTimesFile (const juce::String& initialPath, const std::vector<double>& times,
                                     const std::vector<int>* numbers, UserDialogs& dialogs);

    /** Asks whether an existing file may be overwritten ("File already exists"); true when the user
        agrees.
    */
    static bool confirmOverwrite (const juce::File& file, UserDialogs& dialogs);

    /** Every beat of the song's grid with its number in the bar, from an empty initial path. */
    static bool exportSongBeats (const BeatsDataModel& beats, UserDialogs& dialogs);
};
