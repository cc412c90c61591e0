/*
 * Ties the video window to the song: opens and closes it, feeds it the audio player's clock
 * through refresh, and turns its controls into application commands and transport or speed
 * changes. The audio side leads, so a control moves the transport and the picture follows by way
 * of the clock. Window geometry is kept in the song and the settings, visibility in the song. The
 * mouse and component listeners track which window was in front before a click, because clicking
 * the main window raises it before the click's command is handled. A null window means that no
 * video is open.
 */
#include "video/SongVideoController.h"

#include "audio/DspDataModel.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "settings/AppSettings.h"

#include <cmath>

namespace detail
{
AppSettings* findVideoControllerSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}
} // namespace detail

SongVideoController::SongVideoController (SongDocument& songToUse, TransportModel& transportToUse,
                                          DspDataModel& dspToUse, AudioDataModel& audioToUse,
                                          SongAudioPlayer& playerToUse, SectionsDataModel& sectionsToUse,
                                          juce::ApplicationCommandManager& commandManagerToUse,
                                          juce::Component& mainWindowToUse)
    : song (songToUse)
    , transport (transportToUse)
    , dsp (dspToUse)
    , audio (audioToUse)
    , player (playerToUse)
    , sections (sectionsToUse)
    , commandManager (commandManagerToUse)
    , mainWindow (mainWindowToUse)
{
    mainWindow.addComponentListener (this);
    // The true asks for events from nested children as well, so mouseDown also learns of clicks on
    // buttons deep inside the main window.
    mainWindow.addMouseListener (this, true);
    player.invalidatePlaybackClock();
}

SongVideoController::~SongVideoController()
{
    // The listeners go first, so focus or order changes caused by closing the video window no
    // longer reach this object. closeVideo still writes to the transport and the song, which
    // therefore have to outlive the controller.
    mainWindow.removeComponentListener (this);
    mainWindow.removeMouseListener (this);
    player.invalidatePlaybackClock();
    closeVideo();
    // Turns the weak references held by posted messages null, so a message that arrives later does
    // nothing.
    masterReference.clear();
}

//==============================================================================
juce::Result SongVideoController::OpenVideo (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!file.existsAsFile())
        return juce::Result::fail ("The selected video file does not exist.");

    // A window whose playback failed is not reused, even for the same file, so opening that file
    // again is a real retry.
    if (window != nullptr && hasPlaybackFailed())
        closeVideo();
    if (window != nullptr && file != currentVideo)
        closeVideo();
    if (window != nullptr)
        return juce::Result::ok();

    auto& store = getDataModelStore();
    video::VideoTimelineModels models;
    models.sections = &sections;
    models.transport = &transport;
    models.beats = store.Get<BeatsDataModel> (BeatsDataModel::storeName);
    models.phraseTrainer = store.Get<PhraseTrainerDataModel> (PhraseTrainerDataModel::storeName);
    models.keyTrainer = store.Get<KeyTrainerDataModel> (KeyTrainerDataModel::storeName);

    vblank = juce::VBlankAttachment();
    window = std::make_unique<video::VideoPlayerWindow> (video::NativeVideoBackend::Automatic, true, makeCallbacks(),
                                                         models);
    window->setControlsVisible (controlsVisible);

    // The song's own window state takes precedence; the settings supply the last used one for a
    // song that has none.
    const auto songState = song.getVideoWindowState();
    auto state = songState;
    if (state.isEmpty())
        if (auto* settings = detail::findVideoControllerSettings())
            state = settings->windowPos.getProperty (IDs::videoWindowState).toString();
    if (state.isNotEmpty())
        window->restoreWindowStateFromString (state);
    // Read back from the window, since restoring may adjust the geometry and that should not count
    // as a change. It stays empty for a song without a state, so the first save writes the
    // geometry into the song.
    lastSavedWindowState = songState.isNotEmpty() ? window->getWindowStateAsString() : juce::String();

    const auto result = window->open (file);
    if (result.failed())
    {
        // shownByUser is still false here, so closing does not save the geometry of a window
        // nobody saw.
        closeVideo();
        return result;
    }

    currentVideo = file;
    errorShown = false;
    window->setName ("Video - " + file.getFileName());
    // Added after the restore above, so the moves it causes do not arrive as the user's.
    window->addComponentListener (this);
    // Calls refresh once per vertical blank of the window's display. The attachment refers to the
    // window, so closeVideo resets it before the window is destroyed.
    vblank = juce::VBlankAttachment (window.get(), [this] { refresh(); });
    return juce::Result::ok();
}

