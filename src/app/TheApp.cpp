/*
 * Runs the application from start to exit: it owns the data models, settings, audio engine,
 * player, windows and connection managers, builds them in a fixed order and takes them down again
 * in shutdown(). Start-up has two stages: initialise() builds the objects, then the first
 * message-loop turn reports problems, opens a file and starts the watch that removes the start-up
 * marker. Commands, file opening and window queries are passed on to helper objects, with null
 * checks because many members do not exist early in the start or late in the exit. Video imports
 * run as background jobs whose results are used only while their request is still the current one.
 */
#include "app/TheApp.h"

#include "ui/library/KaraokeWindow.h"
#include "songsheet/SongSheetViewer.h"
#include "ui/workspace/WorkspaceComponent.h"

#include "ui/tools/ToolsPanel.h"

#include "app/AboutWindow.h"
#include "app/AudioSettingsDialog.h"
#include "app/CommandIDs.h"
#include "app/CommandStateReader.h"
#include "app/CommandTable.h"
#include "app/CoutLogBuffer.h"
#include "settings/ClosableLogger.h"
#include "app/KeyboardHelpWindow.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/StartupFileChoice.h"
#include "app/SystemInfo.h"
#include "audio/AudioFormatRegistry.h"
#include "audio/SynthSampleCache.h"
#include "document/AudioDataModel.h"
#include "document/AudioDeviceSelectorFactory.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFolders.h"
#include "settings/SettingsLoader.h"
#include "stems/SharedOrtEnvironment.h"
#include "ui/controls/ExportAudioDialog.h"
#include "ui/controls/myAudioDeviceSelectorComponent.h"
#include "ui/pitchviewer/keyboards/ColorMap.h"
#include "ui/pitchviewer/PitchPianoSource.h"
#include "ui/markers/MidiOscMessageEditor.h"
#include "ui/remote/ConnectionEditors.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/workspace/BarEditorInLoopRegion.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkspaceComponent.h"
#include "update/LatestVersionCheckerAndUpdater.h"
#include "video/VideoImportTask.h"

#include <BuildDate.h>

#include <cstdlib>
#include <ctime>
#include <utility>

const juce::String TheApp::applicationName { "Lyrevale Pro 5" };
const juce::String TheApp::applicationVersion { "5.2.00" };
const juce::String TheApp::buildDate { LYREVALE_BUILD_DATE };
const juce::String TheApp::videoFilePattern { FileKinds::videoFilePattern };

// Installs process-wide hooks that other code reaches without a TheApp reference: the
// look-and-feel, the AppContext instance, the export dialog and the device selector. The
// look-and-feel is a member of this object, so the destructor has to withdraw it before the member
// dies.
TheApp::TheApp()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    AppContext::setInstance (this);
    UserDialogs::setExportAudioDialog (&ExportAudioDialog::ShowDialog);
    AudioDeviceSelectorFactory::install (&myAudioDeviceSelectorComponent::createForApplication);
}

