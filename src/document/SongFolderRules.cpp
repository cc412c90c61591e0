#include "document/SongFolderRules.h"

#include "settings/AppSettings.h"

#include <optional>

namespace detail
{
/** A relative path (with '/' or '\' separators) below a folder; nothing when it climbs out with ".."
    or names no more than the folder itself.
*/
std::optional<juce::File> songFolderRelativeChild (const juce::File& folder, const juce::String& relativePath)
{
    auto parts = juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", {});
    parts.removeEmptyStrings();
    parts.removeString (".");
    if (parts.isEmpty() || parts.contains (".."))
        return std::nullopt;

    auto result = folder;
    for (const auto& part : parts)
        result = SongFolderRules::getChildByName (result, part);
    return result;
}

// "C:\Music\a.mp3" or "\\server\share\a.mp3": written on Windows, and no place on this system.
bool isWindowsAbsoluteSongPath (const juce::String& path)
{
    return (path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':') ||
           path.startsWith ("\\\\");
}

// What juce::File::createLegalPathName removes, without its Windows reading of "x:" as a drive.
juce::String legalSongFolderName (const juce::String& name)
{
    return name.removeCharacters ("\"#@,;:<>*^|?");
}
} // namespace detail

SongFolderRules::SongFolderRules (Folders foldersToUse)
    : folders (std::move (foldersToUse))
{
}

SongFolderRules SongFolderRules::fromSettings (const AppSettings& settings)
{
    Folders f;
    f.songDir = settings.getSongDir();
    f.audioDir = settings.getAudioDir();
    f.otherDir = settings.getOtherDir();
    f.stemCacheDir = settings.getStemCacheDir();
    f.mirrorAudioDirForSongs = settings.getMirrorAudioDirForSongs();
    return SongFolderRules (f);
}

juce::File SongFolderRules::getDefaultSongFileFor (const juce::File& audioFileOrFolder) const
{
    return getMirroredSongFile (audioFileOrFolder);
}

juce::File SongFolderRules::getMirrorFolder (const juce::File& q) const
{
    if (!folders.mirrorAudioDirForSongs)
        return folders.songDir;

    const auto parent = q.getParentDirectory();
    for (const auto& base : { folders.audioDir, folders.otherDir })
        if (base != juce::File() && q.isAChildOf (base))
            return detail::songFolderRelativeChild (folders.songDir, parent.getRelativePathFrom (base))
                .value_or (folders.songDir);

    // An audio file in the file-system root has no folder name to mirror (as a drive root has on Windows).
    if (parent == parent.getParentDirectory())
        return folders.songDir;

    const auto name = detail::legalSongFolderName (parent.getFileName());
    if (!isPlainFileName (name))
        return folders.songDir;
    return getChildByName (folders.songDir, name);
}

juce::File SongFolderRules::getMirroredSongFile (const juce::File& q) const
{
    const auto name = q.getFileNameWithoutExtension();

    if (folders.mirrorAudioDirForSongs && folders.stemCacheDir != juce::File() && q.isDirectory() &&
        q.isAChildOf (folders.stemCacheDir))
    {
        const auto mirrored =
            detail::songFolderRelativeChild (folders.songDir, q.getRelativePathFrom (folders.stemCacheDir))
                .value_or (folders.songDir);
        return getChildByName (mirrored.getParentDirectory(), name + songFileExtension);
    }

    const auto folder = getMirrorFolder (q);
    juce::File result;
    if (isPlainFileName (name))
    {
        const auto candidate = getChildByName (folder, name + songFolderExtension);
        if (candidate.isDirectory())
            result = resolveSongFile (candidate);
    }

    if (!result.exists())
        result = getChildByName (folder, name + songFileExtension);
    return result;
}

juce::String SongFolderRules::toStoredAudioPath (const juce::String& path) const
{
    if (!juce::File::isAbsolutePath (path))
        return path;

    const juce::File file (path);
    auto stored = path;
    // The other-audio folder is tried second, so it wins when the file lies inside both. A relative
    // path is looked for in the audio folder first: one that would find another file there is not
    // stored, or the song would play that file.
    for (const auto& base : { folders.audioDir, folders.otherDir })
    {
        if (base == juce::File())
            continue;
        const auto relative = file.getRelativePathFrom (base);
        if (juce::File::isAbsolutePath (relative) || relative.startsWithChar ('.'))
            continue;
        if (const auto found = findInAudioFolders (relative); !found.has_value() || *found == file)
            stored = relative;
    }
    return stored;
}

