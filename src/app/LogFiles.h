#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The program's log files: one date-stamped file per run in the "logs" folder beside the settings,
    and the pruning of old ones at shut-down.

    Several instances may run at once and share the folder, so each run marks its own log as in use
    for as long as it runs, and pruning leaves alone files that another run still writes as well as
    every file that is not one of this program's logs.
*/
class LogFiles
{
public:
    /** The file name root of this program's logs: the application name + "_". */
    explicit LogFiles (const juce::String& applicationName);

    /** Creates the (empty) log file of a run started at `startTime`: root + "%Y-%m-%d_%H-%M-%S" +
        ".txt", or root + time + "(2)" and so on when that name is taken. The name is claimed with an
        exclusive create, so two instances started in the same second never share a log. Returns an
        empty file when the folder cannot be made or written.
    */
    juce::File claimNewLogFile (const juce::File& folder, juce::Time startTime) const;

    /** Creates the date-stamped logger of this run in `folder` with the welcome message as its first
        entry; nullptr when no log file can be created there (the run then logs nowhere).
    */
    std::unique_ptr<juce::FileLogger> createDateStampedLogger (const juce::File& folder,
                                                               const juce::String& welcomeMessage) const;

    /** True for a name this program gives its logs (root, date and time, optional "(n)", ".txt"). */
    bool isOwnLogFileName (const juce::String& fileName) const;

    /** Keeps the newest `numberToKeep` of this program's logs in the folder (by modification time) and
        deletes older ones, except the ones another running instance still marks as in use. Files
        with other names are never touched. Returns the files deleted.
    */
    juce::Array<juce::File> pruneLogFiles (const juce::File& folder, int numberToKeep) const;

    /** Marks a log file as in use by this run for the mark's lifetime (an advisory lock on the file). */
    class InUseMark
    {
    public:
        explicit InUseMark (const juce::File& logFile);
        ~InUseMark();
        bool isHeld() const noexcept { return descriptor >= 0; }

    private:
        int descriptor = -1;
        JUCE_DECLARE_NON_COPYABLE (InUseMark)
    };

    /** True while some run (this one included, through another mark) holds an InUseMark on the file. */
    static bool isMarkedInUse (const juce::File& logFile);

private:
    juce::String nameRoot;
};
