/*
 * Works out where the program's folders lie and unpacks the built-in label sets and themes from
 * archives embedded in the program. Some folders are derived from the settings file's path, others
 * from the system's special locations or the executable's place; some getters only build a path,
 * while others also create the folder. Both unpacking methods hand archive entries to
 * renewBuiltInFile(), which leaves an identical file alone and sets an edited one aside before
 * replacing it. createDefaultThemesFolder() unpacks into a temporary folder and then moves the
 * themes into place.
 */
#include "settings/SettingsFolders.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/Identifiers.h"
#include "document/RegularFile.h"

#include <BinaryData.h>

juce::File SettingsFolders::getDocumentsProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (IDs::Lyrevale.toString());
}

juce::File SettingsFolders::getDefaultDirectory (const juce::Identifier& key)
{
    if (key == IDs::AudioDir || key == IDs::OtherDir)
        return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (key == IDs::SongDir)
        return getDocumentsProductFolder().getChildFile ("Songs");
    if (key == IDs::PlaylistDir)
        return getDocumentsProductFolder().getChildFile ("Playlist");
    if (key == IDs::StemCacheDir)
        return getDocumentsProductFolder().getChildFile ("Stems");
    if (key == IDs::StemModelDir)
        return findDataFolder();
    // An unknown key gives an empty file, so callers must be ready for one; the model folder above
    // can be empty too, when the search finds nothing.
    return {};
}

