#include "stems/StemsDataModel.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFileLoader.h"
#include "audio/AudioFormatRegistry.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "settings/AppSettings.h"

#include <cmath>

namespace stems_files_detail
{
constexpr const char* songFolderStemsName = "stems";
constexpr const char* stemCacheExtension = ".stems";

/** True when the application's formats read files of this kind; ".mogg" is read as ".ogg". */
bool isReadableAudioFile (const juce::File& file)
{
    if (auto* context = AppContext::getInstance())
        if (auto* engine = context->getAudioEngine())
            return AudioFormatRegistry::findFormatForFile (engine->getFormatManager(), file) != nullptr;

    const auto extension = file.hasFileExtension (".mogg") ? juce::String (".ogg") : file.getFileExtension();
    return SongFolderRules::hasSongAudioExtension (file.withFileExtension (extension));
}

/** By name, so that a folder's stems keep one order wherever it lies. */
std::vector<juce::File> readableFilesIn (const juce::File& folder)
{
    std::vector<juce::File> files;
    if (!folder.isDirectory())
        return files;

    auto all = folder.findChildFiles (juce::File::findFiles, false);
    all.sort();
    for (const auto& file : all)
        if (isReadableAudioFile (file))
            files.push_back (file);

    return files;
}

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

juce::File getShownSongFile()
{
    auto* context = AppContext::getInstance();
    auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
    return song != nullptr ? song->getFile() : juce::File();
}

/** The "stems" folder of the shown song's song folder; none when the song does not live in one. */
juce::File getSongFolderStems()
{
    const auto songFile = getShownSongFile();
    if (songFile == juce::File() || !SongFolderRules::isInSongFolder (songFile))
        return {};

    return songFile.getParentDirectory().getChildFile (songFolderStemsName);
}

/** How far, in seconds, a stem's length may be from its song's (encoder padding, resampling). */
constexpr double stemLengthTolerance = 1.0;

/** Stems last as long as the song they were separated from. The audio file's cache folder is named
    only after the file's name and its folder's name, so another song's audio of the same names shares
    it: its stems, of another length, are not this song's. True while the song's length is unknown
    and for files that cannot be read (their load reports them).
*/
bool lastAsLongAsTheSong (const std::vector<juce::File>& files)
{
    auto* context = AppContext::getInstance();
    auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    const auto songLength = audio != nullptr ? audio->getAudioLength() : 0.0;
    if (songLength <= 0.0)
        return true;

    for (const auto& file : files)
    {
        const auto reader = AudioFileLoader::createReaderFor (file, audio->sampleRate.get());
        if (reader == nullptr || reader->sampleRate <= 0.0)
            continue;

        const auto length = (double) reader->lengthInSamples / reader->sampleRate;
        if (std::abs (length - songLength) > stemLengthTolerance)
            return false;
    }
    return true;
}
} // namespace stems_files_detail

std::vector<juce::File> StemsDataModel::findStemAudioFiles (const juce::File& folder, int maxCount)
{
    auto files = stems_files_detail::readableFilesIn (folder);
    if ((int) files.size() > maxCount)
        files.clear();
    return files;
}

std::vector<juce::File> StemsDataModel::listStemFiles (const juce::File& folder) const
{
    const auto all = stems_files_detail::readableFilesIn (folder);

    // A stem kept in several formats (an older save in another one) is taken in the format the stems
    // are saved in now.
    const auto savedFormat = getStemFileExtension();
    std::vector<juce::File> stemFiles;
    for (const auto& name : getStemNames())
    {
        const auto isStem = [&name] (const juce::File& file) { return file.getFileNameWithoutExtension() == name; };
        auto found = std::find_if (all.begin(), all.end(),
                                   [&] (const juce::File& file) { return isStem (file) && file.hasFileExtension (savedFormat); });
        if (found == all.end())
            found = std::find_if (all.begin(), all.end(), isStem);
        if (found != all.end())
            stemFiles.push_back (*found);
    }
    return stemFiles;
}

