#pragma once

/** The analysis command set's process-wide status: which analysis is running, and whether the
    current song's automatic analysis pass is idle.

    The analysis commands grey out while an analysis runs: the re-analysis flows raise a running
    flag when they start and lower it when their job reports; the analysis controller and the song
    document set the idle flag. Every change is followed by a command-state refresh on the
    application's command manager, so the menus ask for the command states again.

    All flags start false, live for the whole process and are used on the message thread only.
*/
class Analyzers
{
public:
    /** The analyses that have a running flag, numbered as isAnalysisRunning counts them. */
    enum class AnalysisKind
    {
        beats = 0,
        sections = 1,
        chords = 2,
        key = 3,
    };

    /** The running flag of kind 0 beats, 1 sections, 2 chords, 3 key; false for any other kind. */
    static bool isAnalysisRunning (int kind);
    static bool isAnalysisRunning (AnalysisKind kind) { return isAnalysisRunning ((int) kind); }

    /** Raises or lowers a running flag and refreshes the command states. */
    static void setAnalysisRunning (AnalysisKind kind, bool running);

    /** True when a song is ready and its analysis controller runs no automatic pass. */
    static bool isAnalysisIdle();

    /** Stores the idle flag and refreshes the command states. */
    static void setStatusAndRefreshCommands (bool idle);

private:
    static bool* findRunningFlag (int kind);
    static void refreshCommands();

    static bool beatsRunning;
    static bool sectionsRunning;
    static bool chordsRunning;
    static bool keyRunning;
    static bool analysisIdle;
};
