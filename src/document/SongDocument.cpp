#include "document/SongDocument.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/OpenSongFiles.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocumentServices.h"
#include "document/SongFile.h"
#include "document/SongFolderRules.h"
#include "document/SongModelBinding.h"
#include "document/SongSaveSession.h"
#include "document/UserDialogs.h"
#include "jobs/Analyzers.h"
#include "jobs/ProgressMonitorTask.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace detail
{
AppSettings* findSongDocumentSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

bool isViewStateProperty (const juce::Identifier& property)
{
    // "RestoreCollapsed" is the section the sheet folds again once playback has left it.
    return property == IDs::MainViewerDisplaying || property == IDs::BottomPanelActiveTab ||
           property == IDs::collapsed || property == IDs::AutoExpand || property == IDs::RestoreCollapsed;
}

bool hasNoKey (const juce::String& key)
{
    return key.isEmpty() || key == "-";
}
} // namespace detail

SongDocument::SongDocument (AudioDataModelInterface& audioModelToUse, const juce::File& songFile, int startModeToUse)
    : juce::FileBasedDocument (SongFolderRules::songFileExtension, "*.song", "Load Song", "Save Song")
    , songTree (IDs::SongData)
    , audioModel (audioModelToUse)
    , binding (std::make_unique<SongModelBinding> (*this))
    , startMode (startModeToUse)
{
    if (lastAudioFolder() == juce::File())
        if (auto* settings = detail::findSongDocumentSettings())
            lastAudioFolder() = settings->getAudioDir();

    setFile (songFile);
    audioModel.addListener (this);
    binding->followModels();
}

SongDocument::~SongDocument()
{
    audioModel.removeListener (this);
    songTree.removeListener (this);
    detachFromDataModels();
    binding.reset();
    algoController.reset();
}

juce::File& SongDocument::lastAudioFolder()
{
    // One start folder for the replacement-audio chooser of every song.
    static juce::File folder;
    return folder;
}

SongDocumentServices& SongDocument::services() const
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getSongDocumentServices() : SongDocumentServices::getNone();
}

UserDialogs& SongDocument::dialogs() const
{
    return getUserDialogs();
}

SongFolderRules SongDocument::folderRules()
{
    if (auto* settings = detail::findSongDocumentSettings())
        return SongFolderRules::fromSettings (*settings);
    return SongFolderRules (SongFolderRules::Folders {});
}

void SongDocument::post (std::function<void (SongDocument&)> work, bool whileActive)
{
    juce::MessageManager::callAsync (
        [document = juce::WeakReference<SongDocument> (this), work = std::move (work), whileActive]
        {
            if (auto* d = document.get(); d != nullptr && (d->active || !whileActive))
                work (*d);
        });
}

//==============================================================================
void SongDocument::startNewSong (const juce::File& audioFileOrFolder, bool onExternalStems)
{
    normaliseSongTree();
    const auto* settings = detail::findSongDocumentSettings();
    getOrCreateSongChild (IDs::Beats)
        .setProperty (IDs::Snapping, settings != nullptr ? settings->getDefaultSnapSetting() : 1, nullptr);
    newSong = true;
    externalStem = onExternalStems;
    setAudioFile (audioFileOrFolder.getFullPathName());
    setFile (folderRules().getDefaultSongFileFor (audioFileOrFolder));
    setChangedFlag (true);
}

juce::Result SongDocument::createNewSong (const juce::File& audioFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    startNewSong (audioFile, false);
    juce::Logger::writeToLog ("\nCreated Song file: '" + getFile().getFullPathName() + "'");
    return juce::Result::ok();
}

juce::Result SongDocument::createNewSongForExternalStems (const std::vector<juce::File>& stemFiles)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stemFiles.empty())
        return juce::Result::fail ("No stem files were given for the song");

    // The song plays the folder of its stems and is named after it.
    startNewSong (stemFiles.front().getParentDirectory(), true);
    juce::Logger::writeToLog ("\nCreated Song file for external stems: '" + getFile().getFullPathName() + "'");
    return juce::Result::ok();
}

juce::Result SongDocument::loadSong()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newSong)
        return juce::Result::ok();

    const auto file = getFile();
    juce::Logger::writeToLog ("Loading Song: '" + file.getFullPathName() + "'");

    // The framework shows its failure box itself; the same text goes through the dialogs instead.
    auto result = loadFrom (file, false, true);
    if (result.failed())
        dialogs().showNotice (TRANS ("Failed to open file..."),
                              TRANS ("There was an error while trying to load the file: FLNM")
                                      .replace ("FLNM", "\n" + file.getFullPathName()) +
                                  "\n\n" + result.getErrorMessage(),
                              TRANS ("OK"));
    return result;
}

juce::Result SongDocument::loadDocument (const juce::File& file)
{
    juce::ValueTree loaded;
    if (auto result = SongFile::load (file, loaded); result.failed())
        return result;

    for (const auto& stale : SongFile::findStaleTemporaryFiles (file))
        if (stale.deleteFile())
            juce::Logger::writeToLog ("Removed the temporary file of an unfinished save: '" + stale.getFullPathName() +
                                      "'");

    songTree.removeListener (this);
    songTree = loaded;
    normaliseSongTree();
    extractedAudioPending = false;
    lastExtractedAudioFile = juce::File();
    setChangedFlag (false);
    return juce::Result::ok();
}