// Repeats part of the teardown in shutdown() for members that are still there, such as after an
// exit that skipped it. Resetting an empty pointer does nothing, but controllers.shutdown() runs
// in both places, so it has to tolerate a second call.
TheApp::~TheApp()
{
    // Normally gone with shutdown(); the menu model leaves the command manager before that goes.
    mainWindow.reset();
    menuModel.reset();

    // The controllers were given raw pointers to both connection managers in
    // createConnectionManagers(), so they are shut down before the managers are deleted.
    controllers.shutdown();
    midiConnections.reset();
    oscConnections.reset();
    midiMapper.reset();

    // The grid follows the time-signature model, which is built after it and so destroyed first.
    beats.setTimeSignatureModel (nullptr);
    theme.reset();
    appSettings.reset();
    AudioDeviceSelectorFactory::install (nullptr);
    AppContext::setInstance (nullptr);

    // Clears the default only if it is still this object's own. After a normal shutdown() it has
    // already been replaced, and another look-and-feel set by someone else is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

const juce::String TheApp::getApplicationName()
{
    return applicationName;
}

const juce::String TheApp::getApplicationVersion()
{
    return applicationVersion;
}

bool TheApp::moreThanOneInstanceAllowed()
{
    // Every start is an independent process; nothing is forwarded between instances.
    return true;
}

void TheApp::getSettingsFileOptions (juce::PropertiesFile::Options& options)
{
    options = AppSettings::getDefaultOptions();
}

//==============================================================================
void TheApp::initialise (const juce::String&)
{
    // The log comes first so that each later step can write to it. The signal watcher follows
    // before the slow steps; a signal handled while there is no main window makes
    // systemRequestedQuit() quit directly, as no song can be waiting to be saved.
    createLogFile();
    dbgStreamForCout().redirectStandardOutput();

    // Ctrl+C, a logout or `kill` quits like the user does, asking about unsaved changes first; a
    // second Ctrl+C while that is asked quits without saving.
    terminationWatcher = std::make_unique<TerminationSignalWatcher> (
        [this]
        {
            juce::Logger::writeToLog ("Termination signal received");
            systemRequestedQuit();
        },
        []
        {
            juce::Logger::writeToLog ("Termination signal received again: quitting without saving");
            quit();
        });

    juce::PropertiesFile::Options options;
    getSettingsFileOptions (options);

    // The marker is written before the settings are loaded, for two reasons: a failure during
    // loading leaves it behind for the next start to find, and loadAppSettings() asks
    // startupRecovery whether the user chose a reset, which must be known by then.
    logSystemDescription();
    writeStartupMarker (options);
    timeSliceThread.startThread();

    juce::Logger::writeToLog ("Loading AppSettings...");
    // initialiseDataModels() and initialiseAudio() dereference appSettings without a check, so the
    // settings have to be loaded before either runs.
    loadAppSettings();
    juce::Logger::writeToLog ("    ...loaded");

    // Models come before audio because initialiseAudio() and createPlayer() fetch AudioDataModel
    // and TransportModel from the store, which is filled here.
    initialiseDataModels();
    initialiseAudio();

    // Nothing after this step runs without a player.
    if (!createPlayer())
        return;

    createMetronome();
    stems.makeQuillonBackend();
    stemController = std::make_unique<AudioStemController> (stems, dsp, metronome, pianoBar);
    // The player is told about the controller by raw pointer. shutdown() takes the listener off
    // again before it deletes the controller.
    player->addListener (stemController.get());
    createDspBridge();

    // Playlist playback moves on when a song ends and follows songs opened by other means.
    player->addListener (&playlists);
    audio.addListener (&playlists);
    // The playlists use the time-slice thread, which was started above. In shutdown() they are
    // closed before stopBackgroundWork() stops that thread.
    playlists.initialise (this, &timeSliceThread);
    // The window receives the raw player pointer, so it is created after the player and destroyed
    // before it. This step also registers the commands, which the connection managers and the key
    // mappings below build on.
    createMainWindow();
    createConnectionManagers();

    tooltipWindow.setMillisecondsBeforeTipAppears (1200);
    // Runs after the commands were registered in createMainWindow(): JUCE gives a command its
    // default keys on registration, so mappings loaded earlier could be overwritten by the
    // defaults.
    appSettings->loadKeyMappings();

    // Defers handleAsyncUpdate() to the message loop, so that dialogs and the first song open
    // after initialise() has returned. The early return above skips this, and a start without a
    // player therefore opens nothing.
    triggerAsyncUpdate();
}

void TheApp::createLogFile()
{
    // Keeps a logger that is already installed. logOpened then stays false, and pruneLogFiles()
    // will neither close a log nor prune the folder at exit.
    if (juce::Logger::getCurrentLogger() != nullptr)
        return;

    const auto folder = SettingsFolders::getLogsFolder (AppSettings::getDefaultSettingsFile());
    auto fileLogger = logFiles.createDateStampedLogger (folder, applicationName + " " + applicationVersion +
                                                                    "  ---  Build date: " + buildDate);
    if (fileLogger == nullptr)
        return;

    // Must be made before the logger is moved away below, since fileLogger is empty afterwards.
    // The mark is held for the whole run and released at the end of pruneLogFiles().
    logInUseMark = std::make_unique<LogFiles::InUseMark> (fileLogger->getLogFile());

    // Installed through the closable logger, so that a job still logging when the log is closed at
    // shut-down never reaches a deleted file logger.
    ClosableLogger::instance().open (std::move (fileLogger));
    // Tells pruneLogFiles() that this object opened the log and is therefore the one to close it.
    logOpened = true;
    juce::Logger::setCurrentLogger (&ClosableLogger::instance());
}

void TheApp::logSystemDescription()
{
    using Stats = juce::SystemStats;
    juce::Logger::writeToLog (Stats::getOperatingSystemName());
    juce::Logger::writeToLog ("CPU: " + juce::String (Stats::getCpuSpeedInMegahertz()) +
                              "MHz  Cores: " + juce::String (Stats::getNumCpus()) + "  " +
                              juce::String (Stats::getMemorySizeInMegabytes()) + "MB");
    juce::Logger::writeToLog (SystemInfo::logSystemInfo());
}

// Leaves a marker in the settings folder that a completed start or an orderly exit removes; one
// still there at the next start means the previous start failed. The reset callback captures
// nothing, because at this point appSettings does not exist yet: resetSettings() works on the
// settings file by its path alone.
void TheApp::writeStartupMarker (const juce::PropertiesFile::Options&)
{
    const auto settingsFile = AppSettings::getDefaultSettingsFile();
    startupRecovery.writeStartupMarker (settingsFile.getParentDirectory(), settingsFile, getUserDialogs(),
                                        [] { resetSettings(); });
}

// Builds appSettings through the loader, which receives the reset choice made at the marker step
// and a callback for the import question. The theme object is made here too, but its file is read
// later by loadTheme(), called from initialiseAudio().
void TheApp::loadAppSettings()
{
    juce::PropertiesFile::Options options;
    getSettingsFileOptions (options);

    SettingsLoader loader (options, AppSettings::getDefaultSettingsFile());
    loader.settingsWereReset = startupRecovery.wasSettingsResetChosen();
    loader.askToImportExistingSettings = [this]
    {
        return getUserDialogs().askOkCancel (
            juce::translate ("Import Existing Settings?"),
            juce::translate ("We detected an existing install of Lyrevale.\n\n"
                             "Would you like to import your settings from that install?"),
            juce::translate ("Yes"), juce::translate ("No"));
    };
    loader.load (appSettings);
    // Kept until the first loop turn, when showPreviousStartupProblems() tells the user where the
    // unreadable files went.
    unreadableSettingsFiles = loader.getKeptAsideFiles();

    // The theme starts from the look-and-feel's colours; its file is loaded with the audio.
    theme = std::make_unique<AppTheme> (true);
}

// Needs both appSettings and theme, so it cannot run before loadAppSettings() has finished.
void TheApp::loadTheme()
{
    AppLookAndFeel::setMarkerTracksScale (appSettings->getMarkerTracksScaleFactor());

    juce::Logger::writeToLog ("Loading theme...");
    theme->loadTheme (appSettings->appSettings[IDs::ThemeFilename].toString());
    juce::Logger::writeToLog ("    ...loaded");
}

void TheApp::setMarkerColourPalette (const std::vector<juce::Colour>& colours)
{
    lookAndFeel.setMarkerColourPalette (colours);
}

// Moves the settings file aside and falls back to deleting it when the move fails; if that fails
// as well, the problem is logged and the file stays. A missing file means there is nothing to do.
// It changes the file alone: an AppSettings object that is already loaded keeps its values.
void TheApp::resetSettings()
{
    const auto settingsFile = AppSettings::getDefaultSettingsFile();
    if (settingsFile.existsAsFile())
    {
        juce::Logger::writeToLog ("Resetting the settings file...");

        // The file holds the user's own key mappings, label-colour schemes and controller mappings,
        // and a reset also follows a failure the user did not choose: it is put aside, not deleted.
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
        // A file "Name.ext" reset at time stamp S becomes "Name-reset-S.ext" in the same folder.
        // The stamp is exact to the second, and getNonexistentSibling() picks a numbered name when
        // that one is taken, so two resets within a second do not overwrite each other.
        const auto kept = settingsFile
                              .getSiblingFile (settingsFile.getFileNameWithoutExtension() + "-reset-" + stamp +
                                               settingsFile.getFileExtension())
                              .getNonexistentSibling();
        if (settingsFile.moveFileTo (kept))
            juce::Logger::writeToLog ("  The settings file was kept as: " + kept.getFullPathName());
        else if (!settingsFile.deleteFile())
            juce::Logger::writeToLog ("  Unable to reset the settings file: " + settingsFile.getFullPathName());
    }
}

// Works in two passes: first each model is added to the store, then the models are connected to
// one another and given their settings. A new model belongs in the first pass before any
// connectModels() call that may look it up.
void TheApp::initialiseDataModels()
{
    // Every model is registered before any of them looks another up by name.
    juce::Logger::writeToLog ("Initializing data models...");
    dataModelStore.add (dsp);
    dataModelStore.add (transport);
    dataModelStore.add (metronome);
    dataModelStore.add (audio);
    dataModelStore.add (audioThumbnails);
    dataModelStore.add (beats);
    dataModelStore.add (chords);
    dataModelStore.add (sections);
    dataModelStore.add (timeSignatures);
    dataModelStore.add (notes);
    dataModelStore.add (viewArea);
    dataModelStore.add (phraseTrainer);
    dataModelStore.add (keyTrainer);
    dataModelStore.add (stems);
    dataModelStore.add (songInfo);
    dataModelStore.add (lyrics);
    dataModelStore.add (playlists);
    dataModelStore.add (pianoBar);
    dataModelStore.add (multiMidiPlayer);
    dataModelStore.add (synthFactory);
    dataModelStore.add (controllers);
    dataModelStore.add (pitch);
    dataModelStore.add (songSheet);

    transport.connectModels();
    markerLabelSets.createLabelSets (appSettings->markerLabelSets);
    sections.connectToBeats();
    transport.loadSpacebarPlaysFromLast();
    audio.connectModels();
    timeSignatures.connectModels();
    keyTrainer.connectModels();
    metronome.connectModels();
    phraseTrainer.connectModels();
    pianoBar.connectModels();
    pianoBar.setChordSource (&chordPianoSource);
    viewArea.connectModels();
    songInfo.connectModels();
    {
        // The pitch model gets pointers to other models, which pitch.disconnectModels() ends in
        // shutdown(). Tempo and tuning are passed as functions, so each call reads the value of
        // that moment and not the one at connection time.
        PitchDataModel::Connections pitchConnections;
        pitchConnections.stems = &stems;
        pitchConnections.audio = &audio;
        pitchConnections.labels = StemsDataModel::getStemsLabelSet();
        pitchConnections.tempo = [this] { return beats.getAvgBpm(); };
        pitchConnections.tuningCents = [this] { return dsp.tuningCents.get(); };
        pitch.connectModels (std::move (pitchConnections));
        // The 7 applies when the settings hold no MIDI export options yet.
        pitch.setMidiExportOptions ((int) appSettings->appSettings.getProperty (IDs::MidiExpOptions, 7));
    }
    // Holds on to the pitch model and the piano bar, so shutdown() deletes it before it shuts down
    // the piano bar's audio.
    pitchPianoSource = std::make_unique<PitchPianoSource> (pitch, pianoBar, &chords);
    controllers.initialise();
    lyrics.initialise();
    // The work area is looked up at each call and not captured, because the main window is created
    // later than this and deleted earlier than the lyrics model. Without a window the request has
    // no effect.
    lyrics.onShowLyricLane = [this]
    {
        if (auto* workArea = findWorkArea())
            workArea->setTrackVisible (WorkAreaLayout::lyricLane, true);
    };

    // The lyrics service is the deployment's; without one there is no download.
    {
        const auto deployment = DeploymentConfig::loadForInstalledSettings();
        LrcLibDownloader::Service service;
        service.address = deployment.lyricsService;
        service.makerSite = deployment.website;
        lyrics.setService (service);
    }
    // The last entry supplies the song name on demand. It gives an empty string while no song is
    // shown, which includes the time before the main window exists and the time from shutdown()
    // on.
    songSheet.initialise ({ appSettings->songSheet, &audio, &songInfo, &beats, &chords, &sections,
                            [this]
                            {
                                auto* document = getShownSongDocument();
                                return document != nullptr ? document->getSongName() : juce::String();
                            } });

    juce::Logger::writeToLog ("    ...initialized");
}

// Builds both managers and the command mapper on child trees of appSettings->externalConnections,
// creating children that are missing. A ValueTree is a shared handle, so changes made through
// these children are changes to the settings' own tree.
void TheApp::createConnectionManagers()
{
    auto& connections = appSettings->externalConnections;
    juce::Logger::writeToLog ("Initializing Midi connections...");
    midiConnections = std::make_unique<MidiConnectionManager> (
        connections.getOrCreateChildWithName (ConnIDs::MidiConnectionsDefs, nullptr));
    juce::Logger::writeToLog ("Initializing OSC connections...");
    oscConnections = std::make_unique<OscConnectionManager> (
        connections.getOrCreateChildWithName (ConnIDs::OscConnectionDefs, nullptr));
    // Hands over raw pointers to the managers. This is why the teardown calls
    // controllers.shutdown() before it resets them.
    controllers.initOscReceiver (midiConnections.get(), oscConnections.get(), commandManager);

    juce::Logger::writeToLog ("Initializing MidiToCommandMapper...");
    auto map = connections.getOrCreateChildWithName (ConnIDs::MidiToCommandMap, nullptr);
    // A saved map that makes the mapper's constructor throw must not stop the start. The handler
    // removes that map from the settings tree, so getOrCreateChildWithName() then makes a new
    // empty one and the mapper is built on that. The price is that the user's saved command
    // mappings are gone.
    try
    {
        midiMapper = std::make_unique<MidiToCommandMapper> (map, *midiConnections, commandManager);
    }
    catch (...)
    {
        juce::Logger::writeToLog ("ERROR: failed to initialize MidiToCommandMapper..");
        connections.removeChild (map, nullptr);
        midiMapper = std::make_unique<MidiToCommandMapper> (
            connections.getOrCreateChildWithName (ConnIDs::MidiToCommandMap, nullptr), *midiConnections, commandManager);
    }
    midiConnections->setCommandMapper (midiMapper.get());
    // A static hook that captures this object, so shutdown() sets it back to null before the
    // managers it leads to are destroyed.
    MidiOscMessageEditor::showConnectionEditors = [this] (int tab) { showExternalConnectionsTab (tab); };
    juce::Logger::writeToLog ("    ...completed Midi and OSC initialization");
}

void TheApp::showExternalConnections()
{
    showExternalConnectionsTab (ConnectionEditors::getLastTab (appSettings.get()));
}

// Opens at most one connections window. A call while one is open does nothing, so the open window
// also stays on its present tab. The null checks cover calls before createConnectionManagers() or
// after shutdown(), when there is nothing to edit.
void TheApp::showExternalConnectionsTab (int tab)
{
    if (externalConnectionsWindow != nullptr || midiConnections == nullptr || oscConnections == nullptr ||
        midiMapper == nullptr)
        return;
    externalConnectionsWindow =
        ConnectionEditors::ShowEditor (tab, { *midiConnections, *midiMapper, *oscConnections, appSettings.get() });
}

// Creates the engine first, because the file opener and the synthesisers use its format manager.
// Needs the models in the store and the loaded settings and theme.
void TheApp::initialiseAudio()
{
    juce::Logger::writeToLog ("Initializing audio...");
    audioEngine = std::make_unique<AudioEngine>();
    multiMidiPlayer.connectModels();

    fileOpener = std::make_unique<FileOpener> (static_cast<FileOpener::Host&> (*this),
                                               dataModelStore.get<AudioDataModel>(), audioEngine->getFormatManager());

    // The master volume belongs to the application, not to a song.
    const auto masterVolume = juce::jlimit (0.0f, 1.0f, appSettings->getMasterVolume());
    // The stored volume has been limited to 0 to 1 above, so a saved 1.4 becomes 1.0 and a saved
    // -0.2 becomes 0.0. The model is assigned only when the value differs. shutdown() writes the
    // current volume back to the settings.
    if (dsp.masterVolume.get() != masterVolume)
        dsp.masterVolume = masterVolume;

    loadTheme();

    const auto songFolder = appSettings->getSongDir();
    if (!songFolder.isDirectory())
        songFolder.createDirectory();

    // Leads to songInfoChanged(), which waits for a newly opened song's information before it
    // chooses a side panel page.
    songInfo.addListener (this);

    // A missing device does not stop the start; the first loop turn reports it.
    const auto savedDeviceState = appSettings->getAudioDeviceState();
    audioEngine->initialiseAudioDevice (savedDeviceState.get());

    // Every synthesiser reads its samples through the engine's formats; the piano's are made next.
    synthFactory.setFormatManager (&audioEngine->getFormatManager());

    // The on-screen piano sounds through the same device, beside the song player.
    if (auto* deviceManager = audioEngine->getDeviceManager())
        pianoBar.setDeviceManager (*deviceManager);

    juce::Logger::writeToLog ("    ...audio initialized");
}

// Returns false when the player cannot be built; initialise() then stops at once. The steps after
// it dereference player without a check and rely on this result.
bool TheApp::createPlayer()
{
    juce::Logger::writeToLog ("Initializing player...");

    try
    {
        auto& transportModel = dataModelStore.get<TransportModel>();
        auto& audioModel = dataModelStore.get<AudioDataModel>();
        player = std::make_unique<SongAudioPlayer> (*audioEngine, audioModel, transportModel);
    }
    catch (...)
    {
        // Leaves the members that depend on the player unset as well. shutdown() still runs after
        // this failure, which is why it checks player, stemController and midiConnections before
        // using them.
        player.reset();
        juce::Logger::writeToLog ("Error Initializing Audio Player.");
        getUserDialogs().showNotice (
            juce::translate ("Fatel error initializing audio player"),
            juce::translate ("Try restarting Lyrevale and select an audio device from Settings."),
            juce::translate ("OK"));
        // Puts the settings file aside so that the next start does not read the same settings
        // again, then asks the message loop to end.
        resetSettings();
        quit();
        return false;
    }

    juce::Logger::writeToLog ("    ...initialized");
    return true;
}

// Plugs the click source and the note tracks into the player. Both are passed by raw pointer, and
// shutdown() sets them to null in the player before anything is deleted.
void TheApp::createMetronome()
{
    metronomeSource = std::make_unique<MetronomeAudioSource>();
    metronomeController = std::make_unique<MetronomeController> (*metronomeSource);
    player->getDspProcessor().setMetronomeSource (metronomeSource.get());

    // The note tracks sound beside the song, at the place the processing chain has reached.
    multiMidiPlayer.setPlaybackPositionSource ([this] { return player->getProcessedPosition(); });
    // The position function set above uses player without a check, so it must be taken away before
    // the player is deleted; shutdown() does this with setPlaybackPositionSource (nullptr).
    player->setMidiPlayerSource (&multiMidiPlayer);
}

void TheApp::createDspBridge()
{
    // From here on every change of the playback settings, the song audio and the transport reaches
    // the player's processor as a command.
    dspCommunicator = std::make_unique<DspCommunicator> (player->getDspProcessor(), audio, dsp, transport);
}

// Returns false when there is no engine, before initialiseAudio() or after shutdown(). The
// listener was then not registered, and the caller has to try again later if it still wants the
// events.
bool TheApp::addAudioEngineListener (AudioEngineListener* listener)
{
    if (audioEngine == nullptr)
        return false;

    audioEngine->addListener (listener);
    return true;
}

void TheApp::removeAudioEngineListener (AudioEngineListener* listener)
{
    if (audioEngine != nullptr)
        audioEngine->removeListener (listener);
}

juce::AudioIODevice* TheApp::getCurrentAudioDevice()
{
    return audioEngine != nullptr ? audioEngine->getCurrentAudioDevice() : nullptr;
}

// Registers the commands, then builds the menu model on them, then the window on both. The
// handlers installed afterwards look the window up at each call and do nothing without one,
// because songDocumentServices may still call them once the window has been deleted.
void TheApp::createMainWindow()
{
    juce::Logger::writeToLog ("Creating main window...");
    commandManager.registerAllCommandsForTarget (this);
    menuModel = std::make_unique<MainMenuModel> (commandManager, static_cast<MainMenuModel::Host&> (*this));
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandManager, player.get(), menuModel.get());
    songDocumentServices.setPlayCommand ([this] { executePlayCommand(); });
    songDocumentServices.setTrackHiddenFlagsHandler (
        [this] (bool beats, bool chords, bool sections, bool key, bool lyrics)
        {
            // Inside this lambda beats, chords, sections and lyrics are the flags passed in; they
            // hide the data models of the same names.
            if (auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr)
                content->enableLaneGroups (beats, chords, sections, key, lyrics);
        });
    songDocumentServices.setSongLoadedHandler (
        [this] (SongDocument& document, double)
        {
            const auto child = [&document] (const juce::Identifier& type) { return document.getOrCreateSongChild (type); };
            // Children are fetched with getOrCreateSongChild(), so a song that lacks one of them
            // still hands the song sheet a usable tree. The audio length comes from the Beats
            // child when it has that property and from the audio model otherwise.
            songSheet.setSongData (document.getSongTree(), child (IDs::Sections), child (IDs::Beats), child (IDs::Tonal),
                                   child (IDs::TimeSigs), child (IDs::Lyric), child (IDs::Markers),
                                   (double) child (IDs::Beats).getProperty (IDs::audioLength, audio.getAudioLength()));
        });
    songDocumentServices.setSongSheetStatusHandler (
        [this] (const juce::String& status)
        {
            auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
            auto* workspace = content != nullptr ? content->getWorkspace() : nullptr;
            // The cast gives null when the panels hold no viewer or one of another type, and the
            // status text is then dropped.
            if (auto* viewer = workspace != nullptr ? dynamic_cast<SongSheetViewer*> (
                                                          workspace->getMainPanels().getSongSheetViewer())
                                                    : nullptr)
            {
                // An empty text means that the message is to be removed, not that an empty one is
                // shown.
                if (status.isEmpty())
                    viewer->clearStatusMessage();
                else
                    viewer->setStatusMessage (status);
            }
        });
    juce::Logger::writeToLog ("    ...created");
}

