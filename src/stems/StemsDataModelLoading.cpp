#include "stems/StemsDataModel.h"

#include "audio/AudioStemFilesLoader.h"
#include "audio/MultiMixer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "jobs/ProgressMonitorTask.h"

#include <algorithm>
#include <utility>

namespace stems_loading_detail
{
AudioDataModel* findAudioModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
}
} // namespace stems_loading_detail

bool StemsDataModel::loadSavedStems()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A load that runs for this song's audio is waited for; one left from the song before is not
    // this song's load (startLoadingSavedStems tells them apart).
    if (generating || mixer != nullptr || !ownAudio)
        return false;
    return startLoadingSavedStems();
}

bool StemsDataModel::startLoadingSavedStems()
{
    auto* audio = stems_loading_detail::findAudioModel();
    if (audio == nullptr)
        return false;

    const auto generation = audio->loadGeneration;
    if (savedStemsLoadGeneration == generation)
        return true;

    const auto folder = getStemsFolder (true);
    const auto files = listStemFiles (folder);

    // Stems the song lists whose files have gone (moved, deleted with the stem cache) are not heard
    // and are left out of the song's stems: the user learns which, and where they were looked for.
    juce::StringArray missing;
    for (const auto& name : getStemNames())
    {
        const auto hasFile = std::any_of (files.begin(), files.end(), [&name] (const juce::File& file)
                                          { return file.getFileNameWithoutExtension() == name; });
        if (name.isNotEmpty() && !hasFile)
            missing.add (name);
    }

    // Told once a song: the pitch model asks again for every stem group that needs audio.
    if (!missing.isEmpty() && std::exchange (missingStemsToldGeneration, generation) != generation)
    {
        auto* context = AppContext::getInstance();
        auto& dialogs = context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
        const auto where = folder.getFullPathName();
        dialogs.showNotice (TRANS ("Stems missing"),
                            files.empty()
                                ? TRANS ("The song's stems (NAMES) are not in the folder \"FOLDER\" any more: the "
                                         "song plays its own audio. Generate the stems again to hear them.")
                                      .replace ("NAMES", missing.joinIntoString (", "))
                                      .replace ("FOLDER", where)
                                : TRANS ("These stems of the song are not in the folder \"FOLDER\" any more: NAMES. "
                                         "The other stems are loaded.")
                                      .replace ("NAMES", missing.joinIntoString (", "))
                                      .replace ("FOLDER", where),
                            TRANS ("OK"));
    }

    if (files.empty())
        return false;

    savedStemsLoadGeneration = generation;
    const auto serial = ++savedStemsLoadSerial;
    juce::Logger::writeToLog ("Loading saved stems from: " + files.front().getParentDirectory().getFullPathName());
    listeners.call ([] (Listener& l) { l.stemLoadStateChanged (0); });

    // The song's audio keeps playing while the stems load; the mixer is installed only once it is complete.
    savedStemsLoadTask = AudioStemFilesLoader::OpenStemAudioFiles (
        files,
        [model = juce::WeakReference<StemsDataModel> (this), generation, serial] (std::shared_ptr<MultiMixer> mixer,
                                                                                  AudioLoadStatus status, int, int)
        {
            if (model != nullptr && status != AudioLoadStatus::Started && status != AudioLoadStatus::Progress)
                model->finishLoadingSavedStems (std::move (mixer), status == AudioLoadStatus::Finished, generation,
                                                serial);
        },
        audio->sampleRate.get(), {}, true);
    return true;
}

void StemsDataModel::finishLoadingSavedStems (std::shared_ptr<MultiMixer> loaded, bool succeeded, int audioGeneration,
                                              unsigned serial)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A load that was cancelled, or that a load for the next song's audio took over from, has been
    // ended for the listeners already.
    if (serial != savedStemsLoadSerial)
        return;

    savedStemsLoadGeneration = -1;
    savedStemsLoadTask.reset();

    // The load that was announced as started ends: 1 with the stems installed, 2 without them.
    const auto announceEnd = [this] (bool installed)
    { listeners.call ([installed] (Listener& l) { l.stemLoadStateChanged (installed ? 1 : 2); }); };

    // Stems of a song whose audio has been replaced since belong to nobody.
    auto* audio = stems_loading_detail::findAudioModel();
    if (audio == nullptr || audio->loadGeneration != audioGeneration || audio->memorySource == nullptr)
    {
        announceEnd (false);
        return;
    }

    if (!succeeded || loaded == nullptr || loaded->getNumTracks() == 0)
        loaded.reset();

    if (loaded != nullptr)
        audio->setStemMixer (loaded, true);
    announceEnd (loaded != nullptr);

    listeners.call ([&loaded] (Listener& l) { l.stemsLoaded (loaded); });
}