void SongDocument::normaliseSongTree()
{
    songTree.addListener (this);

    uuid.referTo (songTree, IDs::uuid, &undoManager, SongFile::makeUuid (juce::Random::getSystemRandom()));
    audioFilename.referTo (songTree, IDs::audioFilename, &undoManager, juce::String());
    externalStem.referTo (songTree, IDs::externalStem, &undoManager, false);
    songName.referTo (songTree, IDs::songName, &undoManager, juce::String());
    albumNameMeta.referTo (songTree, IDs::albumNameMeta, &undoManager, juce::String());
    artistNameMeta.referTo (songTree, IDs::artistNameMeta, &undoManager, juce::String());

    if (!songTree.hasProperty (IDs::uuid))
        uuid = uuid.getDefault();

    version.referTo (songTree, IDs::version, &undoManager, SongFile::currentVersion);

    SongFile::normalise (songTree, &undoManager, services().getMasterVolume());

    auto analyzers = getOrCreateSongChild (IDs::Analyzers);
    computeTuning.referTo (analyzers, IDs::computeTuning, nullptr, true);
    computeBeats.referTo (analyzers, IDs::computeBeats, nullptr, true);
    computeChords.referTo (analyzers, IDs::computeChords, nullptr, true);
    computeSections.referTo (analyzers, IDs::computeSections, nullptr, true);
    computeKey.referTo (analyzers, IDs::computeKey, nullptr, true);
}

juce::FileBasedDocument::SaveResult SongDocument::saveSong()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The framework would open its own chooser for a document without a file.
    auto file = getFile();
    if (file == juce::File() && SongSaveSession::askForSongFile (dialogs(), false, file))
        return userCancelledSave;

    return finishSave (saveAs (file, false, false, false, true), file);
}

juce::FileBasedDocument::SaveResult SongDocument::saveCopyAs (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto target = file;
    if (target == juce::File())
    {
        if (SongSaveSession::askForSongFile (dialogs(), false, target))
            return userCancelledSave;
    }
    else if (target.exists() && !SongSaveSession::confirmOverwrite (dialogs(), target))
    {
        return userCancelledSave;
    }

    // A copy over the song's own file is the song saved: a loose song file moves into its song folder
    // then, and the song must follow it rather than stay on the file the move deletes.
    if (target == getFile())
        return saveSong();

    // The copy is written; the song itself stays what it was: where it was, new when it has never
    // been saved (so that its own first save still finds it a place), its soundtrack as pending as
    // before, and its own file not saved.
    const auto ownFile = getFile();
    const auto ownExtractedAudio = lastExtractedAudioFile;
    const auto ownAudioPending = extractedAudioPending;
    const auto ownVideoData = songTree.getChildWithName (IDs::VideoData).createCopy();
    const auto ownAudio = audioFilename.get();
    const auto wasNew = newSong;

    SaveResult result;
    {
        const juce::ScopedValueSetter<bool> copying (savingCopy, true);
        const juce::ScopedValueSetter<juce::File> from (copiedFrom, ownFile);
        result = finishSave (saveAs (target, false, false, false, true), target);
    }

    setFile (ownFile);
    newSong = wasNew;
    lastExtractedAudioFile = ownExtractedAudio;
    extractedAudioPending = ownAudioPending;
    if (audioFilename.get() != ownAudio)
        audioFilename.setValue (ownAudio, nullptr);
    if (ownVideoData.isValid())
        songTree.getChildWithName (IDs::VideoData).copyPropertiesFrom (ownVideoData, nullptr);
    if (!wasNew)
        setLastDocumentOpened (ownFile);
    changed();
    return result;
}

juce::FileBasedDocument::SaveResult SongDocument::finishSave (SaveResult result, const juce::File& file)
{
    if (result == savedOk)
        return result;
    if (SongSaveSession::isCancellation (lastSaveResult))
        return userCancelledSave;
    showSaveFailure (lastSaveResult, file);
    return result;
}

void SongDocument::showSaveFailure (const juce::Result& result, const juce::File& file)
{
    juce::Logger::writeToLog ("Failed to save the song to '" + file.getFullPathName() +
                              "': " + result.getErrorMessage());
    dialogs().showNotice (TRANS ("Error writing to file..."),
                          TRANS ("An error occurred while trying to save \"DCNM\" to the file: FLNM")
                                  .replace ("DCNM", getDocumentTitle())
                                  .replace ("FLNM", "\n" + file.getFullPathName()) +
                              "\n\n" + result.getErrorMessage(),
                          TRANS ("OK"));
}

juce::FileBasedDocument::SaveResult SongDocument::saveIfNeededAndUserAgrees()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The results of an automatic analysis count as no change, also before its run's clean-up has
    // taken them out of the mark: only the user's edits are asked about.
    if (algoController != nullptr)
        if (auto* context = AppContext::getInstance(); context != nullptr && context->getShownSongDocument() == this)
            algoController->settleChangedMark();

    // A song whose analyses ran still holds the user's edits: it is asked about like any other.
    auto result = savedOk;
    const auto* settings = detail::findSongDocumentSettings();
    if (settings != nullptr && !settings->getPromptToSave())
    {
        setChangedFlag (false);
    }
    else if (hasChangedSinceSaved())
    {
        const auto choice = dialogs().askYesNoCancel (
            TRANS ("Closing document..."),
            TRANS ("Do you want to save the changes to \"DCNM\"?").replace ("DCNM", getDocumentTitle()), TRANS ("Save"),
            TRANS ("Discard changes"), TRANS ("Cancel"));
        if (choice == 1)
            result = saveSong();
        else if (choice != 2)
            result = userCancelledSave;
    }

    openedWithoutView = false;
    return result;
}

