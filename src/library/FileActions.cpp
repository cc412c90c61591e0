/*
 * Moves items into the desktop's Trash and opens folders in the file manager. A move first
 * reserves a free name by creating its info entry, then renames the item into the Trash under that
 * name, and takes the entry back if the rename fails. No file contents are copied, so the move
 * works only where a plain rename does.
 */
#include "library/FileActions.h"

#include "document/DesktopOpener.h"
#include "document/SongFolderRules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FileActionsDetail
{
/** The path as the Trash's info files hold it: percent-encoded, separators kept. */
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    const auto* bytes = path.toRawUTF8();
    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        // The unsigned cast keeps bytes above 127 positive, so each gives exactly two hex digits.
        // "/My Söng" becomes "/My%20S%C3%B6ng": the space is one byte, the "ö" two.
        const auto c = (unsigned char) bytes[i];
        if (std::isalnum (c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            encoded << (char) c;
        else
            encoded << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}
} // namespace FileActionsDetail

juce::File FileActions::getHomeTrash()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset or relative value is ignored and the default below the home folder is used.
    const auto base = juce::File::isAbsolutePath (dataHome)
                          ? juce::File (dataHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Trash");
}

juce::Result FileActions::moveToTrash (const juce::File& item, const juce::File& trash)
{
    // exists() follows links and is false for a broken one, so the second test lets such a link be
    // moved too.
    if (!item.exists() && !item.isSymbolicLink())
        return juce::Result::fail ("\"" + item.getFullPathName() + "\" does not exist.");

    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (!files.createDirectory() || !info.createDirectory())
        return juce::Result::fail ("The Trash folder \"" + trash.getFullPathName() + "\" cannot be made.");

    const auto stem = item.getFileNameWithoutExtension();
    const auto extension = item.getFileExtension();
    const auto deletionDate = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    const auto content = "[Trash Info]\nPath=" + FileActionsDetail::encodePath (item.getFullPathName())
                         + "\nDeletionDate=" + deletionDate + "\n";

    // For "a.txt" the names tried are "a.txt", "a.2.txt", "a.3.txt" and so on up to 9999.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = attempt == 1 ? item.getFileName() : stem + "." + juce::String (attempt) + extension;
        const auto infoFile = SongFolderRules::getChildByName (info, name + ".trashinfo");

        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // Another item holds this name, so the next number is tried. Any other error would
            // recur with each name and ends the move.
            if (errno == EEXIST)
                continue;
            return juce::Result::fail ("The Trash's information file cannot be written: "
                                       + juce::String (std::strerror (errno)));
        }

        const auto* bytes = content.toRawUTF8();
        const auto length = std::strlen (bytes);
        const bool written = ::write (fd, bytes, length) == (ssize_t) length;
        ::close (fd);

        const auto target = SongFolderRules::getChildByName (files, name);
        // "files" can hold an item that has no info entry. rename() would silently replace an
        // existing file, so the name is given up and its reservation removed.
        if (!written || target.exists() || target.isSymbolicLink())
        {
            infoFile.deleteFile();
            if (!written)
                return juce::Result::fail ("The Trash's information file cannot be written.");
            continue;
        }

        // Fails across file systems, as rename() cannot move data between them; the item then
        // stays where it was.
        if (std::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            // Read before deleteFile(), which may change errno.
            const auto reason = juce::String (std::strerror (errno));
            infoFile.deleteFile();
            return juce::Result::fail ("\"" + item.getFullPathName() + "\" cannot be moved to the Trash: " + reason);
        }

        return juce::Result::ok();
    }

    return juce::Result::fail ("The Trash has no free name for \"" + item.getFileName() + "\".");
}

bool FileActions::showInFileManager (const juce::File& fileOrFolder)
{
    // A path that does not exist also leads to its parent, so the place of a deleted file can
    // still be shown.
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    if (!folder.isDirectory())
        return false;

    return DesktopOpener::open (folder.getFullPathName());
}
