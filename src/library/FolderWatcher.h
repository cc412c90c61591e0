#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** Watches one folder (not its sub-folders) through inotify on a thread of its own, named
    "FSWatcher", and reports every file created, deleted, renamed or written in it. When the folder
    itself is deleted or moved away, that is reported as the folder's deletion and the watch ends.

    The callback runs on the watcher's thread: it must only hand the event on (post it to the
    message thread), never touch models. stop() and the destructor wait for the thread.
*/
class FolderWatcher
{
public:
    enum class Event
    {
        fileCreated = 1,
        fileDeleted = 2,
        fileUpdated = 3,
        fileRenamedOldName = 4,
        fileRenamedNewName = 5
    };

    using Callback = std::function<void (const juce::File& file, Event event)>;

    FolderWatcher() = default;
    ~FolderWatcher();

    /** Sets what is called for each change; only while nothing is watched. */
    void setCallback (Callback callbackOnWatcherThread) { callback = std::move (callbackOnWatcherThread); }

    /** Stops watching the previous folder and watches this one; false when it cannot be watched. */
    bool watch (const juce::File& folder);

    /** Stops watching; nothing is reported after this returns. */
    void stop();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    void run (int inotifyFd, int wakeFd, juce::String watchedPath);

    Callback callback;
    juce::File folder;
    std::thread thread;
    int wakeFd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderWatcher)
};