juce::Result SongDocument::checkSaveTarget (const juce::File& target) const
{
    auto files = OpenSongFiles::list (audioModel.getAudioFilename(), false);
    for (const auto& path : { getPlaybackAudioFile (true), getSourceVideoFile (true) })
        if (juce::File::isAbsolutePath (path))
            files.emplace_back (path);

    // A song file is never what a song plays, even when a damaged song names one as its audio.
    const auto isSongFile = [] (const juce::File& file)
    { return file.hasFileExtension (SongFolderRules::songFileExtension); };
    files.erase (std::remove_if (files.begin(), files.end(), isSongFile), files.end());

    if (!OpenSongFiles::isOneOf (target, files))
        return juce::Result::ok();
    return juce::Result::fail (TRANS ("The file FLNM is what the song plays and is not replaced by the song. "
                                      "Please choose another name.")
                                   .replace ("FLNM", "'" + target.getFullPathName() + "'"));
}

juce::Result SongDocument::saveDocument (const juce::File&)
{
    // A name the user gave, or agreed to replace, may be the song's own audio: that stays as it is.
    lastSaveResult = checkSaveTarget (getFile());
    if (lastSaveResult.failed())
        return lastSaveResult;

    const bool wasNew = newSong;
    auto* settings = detail::findSongDocumentSettings();
    const auto rules = folderRules();

    // A copy goes where the user chose it: it is never placed like a new song's first save.
    SongSaveSession session (rules, dialogs(), getFile(), newSong && !savingCopy, openedWithoutView);
    session.migrateToProjectFolder();

    // A song shown like a new one is saved ready to play from the start, not from its end.
    if (openedWithoutView)
        services().movePlayheadToStartIfAtEnd (audioModel.getAudioLength());

    lastSaveResult = session.placeNewSong();
    if (lastSaveResult.wasOk())
        lastSaveResult = checkSaveTarget (session.getFile());
    if (lastSaveResult.failed())
    {
        session.abandon();
        return lastSaveResult;
    }
    newSong = false;

    // Only once the song has its place: a new song's first place may be another song's folder,
    // which the user keeps by choosing another, and a file there would become that song's audio.
    if (settings != nullptr && settings->getCopyAudioToSongFolder() && !isVideoSong())
        session.copyAudioIntoSongFolder (juce::File (getPlaybackAudioFile (true)));

    const auto soundtrackBefore = lastExtractedAudioFile;
    const auto soundtrackWasPending = extractedAudioPending;
    const auto videoDataBefore = songTree.getChildWithName (IDs::VideoData).createCopy();
    lastSaveResult = writeExtractedVideoAudio (session.getFile());
    if (lastSaveResult.failed())
    {
        newSong = wasNew;
        session.abandon();
        return lastSaveResult;
    }
    // A soundtrack file other than the one the song had is new: written for this save only.
    const auto newSoundtrack = lastExtractedAudioFile != soundtrackBefore ? lastExtractedAudioFile : juce::File();

    const auto storedAudio = audioFilename.get();
    keepAudioFoundBesideSong (savingCopy ? copiedFrom : session.getOriginalFile(), session.getFile());

    SongFile::stampVersion (songTree);
    binding->copyModelsIntoSong();

    const auto xml = SongFile::createXml (songTree);
    if (xml != nullptr)
        if (auto* sectionsElement = xml->getChildByName (IDs::Sections.toString()))
            SectionsDataModel::repairTimingsElements (*sectionsElement);
    lastSaveResult =
        xml != nullptr ? session.write (*xml, SongFile::documentLineWrap) : juce::Result::fail (SongFile::noXmlMessage);
    if (lastSaveResult.failed())
    {
        newSong = wasNew;
        if (audioFilename.get() != storedAudio)
            audioFilename.setValue (storedAudio, nullptr);
        if (newSoundtrack != juce::File())
        {
            newSoundtrack.deleteFile();
            lastExtractedAudioFile = soundtrackBefore;
            extractedAudioPending = soundtrackWasPending;
            if (videoDataBefore.isValid())
                songTree.getChildWithName (IDs::VideoData).copyPropertiesFrom (videoDataBefore, nullptr);
        }
        session.abandon();
        return lastSaveResult;
    }

    setFile (session.getFile());
    setLastDocumentOpened (session.getFile());
    if (settings != nullptr)
        session.finish (*settings);

    // The song's generated stems go with it, into its stems folder (the song file names that folder,
    // so only once it is in place); a copy keeps the song's own stems where they are.
    auto* context = AppContext::getInstance();
    if (!savingCopy && context != nullptr && context->getShownSongDocument() == this)
    {
        if (SongFolderRules::isInSongFolder (session.getFile()))
            services().moveSongStemsIntoSongFolder (session.getOriginalFile(),
                                                    session.getFile().getParentDirectory());
        services().saveSongStems();
        binding->savePitchData();
    }
    return lastSaveResult;
}

