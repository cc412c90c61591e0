#pragma once

#include "app/ApplicationCommands.h"
#include "app/FileOpener.h"
#include "app/LogFiles.h"
#include "app/MainMenuModel.h"
#include "app/StartupRecovery.h"
#include "app/TerminationSignalWatcher.h"
#include "audio/AudioEngine.h"
#include "audio/AudioStemController.h"
#include "audio/DspCommunicator.h"
#include "audio/DspDataModel.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/MetronomeController.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "audio/SongAudioPlayer.h"
#include "audio/SynthFactory.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/DataModelSongServices.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/SongInfoDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/LyricDataModel.h"
#include "library/PlaylistsDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordTrackPianoSource.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "models/PianoBarDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "remote/ControllersDataModel.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"
#include "remote/OscConnectionManager.h"
#include "transcription/PitchDataModel.h"
#include "songsheet/SongSheetDataModel.h"
#include "stems/StemsDataModel.h"
#include "ui/dialogs/AppUserDialogs.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/FloatingToolWindow.h"
#include "video/AudioMemoryExtractionResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class AppSettings;
class MainWindow;
class PitchPianoSource;
class SongSheetViewer;

/** The single application object. It owns the models, managers, windows and the audio engine
    for the whole run; every subsystem reaches it through getTheApp() (core code through AppContext).

    Members are declared in the order they are built; the destructor releases whatever shutdown()
    left in reverse order. initialise() runs the start-up steps in a fixed order, each logging what
    it does, and ends by posting the first loop turn, which starts the start-up watch.
*/
class TheApp : public juce::JUCEApplication,
               private juce::AsyncUpdater,
               private juce::Timer,
               public AppContext,
               private ApplicationCommands::Host,
               private FileOpener::Host,
               private MainMenuModel::Host,
               private PlaylistsDataModel::SongOpener,
               private SongInfoDataModel::Listener
{
public:
    TheApp();
    ~TheApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;

    // AppContext
    DataModelStore& getDataModelStore() override { return dataModelStore; }
    AppSettings* getAppSettings() override { return appSettings.get(); }
    juce::ApplicationCommandManager* getCommandManager() override { return &commandManager; }
    bool isShuttingDown() const override { return shuttingDown; }
    bool isUserDragUnderWay() override;
    MarkerLabelSets* getMarkerLabelSets() override { return &markerLabelSets; }
    SongDocumentServices& getSongDocumentServices() override { return songDocumentServices; }
    ProgressMonitoredThreadPool* getJobPool() override { return &jobPool; }
    AudioEngine* getAudioEngine() override { return audioEngine.get(); }
    DspCommunicator* getDspCommunicator() override { return dspCommunicator.get(); }
    SongAudioPlayer* getSongAudioPlayer() override { return player.get(); }
    bool isSongPlayerPrepared() override { return player != nullptr && player->isPrepared(); }
    bool isSongPlayerAtEnd() override { return player == nullptr || player->isAtEnd(); }
    bool addAudioEngineListener (AudioEngineListener* listener) override;
    void removeAudioEngineListener (AudioEngineListener* listener) override;
    juce::AudioIODevice* getCurrentAudioDevice() override;
    juce::Component* getMainWindowComponent() override;

    /** The stem controller that drives the stems panel; nullptr before the player exists. */
    AudioStemController* getStemController() const noexcept { return stemController.get(); }

    /** The choices the analysis commands run with (the Analyzers panel sets some of them). */
    ReanalysisFlows::Options& getAnalysisOptions() noexcept { return applicationCommands.getReanalysisFlows().options; }
    SongDocument* getShownSongDocument() override;
    UserDialogs& getUserDialogs() override;
    juce::UndoManager* getShownSongUndoManager() override;
    void setMarkerColourPalette (const std::vector<juce::Colour>& colours) override;
    /** The current colour theme; nullptr before the settings are loaded and after shut-down. */
    AppTheme* getAppTheme() const noexcept { return theme.get(); }

    /** The application's look-and-feel, installed as the default one for the whole run. */
    AppLookAndFeel& getAppLookAndFeel() noexcept { return lookAndFeel; }

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** The main window's menu bar, built with the main window; nullptr before and after. */
    MainMenuModel* getMenuModel() const noexcept { return menuModel.get(); }

    /** Opens the recent-files entry of a menu item id (256 + its position in the list); ids that
        stand for no entry do nothing.
    */
    void openRecentFile (int menuItemId) override;

    /** The play command: starts playback from the paused state through the main content component
        (device check, count-in); nothing without a main window.
    */
    void executePlayCommand();

    // juce::ApplicationCommandTarget: the framework's quit command, then the application's own commands
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** Puts other dialogs in place of the framework's (nullptr: the framework's again); they must
        outlive their use.
    */
    void setUserDialogs (UserDialogs* dialogs) noexcept { userDialogs = dialogs; }

    //==============================================================================
    /** Opens whatever the path names (a file by its kind, a song folder, a folder of audio files),
        looking for the song already made for audio unless the Shift key is held; does nothing
        before the audio engine exists.
    */
    FileOpener::Outcome openFile (const juce::String& path);

    /** Opens a ".song" file (or a ".lvsong" folder) as the shown song; see FileOpener::loadSongDocument. */
    std::shared_ptr<SongDocument> loadSongDocument (const juce::File& file, int startMode);

    /** Makes the playlist in a ".lvpl" file the active one, adds it to the recent playlists and shows
        the playlist page; false when the file is no playlist.
    */
    bool openPlaylist (const juce::File& file) override;
    void fileOpened (FileOpener::Outcome outcome) override;

    /** The playlists and their playback. */
    PlaylistsDataModel& getPlaylists() noexcept { return playlists; }

    /** The opening of files, songs and recent files, with its choosers; null before the audio engine exists. */
    FileOpener* getFileOpener() const noexcept { return fileOpener.get(); }

    /** The command that opens the audio settings dialog; invoked after the missing-device report. */
    static constexpr juce::CommandID audioSettingsCommand = 0x200000;

    /** The file the next first loop turn opens: set by anotherInstanceStarted from its command line. */
    const juce::String& getCommandLineFile() const noexcept { return commandLineFile; }

    /** Starts an update check; an interactive one reports its outcome in message boxes. */
    void startVersionCheck (bool interactive) override;

    /** Opens the audio device settings dialog under the title over the main window; once it is
        dismissed the piano's notes stop and the device state is saved in the settings. Nothing
        without the audio engine's device manager.
    */
    void showAudioSettings (const juce::String& title) override;

    /** Opens the About dialog over the main window. */
    void showAboutWindow() override;

    /** Brings the keyboard help to the front, or opens it. */
    void showKeyboardHelp() override;
    void showBarEditorForLoop() override;

    /** Opens the settings dialog over the main window (nothing while another modal window is up). */
    void showSettings() override;

    /** Opens the External Connections window on the tab it was last closed on. */
    void showExternalConnections() override;
    bool canShowExternalConnections() override
    {
        return midiConnections != nullptr && oscConnections != nullptr && midiMapper != nullptr;
    }

    /** Opens the External Connections window on a tab (0 "Send Midi To" ... 3 "Receive OSC"); nothing
        while it is open already or before the connections exist.
    */
    void showExternalConnectionsTab (int tab);
    juce::DialogWindow* getExternalConnectionsWindow() const noexcept { return externalConnectionsWindow.getComponent(); }
    FloatingToolWindow* getBarEditorWindow() const noexcept { return barEditorWindow.get(); }
    FloatingToolWindow* getKeyboardHelpWindow() const noexcept { return keyboardHelpWindow.get(); }

    //==============================================================================
    /** The pattern of the video files that the program opens. */
    static const juce::String videoFilePattern;

    /** True when the file exists as a file and its extension (in any case) is one of the video pattern's. */
    static bool isVideoFile (const juce::File& file);

    /** The format of `formats` that reads the file's extension, ".mogg" (in any case) read as ".ogg";
        nullptr when none does.
    */
    static juce::AudioFormat* findAudioFormatForFile (juce::AudioFormatManager& formats, const juce::File& file);

    /** The same with the audio engine's formats; nullptr while there is no engine. */
    juce::AudioFormat* findAudioFormatForFile (const juce::File& file);

    /** What to tell the user when extracting a video's soundtrack failed. */
    static juce::String describeVideoImportError (const video::AudioMemoryExtractionResult& result);

    /** What a video import remembers from its start until its result arrives. */
    struct VideoImportRequest
    {
        juce::uint64 generation = 0;             ///< the import generation when the import started
        juce::File video;                        ///< the video whose soundtrack is extracted
        juce::WeakReference<SongDocument> song;  ///< the song open in the main window then
        bool hadSong = false;                    ///< whether a song was open then
        bool showVideo = false;                  ///< re-extraction: mark the video window shown once it succeeds
        juce::String previousSource;             ///< re-extraction: the source video a failure puts back
    };

    /** Makes a new song from a video: opens the song already made for it when `lookForExistingSong`
        is set and there is one, else extracts the soundtrack in the background and makes the song
        when it arrives. False unless the file is a video and there is a main window; true when a song
        was opened or an extraction started.
    */
    bool CreateFromVideo (const juce::File& video, bool lookForExistingSong);

    /** Extracts the soundtrack of the shown video song again from its source video, asking for the
        video when it is missing; true when an extraction started. With `showVideo` set, the song's
        video window is marked shown (and shown) once the new soundtrack is in; a failed extraction
        leaves the mark as it was.
    */
    bool ReextractVideoAudio (SongDocument& song, bool showVideo = false, const juce::String& previousSource = {});

    /** The same for the song the main window shows (AppContext). */
    void ReextractVideoAudio() override;
    void reextractVideoAudioReplacing (const juce::String& previousSource) override;

    /** Starts a new import generation and remembers what the result will be checked against:
        every earlier import's result is then dropped.
    */
    VideoImportRequest beginVideoImport (const juce::File& video, SongDocument* song);

    /** The current import generation. */
    juce::uint64 getVideoImportGeneration() const noexcept { return videoImportGeneration; }

    /** The result of extracting a video for a new song: makes the song and hands it to the main window,
        or tells the user why the video could not be imported. Dropped silently when it is outdated,
        while shutting down, without a main window, while another song loads, or when the song open
        now is not the one open when the import started. Message thread.
    */
    void handleVideoImportResult (const VideoImportRequest& request, video::AudioMemoryExtractionResult result);

    /** The result of extracting a video song's soundtrack again: installs it as the song's audio, or
        tells the user why not. Dropped silently as above, and unless that song is still open.
        Message thread.
    */
    void handleVideoReextractionResult (const VideoImportRequest& request, video::AudioMemoryExtractionResult result);

    /** The one-time "Project Files" tip over the main window; nothing while a modal component shows. */
    void showProjectFilesTip();

    /** The tip id of the "Project Files" tip. */
    static constexpr const char* projectFilesTipId = "project_files_intro";

    /** Fills the options of the settings file ("Lyrevale" + ".settings.xml" in "Verdanta/Lyrevale Pro"). */
    static void getSettingsFileOptions (juce::PropertiesFile::Options& options);

    /** Moves the settings file (when it exists) aside, to "<name>-reset-<date and time>.xml" beside it,
        so that the next settings store starts from defaults while the user's settings stay at hand
        (deleted only when it cannot be moved); the folders beside it stay.
    */
    static void resetSettings();

    static const juce::String applicationName;
    static const juce::String applicationVersion;
    static const juce::String buildDate;

