/*
 * Carries out song-level requests by passing them to the data models, which are looked up in the
 * store on each call and not kept. Models fetched with get are used without a check, while those
 * fetched with tryGet may be absent, and the call then does nothing or returns a neutral value
 * such as 0 or false. A few requests go to handlers instead, which are skipped while unset. The
 * player is the exception, reached through the application context.
 */
#include "document/DataModelSongServices.h"

#include "audio/DspDataModel.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SectionsDataModel.h"
#include "document/SongInfoDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "document/Identifiers.h"
#include "jobs/AlgoController.h"
#include "library/LyricDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "remote/ControllersDataModel.h"
#include "stems/StemsDataModel.h"

DataModelSongServices::DataModelSongServices (DataModelStore& storeToUse)
    : store (storeToUse)
{
}

juce::Range<double> DataModelSongServices::getVisibleRange()
{
    return store.get<ViewAreaDataModel>().visibleRange.get();
}

void DataModelSongServices::setTotalRange (juce::Range<double> range)
{
    store.get<ViewAreaDataModel>().totalRange = range;
}

void DataModelSongServices::setVisibleRange (juce::Range<double> range)
{
    store.get<ViewAreaDataModel>().setVisibleRange (range);
}

std::optional<float> DataModelSongServices::getMasterVolume()
{
    return store.get<DspDataModel>().masterVolume.get();
}

void DataModelSongServices::setAudioLength (double seconds)
{
    // The beats model gets the new length first, before the loops are fitted.
    store.get<BeatsDataModel>().setAudioLength (seconds);

    // Audio replaced by shorter audio leaves no loop past its end.
    if (auto* transport = store.tryGet<TransportModel>())
        transport->fitLoopsToSongLength();
}

int DataModelSongServices::getNumBeatEntries()
{
    // Kept in a local so that the null check and the size refer to the same timings; without
    // timings the count is 0.
    const auto timings = store.get<BeatsDataModel>().getBeatTimings();
    return timings != nullptr ? (int) timings->bars.size() : 0;
}

int DataModelSongServices::getNumChords()
{
    return store.get<ChordsDataModel>().chords.getNumChildren();
}

juce::String DataModelSongServices::getKey()
{
    return store.get<ChordsDataModel>().key.get();
}

int DataModelSongServices::getPlayState()
{
    return (int) store.get<TransportModel>().playState.get();
}

void DataModelSongServices::setPlayState (int playState)
{
    store.get<TransportModel>().setPlayState (playState);
}

void DataModelSongServices::setLooping (bool shouldLoop)
{
    store.get<TransportModel>().setLooping (shouldLoop, nullptr);
}

// The caller owns the controller and must be ready for nullptr, which is returned if any of the
// five models is absent.
std::unique_ptr<AlgoControllerInterface> DataModelSongServices::createAlgoController (const AnalysisRequest& request,
                                                                                     juce::UndoManager* undoManager)
{
    // Without the models that the analyses read and write there is nothing to run.
    if (store.tryGet<AudioDataModel>() == nullptr || store.tryGet<BeatsDataModel>() == nullptr ||
        store.tryGet<ChordsDataModel>() == nullptr || store.tryGet<SectionsDataModel>() == nullptr ||
        store.tryGet<TimeSignatureDataModel>() == nullptr)
        return nullptr;

    return std::make_unique<AlgoController> (request, undoManager);
}

void DataModelSongServices::applyTrackHiddenFlags (bool computeBeats, bool computeChords, bool computeSections,
                                                   bool computeKey, bool lyricsEnabled)
{
    if (trackHiddenFlagsHandler != nullptr)
        trackHiddenFlagsHandler (computeBeats, computeChords, computeSections, computeKey, lyricsEnabled);
}

void DataModelSongServices::executePlayCommand()
{
    if (playCommand != nullptr)
        playCommand();
}

void DataModelSongServices::moveTransportToStart()
{
    auto& transport = store.get<TransportModel>();
    // Resets the remembered start as well as the playhead, which movePlayheadToStart does not do.
    transport.lastPlayheadStartTime = 0.0;
    transport.setPlayheadTime (0.0, nullptr, false);
}

void DataModelSongServices::movePlayheadToStartIfAtEnd (double audioLength)
{
    // A song ends with the playhead a hair before its last sample, however the end was reached.
    constexpr double endTolerance = 0.01;

    // For a song of 180 seconds a playhead at 179.995 goes back to the start and one at 179.98
    // stays. The length test comes first because with a length of 0 a playhead at 0 would count as
    // being at the end.
    if (audioLength > 0.0 && store.get<TransportModel>().playheadTime.get() >= audioLength - endTolerance)
        movePlayheadToStart();
}

// Moves just the playhead; lastPlayheadStartTime keeps its value, unlike in moveTransportToStart.
void DataModelSongServices::movePlayheadToStart()
{
    store.get<TransportModel>().setPlayheadTime (0.0, nullptr, false);
}

bool DataModelSongServices::areStemsEnabled()
{
    auto* stems = store.tryGet<StemsDataModel>();
    return stems != nullptr && stems->areStemsEnabled();
}

int DataModelSongServices::countSongStemFiles()
{
    // Counted before the song's audio arrives, so not through the model's own-audio state of the last song.
    auto* stems = store.tryGet<StemsDataModel>();
    return stems != nullptr ? (int) stems->listStemFiles (stems->getStemsFolder (true)).size() : 0;
}