void SongDocument::keepAudioFoundBesideSong (const juce::File& from, const juce::File& to)
{
    // A song kept beside its audio may find it only there (its stored path names a place that is
    // not here); saved elsewhere, where its stored path finds nothing, the song names the audio
    // where it is.
    if (from == juce::File() || from == to)
        return;
    const auto rules = folderRules();
    const auto stored = audioFilename.get().toString();
    const auto found = rules.resolveStoredPath (stored, from);
    const auto foundThere = rules.resolveStoredPath (stored, to);
    if (found.isNotEmpty() && juce::File (found).exists() &&
        (foundThere.isEmpty() || !juce::File (foundThere).exists()))
        setAudioFile (found);
}

juce::Result SongDocument::saveToFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool wasNew = newSong;
    if (newSong)
    {
        getFile().getParentDirectory().createDirectory();
        newSong = false;
    }

    SongFile::stampVersion (songTree);
    auto result = writeExtractedVideoAudio (getFile());
    if (result.wasOk())
        result = SongFile::write (songTree, getFile(), SongFile::plainLineWrap);
    if (result.failed())
        newSong = wasNew;
    return result;
}

juce::String SongDocument::readSongFileInfo (const juce::File& songFile, juce::String* songNameOut,
                                             juce::String* albumNameOut, juce::String* artistNameOut, bool* isVideoOut,
                                             juce::String* storedAudioPathOut)
{
    if (isVideoOut != nullptr)
        *isVideoOut = false;
    if (storedAudioPathOut != nullptr)
        storedAudioPathOut->clear();

    const auto info = SongFile::readInfo (songFile, folderRules());
    if (!info.isValid)
        return {};

    if (storedAudioPathOut != nullptr)
        *storedAudioPathOut = info.storedAudioPath;
    if (isVideoOut != nullptr)
        *isVideoOut = info.isVideo;
    if (songNameOut != nullptr)
        *songNameOut = info.songName;
    if (albumNameOut != nullptr)
        *albumNameOut = info.albumName;
    if (artistNameOut != nullptr)
        *artistNameOut = info.artistName;
    return info.playbackPath;
}

juce::String SongDocument::getDocumentTitle()
{
    return getFile().getFileNameWithoutExtension();
}

juce::File SongDocument::getLastDocumentOpened()
{
    if (auto* settings = detail::findSongDocumentSettings())
        return settings->recentFiles.getFile (0);
    return {};
}

void SongDocument::setLastDocumentOpened (const juce::File& file)
{
    if (auto* settings = detail::findSongDocumentSettings())
    {
        settings->recentFiles.addFile (file);
        settings->saveRecentLists();
    }
}

//==============================================================================
void SongDocument::Activate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (!active);

    const juce::ScopedValueSetter<bool> beingShown (activating, true);
    active = true;
    changedWhenAudioArrives = false;
    songLoadedNoticePending = true;
    auto& s = services();

    binding->bind();

    // A song that plays its saved stems hears them once its own audio has loaded; until then the stem
    // mixer is off, while the song keeps its choice (see SongModelBinding::copyModelsIntoSong).
    stemsPending = !(bool) externalStem.get() && s.areStemsEnabled() && s.countSongStemFiles() > 0;
    s.setStemsEnabled (false);

    if (startMode == startFromBeginning)
    {
        s.setLooping (false);
        s.moveTransportToStart();
    }

    // Whatever the stored flags say, an analysis whose results are missing runs again.
    if (s.getNumBeatEntries() == 0)
        computeBeats = true;
    if ((bool) computeBeats.get() || getOrCreateSongChild (IDs::Sections).getNumChildren() == 0)
        computeSections = true;
    if ((bool) computeBeats.get() || s.getNumChords() == 0)
        computeChords = true;
    if ((bool) computeBeats.get() || detail::hasNoKey (s.getKey()))
        computeKey = true;

    copySongInfoToLyrics (nullptr);
    if (auto* context = AppContext::getInstance())
        context->focusMainContent();
    checkSongSheetAnalysis();
    loadAudio (true);

    // Nothing done while binding counts as an edit.
    post (
        [] (SongDocument& d)
        {
            d.setChangedFlag (false);
            d.undoManager.clearUndoHistory();
        },
        false);
}

void SongDocument::detachFromDataModels()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!active)
        return;

    active = false;
    stemsPending = false;
    songLoadedNoticePending = false;
    auto& s = services();
    s.setPlayState (2);

    binding->unbind();

    s.setLooping (false);
    s.setPlayState (0);
    audioModel.clearAudio();
}

void SongDocument::notesTreeChanged (juce::ValueTree& notesTree, juce::UndoManager*)
{
    auto current = songTree.getChildWithName (IDs::Markers);
    const int index = songTree.indexOf (current);
    songTree.removeChild (current, &undoManager);
    songTree.addChild (notesTree, index, &undoManager);
}