void TheApp::executePlayCommand()
{
    if (auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr)
        content->startPlaying();
}

//==============================================================================
void TheApp::handleAsyncUpdate()
{
    // Second stage of the start, run from the message loop. It seeds std::rand() once per run, so
    // that the random sequence differs between starts.
    std::srand ((unsigned int) std::time (nullptr));
    // Comes before the version check on purpose: if this opens a modal box, the count of modal
    // components below is no longer zero and the automatic check is left out for this start.
    showPreviousStartupProblems();

    // Any text in "DontAskIfAutoUpdate" ("0" too) turns the automatic check off.
    if (!appSettings->getDontAskIfAutoUpdate() &&
        juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
    {
        juce::Logger::writeToLog ("Checking for new version...");
        // False marks the check as one the user did not ask for.
        startVersionCheck (false);
    }

    openFileAtStart();
    reportMissingAudioDevice();

    if (appSettings->appSettings.getProperty (IDs::KaraokeShown, false))
        showKaraokeWindow (true);

    // The main component is set as a raw pointer, so shutdown() sets the first target to null
    // before the window is deleted.
    commandManager.setFirstCommandTarget (mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr);

    // The tip is posted and not shown directly, so it comes after this turn's work. Another dialog
    // may open in between, which is why showProjectFilesTip() counts the modal components again.
    // The weak reference covers an application that is gone by then.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 &&
        appSettings->shouldShowTip (projectFilesTipId))
        juce::MessageManager::callAsync (
            [app = juce::WeakReference<TheApp> (this)]
            {
                if (app != nullptr && !app->isShuttingDown())
                    app->showProjectFilesTip();
            });

    // The watch starts before the timer, because a tick that finds the watch inactive stops the
    // timer. From here timerCallback() runs every 100 ms until the start counts as completed.
    startupRecovery.startWatch();
    startTimer (100);
}

