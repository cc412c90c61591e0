/*
 * Reports changes in one folder from a thread that sleeps in poll() on two descriptors: the
 * inotify queue and an eventfd used to wake it. watch() sets both up and starts the thread, which
 * closes the inotify descriptor when it ends; stop() wakes and joins the thread, then closes the
 * eventfd.
 */
#include "library/FolderWatcher.h"

#include "document/SongFolderRules.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::stop()
{
    // A thread that ended by itself is still joinable, so it is joined here too. Calling stop()
    // from the callback would make the thread join itself.
    if (thread.joinable())
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        thread.join();
    }

    // Closed only after the join, since the thread polls this descriptor until it ends.
    if (wakeFd >= 0)
        ::close (wakeFd);
    wakeFd = -1;
    folder = juce::File();
}

bool FolderWatcher::watch (const juce::File& newFolder)
{
    stop();
    if (!newFolder.isDirectory())
        return false;

    // Non-blocking, so a read that finds nothing returns at once and the loop goes back to poll(),
    // where a stop can be noticed.
    const int inotifyFd = inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd < 0)
        return false;

    const auto mask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                      IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch (inotifyFd, newFolder.getFullPathName().toRawUTF8(), mask) < 0)
    {
        ::close (inotifyFd);
        return false;
    }

    wakeFd = eventfd (0, EFD_CLOEXEC);
    if (wakeFd < 0)
    {
        ::close (inotifyFd);
        return false;
    }

    folder = newFolder;
    // The thread gets its own copies of the descriptors and the path, so it does not read members
    // that stop() resets.
    thread = std::thread ([this, inotifyFd, wake = wakeFd, path = newFolder.getFullPathName()]
                          {
                              juce::Thread::setCurrentThreadName ("FSWatcher");
                              run (inotifyFd, wake, path);
                              ::close (inotifyFd);
                          });
    return true;
}

void FolderWatcher::run (int inotifyFd, int wake, juce::String watchedPath)
{
    alignas (inotify_event) char buffer[16384];

    for (;;)
    {
        pollfd fds[2] = { { inotifyFd, POLLIN, 0 }, { wake, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        // Tested before the queue is read, so events still waiting when a stop is requested are
        // dropped.
        if ((fds[1].revents & POLLIN) != 0)
            return;

        const auto length = ::read (inotifyFd, buffer, sizeof (buffer));
        if (length <= 0)
            continue;

        for (ssize_t offset = 0; offset < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            // Records vary in length: a 16-byte header plus a padded name, so a name field of 16
            // bytes moves the offset by 32. It advances before the tests below, whose continue
            // would otherwise repeat the same record.
            offset += (ssize_t) (sizeof (inotify_event) + event->len);

            if ((event->mask & IN_IGNORED) != 0)
                return; // the folder itself went away

            // The folder itself was deleted or moved: its path names nothing it holds any more.
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
            {
                // The thread ends after this report, but getFolder() keeps the old path until
                // stop() is called.
                if (callback != nullptr)
                    callback (juce::File (watchedPath), Event::fileDeleted);
                return;
            }

            if (event->len == 0 || callback == nullptr)
                continue;

            const auto file = SongFolderRules::getChildByName (juce::File (watchedPath), juce::String::fromUTF8 (event->name));
            if ((event->mask & IN_CREATE) != 0)
                callback (file, Event::fileCreated);
            else if ((event->mask & IN_DELETE) != 0)
                callback (file, Event::fileDeleted);
            else if ((event->mask & IN_CLOSE_WRITE) != 0)
                callback (file, Event::fileUpdated);
            else if ((event->mask & IN_MOVED_FROM) != 0)
                callback (file, Event::fileRenamedOldName);
            else if ((event->mask & IN_MOVED_TO) != 0)
                callback (file, Event::fileRenamedNewName);
        }
    }
}