//==============================================================================
void SongDocument::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The grid's cached text is rewritten without any edit, and view state is no part of the song's content.
    if (property == IDs::ExactBeatGrid && tree.hasType (IDs::Beats))
        return;
    if (detail::isViewStateProperty (property))
        return;
    changed();

    // An undo or redo of the song's texts reaches the song-information panels as an edit does.
    if (tree == songTree && undoManager.isPerformingUndoRedo()
        && (property == IDs::songName || property == IDs::albumNameMeta || property == IDs::artistNameMeta))
        services().setSongInfo (songName.get().toString(), albumNameMeta.get().toString(),
                                artistNameMeta.get().toString());
}

//==============================================================================
juce::String SongDocument::getSongName() const
{
    const auto name = songName.get().toString();
    return name.isNotEmpty() ? name : getFileBaseName();
}

void SongDocument::setRootText (juce::ValueTreePropertyWithDefault& property, const juce::String& text, bool notify)
{
    if (property.get().toString() == text)
        return;
    property = text;
    if (notify)
        changed();
}

void SongDocument::setSongName (const juce::String& name, bool notify)
{
    setRootText (songName, name, notify);
}

void SongDocument::setArtistName (const juce::String& name, bool notify)
{
    setRootText (artistNameMeta, name, notify);
}

void SongDocument::setAlbumName (const juce::String& name, bool notify)
{
    setRootText (albumNameMeta, name, notify);
}

void SongDocument::fillSongInfo (const juce::String& name, const juce::String& album, const juce::String& artist,
                                 bool onlyIfEmpty)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The texts are one undo step of their own, never part of the edit before or after them.
    undoManager.beginNewTransaction (songInfoStepName);
    if (!onlyIfEmpty || getSongName().isEmpty())
        setSongName (name, true);
    if (!onlyIfEmpty || albumNameMeta.get().toString().isEmpty())
        setAlbumName (album, true);
    if (!onlyIfEmpty || artistNameMeta.get().toString().isEmpty())
        setArtistName (artist, true);

    // The song-information model answers with the texts it now holds, and what the song takes from
    // that answer belongs to this step too.
    {
        const juce::ScopedValueSetter<bool> filling (fillingSongInfo, true);
        services().setSongInfo (name, album, artist);
    }
    undoManager.beginNewTransaction();
}

void SongDocument::handleSongInfoChanged (const juce::String& title, const juce::String& artist,
                                          const juce::String& album)
{
    // Tags found in the audio or by a lookup come at any time, also while the user drags something,
    // whose moves would then share an undo step with them: they wait for the release. Those found
    // while the song is being shown are part of showing it, which no undo takes back, even when the
    // press of the double click that opened it is still held.
    if (fillingSongInfo || activating)
    {
        takeSongInfo (title, artist, album);
        return;
    }

    // A song closed meanwhile takes nothing: the models it was bound to serve the next song.
    dragWait.run (
        [document = juce::WeakReference<SongDocument> (this), title, artist, album, wasActive = active]
        {
            if (auto* d = document.get(); d != nullptr && (d->active || !wasActive))
                d->takeSongInfo (title, artist, album);
        });
}

void SongDocument::takeSongInfo (const juce::String& title, const juce::String& artist, const juce::String& album)
{
    const bool bound = title.isNotEmpty() && songName.getValueTree() == songTree;
    const bool takesName = bound && songName.get().toString().isEmpty();
    const bool takesAlbum = bound && album.isNotEmpty() && albumNameMeta.get().toString().isEmpty();
    const bool takesArtist = bound && artist.isNotEmpty() && artistNameMeta.get().toString().isEmpty();

    // What the song takes is an undo step of its own, never part of the user's edit before or after it.
    const bool ownStep =
        (takesName || takesAlbum || takesArtist) && !fillingSongInfo && !undoManager.isPerformingUndoRedo();
    if (ownStep)
        undoManager.beginNewTransaction (songInfoStepName);
    if (takesName)
        setSongName (title, false);
    if (takesAlbum)
        setAlbumName (album, false);
    if (takesArtist)
        setArtistName (artist, false);

    // The lyrics' texts copied from the song's belong to the step that gave the song its texts, so
    // that undo and redo take them back and bring them again with the song's; halfway through an
    // undo the song still holds texts that the lyrics are about to lose again.
    if (!undoManager.isPerformingUndoRedo())
        copySongInfoToLyrics (ownStep || fillingSongInfo ? &undoManager : nullptr);
    if (ownStep)
        undoManager.beginNewTransaction();
}

void SongDocument::copySongInfoToLyrics (juce::UndoManager* undo)
{
    services().fillEmptyLyricSongInfo (songName.get().toString(), albumNameMeta.get().toString(),
                                       artistNameMeta.get().toString(), undo);
}

juce::ValueTree SongDocument::getOrCreateSongChild (const juce::Identifier& type)
{
    return songTree.getOrCreateChildWithName (type, nullptr);
}

juce::String SongDocument::getPlaybackAudioFile (bool resolve) const
{
    if (!isVideoSong())
    {
        const auto stored = songTree.getProperty (IDs::audioFilename).toString();
        return resolve ? folderRules().resolveStoredPath (stored, getFile()) : stored;
    }

    // A video song plays its extracted soundtrack: a file the program wrote beside the song, or one the
    // user chose (kept as a full path).
    const auto stored = songTree.getChildWithName (IDs::VideoData).getProperty (IDs::extractedAudioFilename).toString();
    if (!resolve || stored.isEmpty())
        return stored;

    const auto file = juce::File::isAbsolutePath (stored)
                          ? juce::File (stored)
                          : SongFolderRules::getChildByName (getFile().getParentDirectory(),
                                                             SongFolderRules::getStoredFileName (stored));
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}