// Collects what the choice depends on and leaves the decision to StartupFileChoice: the
// command-line file, whether the last start failed, the Shift key, the first recent file and the
// load-last-song setting. Opening nothing is a valid result.
void TheApp::openFileAtStart()
{
    StartupFileChoice::Inputs inputs;
    inputs.commandLineFile = commandLineFile;
    inputs.parameters = getCommandLineParameterArray();
    inputs.workingDirectory = juce::File::getCurrentWorkingDirectory();
    inputs.previousStartFailed = startupRecovery.didPreviousStartFail();
    inputs.shiftHeld = FileOpener::isShiftHeld();
    inputs.firstRecentFile = appSettings->recentFiles.getFile (0);
    inputs.loadLastSong = appSettings->getLoadLastSong();

    const auto choice = StartupFileChoice::choose (inputs);
    if (inputs.previousStartFailed)
        juce::Logger::writeToLog ("Previous startup failed. Skipping automatic loading of the last song.");

    if (!choice.shouldOpen)
        return;

    // A crash while this song loads names it at the next start; a failed note does not stop the opening.
    if (choice.fromRecentList && startupRecovery.hasMarker())
        startupRecovery.recordAutoLoadFile (choice.file);

    openFile (choice.file.getFullPathName());
}

void TheApp::reportMissingAudioDevice()
{
    if (getCurrentAudioDevice() != nullptr)
        return;

    // The callback captures nothing and looks the application up when it runs, since the box can
    // be answered after a quit has begun.
    getUserDialogs().showNoticeThen (
        juce::translate ("Audio Error"), juce::translate ("Failed to initialize an audio device"), {},
        []
        {
            // The audio settings open once the box is gone, unless the
            // application is already shutting down.
            if (auto* app = getTheApp(); app != nullptr && !app->isShuttingDown())
                app->commandManager.invoke (juce::ApplicationCommandTarget::InvocationInfo (audioSettingsCommand),
                                            true);
        });
}

void TheApp::showPreviousStartupProblems()
{
    // The settings are passed as a function and not as a pointer. An answer that arrives during or
    // after the exit then gets null and not an AppSettings object that has been deleted.
    startupRecovery.showPreviousStartupProblems (getUserDialogs(), appSettings->getLoadLastSong(),
                                                 []() -> AppSettings*
                                                 {
                                                     auto* app = getTheApp();
                                                     return app != nullptr && !app->isShuttingDown()
                                                                ? app->getAppSettings()
                                                                : nullptr;
                                                 });

    if (!unreadableSettingsFiles.isEmpty())
    {
        juce::StringArray paths;
        for (const auto& file : unreadableSettingsFiles)
            paths.add (file.getFullPathName());
        getUserDialogs().showNotice (juce::translate ("Settings Not Read"),
                                     juce::translate ("Lyrevale could not read its settings file and started with "
                                                      "default settings. The unreadable file was kept as:") +
                                         "\n\n" + paths.joinIntoString ("\n"),
                                     juce::translate ("OK"));
    }
}

void TheApp::timerCallback()
{
    // Each tick reports whether a song is still loading, so that the recovery can take it into
    // account when it decides that the start is over. Once it returns true, the marker is removed
    // and a later crash is not taken for a failed start.
    if (startupRecovery.countIdleTick (mainWindow != nullptr && mainWindow->hasPendingSong()))
    {
        juce::Logger::writeToLog ("Startup completed.");
        removeStartupMarker();
    }

    // Checked after the tick was counted, so the tick that completes the start can also stop the
    // timer.
    if (!startupRecovery.isWatchActive())
        stopTimer();
}

void TheApp::removeStartupMarker()
{
    startupRecovery.removeStartupMarker();
}