void StemsDataModel::cancelStemLoads()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto stemSetTask = std::exchange (savedStemsLoadTask, nullptr);
    const auto wasLoadingStemSet = stemSetTask != nullptr || isLoadingSavedStems();

    // The new number makes the load's end stale before it is asked to stop.
    ++savedStemsLoadSerial;
    savedStemsLoadGeneration = -1;
    if (stemSetTask != nullptr)
        stemSetTask->requestAbort();

    stopReloadingHiddenTrack();

    if (wasLoadingStemSet)
        listeners.call ([] (Listener& l) { l.stemLoadStateChanged (2); });
}

void StemsDataModel::stopReloadingHiddenTrack()
{
    const auto task = std::exchange (trackLoadTask, nullptr);

    // The new number makes the read's end stale before it is asked to stop.
    ++trackLoadGeneration;
    pendingTrack = -1;
    if (task != nullptr)
        task->requestAbort();
}

bool StemsDataModel::reloadHiddenTrack (int track, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* audio = stems_loading_detail::findAudioModel();
    if (audio == nullptr || mixer == nullptr || track < 0 || track >= numTracks || trackLoadTask != nullptr)
        return false;

    const auto name = getTrackStemName (track);

    // A song whose audio is itself a set of stem files reads its hidden stem from that set.
    std::vector<juce::File> candidates;
    juce::File folder;
    if (ownAudio)
    {
        folder = getStemsFolder (true);
        candidates = listStemFiles (folder);
    }
    else
    {
        const auto path = audio->getAudioFilename();
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File named (path);
            folder = named.isDirectory() ? named : named.getParentDirectory();
            candidates = findStemAudioFiles (folder, maxStemFiles);
        }
    }

    juce::File file;
    for (const auto& candidate : candidates)
    {
        if (candidate.getFileNameWithoutExtension().equalsIgnoreCase (name))
        {
            file = candidate;
            break;
        }
    }

    if (!file.existsAsFile())
    {
        juce::Logger::writeToLog ("Unable to find stem file for track '" + name + "'");

        // The user asked to see the stem: it stays hidden, and the user learns why.
        auto* context = AppContext::getInstance();
        auto& dialogs = context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
        dialogs.showNotice (TRANS ("Stem not shown"),
                            TRANS ("The stem \"NAME\" cannot be shown: its file is not in the folder \"FOLDER\" "
                                   "any more. It stays hidden.")
                                .replace ("NAME", getTrackDisplayName (track))
                                .replace ("FOLDER", folder.getFullPathName()),
                            TRANS ("OK"));
        return false;
    }

    const auto generation = ++trackLoadGeneration;
    pendingTrack = track;
    trackLoadTask = AudioStemFilesLoader::OpenStemAudioFiles (
        { file },
        [model = juce::WeakReference<StemsDataModel> (this), track, notify, generation,
         attached = std::weak_ptr<MultiMixer> (mixer)] (std::shared_ptr<MultiMixer> loaded, AudioLoadStatus status, int, int)
        {
            if (model == nullptr || status == AudioLoadStatus::Started || status == AudioLoadStatus::Progress)
                return;

            model->finishReloadingHiddenTrack (track, notify, generation, attached.lock(),
                                               status == AudioLoadStatus::Finished ? std::move (loaded) : nullptr);
        },
        audio->sampleRate.get(), {}, false);

    if (trackLoadTask == nullptr && pendingTrack == track && trackLoadGeneration == generation)
        pendingTrack = -1;

    return trackLoadTask != nullptr;
}

void StemsDataModel::finishReloadingHiddenTrack (int track, bool notify, unsigned generation,
                                                 const std::shared_ptr<MultiMixer>& attached,
                                                 std::shared_ptr<MultiMixer> loaded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (generation != trackLoadGeneration || track != pendingTrack)
        return;

    trackLoadTask.reset();
    pendingTrack = -1;

    if (attached == nullptr || attached != mixer || track >= numTracks)
        return;

    auto source = loaded != nullptr && loaded->getNumTracks() > 0 ? loaded->getTrackSource (0) : nullptr;
    const auto channels = source != nullptr ? loaded->getChannelsPerTrack().front() : 0;
    if (source == nullptr || channels <= 0)
    {
        juce::Logger::writeToLog ("Error loading stem file for track '" + getTrackStemName (track) + "'");
        return;
    }

    loaded->clearTrackSource (0);
    if (!mixer->replaceTrackSource (track, std::move (source), channels))
        return;

    mixer->setTrackName (track, getTrackStemName (track));
    state.getChild (track).setProperty (IDs::StemIgnore, false, nullptr);
    applyTrackSettingsToMixer();

    if (auto* audio = stems_loading_detail::findAudioModel())
        audio->rebuildStemWaveforms();

    if (notify)
        listeners.call ([track] (Listener& l) { l.stemTrackIgnoredChanged (track, false); });
}
