/*
 * Detects starts that never completed by means of marker files guarded by inter-process locks.
 * writeStartupMarker comes first: it collects stale markers, claims a slot and writes this run's
 * marker. recordAutoLoadFile may then add the song about to load, startWatch and countIdleTick
 * decide when the start has settled, and removeStartupMarker ends the cycle. What the stale
 * markers said stays in the member flags and the list of files, from which
 * showPreviousStartupProblems later builds its message.
 */
#include "app/StartupRecovery.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/JsonText.h"
#include "document/RegularFile.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"

#include <unistd.h>

namespace detail
{
bool writeMarkerText (const juce::File& file, const juce::String& json)
{
    // Through the checked replacement: a marker that a full disk cut short is a failed write. The
    // temporary file is hidden, so that no start takes it for a marker of its own.
    return replaceFileWithText (file, json + "\r\n", "\r\n", juce::TemporaryFile::useHiddenFile);
}
} // namespace detail

StartupRecovery::StartupRecovery (const juce::String& prefix)
    : lockNamePrefix (prefix)
{
}

StartupRecovery::~StartupRecovery()
{
    // This frees the slot but deletes no file: a marker that removeStartupMarker has not removed
    // by now stays on disk and reads as stale at the next start.
    releaseMarker();
}

juce::String StartupRecovery::getLockName (const juce::File& file) const
{
    return makeLockName (lockNamePrefix, file);
}

juce::String StartupRecovery::makeLockName (const juce::String& prefix, const juce::File& markerFileOfSlot)
{
    // The framework keeps its lock files in one folder for the whole machine, and a lock file that
    // another user made counts as held without being locked at all. The user's id and the settings
    // folder in the name keep every user's and every settings folder's slots apart.
    const auto folder = markerFileOfSlot.getParentDirectory().getFullPathName();
    // For prefix "P-", user id 1000 and slot file startup-3.txt the name is "P-u1000-", the
    // folder's hash in hexadecimal, then "-startup-3". Instances agree on a slot only if they
    // build the same name, so a change here separates them from running instances that use the old
    // form.
    return prefix + "u" + juce::String ((juce::int64) ::getuid()) + "-" +
           juce::String::toHexString (folder.hashCode64()) + "-" + markerFileOfSlot.getFileNameWithoutExtension();
}

void StartupRecovery::releaseMarker()
{
    if (markerLock != nullptr)
        markerLock->exit();
    // Lock and file are cleared together, since a held lock is what tells the other methods that
    // markerFile names a file of this run.
    markerLock.reset();
    markerFile = juce::File();
}

juce::String StartupRecovery::buildMarkerJson (const juce::String& mode, const juce::File& autoLoadFile)
{
    auto marker = std::make_unique<juce::DynamicObject>();
    marker->setProperty ("mode", mode);
    if (autoLoadFile != juce::File())
        marker->setProperty ("autoLoadFile", autoLoadFile.getFullPathName());
    // The var takes over the released object by reference count. The true argument keeps the JSON
    // on one line.
    return juce::JSON::toString (juce::var (marker.release()), true, 15);
}

void StartupRecovery::readStaleMarker (const juce::File& file)
{
    // A slot that was never used, or whose marker is already gone, must not count as a failed
    // start.
    if (!file.existsAsFile())
        return;

    // Anything but a regular file counts as a marker that cannot be read: a pipe of its name
    // would hold the start until something wrote to it.
    const auto text = isRegularFile (file) ? file.loadFileAsString() : juce::String();
    const auto parsed = JsonText::parse (text);

    juce::String mode, autoLoadPath;
    if (auto* object = parsed.getDynamicObject())
    {
        mode = object->getProperty ("mode").toString();
        autoLoadPath = object->getProperty ("autoLoadFile").toString();
    }
    else
    {
        // Text that yields no JSON object is taken as the mode itself, so a file holding just the
        // word recovery still counts as a crash in recovery mode.
        mode = text.trim();
    }

    // Set even when the content could not be read: the mere presence of the marker shows that a
    // start did not complete.
    staleMarkerRead = true;
    if (mode == "recovery")
        crashedInRecoveryMode = true;
    // Several markers can name the same song; it is listed once, with upper and lower case told
    // apart.
    if (autoLoadPath.isNotEmpty())
        filesNotReopened.addIfNotAlreadyThere (autoLoadPath, false);

    // Deleted once its content is held in the members, so that the next start does not count the
    // same failure again.
    file.deleteFile();
}