private:
    /** Once a song's information is known after an opening, the side panel may turn to its page. */
    void songInfoChanged (SongInfoDataModel& model) override;

    /** Turns the side panel to the page an opening asks for (FileOpener::getSidePanelPageAfterOpen). */
    void showSidePanelPageAfterOpen (FileOpener::Outcome opened);
    // Start-up steps, in the order initialise runs them
    void createLogFile();
    void logSystemDescription();
    void writeStartupMarker (const juce::PropertiesFile::Options& options);
    void loadAppSettings();
    void loadTheme();
    void initialiseDataModels();
    void createConnectionManagers();
    void initialiseAudio();
    bool createPlayer();
    void createMetronome();
    void createDspBridge();
    void createMainWindow();

    // First loop turn and the start-up watch
    void handleAsyncUpdate() override;
    void openFileAtStart();
    void reportMissingAudioDevice();
    void timerCallback() override;
    void removeStartupMarker();
    void showPreviousStartupProblems();

    // ApplicationCommands::Host
    void openWebPage (const juce::URL& page) override;
    void resizeMainWindow (int width, int height) override;
    void menuItemsChanged() override;
    bool canOpenFiles() override { return fileOpener != nullptr; }
    bool isSongSwitchPending() override { return isLoadingSong(); }
    void selectSongFile() override;
    void selectMediaFile() override;
    WaveformWorkArea* findWorkArea() override;
    ToolsPanel* findToolsPanel() override;
    void showKaraokeWindow (bool show) override;
    bool isKaraokeWindowShown() override { return karaokeWindow != nullptr; }
    bool canShowKaraokeWindow() override { return appSettings != nullptr; }

    // MainMenuModel::Host
    juce::RecentlyOpenedFilesList* getRecentFiles() override;
    std::optional<int> getWorkAreaMainViewer() override;
    std::optional<bool> isSongSheetViewerShowing() override;
    void addSongSheetViewerItems (juce::PopupMenu& menu) override;
    SongSheetViewer* findSongSheetViewer();

    // FileOpener::Host
    bool editDocument (std::shared_ptr<SongDocument> song, std::function<void (SongDocument*)> afterLoad) override;
    void focusMainContent() override;
    bool startVideoImport (const juce::File& video) override;
    ReferenceTrackHost* getReferenceTracks() override;

    // PlaylistsDataModel::SongOpener
    bool isLoadingSong() override;
    juce::File getOpenSongFile() override;
    bool openSong (const juce::File& songFile, bool play) override;
    int getPlayState() override;
    void restartOpenSong (bool play) override;

    // Video imports
    bool isVideoResultCurrent (const VideoImportRequest& request) const;
    void queueVideoImport (const VideoImportRequest& request, bool reextraction);
    void installImportedVideoAudio (SongDocument& song, const juce::File& video,
                                    std::shared_ptr<juce::AudioBuffer<float>> audio, double sampleRate);

    // Shut-down
    void stopBackgroundWork();
    void pruneLogFiles();

    //==============================================================================
    MarkerLabelSets markerLabelSets;

    // Built before the models, installed as the default look-and-feel by the constructor and
    // removed again before it goes.
    AppLookAndFeel lookAndFeel;

    LogFiles logFiles { applicationName };
    std::unique_ptr<LogFiles::InUseMark> logInUseMark;
    bool logOpened = false; ///< this run's log file is open in the closable logger
    std::unique_ptr<TerminationSignalWatcher> terminationWatcher;

    // The window shows the menu model's bar, so the model goes after the window.
    std::unique_ptr<MainMenuModel> menuModel;
    std::unique_ptr<MainWindow> mainWindow;

    DataModelStore dataModelStore;
    DataModelSongServices songDocumentServices { dataModelStore };

    // The data models, each over a state tree of its own, in the order they are built.
    DspDataModel dsp { juce::ValueTree (IDs::DspData) };
    TransportModel transport { juce::ValueTree (IDs::Transport) };
    MetronomeDataModel metronome { juce::ValueTree (IDs::Metronome) };
    AudioDataModel audio { juce::ValueTree (IDs::AudioData) };
    AudioThumbnailDataModel audioThumbnails { juce::ValueTree (IDs::AudioThumbnails) };
    BeatsDataModel beats { juce::ValueTree (IDs::Beats) };
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    SectionsDataModel sections;
    TimeSignatureDataModel timeSignatures;
    NotesDataModel notes;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    PhraseTrainerDataModel phraseTrainer { juce::ValueTree (IDs::Trainers) };
    KeyTrainerDataModel keyTrainer { juce::ValueTree (IDs::Trainers) };
    StemsDataModel stems { juce::ValueTree (IDs::Stems) };
    SongInfoDataModel songInfo;
    bool songOpenedAwaitingInfo = false; // a song was opened; its information decides the side panel page
    LyricDataModel lyrics;
    PlaylistsDataModel playlists;

    // The song's note groups and the pitch viewer's settings.
    PitchDataModel pitch { juce::ValueTree ("PitchViewer"),
                           [] { juce::MessageManager::callAsync (&PitchDataModel::showNewerDataWarning); } };
    // The song as a lead sheet; bound to each loaded song's trees.
    SongSheetDataModel songSheet;

    // The chord track as the on-screen piano follows and plays it; outlives the piano bar.
    ChordTrackPianoSource chordPianoSource { chords };

    // Bound to the settings store's "PianoBar" tree once the settings are loaded (connectModels).
    PianoBarDataModel pianoBar;

    // The note groups as the piano bar lights and plays them, from start-up on, also while the
    // piano bar is hidden and an external keyboard plays it.
    std::unique_ptr<PitchPianoSource> pitchPianoSource;

    // The note tracks of the note layers, heard beside the song; the synthesisers' sample reader.
    MultiMidiTrackPlayer multiMidiPlayer { juce::ValueTree (IDs::MultiMidiTrackPlayer) };
    SynthFactory synthFactory;

    // The song's controller markers, sent through the named MIDI and OSC connections of the settings
    // (made after the main window, gone before the settings).
    ControllersDataModel controllers;
    std::unique_ptr<MidiConnectionManager> midiConnections;
    std::unique_ptr<OscConnectionManager> oscConnections;
    std::unique_ptr<MidiToCommandMapper> midiMapper;
    juce::Component::SafePointer<juce::DialogWindow> externalConnectionsWindow;

    ProgressMonitoredThreadPool jobPool { ProgressMonitoredThreadPool::defaultNumberOfWorkers };

    juce::TimeSliceThread timeSliceThread { "tslice" };
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    bool shuttingDown = false;

    StartupRecovery startupRecovery { "Verdanta-LyrevalePro-" };
    juce::Array<juce::File> unreadableSettingsFiles;

    juce::String commandLineFile;
    UserDialogs* userDialogs = nullptr;
    AppUserDialogs appDialogs;
    juce::uint64 videoImportGeneration = 0;

    juce::ApplicationCommandManager commandManager;
    ApplicationCommands applicationCommands { static_cast<ApplicationCommands::Host&> (*this) };
    std::unique_ptr<AppSettings> appSettings;

    // The current colour theme, made with the settings store (which names its file) and gone with it.
    std::unique_ptr<AppTheme> theme;
    std::unique_ptr<AudioEngine> audioEngine;
    std::unique_ptr<FileOpener> fileOpener;

    // The device callback with the playback stage it owns, the metronome's clicks and their
    // controller, the stem controller and the bridge that feeds the playback stage the models' changes.
    std::unique_ptr<SongAudioPlayer> player;
    std::unique_ptr<MetronomeAudioSource> metronomeSource;
    std::unique_ptr<MetronomeController> metronomeController;
    std::unique_ptr<AudioStemController> stemController;
    std::unique_ptr<DspCommunicator> dspCommunicator;

    FloatingToolWindow::OwnerSlot keyboardHelpWindow;
    FloatingToolWindow::OwnerSlot karaokeWindow;
    FloatingToolWindow::OwnerSlot barEditorWindow;
    juce::Component::SafePointer<juce::DialogWindow> aboutWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TheApp)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheApp)
};

/** The running application object, or nullptr outside the application (in tests, for instance). */
TheApp* getTheApp();
