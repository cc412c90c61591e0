#pragma once

#include "video/AutomaticVideoPlayer.h"
#include "video/VideoRepaintGate.h"
#include "video/VideoScrubSlider.h"
#include "video/VideoWindowTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace video
{
/** Shows the song's video: owns the player, drives it from the play clock handed in at every display
    refresh and paints the picture, or a status text while there is none. Message thread only.
*/
class VideoPlaybackComponent : public juce::Component
{
public:
    enum State
    {
        noVideo = 0,
        opening = 1,
        ready = 2,
        failed = 3
    };

    VideoPlaybackComponent (NativeVideoBackend backend, bool allowNativePresentation);
    /** For tests: a player of the caller's. */
    VideoPlaybackComponent (std::unique_ptr<NativeVideoPlayer> player, bool allowNativePresentation);
    ~VideoPlaybackComponent() override;

    juce::Result open (const juce::File& file);
    void close();

    /** One display refresh: the player follows the clock and presents its frame; the picture is
        painted again only when it changed. */
    void tick (const VideoPlaybackClock& clock);

    void setPlaybackEnabled (bool shouldPlay);
    bool isPlaybackEnabled() const noexcept { return enabled; }

    int getState() const noexcept { return state.load(); }
    bool hasFailed() const noexcept { return getState() == failed; }

    double getDuration() const { return player->getDuration(); }
    double getCurrentTime() const { return player->getCurrentTime(); }
    bool isReady() const { return player->isReady(); }
    juce::String getBackendDescription() const { return player->getBackendDescription(); }
    juce::String getStatusText() const { return player->getStatusText(); }
    VideoPlaybackStatistics getStatistics() const { return player->getStatistics(); }
    VideoStreamInfo getStreamInfo() const { return player->getStreamInfo(); }
    NativeVideoPlayer& getPlayer() noexcept { return *player; }

    /** Width and height each rounded up to a multiple of 64 (0 when not positive; huge values unrounded). */
    static int viewportDimension (int size) noexcept;

    /** The picture's display size fitted into the bounds, aspect kept, centred; the bounds themselves
        without a valid display size. */
    static juce::Rectangle<int> fitDisplay (juce::Rectangle<int> bounds, double displayWidth, double displayHeight);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void passActivityOn();
    void applyViewportSize();
    void layoutNativeComponent();
    VideoRepaintGate::Picture getPicture() const;

    std::unique_ptr<NativeVideoPlayer> player;
    std::atomic<int> state { noVideo };
    juce::Component* nativeComponent = nullptr;
    bool enabled = true;
    VideoRepaintGate repaintGate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoPlaybackComponent)
};

/** The bar under the video: the scrub bar over the song's sections, six transport buttons, two
    frame-step buttons, the speed slider and the full-screen button. Everything it does goes through
    the window's callbacks; no control takes the keyboard focus, so keys reach the window.
*/
class VideoControlPanel : public juce::Component
{
public:
    VideoControlPanel (VideoPlayerWindowCallbacks& callbacks, const VideoTimelineModels& models);
    ~VideoControlPanel() override;

    void update (const VideoTransportState& newState);
    void setFullScreenState (bool isFullScreen);

    std::function<void()> onToggleFullScreen;

    VideoScrubSlider& getScrubSlider() noexcept { return scrubSlider; }
    juce::Slider& getSpeedSlider() noexcept { return speedSlider; }
    juce::Button& getPlayButton() noexcept { return *playButton; }
    juce::Button& getFullScreenButton() noexcept { return fullScreenButton; }
    juce::Button& getFrameButton (bool next) noexcept { return next ? nextFrameButton : previousFrameButton; }
    const VideoTransportState& getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int preferredHeight = 86;

private:
    VideoPlayerWindowCallbacks& callbacks;
    VideoTransportState state;
    VideoScrubSlider scrubSlider;
    std::unique_ptr<juce::DrawableButton> playButton, beginButton, previousSectionButton, nextSectionButton,
        previousBarButton, nextBarButton;
    juce::TextButton previousFrameButton { "-1 frame" }, nextFrameButton { "+1 frame" };
    juce::Label speedLabel { "Speed", "Speed" };
    juce::Slider speedSlider;
    juce::TextButton fullScreenButton { "Full screen" };
    bool fullScreenShown = false, fullScreenSet = false;
    bool playingShown = false, playingSet = false;
    bool wasPlayingBeforeScrub = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoControlPanel)
};

/** The song's video in a window of its own, above its transport bar. It can fill the display (Escape
    leaves full screen), takes dropped files and hands every other key to the song's key mappings.
*/
class VideoPlayerWindow : public juce::DocumentWindow, public juce::FileDragAndDropTarget
{
public:
    VideoPlayerWindow (NativeVideoBackend backend, bool allowNativePresentation, VideoPlayerWindowCallbacks callbacks,
                       const VideoTimelineModels& models);
    ~VideoPlayerWindow() override;

    juce::Result open (const juce::File& file);
    void show();
    void hide();
    void closeButtonPressed() override;

    void setFullScreen (bool shouldBeFullScreen);
    void toggleFullScreen() { setFullScreen (!isFullScreen()); }
    bool isFullScreen() const;

    void setControlsVisible (bool shouldBeVisible);
    void updateTransport (const VideoTransportState& state);

    VideoPlaybackComponent& getPlaybackComponent();
    VideoControlPanel& getControlPanel();

    bool keyPressed (const juce::KeyPress& key) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static constexpr juce::uint32 backgroundColour = 0xff101114;

private:
    class Content;

    VideoPlayerWindowCallbacks callbacks;
    std::unique_ptr<Content> content;
    juce::Rectangle<int> boundsBeforeFullScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoPlayerWindow)
};
} // namespace video
