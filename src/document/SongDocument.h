#pragma once

#include "document/AlgoControllerInterface.h"
#include "document/AudioDataModelInterface.h"
#include "document/NotesDataModel.h"
#include "jobs/UserDragWait.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>
#include <vector>

class MultiMixer;
class ProgressMonitorTask;
class SongDocumentServices;
class SongModelBinding;
class SongFolderRules;
class UserDialogs;

/** The open song: its state tree (root "SongData"), the ".song" file it is stored in, the undo history
    of every edit of it, and the run of its automatic analyses.

    While a document is active the data models work on its child trees; the document listens to the
    tree and to the models, marks itself changed when the song changes (view state and cached grid
    text excepted), keeps the "Analyzers" flags of the analyses still to run, starts those analyses once
    the audio has loaded, and reports audio that cannot be loaded. What it drives in the models and the
    application around it goes through SongDocumentServices; every question, notice and file chooser
    through UserDialogs.

    Work the document posts to the message loop checks first that the document still exists (and, for
    the follow-ups of a load, that it is still active). Message thread only.
*/
class SongDocument : public juce::FileBasedDocument,
                     private juce::AsyncUpdater,
                     public NotesDataModel::Listener,
                     private juce::ValueTree::Listener,
                     public AudioDataModelInterface::Listener
{
public:
    /** What to do once the audio has loaded. */
    enum StartMode
    {
        startNothing = 0,
        startIfNew = 1,         ///< start playing when the song is new
        startFromBeginning = 2, ///< start playing from 0, new or not
    };

    /** A document for a song file (none for a song still to be created); nothing is read yet. */
    explicit SongDocument (AudioDataModelInterface& audioModel, const juce::File& songFile = {},
                           int startMode = startNothing);
    ~SongDocument() override;

    //==============================================================================
    // Creating, loading and saving

    /** A new song for an audio file: the song file is the default one for that audio (not yet written). */
    juce::Result createNewSong (const juce::File& audioFile);

    /** A new song playing a set of stem files, named after their folder. Fails for an empty list. */
    juce::Result createNewSongForExternalStems (const std::vector<juce::File>& stemFiles);

    /** Reads the document's file (nothing to read for a new song); a failure is shown to the user. */
    juce::Result loadSong();

    /** Saves the song to its file, asking for one when it has none; a failure is shown to the user,
        a cancelled save is not.
    */
    SaveResult saveSong();

    /** Saves a copy of the song to another file (asking before replacing one); the document keeps its
        own file and counts as changed afterwards. A copy over the song's own file saves the song.
    */
    SaveResult saveCopyAs (const juce::File& file);

    /** Before the song is closed: when it has changed and the setting "PromptToSave" is on, asks whether
        to save it. With the setting off the song counts as saved without asking.
    */
    SaveResult saveIfNeededAndUserAgrees();

    /** Writes the tree as it is to the document's file, for songs never bound to the models. */
    juce::Result saveToFile();

    /** Brings the tree into the standard shape and binds the document's accessors to it. */
    void normaliseSongTree();

    /** Quick read of a song file: the path of the audio to play, empty for a file that is not a song.
        The out-parameters that are given receive name, album, artist, the video flag and the resolved
        stored audio path.
    */
    static juce::String readSongFileInfo (const juce::File& songFile, juce::String* songName = nullptr,
                                          juce::String* albumName = nullptr, juce::String* artistName = nullptr,
                                          bool* isVideo = nullptr, juce::String* storedAudioPath = nullptr);

    //==============================================================================
    // Songs made from a video (their audio is the video's soundtrack, kept by default as a FLAC file
    // "audio_<video name>.flac" beside the song file)

    /** Turns a fresh document into an unsaved song of a video, whose soundtrack the application has
        extracted into memory. Fails with "The selected video file does not exist".
    */
    juce::Result createFromVideo (const juce::File& videoFile);

    /** True when the song was made from a video ("sourceMediaType" is exactly "video"). */
    bool isVideoSong() const;

    /** The source video as stored, or with `resolve` found again as a full path; empty for an audio song. */
    juce::String getSourceVideoFile (bool resolve) const;

    /** The video window's visibility and placement text kept in the song (false and empty for audio songs). */
    bool isVideoWindowVisible() const;
    void setVideoWindowVisible (bool visible);
    juce::String getVideoWindowState() const;
    void setVideoWindowState (const juce::String& state);

    /** Lets the user pick the source video again (after it moved); false when no video was picked. */
    bool chooseSourceVideoFile (const juce::String& dialogTitle);

    /** True when the source video's size or modification time differs from those recorded when its
        soundtrack was extracted; false when that cannot be told.
    */
    bool hasSourceVideoChanged() const;

    /** The soundtrack was extracted anew into memory: the next save writes it again. */
    void invalidateExtractedVideoAudio();

    /** Writes the soundtrack held in memory beside the song file being saved, unless that file is written
        and unchanged already, and records it in "VideoData". Succeeds without writing for audio songs,
        with the setting "CacheExtractedVideoAudio" off, or when the song is not the one shown. An audio
        file the user chose whose samples are not 44.1 kHz stereo is kept as the song's audio instead.
    */
    juce::Result writeExtractedVideoAudio (const juce::File& songFile);

    /** Lets the user pick an audio file to play in place of the video's soundtrack, and loads it; false
        when no usable file was picked.
    */
    bool locateExtractedVideoAudio (const juce::String& dialogTitle);

    /** A file's modification time as the video records keep it: ISO 8601 with separators in local time
        and the offset from UTC ("Z" for none); '.' before the milliseconds whatever the locale is.
    */
    static juce::String formatVideoFileTime (const juce::Time& time);

    //==============================================================================
    // Binding to the models

    /** Binds the song to the models and starts loading its audio; the binding itself is not an edit. */
    void Activate();

    /** Unbinds the song from the models, stops the transport and drops the audio; nothing when inactive. */
    void detachFromDataModels();

    bool isActive() const noexcept { return active; }

    //==============================================================================
    // Song information

    /** "songName", or the file name without extension when it is empty. */
    juce::String getSongName() const;

    /** Each writes its property through the undo manager when the text differs; `notify` marks the song changed. */
    void setSongName (const juce::String& name, bool notify);
    void setArtistName (const juce::String& name, bool notify);
    void setAlbumName (const juce::String& name, bool notify);

    /** Stores name, album and artist (with `onlyIfEmpty`, only where none is stored yet; a song with a
        file has a name) as one undo step of that name, and hands them to the song-information model.
    */
    static constexpr const char* songInfoStepName = "Change Song Information";

    void fillSongInfo (const juce::String& name, const juce::String& album, const juce::String& artist,
                       bool onlyIfEmpty);

    /** The song-information model found title, artist and album: stores those the song lacks, as an
        undo step of their own (while the user drags something, once the drag has ended).
    */
    void handleSongInfoChanged (const juce::String& title, const juce::String& artist, const juce::String& album);

    /** The child of that type, created (without undo) when missing. */
    juce::ValueTree getOrCreateSongChild (const juce::Identifier& type);

    juce::String getFileBaseName() const { return getFile().getFileNameWithoutExtension(); }

    /** The song's audio as stored, or with `resolve` found again as a full path (empty when not found).
        A video song's audio is its extracted soundtrack: with `resolve`, a full path as stored or the file
        of the stored name in the song's folder, and empty when that file does not exist.
    */
    juce::String getPlaybackAudioFile (bool resolve) const;
    juce::String getPlaybackAudioFileRef (bool resolve) const { return getPlaybackAudioFile (resolve); }

    /** For a song on external stems, the folder of its stem files; empty for other songs. */
    juce::String getExternalStemFolder() const;

    //==============================================================================
    // Audio and analyses

    /** Stores the song's audio path (relative to the audio folders where it can be), without undo: the
        audio it names is loaded at once and stays loaded whatever is undone.
    */
    void setAudioFile (const juce::String& path);

    /** Starts loading the song's audio (or stems); the audio model reports back. */
    void loadAudio (bool runInBackground);

    /** Lets the user pick other audio for the song and loads it; false when no usable file was picked. */
    bool chooseReplacementAudio (const juce::String& dialogTitle);

    /** The song is about to be replaced: the audio load, the loads of its stem files and the analyses
        stop, and their ends are ignored.
    */
    void abortLoadingAndAnalysis();

    /** Runs every analysis again; `withUndo` makes the results one undoable "Run All Algorithms" step. */
    void runAllAlgorithms (bool withUndo);

    /** True while beats, chords, sections or the key still have to be analysed. */
    bool needsAnalysis() const;

    /** True while an analysis run has been started and has not ended. */
    bool hasActiveAlgoController() const;

    /** Shows the lanes and the song sheet that the analyses so far allow. */
    void refreshSongSheetState();
    void checkSongSheetAnalysis();
    void refreshAfterEdit() { refreshSongSheetState(); }

    /** Results of the analyses arrived in the models: the flags of what is done go off. Each model's
        notification forwards here.
    */
    void handleSectionsChanged (const juce::ValueTree& mainSections);
    void handleChordsChanged (const juce::ValueTree& chords);
    void handleKeyChanged();
    void handleTuningChanged();

    /** The key was analysed again at the user's request, outside an analysis run: like a key that a
        run found, it no longer counts as to be analysed (the song sheet, the song's next opening).
    */
    void noteKeyAnalysed();

    /** An analysis run estimated the tuning, also one equal to the stored estimate (which the song
        never hears of as a change): it no longer counts as to be analysed.
    */
    void noteTuningAnalysed();
    void handleBeatTimingsChanged (int numBarBeatEntries, bool isPreview, bool refreshOnly);

    /** Tells the controllers the song is loaded and starts a clean undo history, unless the user has
        edited the song while it loaded. */
    void notifySongLoaded();
    bool editedWhileLoading() const;

    /** The song plays its saved stems and they have not arrived yet: set at activation when the song's
        "StemsEnabled" is on and stem files of it are found, cleared when they arrive and at deactivation.
        Meanwhile a save keeps "StemsEnabled" on.
    */
    bool areStemsPending() const noexcept { return stemsPending; }

    /** The stems model's notice that the song's saved stems arrived (`stemMix`) or failed (empty): the
        start mode and the song-loaded notice, held back for them, are acted on in a posted follow-up.
    */
    void onStemsLoaded (std::shared_ptr<MultiMixer> stemMix);

    /** True when the last audio load of the song finished. */
    bool hasAudioLoadState2() const noexcept { return lastAudioLoadStatus == AudioLoadStatus::Finished; }
    AudioLoadStatus getLastAudioLoadStatus() const noexcept { return lastAudioLoadStatus; }

    //==============================================================================
    // Undo

    void beginNewTransaction (const juce::String& name = {});
    void resetUndoManager() { undoManager.clearUndoHistory(); }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    //==============================================================================
    const juce::ValueTree& getSongTree() const noexcept { return songTree; }
    bool isNewSong() const noexcept { return newSong; }
    int getStartMode() const noexcept { return startMode; }

    /** The command that shows the waveform in the main viewer, invoked when a new song's audio arrives. */
    static constexpr int showWaveformCommandId = 0x200014;

    /** The analyses still to run (in "Analyzers", default true, written without undo). */
    juce::ValueTreePropertyWithDefault computeTuning, computeBeats, computeChords, computeSections, computeKey;

protected:
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

private:
    /** True when the song plays an audio file the user chose (stored with its full path) whose loaded
        samples cannot be written in the extracted soundtrack's form.
    */
    bool isKeptUserSoundtrack (const juce::ValueTree& videoData) const;

    void handleAsyncUpdate() override;

    void notesTreeChanged (juce::ValueTree& notesTree, juce::UndoManager* notesUndoManager) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;
    void onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource> source,
                                     double lengthSeconds) override;

    void startNewSong (const juce::File& audioFileOrFolder, bool onExternalStems);
    void askAboutUnavailableVideoAudio();

    /** Lets the user pick an audio file that a reader reads (".mogg" as Ogg Vorbis) and pauses playback
        for it; nothing when the pick is cancelled or unusable.
    */
    std::optional<juce::File> chooseReadableAudioFile (const juce::String& dialogTitle, const juce::File& startFolder);
    void recordSourceVideo (juce::ValueTree& videoData) const;
    void startAnalyses (const AnalysisRequest& request, juce::UndoManager* resultsUndoManager);
    void startPlaybackAfterLoad();
    void finishStemsArrival (bool mixDelivered);
    bool isStartingPlayback() const noexcept { return startMode == startIfNew || startMode == startFromBeginning; }
    void importSideLyricsFile (double songLengthSeconds);
    void maybeDownloadLyrics (double songLengthSeconds);
    void copySongInfoToLyrics (juce::UndoManager* undo);
    void setRootText (juce::ValueTreePropertyWithDefault& property, const juce::String& text, bool notify);
    /** Fails for a target the song plays from (its audio, source video or stems): a save of the song
        never writes over them, whatever name the user gave.
    */
    juce::Result checkSaveTarget (const juce::File& target) const;
    /** Stores the audio found from the song file `from` in a form that `to` finds too. */
    void keepAudioFoundBesideSong (const juce::File& from, const juce::File& to);
    void showSaveFailure (const juce::Result& result, const juce::File& file);
    SaveResult finishSave (SaveResult result, const juce::File& file);

    void takeSongInfo (const juce::String& title, const juce::String& artist, const juce::String& album);

    /** Posts work that runs only while this document exists (and, with `whileActive`, is active). */
    void post (std::function<void (SongDocument&)> work, bool whileActive);

    SongDocumentServices& services() const;
    UserDialogs& dialogs() const;
    /** The song-folder rules over the folders of the settings (none without settings). */
    static SongFolderRules folderRules();

    static juce::File& lastAudioFolder();

    juce::UndoManager undoManager { 30000, 30 };
    juce::ValueTree songTree;
    juce::ValueTreePropertyWithDefault uuid, audioFilename, externalStem, songName, version, artistNameMeta,
        albumNameMeta;

    AudioDataModelInterface& audioModel;
    std::unique_ptr<SongModelBinding> binding;
    std::unique_ptr<AlgoControllerInterface> algoController;
    std::shared_ptr<ProgressMonitorTask> audioLoadTask;

    bool loadingAborted = false;
    bool active = false;
    bool changedWhenAudioArrives = false;
    bool openedWithoutView = false;
    bool newSong = false;
    bool savingCopy = false;
    juce::File copiedFrom;        ///< the song's own file while a copy of it is saved
    bool fillingSongInfo = false; ///< fillSongInfo's step is open for what the song takes from its answer
    bool activating = false;      ///< Activate is binding the song and starting its audio
    int startMode = startNothing;
    bool stemsPending = false;
    bool songLoadedNoticePending = false;
    bool extractedAudioPending = false;
    juce::File lastExtractedAudioFile;
    AudioLoadStatus lastAudioLoadStatus = AudioLoadStatus::NoAudio;
    juce::Result lastSaveResult = juce::Result::ok();

    /** Holds what a finished audio load writes into the song (lyrics found beside the audio, tags)
        while the user drags something, so that the drag stays one undo step.
    */
    UserDragWait dragWait;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongDocument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongDocument)
};