bool SongVideoController::showVideoWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (window != nullptr)
    {
        // Follows a changed source file of the song. If the new file is missing, OpenVideo fails
        // before it closes anything and the old window stays as it was.
        const juce::File source (song.getSourceVideoFile (true));
        if (source != currentVideo && OpenVideo (source).failed())
            return false;
    }

    if (window == nullptr || hasPlaybackFailed())
        return false;

    window->show();
    // Has to be set before saveWindowState, which skips windows the user has not been shown.
    shownByUser = true;
    song.setVideoWindowVisible (true);
    saveWindowState();
    refresh();
    commandManager.commandStatusChanged();
    return true;
}

void SongVideoController::hideVideoWindow()
{
    // Takes the route of the window's own close button, so hiding by command and by mouse behave
    // alike. The window object and its video stay open for the next show.
    if (window != nullptr && window->isVisible())
        window->closeButtonPressed();
}

bool SongVideoController::isWindowShowing() const
{
    return window != nullptr && window->isVisible();
}

bool SongVideoController::hasPlaybackFailed() const
{
    return window != nullptr && window->getPlaybackComponent().hasFailed();
}

void SongVideoController::closeVideo()
{
    // Makes the messages posted by mouseUp and componentBroughtToFront stale, since they compare
    // this counter with the value they captured.
    ++mouseDownCounter;
    lastMouseDownComponent = nullptr;
    savedVideoInFront = false;
    frontCheckPending = false;
    // Ends a scrub that was still under way, because a destroyed window can no longer report its
    // release.
    transport.setScrubbing (false);
    vblank = juce::VBlankAttachment();

    if (window != nullptr)
    {
        // Saved while the window still exists and shownByUser is still set. The listener is
        // removed before hide, so hiding does not call back into this object.
        saveWindowState();
        window->removeComponentListener (this);
        window->hide();
        window.reset();
    }

    currentVideo = juce::File();
    errorShown = false;
    shownByUser = false;
}

void SongVideoController::saveWindowState()
{
    // A window that was never shown has no place of the user's to keep: its geometry would replace
    // the one the song or the settings had.
    if (window == nullptr || window->isFullScreen() || !shownByUser)
        return;

    const auto state = window->getWindowStateAsString();
    if (shownByUser && state.isNotEmpty())
        if (auto* settings = detail::findVideoControllerSettings())
            settings->windowPos.setProperty (IDs::videoWindowState, state, nullptr);

    // The song is written only when the geometry differs, so move events that change nothing leave
    // the document alone.
    if (state != lastSavedWindowState)
    {
        lastSavedWindowState = state;
        song.setVideoWindowState (state);
    }
}

//==============================================================================
bool SongVideoController::readClock (video::VideoPlaybackClock& clock) const
{
    // On failure the clock is left untouched, and callers fall back to the transport's playhead
    // time.
    PlaybackClockSnapshot snapshot;
    if (!player.readPlaybackClock (snapshot))
        return false;

    clock.position = snapshot.positionSeconds;
    clock.speed = snapshot.speed;
    clock.timeStamp = snapshot.ticks;
    // A new generation shows up as a new reposition count, which is what makes the paced player
    // seek rather than correct its rate.
    clock.repositionCount = (juce::int64) snapshot.generation;
    clock.isPlaying = snapshot.playing;
    clock.isScrubbing = snapshot.scrubbing;
    return true;
}

bool SongVideoController::isPlaying() const
{
    return transport.playState.get() == PlayState::playing;
}