//==============================================================================
void TheApp::shutdown()
{
    juce::Logger::writeToLog ("Shutting down...");
    // A user may quit before the start-up watch has finished. Removing the marker here keeps that
    // orderly exit from being reported as a failed start next time.
    removeStartupMarker();
    // Destroying the watcher puts back the signal handlers that were there before initialise(), so
    // a signal during the rest of the exit no longer reaches this object.
    terminationWatcher.reset();

    // Neither the start-up watch nor a first loop turn that has not run yet may act from here on.
    stopTimer();
    cancelPendingUpdate();

    // Has to happen while both the model and the settings exist; appSettings is deleted near the
    // end of this method.
    if (appSettings != nullptr)
        appSettings->setMasterVolume (dsp.masterVolume.get());

    // Set before any window is closed. The karaoke window's close callback then leaves
    // KaraokeShown as it is, so a window open at exit opens again at the next start. The flag also
    // makes getShownSongDocument() return null and lets late video results be dropped.
    shuttingDown = true;
    commandManager.setFirstCommandTarget (nullptr);
    songInfo.removeListener (this);

    // Tool windows remember their places in the settings, which are still there. The About and
    // audio settings dialogs are centred over the main window, and the audio settings listen to
    // the device manager, so they go with the windows.
    keyboardHelpWindow.reset();
    karaokeWindow.reset();
    barEditorWindow.reset();
    aboutWindow.deleteAndZero();
    // MIDI input stops before the windows go; the connections window edits the managers.
    if (midiConnections != nullptr)
        midiConnections->shutdown();
    // The hook captured this object and leads to the connection managers, which are deleted
    // further down.
    MidiOscMessageEditor::showConnectionEditors = nullptr;
    externalConnectionsWindow.deleteAndZero();
    AudioSettingsDialog::close();
    SettingsDialog::close();
    // The window holds raw pointers to the menu model and the player, so it goes before both.
    mainWindow.reset();
    menuModel.reset();

    // The playlists' tag reader leaves the time-slice thread before it stops.
    playlists.shutdown();
    // Undoes the two addListener() calls made in initialise(). The player may be missing when its
    // creation failed; the audio model is a member and still there.
    audio.removeListener (&playlists);
    if (player != nullptr)
        player->removeListener (&playlists);

    // Controller markers stop playing before their connections go.
    controllers.shutdown();
    midiConnections.reset();
    oscConnections.reset();
    midiMapper.reset();

    // The stem controller listens to the player and drives the models that feed its processor; it
    // leaves before the player does rather than with the destructor, so no player notification can
    // reach a controller whose processor is already gone.
    if (player != nullptr && stemController != nullptr)
        player->removeListener (stemController.get());
    stemController.reset();

    // The piano bar leaves the other models, and its synthesisers leave the device manager's
    // callbacks, while the device manager still exists (the engine goes further down).
    pitchPianoSource.reset();
    pianoBar.shutdownAudio();

    // The clicks and the note tracks leave the audio path before the player goes.
    if (player != nullptr)
    {
        player->getDspProcessor().setMetronomeSource (nullptr);
        player->setMidiPlayerSource (nullptr);
    }
    multiMidiPlayer.setPlaybackPositionSource (nullptr);
    multiMidiPlayer.disconnectModels();
    pitch.disconnectModels();

    // The synthesisers read their samples through the engine's formats, which go with the engine.
    synthFactory.setFormatManager (nullptr);

    // The bridge feeds the player's processor from the models' changes; it stops listening before
    // that processor goes rather than with the destructor, so no model change reaches a deleted one.
    dspCommunicator.reset();
    metronomeController.reset();
    player.reset();

    // The file opener reads through the engine's formats.
    fileOpener.reset();
    if (audioEngine != nullptr)
    {
        audioEngine->shutdown();
        audioEngine.reset();
    }

    // Comes after the audio objects and before the settings, which running jobs may still read.
    stopBackgroundWork();

    // Only now has everything that could hold a synthesiser's samples gone, jobs included.
    SynthSampleCache::purge();

    theme.reset();
    appSettings.reset();
    // Takes the member look-and-feel out of use, so the destructor finds another default and
    // leaves it alone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    ColorMap::releaseSharedMaps();
    releaseSharedOrtEnv();

    // Has to be the last message: pruneLogFiles() detaches the logger as its first step.
    juce::Logger::writeToLog ("Shut down.");
    pruneLogFiles();
}

// Empties the time-slice thread before stopping it. The loop removes client 0 each time, as the
// remaining clients move down by one, and ends when none is left.
void TheApp::stopBackgroundWork()
{
    // No worker may outlive the models and settings it reads, which go next.
    while (timeSliceThread.getNumClients() > 0)
        timeSliceThread.removeTimeSliceClient (timeSliceThread.getClient (0));
    abortJobs ({});
    // Waits up to five seconds for the thread to end by itself; JUCE stops it by force after that.
    timeSliceThread.stopThread (5000);
}

// Closes this run's log and then deletes old ones. The order matters: the logger is detached first
// so that nobody writes to it, the folder is read while the logger exists, and the file is closed
// before the folder is pruned.
void TheApp::pruneLogFiles()
{
    juce::Logger::setCurrentLogger (nullptr);
    // Reads the flag and clears it in one step, so a second call ends here. It also ends here when
    // createLogFile() did not open the log itself.
    if (!std::exchange (logOpened, false))
        return;

    auto closed = ClosableLogger::instance().close();
    if (closed == nullptr)
        return;

    // This run's own log stays marked while the folder is pruned, so it is never among the deleted.
    const auto folder = closed->getLogFile().getParentDirectory();
    closed.reset();
    logFiles.pruneLogFiles (folder, 10);
    logInUseMark.reset();
}

bool TheApp::isUserDragUnderWay()
{
    // The framework's record of a pressed button, checked against the window system's own state,
    // so that a release the framework never saw cannot hold the results back for good.
    return juce::Desktop::getInstance().getNumDraggingMouseSources() > 0 &&
           juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

juce::Component* TheApp::getMainWindowComponent()
{
    return mainWindow.get();
}

void TheApp::startVersionCheck (bool interactive)
{
    LatestVersionCheckerAndUpdater::getInstance().checkForNewVersion (interactive);
}

void TheApp::showAudioSettings (const juce::String& title)
{
    AudioSettingsDialog::show (*this, title);
}

void TheApp::showAboutWindow()
{
    aboutWindow = AboutWindow::launch (mainWindow.get());
}

void TheApp::showBarEditorForLoop()
{
    BarEditorInLoopRegion::ShowBarEditorForLoopedRegions (barEditorWindow);
}

// Returns null when the window, its main component or the workspace is missing, as happens during
// start and exit. Callers have to check at each use and should not keep the pointer past the
// window's life.
WaveformWorkArea* TheApp::findWorkArea()
{
    auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
    auto* workspace = content != nullptr ? content->getWorkspace() : nullptr;
    return workspace != nullptr ? &workspace->getMainPanels().getWorkArea() : nullptr;
}

ToolsPanel* TheApp::findToolsPanel()
{
    auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
    auto* workspace = content != nullptr ? content->getWorkspace() : nullptr;
    return workspace != nullptr ? dynamic_cast<ToolsPanel*> (
               &workspace->getMainPanels().getBottomPanel().getPage (BottomPanelContent::toolsPage))
                                : nullptr;
}

// The work area serves as a presence test alone; the object returned belongs to
// applicationCommands. Null therefore means that there is no place to show reference tracks at the
// moment.
ReferenceTrackHost* TheApp::getReferenceTracks()
{
    return findWorkArea() != nullptr ? &applicationCommands.getReferenceTracks() : nullptr;
}

void TheApp::showSettings()
{
    if (theme != nullptr)
        SettingsDialog::showSettings (*theme);
}

void TheApp::showKeyboardHelp()
{
    KeyboardHelpWindow::show (keyboardHelpWindow);
}

// Opens, raises or closes the lyrics window and records the state in KaraokeShown, which
// handleAsyncUpdate() reads at the next start. A call with true while the window is open brings it
// to the front and creates no second one.
void TheApp::showKaraokeWindow (bool show)
{
    if (!show)
    {
        karaokeWindow.reset();
        appSettings->appSettings.setProperty (IDs::KaraokeShown, false, nullptr);
        return;
    }

    if (karaokeWindow != nullptr)
    {
        karaokeWindow->toFront (true);
        return;
    }

    auto content = std::make_unique<KaraokeWindow> (lyrics, &songInfo, &sections, "LyWin",
                                                    std::vector<int> { 10, 16, 24, 36, 48, 60, 96 }, true, 36,
                                                    KaraokeWindow::blackScheme);
    content->setSize (600, 500);
    // The holder karaokeWindow is passed in and not assigned here; it is what the test above and
    // shutdown() look at.
    new FloatingToolWindow (
        "Karaoke Lyrics", "KaraokePos", std::move (content), karaokeWindow, true, 600, 500, 200, 120, 4000, 3000,
        false,
        [this]
        {
            // Runs when the window closes. Only a close outside shutdown() counts as the user's
            // wish to keep it closed, so KaraokeShown stays true when the application ends with
            // the window open.
            if (appSettings != nullptr && !shuttingDown)
                appSettings->appSettings.setProperty (IDs::KaraokeShown, false, nullptr);
        },
        false, true, true, true, std::nullopt);
    appSettings->appSettings.setProperty (IDs::KaraokeShown, true, nullptr);
}

//==============================================================================
void TheApp::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // The three sources listed here are the same three that getCommandInfo() and perform() try. A
    // command added to one of these methods but not the others would be listed without working, or
    // the reverse.
    juce::JUCEApplication::getAllCommands (commands);

    for (const auto id : CommandTable::getApplicationCommands())
        commands.add (id);

    StemsDataModel::addStemMixerCommands (commands);
}