juce::File StemsDataModel::getStemsFolder (bool requireFiles) const
{
    auto* settings = stems_files_detail::findSettings();
    const auto songFolderMode = settings != nullptr && settings->getSaveStemsToSongFolder();

    if (requireFiles || songFolderMode)
    {
        const auto songFolderStems = stems_files_detail::getSongFolderStems();
        if (songFolderStems != juce::File())
        {
            if (!requireFiles || !findStemAudioFiles (songFolderStems, maxStemFiles).empty())
                return songFolderStems;
        }
    }

    return getStemCacheFolder (true, nullptr);
}

juce::File StemsDataModel::getStemCacheFolder (bool tryAudioFileFolder, const juce::File* songFile) const
{
    if (tryAudioFileFolder)
    {
        const auto candidate = getAudioFileStemFolder();
        const auto files = findStemAudioFiles (candidate, maxStemFiles);
        if (!files.empty() && stems_files_detail::lastAsLongAsTheSong (files))
            return candidate;
    }

    auto* settings = stems_files_detail::findSettings();
    if (settings == nullptr)
        return {};

    auto base = settings->getStemCacheDir();
    auto file = songFile != nullptr ? *songFile : stems_files_detail::getShownSongFile();
    if (file == juce::File())
        return base;

    // A song inside its song folder keeps the cache folder it had beside that folder.
    if (SongFolderRules::isInSongFolder (file))
        file = SongFolderRules::getChildByName (file.getParentDirectory().getParentDirectory(), file.getFileName());

    const auto songDir = settings->getSongDir();
    const auto folder = file.getParentDirectory();
    if (file.isAChildOf (songDir))
    {
        if (folder != songDir)
            base = SongFolderRules::getRelativeChildByPath (base, folder.getRelativePathFrom (songDir));
    }
    else
    {
        const auto name = juce::File::createLegalPathName (folder.getFileName());
        if (SongFolderRules::isPlainFileName (name))
            base = SongFolderRules::getChildByName (base, name);
    }

    return SongFolderRules::getChildByName (base, file.getFileNameWithoutExtension() +
                                                      stems_files_detail::stemCacheExtension);
}

juce::File StemsDataModel::getAudioFileStemFolder() const
{
    auto* settings = stems_files_detail::findSettings();
    auto* context = AppContext::getInstance();
    auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    if (settings == nullptr || audio == nullptr || !juce::File::isAbsolutePath (audio->getAudioFilename()))
        return {};

    const juce::File audioFile (audio->getAudioFilename());
    const auto root = settings->getStemCacheDir();
    const auto folder = SongFolderRules::getChildByName (
        SongFolderRules::getChildByName (root, toStemFolderName (audioFile.getParentDirectory().getFileName())),
        toStemFolderName (audioFile.getFileNameWithoutExtension()));

    // Whatever the names hold, the folder (which a save may empty and remove) lies below the cache.
    return folder.isAChildOf (root) ? folder : juce::File();
}

juce::String StemsDataModel::toStemFolderName (const juce::String& name)
{
    auto cleaned = name.removeCharacters ("\"#@:<>*^|?\\/").trim();
    if (cleaned.length() > 128)
    {
        const auto dot = cleaned.lastIndexOfChar ('.');
        cleaned = dot > cleaned.length() - 12 ? cleaned.substring (0, 128 - (cleaned.length() - dot)) + cleaned.substring (dot)
                                              : cleaned.substring (0, 128);
    }

    // No name may step out of the cache folder or stand for the folder itself.
    if (cleaned.isEmpty() || cleaned.containsOnly ("."))
        cleaned = "_" + cleaned;
    return cleaned;
}

int StemsDataModel::countStemFiles() const
{
    if (!ownAudio)
        return 0;

    return (int) listStemFiles (getStemsFolder (true)).size();
}
