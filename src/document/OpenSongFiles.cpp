/*
 * Gathers the files that the open song depends on and tells whether a given file is among them.
 * The list starts with the audio path handed in, adds what the shown song document names, then the
 * files of the stems model; without an application context it ends after the audio path. The
 * membership check builds the list anew at each call, so it follows the song as it is at that
 * moment.
 */
#include "document/OpenSongFiles.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "stems/StemsDataModel.h"

#include <filesystem>

namespace OpenSongFiles
{
std::vector<juce::File> list (const juce::String& audioFilename, bool withSongFile)
{
    std::vector<juce::File> files;
    const auto add = [&files] (const juce::String& path)
    {
        // An empty or relative path is dropped here, so a song that names no video or audio adds
        // no entry.
        if (juce::File::isAbsolutePath (path))
            files.emplace_back (path);
    };

    add (audioFilename);

    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return files;

    if (auto* song = context->getShownSongDocument())
    {
        if (withSongFile)
            add (song->getFile().getFullPathName());
        add (song->getPlaybackAudioFile (true));
        add (song->getSourceVideoFile (true));

        if (const auto stemFolder = song->getExternalStemFolder(); juce::File::isAbsolutePath (stemFolder))
            for (const auto& stem :
                 StemsDataModel::findStemAudioFiles (juce::File (stemFolder), StemsDataModel::maxStemFiles))
                files.push_back (stem);
    }

    if (auto* stems = context->getDataModelStore().tryGet<StemsDataModel>())
        for (const auto& stem : stems->listStemFiles (stems->getStemsFolder (true)))
            files.push_back (stem);

    return files;
}

std::vector<juce::File> list()
{
    auto* context = AppContext::getInstance();
    auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    return list (audio != nullptr ? audio->getAudioFilename() : juce::String());
}

bool isOneOf (const juce::File& file, const std::vector<juce::File>& files)
{
    for (const auto& other : files)
    {
        if (file == other)
            return true;

        // The overload with an error code does not throw. A path that does not exist yet, as a new
        // export's usually does not, counts as no match.
        std::error_code error;
        if (std::filesystem::equivalent (file.getFullPathName().toStdString(), other.getFullPathName().toStdString(),
                                         error) &&
            !error)
            return true;
    }
    return false;
}

bool holds (const juce::File& file)
{
    return file != juce::File() && isOneOf (file, list());
}

juce::String refusal (const juce::File& file)
{
    return "The file '" + file.getFullPathName() +
           "' belongs to the open song and is not replaced by an export. Please choose another name.";
}
} // namespace OpenSongFiles
