#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class AppSettings;
class UserDialogs;

/** The startup-recovery marker: a small file written at the start of every run and removed once the
    start has completed (or at shut-down). A marker that is still there at the next start, and not
    held by a running instance, proves that an earlier start did not complete; that start then skips
    reopening the last song, names the songs it did not reopen and, after a crash in recovery mode,
    offers to reset the settings.

    Several instances may run at once, so the marker lives in one of 8 slots ("startup-0.txt" to
    "startup-7.txt" in the settings folder), each guarded by an inter-process lock of its own user
    and settings folder (makeLockName). Only the process holding a slot's lock reads, writes or deletes
    its file. Message thread only.
*/
class StartupRecovery
{
public:
    static constexpr int numberOfSlots = 8;
    static constexpr int idleTicksToComplete = 10;

    /** `lockNamePrefix` begins every lock name ("Verdanta-LyrevalePro-" for the application). */
    explicit StartupRecovery (const juce::String& lockNamePrefix);
    ~StartupRecovery();

    /** Reads and removes stale markers in `folder`, claims a free slot and writes this run's marker
        ("recovery" after a failed start, else "normal"). After a crash in recovery mode it asks
        (modally) whether to reset the settings and, if so, calls `resetSettings`. Failures are logged
        and never stop the start.
    */
    void writeStartupMarker (const juce::File& folder, const juce::File& settingsFile, UserDialogs& dialogs,
                             const std::function<void()>& resetSettings);

    /** Rewrites the held marker as "normal" with the song about to be reopened automatically, so a
        crash while loading it names it at the next start. False (and logged) when no marker is held
        or the write failed.
    */
    bool recordAutoLoadFile (const juce::File& songFile);

    /** Ends the start-up watch and removes this run's marker. A marker that cannot be deleted keeps
        its lock until the process ends, so no other instance reads it as stale meanwhile.
    */
    void removeStartupMarker();

    /** Tells the user what an earlier incomplete start left behind: the songs not reopened (with the
        choice to drop them from the recent files) or, without such songs, that the last song was not
        reopened. `getRunningSettings` gives the settings store, or nullptr once shutting down.
    */
    void showPreviousStartupProblems (UserDialogs& dialogs, bool loadLastSong,
                                      std::function<AppSettings*()> getRunningSettings) const;

    /** Reads one stale marker file (when it exists) and deletes it. */
    void readStaleMarker (const juce::File& file);

    /** The name of the inter-process lock of a slot's marker file: the prefix, the user's id, a hash of
        the settings folder and the file's name without extension, so that neither another user nor
        another settings folder shares it.
    */
    static juce::String makeLockName (const juce::String& prefix, const juce::File& markerFileOfSlot);

    /** The marker text: one line of JSON with "mode" and, for a non-empty file, "autoLoadFile". */
    static juce::String buildMarkerJson (const juce::String& mode, const juce::File& autoLoadFile);

    //==============================================================================
    /** The start-up watch: active from the first loop turn until the start has completed. */
    void startWatch();
    bool isWatchActive() const noexcept { return watchActive; }

    /** One tick of the watch: a pending song switch restarts the count. True on the tick at which
        the start counts as completed (the caller then logs it and removes the marker).
    */
    bool countIdleTick (bool songSwitchPending);

    //==============================================================================
    bool hasMarker() const noexcept { return markerLock != nullptr; }
    const juce::File& getMarkerFile() const noexcept { return markerFile; }
    const juce::StringArray& getFilesNotReopened() const noexcept { return filesNotReopened; }
    bool didPreviousStartFail() const noexcept { return previousStartFailed; }
    bool wasSettingsResetChosen() const noexcept { return settingsResetChosen; }
    bool wasSettingsResetOffered() const noexcept { return settingsResetOffered; }

private:
    juce::String getLockName (const juce::File& markerFileOfSlot) const;
    void releaseMarker();

    juce::String lockNamePrefix;
    std::unique_ptr<juce::InterProcessLock> markerLock;
    juce::File markerFile;
    juce::StringArray filesNotReopened;
    bool previousStartFailed = false;
    bool settingsResetChosen = false;
    bool settingsResetOffered = false;
    bool watchActive = false;
    int idleTickCount = 0;

    bool staleMarkerRead = false;
    bool crashedInRecoveryMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupRecovery)
};
