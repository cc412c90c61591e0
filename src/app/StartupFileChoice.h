#pragma once

#include <juce_core/juce_core.h>

/** Which file the first turn of the message loop opens: the file another start named, else the
    first command-line argument that names an existing file or ".lvsong" song folder, else (unless
    the previous start failed or Shift is held) the most recent song. Nothing is opened while
    "LoadLastSong" is off.
*/
class StartupFileChoice
{
public:
    struct Inputs
    {
        juce::String commandLineFile; ///< recorded from another start's command line; may be empty
        juce::StringArray parameters; ///< this start's command-line parameters, in order
        juce::File workingDirectory;  ///< what relative parameters are resolved against
        bool previousStartFailed = false;
        bool shiftHeld = false;
        juce::File firstRecentFile; ///< the first entry of the recent-files list; empty when none
        bool loadLastSong = true;   ///< the setting "LoadLastSong"
    };

    /** The chosen file (empty when none). */
    juce::File file;

    /** True when the file came from the recent-files list and exists. */
    bool fromRecentList = false;

    /** True when the file can be opened (canOpen) and "LoadLastSong" allows opening it. */
    bool shouldOpen = false;

    static StartupFileChoice choose (const Inputs& inputs);

    /** The first argument that names an existing file or song folder, resolved against the folder;
        empty when none. Options (arguments starting with "-") and other folders are skipped.
    */
    static juce::File findFirstExistingFile (const juce::StringArray& arguments, const juce::File& workingDirectory);

    /** True for an existing file and for an existing ".lvsong" song folder. */
    static bool canOpen (const juce::File& file);
};