void SongVideoController::refresh()
{
    if (window == nullptr || !window->isVisible())
        return;

    auto& playback = window->getPlaybackComponent();
    if (!playback.hasFailed())
    {
        auto position = transport.playheadTime.get();
        const auto audioLength = audio.getAudioLength();
        const auto audioLoaded = audioLength > 0.0;

        video::VideoPlaybackClock clock;
        if (readClock (clock))
        {
            // Evaluated for the present moment, so the position shown advances between two updates
            // of the audio clock.
            position = video::evaluateClockPosition (clock, juce::Time::getHighResolutionTicks());
            playback.tick (clock);
        }

        video::VideoTransportState state;
        state.position = position;
        // The song's audio sets the length of the timeline; the video's own duration serves while
        // no audio is loaded.
        state.duration = audioLength > 0.0 ? audioLength : playback.getDuration();
        state.speed = dsp.speed.get();
        state.isPlaying = isPlaying();
        state.transportEnabled = state.speedEnabled = audioLoaded;
        // Stepping moves the transport's playhead by a frame interval, so it needs audio as well
        // as a ready video.
        state.frameStepEnabled = audioLoaded && playback.isReady();
        window->updateTransport (state);
    }

    // Asked again after the tick, so a failure that surfaces during it is reported in the same
    // refresh.
    if (playback.hasFailed() && !errorShown)
    {
        // Set before the notice is shown, so refreshes that run while it is open do not raise
        // another.
        errorShown = true;
        auto text = playback.getStatusText();
        if (text.isEmpty())
            text = "The video decoder could not display this file.";
        text << "\n\nThe song audio remains available. Close this window and use View > Show Video Window to "
                "locate another video if needed.";
        getUserDialogs().showNotice ("Unable to Play Video", text, {});
    }
}

//==============================================================================
void SongVideoController::invoke (juce::CommandID command)
{
    // The false makes the call synchronous: the command has been carried out when this returns,
    // which stepFrames relies on.
    commandManager.invokeDirectly (command, false);
}

float SongVideoController::limitSpeed (double requested) noexcept
{
    // Written as a negated comparison so that NaN also ends up at 0.1. Thus 0.05 gives 0.1 and 3.0
    // gives 2.0.
    if (!(requested >= 0.1))
        return 0.1f;
    return (float) juce::jmin (requested, 2.0);
}

double SongVideoController::getFrameInterval() const
{
    if (window != nullptr)
    {
        // The interval measured by the backend, so a step matches the file's real frame rate; 1/30
        // s stands in until there is a usable value.
        const auto interval = window->getPlaybackComponent().getStatistics().frameInterval;
        if (std::isfinite (interval) && interval > 0.0)
            return interval;
    }
    return 1.0 / 30.0;
}

void SongVideoController::stepFrames (int frames)
{
    // The position is taken before playback is paused, so the step counts from the moment of the
    // request. At 12.0 s with an interval of 0.04 s, -2 frames lead to 11.92 s.
    double position = transport.playheadTime.get();
    video::VideoPlaybackClock clock;
    if (readClock (clock))
        position = video::evaluateClockPosition (clock, juce::Time::getHighResolutionTicks());

    // The command toggles between playing and paused, so it is sent only while playing; otherwise
    // a step would start playback.
    if (isPlaying())
        invoke (playResumeCommand);
    transport.setPlayheadTime (position + frames * getFrameInterval(), nullptr, false);
}

// The callbacks capture this. The window that receives them is destroyed by closeVideo, which the
// destructor calls, so the window does not outlive the controller.
video::VideoPlayerWindowCallbacks SongVideoController::makeCallbacks()
{
    video::VideoPlayerWindowCallbacks callbacks;
    callbacks.onWindowClosed = [this]
    {
        transport.setScrubbing (false);
        // Saved before shownByUser is cleared, or the final geometry would be skipped.
        saveWindowState();
        shownByUser = false;
        song.setVideoWindowVisible (false);
        commandManager.commandStatusChanged();
    };
    callbacks.onKeyPressed = [this] (const juce::KeyPress& key)
    {
        // Keys pressed in the video window go through the application's own mappings, so the same
        // shortcuts work there.
        auto* mappings = commandManager.getKeyMappings();
        return mappings != nullptr && mappings->keyPressed (key, window.get());
    };
    callbacks.setPlaying = [this] (bool shouldPlay)
    {
        // Compares first because the command is a toggle: a request for the state already in force
        // must do nothing.
        if (shouldPlay != isPlaying())
            invoke (playResumeCommand);
    };
    callbacks.seek = [this] (double seconds) { transport.setPlayheadTime (seconds, nullptr, false); };
    callbacks.setScrubbing = [this] (bool scrubbing) { transport.setScrubbing (scrubbing); };
    callbacks.goToStart = [this] { invoke (gotoStartCommand); };
    callbacks.previousSection = [this] { invoke (gotoPreviousSectionCommand); };
    callbacks.nextSection = [this] { invoke (gotoNextSectionCommand); };
    callbacks.previousBar = [this] { invoke (gotoPreviousBarCommand); };
    callbacks.nextBar = [this] { invoke (gotoNextBarCommand); };
    callbacks.stepFrames = [this] (int frames) { stepFrames (frames); };
    callbacks.setSpeed = [this] (double speed) { dsp.setSpeed (limitSpeed (speed), nullptr); };
    callbacks.getFrameInterval = [this] { return getFrameInterval(); };
    callbacks.onFilesDropped = [this] (const juce::StringArray& files, int x, int y)
    {
        if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (&mainWindow))
            target->filesDropped (files, x, y);
    };
    callbacks.onStateChanged = [this] { commandManager.commandStatusChanged(); };
    return callbacks;
}