void TheApp::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // Read once and shared by the steps below, so they describe the command from the same state.
    const auto state = CommandStateReader::read (*this);

    // Asks the application's commands first, then the stem mixer's, then the framework's; the
    // first that knows the ID fills in the result. The first two receive the count-in state as an
    // argument. The framework's commands know nothing of it, so they are deactivated at the end of
    // the method.
    if (applicationCommands.getCommandInfo (commandID, state, result))
        return;

    if (StemsDataModel::getStemMixerCommandInfo (commandID, result, state.countInRunning))
        return;

    juce::JUCEApplication::getCommandInfo (commandID, result);

    // No command can be triggered while a count-in is on screen.
    if (state.countInRunning)
        result.setActive (false);
}

bool TheApp::perform (const InvocationInfo& info)
{
    // Stays empty for an ordinary menu or key invocation. It holds a value only when the caller
    // asks for a definite on or off state.
    std::optional<bool> explicitState;

    // The explicit-state method is compared as an int because it is a value of the application's
    // own. With it, isKeyDown does not describe a key but carries the wanted state: true for on,
    // false for off.
    if ((int) info.invocationMethod == CommandIDs::explicitStateInvocation)
        explicitState = info.isKeyDown;

    // Follows the same order as getCommandInfo(). The first handler that returns true ends the
    // search, and the framework gets what neither of them handled.
    if (applicationCommands.perform (info.commandID, explicitState))
        return true;

    if (stems.performStemMixerCommand (info.commandID, explicitState))
        return true;

    return juce::JUCEApplication::perform (info);
}

void TheApp::openWebPage (const juce::URL& page)
{
    getUserDialogs().openInBrowser (page);
}

void TheApp::resizeMainWindow (int width, int height)
{
    if (mainWindow != nullptr)
        mainWindow->setSize (width, height);
}

void TheApp::menuItemsChanged()
{
    if (menuModel != nullptr)
        menuModel->menuItemsChanged();

    commandManager.commandStatusChanged();
}

juce::RecentlyOpenedFilesList* TheApp::getRecentFiles()
{
    return appSettings != nullptr ? &appSettings->recentFiles : nullptr;
}

static WorkspaceComponent* findWorkspace (MainWindow* mainWindow)
{
    auto* content = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
    return content != nullptr ? content->getWorkspace() : nullptr;
}

SongSheetViewer* TheApp::findSongSheetViewer()
{
    auto* workspace = findWorkspace (mainWindow.get());
    return workspace != nullptr ? dynamic_cast<SongSheetViewer*> (workspace->getMainPanels().getSongSheetViewer())
                                : nullptr;
}

// An empty result means that there is no workspace to ask, which callers can tell apart from any
// viewer number.
std::optional<int> TheApp::getWorkAreaMainViewer()
{
    if (auto* workspace = findWorkspace (mainWindow.get()))
        return workspace->getMainViewerDisplaying();
    return std::nullopt;
}

// Three answers are possible: true and false for a viewer that is visible or hidden, and empty
// when there is no viewer.
std::optional<bool> TheApp::isSongSheetViewerShowing()
{
    if (auto* viewer = findSongSheetViewer())
        return viewer->isVisible();
    return std::nullopt;
}

void TheApp::addSongSheetViewerItems (juce::PopupMenu& menu)
{
    if (auto* viewer = findSongSheetViewer())
        buildSongSheetMenu (viewer->getSheet(), menu, &commandManager);
}

void TheApp::openRecentFile (int menuItemId)
{
    if (fileOpener != nullptr)
        fileOpener->openRecentFile (menuItemId);
}

void TheApp::selectSongFile()
{
    if (fileOpener != nullptr)
        fileOpener->selectSongFile();
}

void TheApp::selectMediaFile()
{
    if (fileOpener != nullptr)
        fileOpener->selectMediaFile();
}

//==============================================================================
bool TheApp::isVideoFile (const juce::File& file)
{
    return FileKinds::isVideoFile (file);
}

juce::AudioFormat* TheApp::findAudioFormatForFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    return AudioFormatRegistry::findFormatForFile (formats, file);
}

juce::AudioFormat* TheApp::findAudioFormatForFile (const juce::File& file)
{
    return audioEngine != nullptr ? findAudioFormatForFile (audioEngine->getFormatManager(), file) : nullptr;
}

// Turns an extraction error into a text for the user. The flag for missing audio is checked first,
// then the error text is searched without regard to case, and a general message is the fallback.
// The order decides when two conditions apply: a text with both "video duration limit" and
// "memory" gives the duration message.
juce::String TheApp::describeVideoImportError (const video::AudioMemoryExtractionResult& result)
{
    const auto details = result.getErrorText();

    if (result.noDecodableAudio)
        return juce::translate ("This video does not contain an audio track that Lyrevale can decode. "
                                "Choose a video with a supported audio track.") +
               "\n\n" + juce::translate ("Details: ") + details;

    // Depends on the wording of the extractor's error text, so the two have to be changed
    // together. The 30 minutes shown are written here and are not read from the extractor.
    if (details.containsIgnoreCase ("video duration limit"))
        return juce::translate ("Lyrevale can import videos up to ") + "30" +
               juce::translate (" minutes long. Choose a shorter video or split this video before importing it.");

    // An error such as "could not allocate buffer" contains "allocate" and ends up here. The
    // original text is added under "Details", so nothing is lost if the match was too broad.
    if (details.containsIgnoreCase ("memory") || details.containsIgnoreCase ("allocate"))
        return juce::translate ("There is not enough available memory to extract this video's audio. Close other "
                                "applications or choose a shorter video, then try again.") +
               "\n\n" + juce::translate ("Details: ") + details;

    return juce::translate ("Lyrevale could not decode this video's audio. The audio codec may not be supported "
                            "or the file may be damaged.") +
           "\n\n" + juce::translate ("Details: ") + details;
}

//==============================================================================
bool TheApp::CreateFromVideo (const juce::File& video, bool lookForExistingSong)
{
    return fileOpener != nullptr && fileOpener->createFromVideo (video, lookForExistingSong);
}

// True means that a job was queued, not that the import worked. Failures during extraction are
// reported later by handleVideoImportResult().
bool TheApp::startVideoImport (const juce::File& video)
{
    if (!isVideoFile (video) || mainWindow == nullptr || shuttingDown)
        return false;

    juce::Logger::writeToLog ("Extracting the audio of video: '" + video.getFullPathName() + "'");
    queueVideoImport (beginVideoImport (video, mainWindow->getCurrentDocument()), false);
    return true;
}