void StartupRecovery::writeStartupMarker (const juce::File& folder, const juce::File& settingsFile,
                                          UserDialogs& dialogs, const std::function<void()>& resetSettings)
{
    if (!folder.isDirectory() && folder.createDirectory().failed())
    {
        juce::Logger::writeToLog ("Unable to create startup recovery directory: " + folder.getFullPathName());
        return;
    }

    // readStaleMarker only ever sets these two flags, so they are cleared before the first marker
    // is read.
    staleMarkerRead = false;
    crashedInRecoveryMode = false;

    // Markers whose lock is free were left by runs that ended without removing them.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "startup-*.txt"))
    {
        juce::InterProcessLock lock (getLockName (file));
        // A timeout of 0 means no waiting: a marker whose lock is held belongs to a running
        // instance and is passed over at once.
        if (lock.enter (0))
        {
            readStaleMarker (file);
            // Given up again so that the slot loop below can claim this very slot.
            lock.exit();
        }
    }

    for (int slot = 0; slot < numberOfSlots; ++slot)
    {
        // The first free slot is taken: with slots 0 and 1 held by other instances, this run gets
        // startup-2.txt.
        const auto slotFile = folder.getChildFile ("startup-" + juce::String (slot) + ".txt");
        auto lock = std::make_unique<juce::InterProcessLock> (getLockName (slotFile));
        if (lock->enter (0))
        {
            // Looked at once more under the lock that is now kept, because another instance may
            // have left a marker here since the first pass, and the write below would replace it.
            readStaleMarker (slotFile);
            markerLock = std::move (lock);
            markerFile = slotFile;
            break;
        }
    }

    // Taken after both passes, so that a marker found while claiming the slot counts too.
    previousStartFailed = staleMarkerRead;

    if (markerLock != nullptr)
    {
        // Three starts show the escalation: the first writes "normal" and dies, the second finds
        // that and writes "recovery", and if it dies as well, the third finds "recovery" and
        // offers the reset.
        if (!detail::writeMarkerText (markerFile, buildMarkerJson (staleMarkerRead ? "recovery" : "normal", {})))
        {
            juce::Logger::writeToLog ("Unable to write startup recovery marker: " + markerFile.getFullPathName());
            // Without a marker on disk the slot serves no purpose, so it is freed, and
            // recordAutoLoadFile will report false.
            releaseMarker();
        }
    }
    else
    {
        juce::Logger::writeToLog ("No startup recovery marker slot is available.");
    }

    // Asked only after the marker is written, so a run that is killed while the question is open
    // still leaves its trace.
    if (crashedInRecoveryMode)
    {
        settingsResetOffered = true;
        const auto message =
            juce::translate ("Lyrevale appears to have crashed during startup even after the last song was not "
                             "reopened.\n\nWould you like to reset Lyrevale's settings? This will restore preferences "
                             "and window layouts to their defaults. Your song files will not be deleted.\n\n"
                             "Settings file: ") +
            settingsFile.getFullPathName();

        if (dialogs.askOkCancel (juce::translate ("Lyrevale Startup Problem"), message,
                                 juce::translate ("Reset Settings"), juce::translate ("Keep Settings")))
        {
            settingsResetChosen = true;
            if (resetSettings != nullptr)
                resetSettings();
        }
    }
}