juce::String SongDocument::getExternalStemFolder() const
{
    if (!(bool) songTree.getProperty (IDs::externalStem, false))
        return {};

    const auto path = getPlaybackAudioFile (true);
    if (path.isEmpty())
        return {};
    const juce::File file (path);
    return file.isDirectory() ? path : file.getParentDirectory().getFullPathName();
}

//==============================================================================
void SongDocument::setAudioFile (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto stored = folderRules().toStoredAudioPath (path);
    if (audioFilename.get().toString() == stored)
        return;
    // Without undo: the audio it names is loaded at once, and undoing an edit never unloads it.
    audioFilename.setValue (stored, nullptr);
    setChangedFlag (true);
}

void SongDocument::loadAudio (bool runInBackground)
{
    JUCE_ASSERT_MESSAGE_THREAD

    lastAudioLoadStatus = AudioLoadStatus::NoAudio;

    // A new video song's soundtrack is in memory already; the application installs it.
    if (isVideoSong() && extractedAudioPending && getPlaybackAudioFile (false).isEmpty())
        return;

    const auto path = getPlaybackAudioFile (true);
    juce::Logger::writeToLog ("Loading Audio: " + path);

    if (path.isEmpty())
    {
        handleAsyncUpdate();
        return;
    }

    if ((bool) externalStem.get())
    {
        const juce::File named (path);
        const auto folder = named.isDirectory() ? named : named.getParentDirectory();
        const auto files = services().findStemAudioFiles (folder, 20);
        audioLoadTask = audioModel.LoadStems (folder.getFullPathName(), files, runInBackground, needsAnalysis());
        return;
    }

    if (isVideoSong())
        lastExtractedAudioFile = juce::File (path);
    audioLoadTask = audioModel.LoadPrimaryAudio (path, runInBackground);
}

void SongDocument::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source,
                                                double lengthSeconds, bool isStemMixer, AudioLoadStatus)
{
    if (!active || source == nullptr)
        return;

    auto& s = services();
    const double length = lengthSeconds > 0.0 ? lengthSeconds : 0.0;
    s.setTotalRange ({ 0.0, length });
    s.setAudioLength (lengthSeconds);

    // An existing song that comes without a stored view is treated as new: it gets the first view.
    const bool hasNoView = s.getVisibleRange().getLength() <= 0.001;
    openedWithoutView = hasNoView && !newSong;
    if (!newSong)
        newSong = hasNoView;

    if (newSong)
    {
        setChangedFlag (true);
        s.setVisibleRange ({ 0.0, juce::jmin (length, 30.0) });
    }
    else
    {
        setChangedFlag (changedWhenAudioArrives || editedWhileLoading());
    }

    // Pending stems decide the view and the player's source themselves when they arrive.
    if (stemsPending)
        return;

    if (newSong)
        if (auto* context = AppContext::getInstance())
            if (auto* commands = context->getCommandManager())
                commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (showWaveformCommandId), true);

    post ([isStemMixer] (SongDocument& d) { d.services().usePlayerSource (isStemMixer); }, true);
}

void SongDocument::onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource>,
                                               double lengthSeconds)
{
    audioLoadTask.reset();

    if (!active || loadingAborted || status == AudioLoadStatus::Cancelled)
        return;

    if (status == AudioLoadStatus::CannotRead || status == AudioLoadStatus::FileNotFound)
    {
        lastAudioLoadStatus = status;
        triggerAsyncUpdate();
        return;
    }

    // Recorded so that what depends on a finished load (stems, pitch analysis) can tell.
    lastAudioLoadStatus = status;

    auto& s = services();
    if (s.getPlayState() == 0)
        s.setPlayState (2);

    if (isStartingPlayback() || stemsPending)
        post ([] (SongDocument& d) { d.startPlaybackAfterLoad(); }, true);
    else if (songLoadedNoticePending)
        post ([] (SongDocument& d) { d.notifySongLoaded(); }, true);

    // Too short to hold a beat: no grid, chords, sections or key to find.
    if (!(lengthSeconds >= 1.0))
    {
        computeKey = false;
        computeSections = false;
        computeChords = false;
        computeBeats = false;
    }

    if (needsAnalysis())
    {
        // Only what the song still lacks: results it holds (and may have edited) are kept.
        AnalysisRequest request;
        request.sections = computeSections.get();
        request.chords = computeChords.get();
        request.beats = computeBeats.get();
        request.key = computeKey.get();
        request.tuning = computeTuning.get();
        startAnalyses (request, nullptr);
    }
    else
    {
        Analyzers::setStatusAndRefreshCommands (true);
    }

    // Lyrics beside the audio go into the song as an undo step of their own: while the user drags
    // something they wait until the mouse is released, so that the drag stays one step. Audio that
    // replaced this audio meanwhile brings its own lyrics when it has loaded.
    dragWait.run ([document = juce::WeakReference<SongDocument> (this), lengthSeconds,
                   loaded = audioModel.getAudioFilename()]
                  {
                      auto* d = document.get();
                      if (d == nullptr || !d->active || d->loadingAborted || d->audioModel.getAudioFilename() != loaded)
                          return;
                      d->importSideLyricsFile (lengthSeconds);
                      d->maybeDownloadLyrics (lengthSeconds);
                  });
    refreshSongSheetState();
}