// Extracts the soundtrack of the open video song again. The song must be the one in the main
// window, because the result is installed in the shared audio model. False means that nothing was
// started, for example because the user cancelled the file search.
bool TheApp::ReextractVideoAudio (SongDocument& song, bool showVideo, const juce::String& previousSource)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mainWindow == nullptr || shuttingDown || mainWindow->getCurrentDocument() != &song || !song.isVideoSong())
        return false;

    // A path that is not absolute gives an empty File, since juce::File expects absolute paths.
    // The empty File does not exist on disk and so leads to the question below.
    const auto findSource = [&song]
    {
        const auto path = song.getSourceVideoFile (true);
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    };

    auto source = findSource();
    if (!source.existsAsFile())
    {
        if (!song.chooseSourceVideoFile (juce::translate ("Find the source video file...")))
            return false;
        // Read again because the user's choice has changed the path stored in the song.
        source = findSource();
    }

    juce::Logger::writeToLog ("Extracting the audio of video again: '" + source.getFullPathName() + "'");
    auto request = beginVideoImport (source, &song);
    request.showVideo = showVideo;
    request.previousSource = previousSource;
    queueVideoImport (request, true);
    return true;
}

void TheApp::ReextractVideoAudio()
{
    if (auto* song = getShownSongDocument())
        ReextractVideoAudio (*song);
}

// The earlier source travels with the request, so that a failed extraction can put the song back
// on it.
void TheApp::reextractVideoAudioReplacing (const juce::String& previousSource)
{
    if (auto* song = getShownSongDocument())
        ReextractVideoAudio (*song, false, previousSource);
}

TheApp::VideoImportRequest TheApp::beginVideoImport (const juce::File& video, SongDocument* song)
{
    VideoImportRequest request;
    // Raising the counter makes older requests stale. If video A gets number 1 and video B number
    // 2 before A has finished, A's result arrives with 1 against a counter of 2 and is dropped.
    request.generation = ++videoImportGeneration;
    request.video = video;
    request.song = song;
    // Remembered separately because request.song can become null when the song is deleted during
    // the extraction. Without this flag, that case would look the same as an import started with
    // no song open.
    request.hadSong = song != nullptr;
    return request;
}

// The job gets a copy of the request and a weak reference to the application, as it may finish
// after the application has gone. Both result handlers assert that they run on the message thread.
void TheApp::queueVideoImport (const VideoImportRequest& request, bool reextraction)
{
    auto job = std::make_unique<video::VideoImportTask> (
        request.video,
        [app = juce::WeakReference<TheApp> (this), request, reextraction] (video::AudioMemoryExtractionResult result)
        {
            if (app == nullptr)
                return;
            if (reextraction)
                app->handleVideoReextractionResult (request, std::move (result));
            else
                app->handleVideoImportResult (request, std::move (result));
        });
    launchJob (std::move (job), true, &jobPool);
}

bool TheApp::isVideoResultCurrent (const VideoImportRequest& request) const
{
    // A result is also dropped while another song is still loading, since it would otherwise
    // compete with the song the user has just chosen.
    if (request.generation != videoImportGeneration || shuttingDown || mainWindow == nullptr ||
        mainWindow->hasPendingSong())
        return false;

    // The song open now must be the one open when the import started (none then: none now).
    auto* current = mainWindow->getCurrentDocument();
    return request.hadSong ? (request.song != nullptr && current == request.song.get()) : current == nullptr;
}

void TheApp::handleVideoImportResult (const VideoImportRequest& request, video::AudioMemoryExtractionResult result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isVideoResultCurrent (request))
        return;

    const auto title = juce::translate ("Unable to Import Video");
    if (result.result.failed())
    {
        juce::Logger::writeToLog ("Video import failed: " + result.getErrorText());
        getUserDialogs().showNotice (title, describeVideoImportError (result), {});
        return;
    }

    // Start mode 2 is used when the settings are missing or ask for playback on load, and 0
    // otherwise.
    const auto startMode = appSettings == nullptr || appSettings->getOnAudioSongLoadedStartPlaying() ? 2 : 0;
    auto song = std::make_shared<SongDocument> (audio, juce::File(), startMode);
    if (const auto created = song->createFromVideo (request.video); created.failed())
    {
        getUserDialogs().showNotice (title, created.getErrorMessage(), {});
        return;
    }

    // The audio waits in this callback until the window reports the song as loaded, and it is
    // dropped when loading gives no document. The buffer is a shared pointer, so capturing and
    // moving it does not copy the samples.
    auto afterLoad = [app = juce::WeakReference<TheApp> (this), video = request.video, buffer = result.audio,
                      rate = result.sampleRate] (SongDocument* loaded) mutable
    {
        if (app != nullptr && loaded != nullptr)
            app->installImportedVideoAudio (*loaded, video, std::move (buffer), rate);
    };

    // If the window does not take the song, the counter moves on and no result can match this
    // request any longer.
    if (!mainWindow->EditDocument (std::move (song), std::move (afterLoad)))
        ++videoImportGeneration;
}

void TheApp::installImportedVideoAudio (SongDocument&, const juce::File& video,
                                        std::shared_ptr<juce::AudioBuffer<float>> buffer, double sampleRate)
{
    // On failure the new song stays open and the user is told that its audio could not be
    // installed.
    if (const auto installed = audio.setExtractedVideoAudio (video.getFullPathName(), std::move (buffer), sampleRate);
        installed.failed())
        getUserDialogs().showNotice (juce::translate ("Unable to Import Video"), installed.getErrorMessage(), {});

    // The song's video window is the main window's: the video command opens it, and a song saved
    // with it showing shows it again.
}

void TheApp::handleVideoReextractionResult (const VideoImportRequest& request,
                                            video::AudioMemoryExtractionResult result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isVideoResultCurrent (request) || !request.hadSong)
        return;

    // A video chosen in place of the song's own that gives no soundtrack leaves the song on the video
    // its soundtrack came from.
    const auto keepPreviousSource = [&request]
    {
        // Both conditions matter: a plain re-extraction has no earlier source, and then the song
        // keeps the path it has.
        if (request.previousSource.isNotEmpty() && request.song != nullptr)
            request.song->setAudioFile (request.previousSource);
    };

    const auto title = juce::translate ("Unable to Recreate Video Audio");
    if (result.result.failed())
    {
        juce::Logger::writeToLog ("Video audio extraction failed: " + result.getErrorText());
        keepPreviousSource();
        getUserDialogs().showNotice (title, describeVideoImportError (result), {});
        return;
    }

    // Below this point request.song is used without a check. That is sound because
    // isVideoResultCurrent() has confirmed that it exists and is the open document, and hadSong
    // was tested with it.
    if (const auto installed =
            audio.setExtractedVideoAudio (request.video.getFullPathName(), std::move (result.audio), result.sampleRate);
        installed.failed())
    {
        keepPreviousSource();
        getUserDialogs().showNotice (title, installed.getErrorMessage(), {});
        return;
    }

    // The soundtrack on disk (if any) is the old one: written anew at the next save, or forgotten
    // when extracted audio is not kept.
    request.song->invalidateExtractedVideoAudio();

    // A song whose video is to be shown (the user asked for the video when the audio was recreated)
    // shows it with its new soundtrack.
    if (request.showVideo)
        request.song->setVideoWindowVisible (true);
    // Also runs when the video window was already marked visible before the extraction, so
    // showVideo can turn the window on but does not turn it off.
    if (request.song->isVideoWindowVisible() && mainWindow != nullptr)
        mainWindow->openAndShowVideo();
}

//==============================================================================
void TheApp::showProjectFilesTip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    AppTip tip;
    tip.key = projectFilesTipId;
    tip.windowTitle = juce::translate ("What's New");
    tip.caption = tip.windowTitle;
    tip.title = juce::translate ("Project Files");
    tip.text = juce::translate ("Lyrevale can keep song data and related audio together in one folder so everything "
                                "stays self-contained.");
    tip.detailsHeading = juce::translate ("Enable options in Settings to:");
    tip.details.add (juce::translate ("Store stem audio in the project folder"));
    tip.details.add (juce::translate ("Store a copy of the main audio in the project folder"));
    tip.actionButtonText = juce::translate ("Open Settings...");
    tip.closeButtonText = juce::translate ("Got it");
    tip.showDontShowAgain = true;

    // The dialog remembers a ticked box itself; whichever dialog answered, it is remembered here as
    // well. The action opens the settings once the tip has gone (no dialog opens over a modal one).
    getUserDialogs().showTip (tip, mainWindow.get(),
                              [app = juce::WeakReference<TheApp> (this)] (const AppTipResult& result)
                              {
                                  if (app == nullptr)
                                      return;
                                  if (result.dontShowAgain && app->appSettings != nullptr)
                                      app->appSettings->setTipSuppressed (projectFilesTipId, true);
                                  if (result.actionChosen)
                                      juce::MessageManager::callAsync (
                                          [app]
                                          {
                                              if (app != nullptr)
                                                  app->showSettings();
                                          });
                              });
}

