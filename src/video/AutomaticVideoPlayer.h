#pragma once

#include "video/NativeVideoPlayer.h"

#include <functional>
#include <memory>

namespace video
{
/** The kinds of video backend the factory makes; the application always asks for Automatic. */
enum class NativeVideoBackend
{
    Automatic = 0,
    PacedEngine = 1,
    DecoderThread = 2
};

/** A new player of the kind (any unknown value gives the automatic backend). */
std::unique_ptr<NativeVideoPlayer> createNativeVideoPlayer (NativeVideoBackend backend);

/** The backend the video window uses: it opens a video with the decoder-thread player and changes
    to the paced engine when that cannot open the file or gives up during playback, forwarding every
    call to the backend in use. Statistics are carried across the change, and the status says why
    the fallback was needed.
*/
class AutomaticVideoPlayer : public NativeVideoPlayer
{
public:
    using PlayerFactory = std::function<std::unique_ptr<NativeVideoPlayer>()>;

    AutomaticVideoPlayer();
    /** For tests: the primary player and a maker of fallback players. */
    AutomaticVideoPlayer (std::unique_ptr<NativeVideoPlayer> primary, PlayerFactory fallbackFactory);
    ~AutomaticVideoPlayer() override;

    juce::Result open (const juce::File& file) override;
    void close() override;
    void setPlaybackClock (const VideoPlaybackClock& clock) override;
    void setActive (bool shouldBeActive) override;
    void setViewportSize (int width, int height) override;
    void setNativePresentationEnabled (bool shouldBeEnabled) override;
    void attachNativeSurface() override;
    void update() override;
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override;
    juce::Component* getNativeComponent() override;
    bool isPresentingNatively() const override;
    double getDuration() const override;
    double getCurrentTime() const override;
    bool isReady() const override;
    bool hasFailed() const override { return allFailed; }
    juce::String getBackendDescription() const override;
    juce::String getStatusText() const override;
    VideoPlaybackStatistics getStatistics() const override;
    VideoStreamInfo getStreamInfo() const override;
    std::pair<double, double> getDisplaySize() const override;
    std::uint64_t getPictureSerial() const override;

    /** The fallback's record with the primary's saved counters added in. */
    static VideoPlaybackStatistics mergeStatistics (const VideoPlaybackStatistics& fallbackRecord,
                                                    const VideoPlaybackStatistics& savedPrimary);

private:
    void resetForFile();
    void passActivityOn();
    void use (NativeVideoPlayer* player);

    std::unique_ptr<NativeVideoPlayer> primary;
    std::unique_ptr<NativeVideoPlayer> fallback;
    PlayerFactory makeFallback;
    NativeVideoPlayer* inUse = nullptr;
    std::uint64_t backendChanges = 0; // every change of inUse, so that the picture serial changes too
    bool requestedActive = true;
    juce::String fallbackReason;
    juce::File file;
    VideoPlaybackClock lastClock;
    VideoPlaybackStatistics savedPrimaryStatistics;
    bool allFailed = false;
    int viewportWidth = 0, viewportHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomaticVideoPlayer)
};
} // namespace video