void SongDocument::startPlaybackAfterLoad()
{
    auto& s = services();

    // Stems that can no longer be loaded (their files went meanwhile) leave the song on its own audio.
    if (stemsPending && !s.setStemsEnabled (true))
    {
        stemsPending = false;
        s.usePlayerSource (false);
    }

    if (!stemsPending && isStartingPlayback())
    {
        if (newSong || startMode == startFromBeginning)
            s.executePlayCommand();
        startMode = startNothing;
    }

    if (songLoadedNoticePending && !stemsPending)
        notifySongLoaded();
}

void SongDocument::onStemsLoaded (std::shared_ptr<MultiMixer> stemMix)
{
    JUCE_ASSERT_MESSAGE_THREAD

    post ([mixDelivered = stemMix != nullptr] (SongDocument& d) { d.finishStemsArrival (mixDelivered); }, true);
}

void SongDocument::finishStemsArrival (bool mixDelivered)
{
    auto& s = services();

    if (isStartingPlayback() && mixDelivered)
    {
        if (startMode == startFromBeginning)
            s.movePlayheadToStart();
        if (newSong || startMode == startFromBeginning)
            s.executePlayCommand();
        startMode = startNothing;
    }

    // Stems that failed to load leave the song on its own audio, which the player was held back from.
    if (stemsPending && !mixDelivered)
        s.usePlayerSource (false);

    if (songLoadedNoticePending && stemsPending)
        notifySongLoaded();
    stemsPending = false;
}

void SongDocument::notifySongLoaded()
{
    JUCE_ASSERT_MESSAGE_THREAD

    songLoadedNoticePending = false;
    services().notifySongLoaded (*this, audioModel.getAudioLength());

    // The song can be edited while its audio loads: such an edit keeps its changed mark and its undo
    // step, or closing the song would drop it without asking.
    const bool edited = editedWhileLoading();
    setChangedFlag (changedWhenAudioArrives || edited);
    changedWhenAudioArrives = false;
    if (!edited)
        undoManager.clearUndoHistory();
}

bool SongDocument::editedWhileLoading() const
{
    // What the binding did was cleared from the undo history when the song was shown, so any step
    // left there is the user's.
    return undoManager.canUndo();
}

void SongDocument::startAnalyses (const AnalysisRequest& request, juce::UndoManager* resultsUndoManager)
{
    // The run before stops first: its late results must not reach the song.
    if (algoController != nullptr)
        algoController->AbortProcessing();
    algoController = services().createAlgoController (request, resultsUndoManager);
    if (algoController != nullptr)
        algoController->Start();
    else
        Analyzers::setStatusAndRefreshCommands (true);
    refreshSongSheetState();
}

void SongDocument::runAllAlgorithms (bool withUndo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (withUndo)
        undoManager.beginNewTransaction ("Run All Algorithms");
    startAnalyses (AnalysisRequest {}, withUndo ? &undoManager : nullptr);
}

bool SongDocument::needsAnalysis() const
{
    return (bool) computeBeats.get() || (bool) computeChords.get() || (bool) computeSections.get() ||
           (bool) computeKey.get();
}

bool SongDocument::hasActiveAlgoController() const
{
    return algoController != nullptr && algoController->isStarted();
}

void SongDocument::abortLoadingAndAnalysis()
{
    JUCE_ASSERT_MESSAGE_THREAD

    loadingAborted = true;
    if (audioLoadTask != nullptr)
        audioLoadTask->requestAbort();
    audioModel.invalidatePendingLoads();
    services().cancelStemLoads();
    services().releaseStemSources();
    if (algoController != nullptr)
        algoController->AbortProcessing();
}

void SongDocument::refreshSongSheetState()
{
    auto& s = services();
    if (!hasActiveAlgoController() && s.getNumBeatEntries() >= 2)
        s.applyTrackHiddenFlags (computeBeats.get(), computeChords.get(), computeSections.get(), computeKey.get(),
                                 true);
    else
        s.applyTrackHiddenFlags (true, true, true, true, false);
    checkSongSheetAnalysis();
}

void SongDocument::checkSongSheetAnalysis()
{
    auto& s = services();
    if (hasActiveAlgoController())
        s.setSongSheetStatus (TRANS ("Analyzing audio..."));
    else if (needsAnalysis())
        s.setSongSheetStatus (
            TRANS ("Need to Analyze Beats, Sections, Chords, and Key before Song Sheet can be displayed..."));
    else
        s.setSongSheetStatus ({});
}

void SongDocument::handleSectionsChanged (const juce::ValueTree& mainSections)
{
    if (mainSections.getNumChildren() > 0)
    {
        computeSections = false;
        refreshSongSheetState();
    }
}

void SongDocument::handleChordsChanged (const juce::ValueTree& chords)
{
    if (chords.getNumChildren() > 0)
    {
        computeChords = false;
        refreshSongSheetState();
    }
}