bool StartupRecovery::recordAutoLoadFile (const juce::File& songFile)
{
    // Going back to "normal" matters after a failed start: if loading this song crashes, the next
    // start names the song and does not offer to reset the settings.
    if (markerLock != nullptr && detail::writeMarkerText (markerFile, buildMarkerJson ("normal", songFile)))
        return true;

    juce::Logger::writeToLog ("Unable to record the song being opened in the startup marker.");
    return false;
}

void StartupRecovery::removeStartupMarker()
{
    // The watch ends even when there is no marker or its deletion fails, so countIdleTick cannot
    // report completion again.
    watchActive = false;
    idleTickCount = 0;

    if (markerLock == nullptr)
        return;

    // A marker that is already gone counts as removed, and the slot is released as usual.
    if (markerFile.exists() && !markerFile.deleteFile())
    {
        juce::Logger::writeToLog ("Unable to remove startup recovery marker: " + markerFile.getFullPathName());
        return;
    }
    releaseMarker();
}

void StartupRecovery::showPreviousStartupProblems (UserDialogs& dialogs, bool loadLastSong,
                                                   std::function<AppSettings*()> getRunningSettings) const
{
    if (!filesNotReopened.isEmpty())
    {
        const bool one = filesNotReopened.size() == 1;
        const auto message =
            one ? juce::translate ("Lyrevale did not reopen the following file because it appears the previous "
                                   "startup did not complete while loading it:") +
                      "\n\n" + filesNotReopened[0] + "\n\n" +
                      juce::translate ("Would you like to remove it from the Recent Files list? The file is not "
                                       "deleted and can still be opened from the File menu.")
                : juce::translate ("Lyrevale did not reopen the following files because previous startup attempts "
                                   "did not complete while loading them:") +
                      "\n\n" + filesNotReopened.joinIntoString ("\n") + "\n\n" +
                      juce::translate ("Would you like to remove them from the Recent Files list? The files are "
                                       "not deleted and can still be opened from the File menu.");

        // The callback owns a copy of the paths and does not use this object, so the answer may
        // arrive after the object is gone.
        dialogs.askOkCancelAsync (juce::translate (one ? "Song Not Reopened" : "Songs Not Reopened"), message,
                                  juce::translate ("Remove from Recent Files"), juce::translate ("Keep"),
                                  [paths = filesNotReopened, getRunningSettings] (bool remove)
                                  {
                                      // The answer may come while the application shuts down.
                                      if (!remove || getRunningSettings == nullptr)
                                          return;
                                      // The settings are fetched when the answer arrives, not when
                                      // the question is shown, because they may have gone in
                                      // between.
                                      if (auto* settings = getRunningSettings())
                                      {
                                          for (const auto& path : paths)
                                              settings->recentFiles.removeFile (juce::File (path));
                                          settings->saveRecentLists();
                                      }
                                  });
        return;
    }

    // Shown only if it tells something new: not after the reset question, which already reported
    // the failure, and not when reopening the last song is switched off.
    if (previousStartFailed && !settingsResetOffered && loadLastSong)
        dialogs.showNotice (juce::translate ("Previous Startup Problem"),
                            juce::translate ("Lyrevale did not reopen your last song because the previous startup did "
                                             "not complete. Your song files and settings have not been changed."),
                            juce::translate ("OK"));
}

void StartupRecovery::startWatch()
{
    watchActive = true;
    idleTickCount = 0;
}

bool StartupRecovery::countIdleTick (bool songSwitchPending)
{
    if (!watchActive)
        return false;

    if (songSwitchPending)
    {
        // Only an unbroken run of quiet ticks counts, so a song switch pending after nine of them
        // starts the count from zero.
        idleTickCount = 0;
        return false;
    }
    // With a limit of 10, nine quiet ticks give false and the tenth gives true. Later quiet ticks
    // also give true until removeStartupMarker stops the watch.
    return ++idleTickCount >= idleTicksToComplete;
}
