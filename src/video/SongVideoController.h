#pragma once

#include "video/VideoPlayerWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioDataModel;
class DspDataModel;
class SectionsDataModel;
class SongAudioPlayer;
class SongDocument;
class TransportModel;

/** Binds the open song to its video window. The main window owns one per open song and asks it to
    open the song's source video, to show or hide the window and whether the window shows. Its
    callbacks let the window's buttons, keys, scrub bar and speed slider drive the transport and the
    application commands; once per display refresh of the window it hands the audio player's play
    clock to the video and the transport state to the window's controls. The audio clock is the
    master: the video follows it and never moves the transport by itself. The window's visibility
    and geometry are kept in the song ("VideoData") and its geometry also in the settings. Message
    thread only.
*/
class SongVideoController : public juce::ComponentListener, public juce::MouseListener
{
public:
    // The application commands that the window's controls invoke (as the command table numbers them).
    static constexpr juce::CommandID playResumeCommand = 0x300030;
    static constexpr juce::CommandID gotoStartCommand = 0x300035;
    static constexpr juce::CommandID gotoNextBarCommand = 0x300038;
    static constexpr juce::CommandID gotoPreviousBarCommand = 0x300039;
    static constexpr juce::CommandID gotoNextSectionCommand = 0x300040;
    static constexpr juce::CommandID gotoPreviousSectionCommand = 0x300041;

    SongVideoController (SongDocument& song, TransportModel& transport, DspDataModel& dsp, AudioDataModel& audio,
                         SongAudioPlayer& player, SectionsDataModel& sections,
                         juce::ApplicationCommandManager& commandManager, juce::Component& mainWindow);
    ~SongVideoController() override;

    /** Opens the video in a new window (hidden until shown); the same file again does nothing. */
    juce::Result OpenVideo (const juce::File& file);

    /** Shows the open video's window, first opening the song's source video when it changed; false
        without a window or when playback has failed. */
    bool showVideoWindow();

    /** Closes the window as its close button does (the video stays open). */
    void hideVideoWindow();

    bool isWindowShowing() const;
    bool hasPlaybackFailed() const;

    /** Whether the video window counts as being in front for the command being invoked: a click on a
        main-window button is judged by where the video window was before the click raised the main
        window. */
    bool isVideoWindowKeyTarget (const juce::ApplicationCommandTarget::InvocationInfo& info) const;

    /** Deletes the window and forgets the video. */
    void closeVideo();

    /** What each display refresh of the window does (also callable directly). */
    void refresh();

    /** The callbacks a new window gets. */
    video::VideoPlayerWindowCallbacks makeCallbacks();

    video::VideoPlayerWindow* getWindow() const noexcept { return window.get(); }
    const juce::File& getCurrentVideo() const noexcept { return currentVideo; }

    /** The video's frame interval: the player's when it is known, else 1/30 s. */
    double getFrameInterval() const;

    /** Pauses when playing and moves the playhead by whole frames. */
    void stepFrames (int frames);

    /** The speed the window asks for, limited to 0.1 .. 2.0 (0.1 for anything not a number). */
    static float limitSpeed (double requested) noexcept;

    /** True when the video window is shown, not minimised and above the main window. */
    bool isVideoWindowAboveMainWindow() const;

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component& component) override;
    void componentVisibilityChanged (juce::Component& component) override;

    // juce::MouseListener
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void saveWindowState();
    void invoke (juce::CommandID command);
    bool readClock (video::VideoPlaybackClock& clock) const;
    bool isPlaying() const;

    SongDocument& song;
    TransportModel& transport;
    DspDataModel& dsp;
    AudioDataModel& audio;
    SongAudioPlayer& player;
    SectionsDataModel& sections;
    juce::ApplicationCommandManager& commandManager;
    juce::Component& mainWindow;

    juce::WeakReference<juce::Component> lastMouseDownComponent;
    bool savedVideoInFront = false;
    bool frontCheckPending = false;
    bool videoInFront = false;
    bool videoInFrontAtMouseDown = false;
    juce::int64 mouseDownCounter = 0;
    juce::File currentVideo;
    std::unique_ptr<video::VideoPlayerWindow> window;
    juce::VBlankAttachment vblank;
    juce::String lastSavedWindowState;
    bool controlsVisible = true;
    bool errorShown = false;
    bool shownByUser = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongVideoController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongVideoController)
};