// True when the stems model reports success or, failing that, is still loading saved stems; false
// without a stems model.
bool DataModelSongServices::setStemsEnabled (bool enable)
{
    auto* stems = store.tryGet<StemsDataModel>();
    if (stems == nullptr)
        return false;

    // Off at activation, before there is audio to switch the player to.
    return stems->setStemsEnabled (enable, false, enable) || stems->isLoadingSavedStems();
}

void DataModelSongServices::saveSongStems()
{
    if (auto* stems = store.tryGet<StemsDataModel>())
        stems->saveStemsWithSongInfo();
}

void DataModelSongServices::moveSongStemsIntoSongFolder (const juce::File& songFileBefore, const juce::File& songFolder)
{
    // Files a save is still writing stay where they are until the next save.
    if (auto* stems = store.tryGet<StemsDataModel>(); stems != nullptr && !stems->isSavingStems())
        stems->copyStemsToSongFolder (songFileBefore, songFolder);
}

// Drops the stem mixer through one of two routes, not both: the audio model if it holds a mixer,
// otherwise the stems model if that has one.
void DataModelSongServices::releaseStemSources()
{
    auto* stems = store.tryGet<StemsDataModel>();
    // Read before either setter runs, so the state from before the release is what gets passed on.
    // Without a stems model it counts as true.
    const auto ownAudio = stems == nullptr || stems->hasOwnAudio();

    // The audio model passes the change on to the stems model; a mixer only the stems model holds
    // is dropped there directly.
    if (auto* audio = store.tryGet<AudioDataModel>(); audio != nullptr && audio->stemMixer != nullptr)
        audio->setStemMixer (nullptr, ownAudio);
    else if (stems != nullptr && stems->hasStemMixer())
        stems->setStemMixer (nullptr, ownAudio);
}

void DataModelSongServices::cancelStemLoads()
{
    if (auto* stems = store.tryGet<StemsDataModel>())
        stems->cancelStemLoads();
}

void DataModelSongServices::setSongInfo (const juce::String& title, const juce::String& album,
                                         const juce::String& artist)
{
    if (auto* songInfo = store.tryGet<SongInfoDataModel>())
        songInfo->setSongInfo (title, album, artist);
}

// Fills gaps without overwriting: if the tree has a title but no artist, a call with both writes
// the artist alone.
void DataModelSongServices::fillEmptyLyricSongInfo (const juce::String& title, const juce::String& album,
                                                    const juce::String& artist, juce::UndoManager* undo)
{
    auto* lyrics = store.tryGet<LyricDataModel>();
    if (lyrics == nullptr)
        return;

    auto& tree = lyrics->getLyricTree();
    // Pointers avoid copying the strings; they refer to the arguments and the global names, which
    // outlive this local array.
    const std::pair<const juce::Identifier*, const juce::String*> tags[] {
        { &IDs::Title, &title }, { &IDs::Album, &album }, { &IDs::Artist, &artist }
    };

    // A missing property reads as an empty string, so it is treated like a blank one. Blank
    // arguments are skipped, which avoids adding empty properties to the tree or the undo history.
    for (const auto& [key, value] : tags)
        if (tree.getProperty (*key).toString().isEmpty() && value->isNotEmpty())
            tree.setProperty (*key, *value, undo);
}

// False can mean that there is no lyrics model or that the import itself returned false.
bool DataModelSongServices::importLrcFile (const juce::File& file, double songLengthSeconds)
{
    auto* lyrics = store.tryGet<LyricDataModel>();
    return lyrics != nullptr && lyrics->importLrcFile (file, songLengthSeconds);
}

void DataModelSongServices::showLyricLane()
{
    // Needs both the model and its callback, since the callback may be unset while the model
    // exists.
    if (auto* lyrics = store.tryGet<LyricDataModel>(); lyrics != nullptr && lyrics->onShowLyricLane != nullptr)
        lyrics->onShowLyricLane();
}

void DataModelSongServices::downloadLyricsForCurrentSong()
{
    if (auto* lyrics = store.tryGet<LyricDataModel>())
        lyrics->downloadLyricsForCurrentSong (false, false);
}

void DataModelSongServices::usePlayerSource (bool stemMix)
{
    // Either the context or its player may be absent, and the request is then dropped without
    // being remembered.
    auto* context = AppContext::getInstance();
    auto* player = context != nullptr ? context->getSongAudioPlayer() : nullptr;
    if (player == nullptr)
        return;

    if (stemMix)
        player->useStemAudio();
    else
        player->usePrimaryAudio();
}

// The controllers are told before the handler runs, so whatever the handler triggers comes after
// their notification. Both get the same document and length.
void DataModelSongServices::notifySongLoaded (SongDocument& document, double lengthSeconds)
{
    if (auto* controllers = store.tryGet<ControllersDataModel>())
        controllers->notifySongLoaded (&document, lengthSeconds);
    if (songLoadedHandler)
        songLoadedHandler (document, lengthSeconds);
}

void DataModelSongServices::setSongSheetStatus (const juce::String& status)
{
    // Without a handler the status text is discarded.
    if (songSheetStatusHandler)
        songSheetStatusHandler (status);
}
