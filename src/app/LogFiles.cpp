/*
 * Gives a run its own log file, recognises such files by name and deletes the older ones. Claiming
 * relies on the file system to settle races between instances, and pruning relies on advisory
 * locks to see which logs are still in use. Creating a logger does not mark its file; an InUseMark
 * has to be held separately for as long as the log should be kept from pruning.
 */
#include "app/LogFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace detail
{
// "YYYY-MM-DD_HH-MM-SS": digits everywhere except the separators at fixed places.
bool isLogTimeStamp (juce::StringRef text)
{
    static const char* const shape = "0000-00-00_00-00-00";
    const juce::String stamp (text);
    if (stamp.length() != (int) std::strlen (shape))
        return false;

    for (int i = 0; i < stamp.length(); ++i)
    {
        // A '0' in the shape stands for any digit; other characters must match exactly. The values
        // are not checked, so a month of 99 passes.
        const auto expected = shape[i];
        const auto c = stamp[i];
        if (expected == '0' ? !juce::CharacterFunctions::isDigit (c) : c != (juce::juce_wchar) expected)
            return false;
    }
    return true;
}
} // namespace detail

LogFiles::LogFiles (const juce::String& applicationName)
    : nameRoot (applicationName + "_")
{
}

juce::File LogFiles::claimNewLogFile (const juce::File& folder, juce::Time startTime) const
{
    if (folder.createDirectory().failed())
        return {};

    const auto stem = nameRoot + startTime.formatted ("%Y-%m-%d_%H-%M-%S");
    for (int number = 1; number < 1000; ++number)
    {
        const auto file =
            folder.getChildFile (stem + (number == 1 ? juce::String() : "(" + juce::String (number) + ")") + ".txt");
        // O_EXCL makes the check for an existing file and its creation one step, so of two
        // instances trying the same name just one succeeds.
        const auto descriptor =
            ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0)
        {
            ::close (descriptor);
            return file;
        }
        // Only a taken name is worth another number; an error such as a missing write permission
        // would come back for each of them.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::unique_ptr<juce::FileLogger> LogFiles::createDateStampedLogger (const juce::File& folder,
                                                                     const juce::String& welcomeMessage) const
{
    const auto file = claimNewLogFile (folder, juce::Time::getCurrentTime());
    if (file == juce::File())
        return nullptr;
    return std::make_unique<juce::FileLogger> (file, welcomeMessage);
}

bool LogFiles::isOwnLogFileName (const juce::String& fileName) const
{
    if (!fileName.startsWith (nameRoot) || !fileName.endsWith (".txt"))
        return false;

    // What remains between the root and ".txt" is the time stamp, perhaps followed by a number
    // such as "(2)", which is checked and cut off before the stamp is tested.
    auto rest = fileName.substring (nameRoot.length(), fileName.length() - 4);
    if (rest.endsWithChar (')'))
    {
        const auto open = rest.lastIndexOfChar ('(');
        const auto number = rest.substring (open + 1, rest.length() - 1);
        if (open < 0 || number.isEmpty() || !number.containsOnly ("0123456789"))
            return false;
        rest = rest.substring (0, open);
    }
    return detail::isLogTimeStamp (rest);
}

juce::Array<juce::File> LogFiles::pruneLogFiles (const juce::File& folder, int numberToKeep) const
{
    juce::Array<juce::File> ownLogs;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isOwnLogFileName (entry.getFile().getFileName()))
            ownLogs.add (entry.getFile());

    juce::Array<juce::File> deleted;
    if (ownLogs.size() <= numberToKeep)
        return deleted;

    std::sort (ownLogs.begin(), ownLogs.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() > b.getLastModificationTime(); });

    // The newest files come first, so deletion starts behind the ones to keep. A marked file is
    // skipped without a substitute, so more than numberToKeep may remain.
    for (int i = numberToKeep; i < ownLogs.size(); ++i)
    {
        const auto& file = ownLogs.getReference (i);
        if (!isMarkedInUse (file) && file.deleteFile())
            deleted.add (file);
    }
    return deleted;
}

LogFiles::InUseMark::InUseMark (const juce::File& logFile)
{
    // A shared lock lets several marks hold the same file. O_CLOEXEC keeps the descriptor out of
    // programs started by this one, where it would prolong the lock.
    descriptor = ::open (logFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0 && ::flock (descriptor, LOCK_SH | LOCK_NB) != 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
}

LogFiles::InUseMark::~InUseMark()
{
    // Closing the descriptor releases the lock; the system does the same when the process ends
    // abruptly.
    if (descriptor >= 0)
        ::close (descriptor);
}

bool LogFiles::isMarkedInUse (const juce::File& logFile)
{
    // flock locks belong to an open file description, so a mark held through another descriptor
    // (another process, or another mark in this one) blocks the exclusive lock tried here.
    const auto descriptor = ::open (logFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as not in use.
    if (descriptor < 0)
        return false;

    const bool inUse = ::flock (descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close (descriptor);
    return inUse;
}
