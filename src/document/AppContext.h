#pragma once

#include <vector>

class AppSettings;
class DataModelStore;
class SongDocument;
class AudioEngine;
class SongAudioPlayer;
class DspCommunicator;
class ProgressMonitoredThreadPool;
class MarkerLabelSets;
class UserDialogs;
class AudioEngineListener;
class SongDocumentServices;

namespace juce
{
class ApplicationCommandManager;
class String;
class Colour;
class AudioIODevice;
class Component;
class UndoManager;
} // namespace juce

/** What the song document, the models and the engine need of the application object.

    The application object implements it and installs itself for the whole run; tests install a
    small fake of their own (see tests/support). Code below the application layer reaches the
    application only through this interface, never through the application class itself.

    Everything here is used on the message thread unless a function says otherwise.
*/
class AppContext
{
public:
    virtual ~AppContext() = default;

    /** The registry of the data models; valid for the whole run. */
    virtual DataModelStore& getDataModelStore() = 0;

    /** The settings store, or nullptr before it has been loaded at start-up. */
    virtual AppSettings* getAppSettings() = 0;

    /** The song the main window shows, or nullptr when none is shown or the application is shutting down. */
    virtual SongDocument* getShownSongDocument() { return nullptr; }

    /** The undo manager of the shown song, or nullptr when no song is shown. */
    virtual juce::UndoManager* getShownSongUndoManager() { return nullptr; }

    /** The application's command manager, or nullptr when there is none (in tests). */
    virtual juce::ApplicationCommandManager* getCommandManager() { return nullptr; }

    /** The audio engine, or nullptr before it exists. */
    virtual AudioEngine* getAudioEngine() { return nullptr; }

    /** The song player, or nullptr before it exists. */
    virtual SongAudioPlayer* getSongAudioPlayer() { return nullptr; }

    /** The bridge that carries every change to the audio thread (DspCommunicator::postCommand), or
        nullptr before it exists.
    */
    virtual DspCommunicator* getDspCommunicator() { return nullptr; }

    /** Adds an observer of the audio engine's device. Returns false, adding nothing, while the
        application has no audio engine. Adding an observer twice keeps one entry.
    */
    virtual bool addAudioEngineListener (AudioEngineListener*) { return false; }

    /** Removes an observer of the audio engine's device; nothing happens for one that is not there. */
    virtual void removeAudioEngineListener (AudioEngineListener*) {}

    /** The audio engine's current device, or nullptr when none is open or there is no engine. */
    virtual juce::AudioIODevice* getCurrentAudioDevice() { return nullptr; }

    /** True once the song player has been prepared for a running device (it has an output source);
        false while it has not, or when there is no player.
    */
    virtual bool isSongPlayerPrepared() { return false; }

    /** True when the song player has no source or has played its source to the end, so that
        playback cannot start; also true while there is no player.
    */
    virtual bool isSongPlayerAtEnd() { return true; }

    /** The application's job pool, or nullptr when there is none. */
    virtual ProgressMonitoredThreadPool* getJobPool() { return nullptr; }

    /** The application's main window, or nullptr when there is none (before it is built, after it is
        deleted, in tests). Tool windows centre on it and forward their keys to it.
    */
    virtual juce::Component* getMainWindowComponent() { return nullptr; }

    /** Stops the job pool's jobs (when it has any), except the task of the given name (empty: none). */
    virtual void abortJobs (const juce::String& taskToSpare);

    /** The application's label-colour schemes, or nullptr before they exist. */
    virtual MarkerLabelSets* getMarkerLabelSets() { return nullptr; }

    /** Where models ask the user questions and show notices; the framework's dialogs unless replaced. */
    virtual UserDialogs& getUserDialogs();

    /** What song documents drive in the models and the application around them; nothing unless replaced. */
    virtual SongDocumentServices& getSongDocumentServices();

    /** Installs the palette (possibly empty) from which the marker lanes colour their markers, taken
        from the open song's cover; nothing happens while the application has no look-and-feel for it.
    */
    virtual void setMarkerColourPalette (const std::vector<juce::Colour>&) {}

    /** Gives the keyboard focus to the main window's content (after a song was bound to the models);
        nothing without a main window.
    */
    virtual void focusMainContent() {}

    /** Extracts the soundtrack of the shown video song again from its source video (asking for the video
        when it is missing); nothing happens while the application cannot import videos.
    */
    virtual void ReextractVideoAudio() {}

    /** As ReextractVideoAudio, once the user has chosen a source video in place of the song's own
        (`previousSource`, its full path): when no soundtrack comes from the chosen one, the song
        names the previous one again.
    */
    virtual void reextractVideoAudioReplacing (const juce::String& /*previousSource*/) { ReextractVideoAudio(); }

    /** True while the user holds a mouse button down over the application's windows: a drag (of a
        marker, a note, a bar line) may be under way, whose moves go into one undo step that stays
        open until the button is released. False unless replaced.
    */
    virtual bool isUserDragUnderWay() { return false; }

    /** True from the start of shut-down on. */
    virtual bool isShuttingDown() const { return false; }

    /** The installed context, or nullptr when none is installed. */
    static AppContext* getInstance() noexcept;

    /** Installs a context (or removes it, with nullptr). The application does this once at construction. */
    static void setInstance (AppContext* context) noexcept;
};

/** The registry of the installed context; the context must be installed. */
DataModelStore& getDataModelStore();
