#pragma once

#include "audio/AudioEngineListener.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "settings/AppSettings.h"
#include "support/ScriptedUserDialogs.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** An application context for tests: its own model store and a settings store in a fresh
    temporary folder. Installs itself for its lifetime and restores the previous context after.
    Tests register the models they need in `store` and may override the other accessors.
*/
class TestAppContext : public AppContext
{
public:
    TestAppContext();
    ~TestAppContext() override;

    DataModelStore& getDataModelStore() override { return store; }
    AppSettings* getAppSettings() override { return settings.get(); }
    SongDocument* getShownSongDocument() override { return shownSong; }
    juce::UndoManager* getShownSongUndoManager() override { return shownSongUndoManager; }
    juce::ApplicationCommandManager* getCommandManager() override { return commandManager; }
    ProgressMonitoredThreadPool* getJobPool() override { return jobPool; }
    AudioEngine* getAudioEngine() override { return audioEngine; }
    bool isShuttingDown() const override { return shuttingDown; }
    bool isUserDragUnderWay() override { return userDragging; }
    MarkerLabelSets* getMarkerLabelSets() override { return markerLabelSets; }
    juce::Component* getMainWindowComponent() override { return mainWindow; }
    UserDialogs& getUserDialogs() override { return dialogs; }
    SongDocumentServices& getSongDocumentServices() override;
    bool addAudioEngineListener (AudioEngineListener* listener) override;
    void removeAudioEngineListener (AudioEngineListener* listener) override;
    juce::AudioIODevice* getCurrentAudioDevice() override { return hasAudioEngine ? audioDevice : nullptr; }
    bool isSongPlayerPrepared() override { return songPlayerPrepared; }
    bool isSongPlayerAtEnd() override { return songPlayerAtEnd; }
    void ReextractVideoAudio() override { ++videoReextractions; }
    void focusMainContent() override { ++mainContentFocusRequests; }
    void setMarkerColourPalette (const std::vector<juce::Colour>& colours) override
    {
        markerColourPalette = colours;
        ++markerPaletteInstalls;
    }

    /** Acts as the audio engine does when its device changes: makes it current and tells every
        registered listener, in registration order.
    */
    void reportAudioDevice (juce::AudioIODevice* device);

    /** The temporary folder that holds the settings file; deleted with the context. */
    const juce::File& getFolder() const noexcept { return folder.getFile(); }

    /** The settings file: "Verdanta/Lyrevale Pro/Lyrevale.settings.xml" inside the temporary folder. */
    juce::File getSettingsFile() const;

    /** Points the songs, audio and other-audio folders of the settings at "Songs", "Music" and
        "Other" inside `root` (the folders are not made).
    */
    void putSongFoldersIn (const juce::File& root);

    /** Drops the settings store and opens it again from its file, as a restart would (the key
        mappings restored, so the store saves its recent lists as the running application's does).
    */
    void reopenSettings();

    DataModelStore store;
    std::unique_ptr<AppSettings> settings;
    SongDocument* shownSong = nullptr;
    juce::UndoManager* shownSongUndoManager = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;
    ProgressMonitoredThreadPool* jobPool = nullptr;
    AudioEngine* audioEngine = nullptr;
    bool shuttingDown = false;
    bool userDragging = false; ///< a mouse button held down over the application, as in a drag
    MarkerLabelSets* markerLabelSets = nullptr;
    SongDocumentServices* songDocumentServices = nullptr; ///< none: the services that do nothing

    /** A stand-in audio engine: listeners can register only while this is set. */
    bool hasAudioEngine = false;
    juce::AudioIODevice* audioDevice = nullptr;
    bool songPlayerPrepared = false;
    bool songPlayerAtEnd = true; ///< no player: nothing to play
    std::vector<AudioEngineListener*> audioEngineListeners;
    juce::Component* mainWindow = nullptr;

    /** The marker palette installed last, and how often one was installed. */
    std::vector<juce::Colour> markerColourPalette;
    int markerPaletteInstalls = 0;

    /** How often the application was asked to extract the shown video song's soundtrack again. */
    int videoReextractions = 0;

    /** How often the main window's content was asked to take the keyboard focus. */
    int mainContentFocusRequests = 0;

    /** Answers every question, notice and file chooser that code under test shows. */
    ScriptedUserDialogs dialogs;

private:
    juce::TemporaryFile folder;
    AppContext* previous = nullptr;
};
} // namespace lyrevale::test
