#pragma once

#include "ui/widgets/KeyListenerForwarder.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>

class MainComponent;
class PlayheadFollower;
class SongAudioPlayer;
class SongDocument;
class SongVideoController;

/** The application's single top-level window. It hosts the MainComponent, shows the open song's
    name in its title, and is the only place where the open song is replaced: every way of opening a
    song hands a ready SongDocument to EditDocument, which retires the old song and installs the new
    one on its 100 ms timer, one switch at a time.

    It also answers the Save and Save Copy To... commands, opens dropped files, runs the close and
    quit sequence (with its save prompt and its retry while dialogs are open) and attaches the
    OpenGL renderer while the setting "UseOpenGL" is on. The command manager's key mappings listen to
    its keys; tool windows that forward their keys reach the same mappings through it. Message thread
    only.
*/
class MainWindow : public juce::DocumentWindow,
                   public juce::ApplicationCommandTarget,
                   public juce::FileDragAndDropTarget,
                   public KeyListenerForwarder::Source,
                   private juce::Value::Listener,
                   private juce::ValueTree::Listener,
                   private juce::Timer
{
public:
    /** Builds and shows the window over the song player (may be nullptr) with the menu bar of
        `menuBar` (none for nullptr; the model must outlive the window); the "Transport", "Bars" and
        "ViewArea" models must be registered in the data-model store (a missing one throws the
        store's error).
    */
    MainWindow (const juce::String& name, juce::ApplicationCommandManager& commandManager,
                SongAudioPlayer* player = nullptr, juce::MenuBarModel* menuBar = nullptr);
    ~MainWindow() override;

    //==============================================================================
    /** Queues a switch to `song`; false, with the song and callback dropped, when it is refused: while
        another switch is pending, when the song's file cannot be read (read here, before anything
        else; its load shows why), or when the open song's save prompt was cancelled or its save
        failed. A refused switch leaves the open song and playback as they were; an accepted one
        pauses playback. `afterLoad` (may be empty) runs once the song is installed.
    */
    bool EditDocument (std::shared_ptr<SongDocument> song, std::function<void (SongDocument*)> afterLoad);

    /** The song the window shows, or nullptr. */
    SongDocument* getCurrentDocument() const noexcept { return currentSong.get(); }

    /** True while a song switch is pending. */
    bool hasPendingSong() const noexcept { return pendingSong != nullptr; }

    MainComponent* getMainComponent() const;

    //==============================================================================
    /** What a quit request did. */
    enum class QuitRequest
    {
        refused,  ///< the save prompt was cancelled or saving failed: the application keeps running
        quitting, ///< the application was asked to quit
        retrying  ///< dialogs were dismissed or stems are being written; the request is repeated every
                  ///< 500 ms until it can go on
    };

    /** The quit request of the application (the same as the close button): dismisses open dialogs
        and retries later, or asks about unsaved changes and quits. While stem files are being
        written (the song's stems or an export) the quit waits for them and retries once they are.
    */
    QuitRequest tryToQuit();

    /** True from a quit request that has to be retried until the retry is made. */
    bool isQuitPending() const noexcept { return quitRetrier != nullptr; }
    void closeButtonPressed() override;

    static constexpr int switchIntervalMs = 100;
    static constexpr int quitRetryIntervalMs = 500;

    //==============================================================================
    /** The open song's video controller (nullptr without a song or without a song player). */
    SongVideoController* getVideoController() const noexcept { return videoController.get(); }

    /** Opens the open song's source video in its window and shows it; says why when it cannot. */
    void openAndShowVideo();

    /** Posts the check of the open song's source video that comes before the video is opened: a
        missing video is asked to be located, a changed one to have its audio extracted again, then
        the video opens in its window. With autoShow (a song saved with its window showing) nothing
        happens unless the window is still to be shown.
    */
    void postVideoCheck (bool autoShow);

    //==============================================================================
    // Save, Save Copy To... and Show Video Window
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    //==============================================================================
    /** Any files: the first dropped path is opened by the application; the rest are ignored. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    juce::Array<juce::KeyListener*> getForwardedKeyListeners() const override;

    bool isOpenGLAttached() const noexcept { return openGLContext.isAttached(); }

private:
    class AsyncQuitRetrier;

    void timerCallback() override;
    void parentHierarchyChanged() override;
    void resized() override;
    void valueChanged (juce::Value& value) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void pausePlayback();
    void stopJobsBeforeSwitch();
    void retireCurrentSong();
    void followSongName();
    void updateTitle();
    void saveCopy();
    void attachOpenGL();
    void detachOpenGL();
    void restoreWindowPosition();
    void storeWindowPosition();
    void showIconOnPeer();
    void fitMenusToBar();
    void toggleVideoWindow (const InvocationInfo& info);
    void runVideoCheck (const std::weak_ptr<SongDocument>& song, bool autoShow);
    void checkChangedVideo (const std::weak_ptr<SongDocument>& song, bool autoShow);
    bool isStillCurrent (const std::weak_ptr<SongDocument>& song) const;

    juce::String applicationTitle;
    juce::Image icon;
    juce::ApplicationCommandManager& commandManager;
    std::shared_ptr<SongDocument> currentSong, pendingSong, retainedSong;
    std::function<void (SongDocument*)> afterLoad;
    juce::Value songNameValue;
    juce::ValueTree settingsTree;
    juce::OpenGLContext openGLContext;
    std::unique_ptr<AsyncQuitRetrier> quitRetrier;

    // Copies the player's position into the transport at every display frame (none without a player).
    std::unique_ptr<PlayheadFollower> playheadFollower;

    SongAudioPlayer* songPlayer = nullptr;
    std::unique_ptr<SongVideoController> videoController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