std::optional<juce::File> SongFolderRules::findInAudioFolders (const juce::String& relativePath) const
{
    for (const auto& base : { folders.audioDir, folders.otherDir })
    {
        if (base == juce::File())
            continue;
        if (const auto inside = detail::songFolderRelativeChild (base, relativePath);
            inside.has_value() && inside->exists())
            return inside;
    }
    return std::nullopt;
}

juce::String SongFolderRules::resolveStoredPath (const juce::String& storedPath, const juce::File& songFile) const
{
    if (storedPath.isEmpty())
        return {};

    // A file of the stored name beside the song file wins over every other place, so a song folder
    // that carries its audio keeps working wherever it is moved to. "." and ".." are no file names.
    const auto name = getStoredFileName (storedPath);
    if (isPlainFileName (name) && songFile != juce::File())
    {
        const auto beside = getChildByName (songFile.getParentDirectory(), name);
        if (beside.exists())
            return beside.getFullPathName();
    }

    if (juce::File::isAbsolutePath (storedPath))
        return storedPath;

    if (detail::isWindowsAbsoluteSongPath (storedPath))
        return {};

    if (const auto found = findInAudioFolders (storedPath))
        return found->getFullPathName();
    return {};
}

juce::String SongFolderRules::getSongFilePath (const juce::File& songFile, bool relative) const
{
    return relative ? songFile.getRelativePathFrom (folders.songDir) : songFile.getFullPathName();
}

bool SongFolderRules::isInsideSongDir (const juce::File& file) const
{
    return folders.songDir != juce::File() && file.isAChildOf (folders.songDir);
}

juce::File SongFolderRules::resolveSongFile (const juce::File& file)
{
    if (file.isDirectory() && file.hasFileExtension (songFolderExtension))
        return getChildByName (file, file.getFileNameWithoutExtension() + songFileExtension);
    return file;
}

bool SongFolderRules::isInSongFolder (const juce::File& songFile)
{
    return songFile.getParentDirectory().hasFileExtension (songFolderExtension);
}

juce::File SongFolderRules::getSongFolderFor (const juce::File& songFile)
{
    return getChildByName (songFile.getParentDirectory(), songFile.getFileNameWithoutExtension() + songFolderExtension);
}

juce::String SongFolderRules::getStoredFileName (const juce::String& storedPath)
{
    return storedPath.replaceCharacter ('\\', '/').trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);
}

bool SongFolderRules::isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/');
}

// juce::File::getChildFile reads a name that starts with '~' as a home folder and ".." as the parent;
// names taken from song files and folder names are joined as the literal names they are.
juce::File SongFolderRules::getChildByName (const juce::File& folder, const juce::String& plainName)
{
    jassert (isPlainFileName (plainName));
    return juce::File (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + plainName);
}

juce::File SongFolderRules::getRelativeChildByPath (const juce::File& folder, const juce::String& relativePath)
{
    jassert (!relativePath.startsWithChar ('/'));
    // After a leading "./" the framework still steps through "." and "..", and takes the rest as it is.
    return folder.getChildFile ("./" + relativePath);
}

juce::File SongFolderRules::withFileExtensionByName (const juce::File& file, const juce::String& extension)
{
    if (file == juce::File())
        return {};

    auto name = file.getFileName();
    if (const auto dot = name.lastIndexOfChar ('.'); dot >= 0)
        name = name.substring (0, dot);
    if (extension.isNotEmpty() && !extension.startsWithChar ('.'))
        name << '.';
    name << extension;
    return isPlainFileName (name) ? getChildByName (file.getParentDirectory(), name)
                                  : file.withFileExtension (extension);
}

juce::File SongFolderRules::getNonexistentChildByName (const juce::File& folder, const juce::String& prefix,
                                                      const juce::String& suffix, bool putNumbersInBrackets)
{
    jassert (isPlainFileName (prefix + suffix));
    // "./" keeps the framework from reading the name as a path of its own; its numbering is kept.
    return folder.getNonexistentChildFile ("./" + prefix, suffix, putNumbersInBrackets);
}

bool SongFolderRules::hasVideoExtension (const juce::File& file)
{
    return file.hasFileExtension (juce::String (videoFilePattern).removeCharacters ("*."));
}

bool SongFolderRules::hasSongAudioExtension (const juce::File& file)
{
    return file.hasFileExtension (songAudioExtensions);
}