//==============================================================================
FileOpener::Outcome TheApp::openFile (const juce::String& path)
{
    return fileOpener != nullptr ? fileOpener->openFile (path) : FileOpener::Outcome::nothing;
}

// For a song it only sets a flag; songInfoChanged() does the rest once the information has
// arrived. Other outcomes leave the side panel alone.
void TheApp::fileOpened (FileOpener::Outcome outcome)
{
    // A song's cover is known only once its information has been read; a playlist is there at once.
    if (outcome == FileOpener::Outcome::songOpened)
        songOpenedAwaitingInfo = true;
    else if (outcome == FileOpener::Outcome::playlistOpened)
        showSidePanelPageAfterOpen (outcome);
}

void TheApp::songInfoChanged (SongInfoDataModel& model)
{
    if (!songOpenedAwaitingInfo || model.getCurrentFile().getFileName().isEmpty())
        return;

    // Cleared before the page is chosen, so one opening moves the side panel at most once. Later
    // changes to the song's information do not pull the user away from the page they are on.
    songOpenedAwaitingInfo = false;
    showSidePanelPageAfterOpen (FileOpener::Outcome::songOpened);
}

void TheApp::showSidePanelPageAfterOpen (FileOpener::Outcome opened)
{
    auto* workspace = findWorkspace (mainWindow.get());
    if (workspace == nullptr || appSettings == nullptr || !workspace->hasSidePanelPages())
        return;

    auto& pages = workspace->getSidePanelContent();
    const auto* current = pages.getCurrentContentComponent();
    // A docked panel counts as open, and so does a sliding one that is showing at the moment.
    const auto open = workspace->isSidePanelDocked() || workspace->getSlidingPanel().isPanelShowing();
    const auto info = songInfo.getTrackInfo();
    const auto hasCover = info != nullptr && info->tags.artwork.getSize() > 0;

    const auto page = FileOpener::getSidePanelPageAfterOpen (opened, open, current != nullptr ? current->getName() : "",
                                                             appSettings->appSettings, hasCover);
    // An empty page name means that the panel stays as it is, and the loop body does not run. Tabs
    // are matched by the name of their content component; if two had the same name, the later one
    // would be selected.
    for (int i = 0; page.isNotEmpty() && i < pages.getNumTabs(); ++i)
        if (auto* content = pages.getTabContentComponent (i); content != nullptr && content->getName() == page)
            pages.setCurrentTabIndex (i);
}

std::shared_ptr<SongDocument> TheApp::loadSongDocument (const juce::File& file, int startMode)
{
    return fileOpener != nullptr ? fileOpener->loadSongDocument (file, startMode) : nullptr;
}

bool TheApp::editDocument (std::shared_ptr<SongDocument> song, std::function<void (SongDocument*)> afterLoad)
{
    // Without a window the result is false, and both the song and the callback are dropped, so
    // afterLoad does not run.
    return mainWindow != nullptr && mainWindow->EditDocument (std::move (song), std::move (afterLoad));
}

void TheApp::focusMainContent()
{
    // JUCE expects a component to be on screen when it grabs the keyboard focus, hence the
    // isShowing() test.
    if (mainWindow != nullptr)
        if (auto* content = mainWindow->getContentComponent(); content != nullptr && content->isShowing())
            content->grabKeyboardFocus();
}

UserDialogs& TheApp::getUserDialogs()
{
    // Dialogs set from outside take precedence; the built-in ones are used otherwise. Going
    // through this method keeps the choice in one place.
    return userDialogs != nullptr ? *userDialogs : appDialogs;
}

SongDocument* TheApp::getShownSongDocument()
{
    // Returns null from shutdown() on, even while the window still exists, so callers cannot start
    // new work on a song that is about to close.
    return mainWindow != nullptr && !shuttingDown ? mainWindow->getCurrentDocument() : nullptr;
}

juce::UndoManager* TheApp::getShownSongUndoManager()
{
    auto* song = getShownSongDocument();
    return song != nullptr ? &song->getUndoManager() : nullptr;
}

//==============================================================================
void TheApp::anotherInstanceStarted (const juce::String& commandLine)
{
    // A command line that begins with an option is ignored as a whole, including any file named
    // after the option.
    if (commandLine.trim().startsWith ("-"))
        return;

    // Splits the line into arguments; a quoted path with spaces stays one argument. The first one
    // that names an existing file is used, with relative paths resolved against the working
    // directory.
    const juce::ArgumentList arguments ({}, commandLine);
    juce::StringArray texts;
    for (const auto& argument : arguments.arguments)
        texts.add (argument.text);

    const auto file = StartupFileChoice::findFirstExistingFile (texts, juce::File::getCurrentWorkingDirectory());
    if (file == juce::File())
        return;

    // The path is stored, not opened here. openFileAtStart() passes it to the start-up choice.
    commandLineFile = file.getFullPathName();
    juce::Logger::writeToLog ("File passed on commandline: " + commandLineFile);
}

void TheApp::suspended()
{
    juce::Logger::writeToLog ("Computer being suspended...");
    if (player != nullptr)
        player->suspend();
}

void TheApp::resumed()
{
    juce::Logger::writeToLog ("Computer resuming...");
    if (player != nullptr)
        player->resume();
}

void TheApp::systemRequestedQuit()
{
    juce::Logger::writeToLog ("System requested quit");
    if (mainWindow == nullptr)
    {
        quit();
        return;
    }

    // After a cancelled save prompt the watcher must be told. Otherwise it would still regard the
    // quit as under way and treat the next signal as a second request, which quits without saving.
    // The watcher is null once shutdown() has begun.
    if (mainWindow->tryToQuit() == MainWindow::QuitRequest::refused && terminationWatcher != nullptr)
        terminationWatcher->quitRequestRefused();
}

// Returns null when there is no application object or it is of another type, so late callbacks
// have to test the result.
TheApp* getTheApp()
{
    return dynamic_cast<TheApp*> (juce::JUCEApplication::getInstance());
}

//==============================================================================
bool TheApp::openPlaylist (const juce::File& file)
{
    // The recent list is extended only after the playlist has opened, so a file that cannot be
    // read does not get into it.
    if (!playlists.openPlaylist (file))
        return false;

    juce::Logger::writeToLog ("Opened and activated playlist: '" + file.getFullPathName());
    playlists.addToRecentPlaylists (file);
    return true;
}

bool TheApp::isLoadingSong()
{
    return mainWindow != nullptr && mainWindow->hasPendingSong();
}

juce::File TheApp::getOpenSongFile()
{
    auto* song = getShownSongDocument();
    return song != nullptr ? song->getFile() : juce::File();
}

// Success means that a document was returned; false covers a failed load as well as a missing file
// opener.
bool TheApp::openSong (const juce::File& songFile, bool play)
{
    return loadSongDocument (songFile, play ? SongDocument::startFromBeginning : SongDocument::startNothing) != nullptr;
}

int TheApp::getPlayState()
{
    return (int) transport.playState.get();
}

void TheApp::restartOpenSong (bool play)
{
    // Playback is stopped before the playhead moves to zero, and the play command follows last, so
    // the song starts from the beginning and not from its old position. A transport that is
    // already stopped is not told again.
    if (getPlayState() != (int) PlayState::stopped)
        transport.setPlayState ((int) PlayState::stopped);
    transport.setPlayheadTime (0.0, nullptr, true);
    if (play)
        executePlayCommand();
}