//==============================================================================
bool SongVideoController::isVideoWindowAboveMainWindow() const
{
    if (window == nullptr || !window->isVisible() || window->isMinimised())
        return false;

    auto& desktop = juce::Desktop::getInstance();
    // The desktop list runs from back to front, so the search starts at the end and whichever of
    // the two windows turns up first is the upper one.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* component = desktop.getComponent (i);
        if (component == window.get())
            return true;
        if (component == &mainWindow)
            return false;
    }
    return false;
}

bool SongVideoController::isVideoWindowKeyTarget (const juce::ApplicationCommandTarget::InvocationInfo& info) const
{
    if (window == nullptr || !window->isVisible() || window->isMinimised())
        return false;

    auto* origin = info.originatingComponent;
    // A click on a main window button has already raised that window, so the present order would
    // always rule the video out. For a button that was just pressed, or lies inside the pressed
    // component, the order recorded at mouse down counts. Other origins, such as keys, use the
    // present order.
    auto* pressed = lastMouseDownComponent.get();
    if (origin != nullptr && pressed != nullptr && dynamic_cast<juce::Button*> (origin) != nullptr &&
        (origin == pressed || pressed->isParentOf (origin)))
        return videoInFrontAtMouseDown;

    return isVideoWindowAboveMainWindow();
}

void SongVideoController::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // The listener is also registered on the main window, whose moves must not trigger a save.
    if (&component == window.get())
        saveWindowState();
}

void SongVideoController::componentBroughtToFront (juce::Component& component)
{
    if (&component == &mainWindow && !frontCheckPending &&
        !juce::Desktop::getInstance().getMainMouseSource().isDragging() &&
        !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // The main window can be raised before its mouse down is delivered. videoInFront still
        // holds the order from before the raise, as it is updated at the end of this method, so it
        // is kept for that mouse down. With the video on top and a click on the main window,
        // savedVideoInFront becomes true while videoInFront turns false.
        savedVideoInFront = videoInFront;
        frontCheckPending = true;
        const auto counter = mouseDownCounter;
        juce::WeakReference<SongVideoController> self (this);
        // If no mouse down follows, the raise had another cause and the saved order expires with
        // this message. A changed counter means a click has already used it or the video was
        // closed.
        juce::MessageManager::callAsync (
            [self, counter]
            {
                if (auto* controller = self.get(); controller != nullptr && controller->mouseDownCounter == counter)
                    controller->frontCheckPending = false;
            });
    }
    videoInFront = isVideoWindowAboveMainWindow();
}

void SongVideoController::componentVisibilityChanged (juce::Component&)
{
    videoInFront = isVideoWindowAboveMainWindow();
}

void SongVideoController::mouseDown (const juce::MouseEvent& event)
{
    ++mouseDownCounter;
    // Prefers the order saved just before the raise; without a pending raise the present order is
    // still the right one.
    videoInFrontAtMouseDown = frontCheckPending ? savedVideoInFront : isVideoWindowAboveMainWindow();
    frontCheckPending = false;
    lastMouseDownComponent = event.eventComponent;
}

void SongVideoController::mouseUp (const juce::MouseEvent&)
{
    const auto counter = mouseDownCounter;
    juce::WeakReference<SongVideoController> self (this);
    // Cleared by a posted message instead of at once, so a command triggered by this release can
    // still be matched to the pressed button. If another mouse down comes first, the counter
    // differs and its component is kept.
    juce::MessageManager::callAsync (
        [self, counter]
        {
            if (auto* controller = self.get(); controller != nullptr && controller->mouseDownCounter == counter)
                controller->lastMouseDownComponent = nullptr;
        });
}
