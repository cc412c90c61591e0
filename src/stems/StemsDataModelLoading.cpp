#include "stems/StemsDataModel.h"

#include "audio/AudioStemFilesLoader.h"
#include "audio/MultiMixer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"

namespace stems_loading_detail
{
AudioDataModel* findAudioModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
}
} // namespace stems_loading_detail

bool StemsDataModel::startLoadingSavedStems()
{
    auto* audio = stems_loading_detail::findAudioModel();
    if (audio == nullptr)
        return false;

    const auto generation = audio->loadGeneration;
    if (savedStemsLoadGeneration == generation)
        return true;

    const auto files = listStemFiles (getStemsFolder (true));
    if (files.empty())
        return false;

    savedStemsLoadGeneration = generation;
    juce::Logger::writeToLog ("Loading saved stems from: " + files.front().getParentDirectory().getFullPathName());

    // The song's audio keeps playing while the stems load; the mixer is installed only once it is complete.
    AudioStemFilesLoader::OpenStemAudioFiles (
        files,
        [model = juce::WeakReference<StemsDataModel> (this), generation] (std::shared_ptr<MultiMixer> mixer,
                                                                          AudioLoadStatus status, int, int)
        {
            if (model != nullptr && status != AudioLoadStatus::Started && status != AudioLoadStatus::Progress)
                model->finishLoadingSavedStems (std::move (mixer), status == AudioLoadStatus::Finished, generation);
        },
        audio->sampleRate.get(), {}, true);
    return true;
}

void StemsDataModel::finishLoadingSavedStems (std::shared_ptr<MultiMixer> loaded, bool succeeded, int audioGeneration)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (savedStemsLoadGeneration == audioGeneration)
        savedStemsLoadGeneration = -1;

    // Stems of a song whose audio has been replaced since belong to nobody.
    auto* audio = stems_loading_detail::findAudioModel();
    if (audio == nullptr || audio->loadGeneration != audioGeneration || audio->memorySource == nullptr)
        return;

    if (!succeeded || loaded == nullptr || loaded->getNumTracks() == 0)
        loaded.reset();

    if (loaded != nullptr)
        audio->setStemMixer (loaded, true);

    listeners.call ([&loaded] (Listener& l) { l.stemsLoaded (loaded); });
}
