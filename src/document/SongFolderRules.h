#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class AppSettings;

/** Where song files go and how a song's stored audio path is written and found again.

    Every song lives in a song folder: the song's name with the extension ".lvsong", holding the
    ".song" file of the same name. New songs get their file in the songs folder, in sub-folders
    that mirror where their audio lies inside the audio or other-audio folder.

    A stored audio path is relative to the other-audio or the audio folder when the file lies inside
    one of them, else absolute. Songs written on Windows store backslashes; they resolve here too.

    Pure path rules over a fixed set of folders: nothing here touches the file system except to ask
    whether files exist.
*/
class SongFolderRules
{
public:
    struct Folders
    {
        juce::File songDir;      ///< "SongDir", the songs folder
        juce::File audioDir;     ///< "AudioDir", the audio folder
        juce::File otherDir;     ///< "OtherDir", the other-audio folder
        juce::File stemCacheDir; ///< "StemCacheDir", the stem cache folder
        bool mirrorAudioDirForSongs = true;
    };

    explicit SongFolderRules (Folders folders);

    /** The rules over the folders of the settings store. */
    static SongFolderRules fromSettings (const AppSettings& settings);

    const Folders& getFolders() const noexcept { return folders; }

    /** The song file that belongs to an audio file or a stem folder (the mirrored song file). */
    juce::File getDefaultSongFileFor (const juce::File& audioFileOrFolder) const;

    /** The song file mirroring an audio file or folder: the song folder's ".song" file when that
        song folder exists, else a loose ".song" file beside where it would be (the next save moves it in).
    */
    juce::File getMirroredSongFile (const juce::File& audioFileOrFolder) const;

    /** The text stored as a song's "audioFilename" for an audio path: relative to the other-audio folder
        (preferred) or the audio folder when the file lies inside one of them, else the path as given.
    */
    juce::String toStoredAudioPath (const juce::String& path) const;

    /** Finds a stored audio path again for a song file: a file of the stored name beside the song file
        wins; then an absolute stored path (whether or not it exists); then the stored path inside the
        audio folder, then inside the other-audio folder. Empty when none of these applies.
    */
    juce::String resolveStoredPath (const juce::String& storedPath, const juce::File& songFile) const;

    /** The song file's full path, or with `relative` its path relative to the songs folder. */
    juce::String getSongFilePath (const juce::File& songFile, bool relative) const;

    /** True when the file lies somewhere inside the songs folder. */
    bool isInsideSongDir (const juce::File& file) const;

    /** For a ".lvsong" song folder, the ".song" file of the same name inside it; any other file as it is. */
    static juce::File resolveSongFile (const juce::File& file);

    /** True when the file's folder is a ".lvsong" song folder. */
    static bool isInSongFolder (const juce::File& songFile);

    /** The song folder a loose song file moves into: its name + ".lvsong" beside it. */
    static juce::File getSongFolderFor (const juce::File& songFile);

    /** The file-name part of a stored path (after its last '/' or '\\', trailing separators dropped). */
    static juce::String getStoredFileName (const juce::String& storedPath);

    /** True for a name that can stand for one file in a folder: not empty, not "." or "..", no '/'. */
    static bool isPlainFileName (const juce::String& name);

    /** The file of that literal name in a folder (a leading '~' is part of the name, not a home folder). */
    static juce::File getChildByName (const juce::File& folder, const juce::String& plainName);

    /** The file at a relative path ('/'-separated) from a folder, each part a literal name: "." and
        ".." step as in juce::File::getChildFile, a part that starts with '~' is no home folder.
    */
    static juce::File getRelativeChildByPath (const juce::File& folder, const juce::String& relativePath);

    /** The file beside this one with its name and another extension (with or without the dot), as
        juce::File::withFileExtension names it, the name kept literal.
    */
    static juce::File withFileExtensionByName (const juce::File& file, const juce::String& extension);

    /** The first free file of that literal name (prefix + suffix) in a folder, numbered as
        juce::File::getNonexistentChildFile numbers it when the name is taken.
    */
    static juce::File getNonexistentChildByName (const juce::File& folder, const juce::String& prefix,
                                                 const juce::String& suffix, bool putNumbersInBrackets);

    /** True when the file has the extension of an audio format that songs are made from. */
    static bool hasSongAudioExtension (const juce::File& file);

    /** True when the file's extension (in any case) is one of the video file patterns'. */
    static bool hasVideoExtension (const juce::File& file);

    /** The open-dialog patterns of the video files songs are made from. */
    static constexpr const char* videoFilePattern = "*.mp4;*.mov;*.m4v;*.avi;*.mkv;*.webm;*.wmv;*.mpeg;*.mpg";

    /** The extensions (without dots, ';'-separated) of the audio formats songs are made from. */
    static constexpr const char* songAudioExtensions = "mp3;wav;flac;ogg;mogg;aif;aiff;m4a;wma";

    static constexpr const char* songFileExtension = ".song";
    static constexpr const char* songFolderExtension = ".lvsong";

private:
    juce::File getMirrorFolder (const juce::File& audioFileOrFolder) const;
    /** The existing file a relative stored path names in the audio folder, else in the other-audio folder. */
    std::optional<juce::File> findInAudioFolders (const juce::String& relativePath) const;

    Folders folders;
};