juce::File SettingsFolders::findDataFolder (const juce::File& startFolder)
{
    auto folder = startFolder;
    // The start folder itself counts as the first level: from "/a/b/bin" the search tries
    // "/a/b/bin/data", then "/a/b/data", and so on up to the depth limit.
    for (int level = 0; level < dataFolderSearchDepth && folder != juce::File(); ++level)
    {
        const auto candidate = folder.getChildFile ("data");
        if (candidate.exists())
            return candidate;

        const auto parent = folder.getParentDirectory();
        // A root folder is its own parent; without this stop the remaining levels would test the
        // same place again.
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

juce::File SettingsFolders::findDataFolder()
{
    return findDataFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}

juce::File SettingsFolders::getCacheDirectory (const juce::File& settingsFile)
{
    // Two steps up, so the cache lies beside the settings folder, not in it: "/x/settings/app.xml"
    // gives "/x/cache".
    const auto cache = settingsFile.getParentDirectory().getParentDirectory().getChildFile ("cache");
    if (!cache.isDirectory() && cache.createDirectory().failed())
    {
        juce::Logger::writeToLog ("Failed: to create cache directory - " + cache.getFullPathName());
        return {};
    }
    return cache;
}

juce::File SettingsFolders::getMarkerLabelSetsFolder (const juce::File& settingsFile)
{
    const auto folder = settingsFile.getSiblingFile ("marker_label_sets");
    if (!folder.isDirectory() && folder.createDirectory().failed())
        return {};
    return folder;
}

juce::File SettingsFolders::getThemesFolder (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("themes");
}

juce::File SettingsFolders::getLogsFolder (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("logs");
}

juce::File SettingsFolders::getOlderInstallFolder (const juce::File& settingsFile)
{
    return settingsFile.getParentDirectory().getSiblingFile ("Lyrevale");
}

juce::File SettingsFolders::getGpuRuntimeFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("gpu-runtime");
}

bool SettingsFolders::extractDefaultLabelSetFiles (const juce::File& settingsFolder)
{
    // The last argument keeps the stream from copying the archive; the embedded bytes last as long
    // as the program.
    juce::MemoryInputStream archiveData (BinaryData::marker_label_sets_zip,
                                         (size_t) BinaryData::marker_label_sets_zipSize, false);
    juce::ZipFile archive (archiveData);

    // An archive without entries counts as a failure, not as nothing to do.
    bool allWritten = archive.getNumEntries() > 0;
    // Stops at the first failure, leaving the later entries untouched.
    for (int i = 0; i < archive.getNumEntries() && allWritten; ++i)
        allWritten = renewBuiltInFile (archive, i, settingsFolder);
    return allWritten;
}

bool SettingsFolders::extractDefaultThemeFiles (const juce::File& settingsFolder)
{
    juce::MemoryInputStream archiveData (BinaryData::themes_zip, (size_t) BinaryData::themes_zipSize, false);
    juce::ZipFile archive (archiveData);

    bool allWritten = archive.getNumEntries() > 0;
    for (int i = 0; i < archive.getNumEntries(); ++i)
        allWritten = renewBuiltInFile (archive, i, settingsFolder) && allWritten;
    return allWritten;
}

bool SettingsFolders::renewBuiltInFile (juce::ZipFile& archive, int index, const juce::File& folder)
{
    const auto* entry = archive.getEntry (index);
    if (entry == nullptr)
        return false;

    const auto target = folder.getChildFile (entry->filename);
    // An entry name with "../" could lead out of the folder; it is refused before anything is
    // created or written.
    if (!target.isAChildOf (folder))
        return false;
    // A name ending in "/" is a folder entry in a zip archive and has no content to compare.
    if (entry->filename.endsWithChar ('/'))
        return target.createDirectory().wasOk();

    juce::MemoryBlock builtIn;
    if (const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index)); stream != nullptr)
        stream->readIntoMemoryBlock (builtIn);
    // A stream that failed to open or ended early leaves fewer bytes than the archive records;
    // stopping here keeps cut-off content from replacing a good file.
    if (builtIn.getSize() != (size_t) entry->uncompressedSize)
        return false;

    // Read only as a file (or through a link to one): a pipe under a built-in name would hold the
    // start until something wrote to it, and is not the program's to replace.
    const bool isFile = isRegularFile (target);
    // A folder under the name is refused as well, while a link that leads to no regular file goes
    // on and is replaced below.
    if (!isFile && target.exists() && !target.isSymbolicLink())
        return false;

    if (isFile)
    {
        juce::MemoryBlock current;
        // A file that cannot be read can be neither compared nor kept, so it is not replaced.
        if (!target.loadFileAsData (current))
            return false;
        if (current == builtIn)
            return true;

        // A user's edit saved under the built-in file's name is kept beside it, whole, before the
        // built-in file takes its place; an edit that cannot be kept stays where it is.
        const auto kept =
            target.getSiblingFile (target.getFileNameWithoutExtension() + " (edited)" + target.getFileExtension())
                .getNonexistentSibling();
        // An edited "Dark.xml" is kept as "Dark (edited).xml", or under a further numbered name
        // when that one is taken, so an earlier kept edit is not overwritten.
        if (!replaceFileWithBytes (kept, current.getData(), current.getSize()))
        {
            juce::Logger::writeToLog ("The edited built-in file \"" + target.getFileName() +
                                      "\" was left as it is: no copy of it could be written to " +
                                      kept.getFullPathName());
            return false;
        }
        juce::Logger::writeToLog ("The edited built-in file \"" + target.getFileName() +
                                  "\" was kept as: " + kept.getFullPathName());
    }

    // A link under a built-in name is replaced by the built-in file, as unpacking always did: the
    // file it points at is the user's and is not written. Otherwise written whole or not at all, so
    // that a full disk leaves the file that was there.
    if (target.isSymbolicLink() && !target.deleteFile())
        return false;
    // The parent is created first, since an entry in a subfolder may come without a folder entry
    // before it.
    return target.getParentDirectory().createDirectory().wasOk() &&
           replaceFileWithBytes (target, builtIn.getData(), builtIn.getSize());
}

bool SettingsFolders::createDefaultThemesFolder (const juce::File& themesFolder)
{
    const auto parent = themesFolder.getParentDirectory();
    // One return serves two cases: a folder already there gives true and is left untouched, and a
    // parent that cannot be created gives false.
    if (themesFolder.isDirectory() || parent.createDirectory().failed())
        return themesFolder.isDirectory();

    // Staged under the same parent, with a random name, so that the move stays within one place
    // and a failed unpacking never shows as a half-filled themes folder.
    const auto staging = parent.getChildFile (".themes-" + juce::Uuid().toString());
    if (staging.createDirectory().wasOk() && extractDefaultThemeFiles (staging))
        staging.getChildFile ("themes").moveFileTo (themesFolder);

    staging.deleteRecursively();
    // Success is judged by the folder being there, as the result of the move is not looked at.
    return themesFolder.isDirectory();
}