void SongDocument::handleKeyChanged()
{
    if (hasActiveAlgoController())
    {
        computeKey = false;
        refreshSongSheetState();
    }
}

void SongDocument::noteKeyAnalysed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    computeKey = false;
    refreshSongSheetState();
}

void SongDocument::noteTuningAnalysed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    computeTuning = false;
}

void SongDocument::handleTuningChanged()
{
    if (hasActiveAlgoController())
        computeTuning = false;
}

void SongDocument::handleBeatTimingsChanged (int numBarBeatEntries, bool isPreview, bool refreshOnly)
{
    if (refreshOnly || numBarBeatEntries < 1 || isPreview)
        return;

    computeBeats = false;
    refreshSongSheetState();
    changed();
}

void SongDocument::beginNewTransaction (const juce::String& name)
{
    undoManager.beginNewTransaction (name);
}

//==============================================================================
void SongDocument::importSideLyricsFile (double songLengthSeconds)
{
    const auto lyrics = getOrCreateSongChild (IDs::Lyric);
    const auto audioPath = audioModel.getAudioFilename();
    auto& s = services();

    if (lyrics.getNumChildren() <= 1 && juce::File::isAbsolutePath (audioPath))
    {
        // Lyrics found beside the audio of a song that opens (its song-loaded notice still to come) come
        // with the song, no edit of the user's: their import leaves no undo step unless the user has
        // edited the song already (which keeps it changed). Beside replacement audio for a song already
        // open they are an import like any other, an undo step.
        const auto lrcFile = SongFolderRules::withFileExtensionByName (juce::File (audioPath), "lrc");
        const bool comesWithTheSong = songLoadedNoticePending && !editedWhileLoading();
        if (lrcFile.existsAsFile() && s.importLrcFile (lrcFile, songLengthSeconds))
        {
            if (comesWithTheSong)
                undoManager.clearUndoHistory();
            s.showLyricLane();
        }
    }

    if (lyrics.getNumChildren() > 0)
        s.showLyricLane();
}

void SongDocument::maybeDownloadLyrics (double songLengthSeconds)
{
    if ((bool) songTree.getProperty (IDs::AttDwnLyrics, false))
        return;
    if (getOrCreateSongChild (IDs::Lyric).getNumChildren() > 1)
        return;

    const auto* settings = detail::findSongDocumentSettings();
    if (settings == nullptr || !settings->getDownloadLyrics())
        return;

    if (getSongName().isNotEmpty() && albumNameMeta.get().toString().isNotEmpty() &&
        artistNameMeta.get().toString().isNotEmpty() && songLengthSeconds > 0.0)
        services().downloadLyricsForCurrentSong();

    // Considered once per song, whether or not a download could start.
    songTree.setProperty (IDs::AttDwnLyrics, true, nullptr);
}

//==============================================================================
std::optional<juce::File> SongDocument::chooseReadableAudioFile (const juce::String& dialogTitle,
                                                                 const juce::File& startFolder)
{
    auto& s = services();
    const auto chosen = dialogs().chooseFileToOpen (dialogTitle, startFolder, s.getAudioFileWildcard() + ";*.mogg");
    if (!chosen.has_value() || !chosen->existsAsFile())
        return std::nullopt;

    // ".mogg" files are Ogg Vorbis files with a header the Ogg reader skips.
    auto extension = chosen->getFileExtension().toLowerCase();
    if (extension == ".mogg")
        extension = ".ogg";
    if (!s.hasAudioFormatForExtension (extension))
        return std::nullopt;

    if (s.getPlayState() == 1)
        s.setPlayState (2);
    return chosen;
}

bool SongDocument::chooseReplacementAudio (const juce::String& dialogTitle)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto chosen = chooseReadableAudioFile (dialogTitle, lastAudioFolder());
    if (!chosen.has_value())
        return false;

    lastAudioFolder() = chosen->getParentDirectory();
    setAudioFile (chosen->getFullPathName());
    loadAudio (true);
    changedWhenAudioArrives = true;
    setChangedFlag (true);
    return true;
}

void SongDocument::handleAsyncUpdate()
{
    if (isVideoSong())
    {
        askAboutUnavailableVideoAudio();
        return;
    }

    const auto storedAudio = songTree.getProperty (IDs::audioFilename).toString();

    if (lastAudioLoadStatus == AudioLoadStatus::CannotRead)
    {
        dialogs().showNotice (
            TRANS ("Unable to load Audio file"),
            TRANS ("We were unable to load:\n\n") + storedAudio +
                TRANS ("\n\nThe audio file format may not be supported or the audio file is corrupt."),
            TRANS ("OK"));
        return;
    }

    const auto message = TRANS ("For the song file:\n    ") + getFile().getFullPathName() + "\n\n" +
                         TRANS ("the audio file:\n    ") + storedAudio +
                         TRANS ("\n\nwas not found in your Audio or Other path specified in the Settings dialog.") +
                         TRANS ("\n\nWould you like to find the audio file?");

    // Asked again after a pick that cannot be used, until a file is taken or the user cancels.
    while (dialogs().askOkCancel (TRANS ("Audio file not found"), message, TRANS ("Find File..."), TRANS ("Cancel")))
        if (chooseReplacementAudio (TRANS ("Find the missing audio file...")))
            break;
}
