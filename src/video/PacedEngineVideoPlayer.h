#pragma once

#include "video/NativeVideoPlayer.h"
#include "video/PacedVideoEngine.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace video
{
/** The fallback video backend: a paced engine decodes and times the picture itself, and the player
    keeps it in step with the audio clock by seeking on jumps and large drift and by nudging its
    playback rate by 1 % or 2 % for small drift; each new frame is converted at the fitted size into
    the image that paint draws. Seeks asked for while one is in flight collapse into one, to the
    newest target. A load that does not finish within 10 seconds fails.

    It reports no stream description and has no native presentation.
*/
class PacedEngineVideoPlayer : public NativeVideoPlayer
{
public:
    using EngineFactory = std::function<std::unique_ptr<PacedVideoEngine>()>;

    /** The factory makes the engine for each opened file (the FFmpeg engine when empty). */
    explicit PacedEngineVideoPlayer (EngineFactory engineFactory = {});
    ~PacedEngineVideoPlayer() override;

    juce::Result open (const juce::File& file) override;
    void close() override;
    void setPlaybackClock (const VideoPlaybackClock& clock) override;
    void setActive (bool shouldBeActive) override { active = shouldBeActive; }
    void setViewportSize (int width, int height) override;
    void setNativePresentationEnabled (bool) override {}
    void attachNativeSurface() override {}
    void update() override;
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override;
    juce::Component* getNativeComponent() override { return nullptr; }
    bool isPresentingNatively() const override { return false; }
    double getDuration() const override { return duration; }
    double getCurrentTime() const override { return currentTime; }
    bool isReady() const override { return loaded; }
    bool hasFailed() const override { return failed; }
    juce::String getBackendDescription() const override { return "FFmpeg paced engine"; }
    juce::String getStatusText() const override;
    VideoPlaybackStatistics getStatistics() const override;
    VideoStreamInfo getStreamInfo() const override { return {}; }
    std::pair<double, double> getDisplaySize() const override { return { 0.0, 0.0 }; }
    std::uint64_t getPictureSerial() const override { return pictureSerial.load(); }

    /** The size frames are converted to: the native size fitted into the viewport, never enlarged. */
    static juce::Point<int> getTargetSize (int nativeWidth, int nativeHeight, int viewportWidth, int viewportHeight);

private:
    void setStatus (const juce::String& text);
    void processEvents();
    void refreshMetadata();
    bool makeSurfacesFit();
    void transferFrame();
    void synchronise (const VideoPlaybackClock& clock);
    bool setRate (double rate);
    void seekTo (double t, bool playAfterwards);

    EngineFactory factory;
    std::unique_ptr<PacedVideoEngine> engine;
    std::shared_ptr<PacedEngineEvents> events;

    bool loaded = false, failed = false, active = true;
    double duration = 0.0, currentTime = 0.0;
    int viewportWidth = 0, viewportHeight = 0;
    int nativeWidth = 0, nativeHeight = 0, targetWidth = 0, targetHeight = 0;

    VideoPlaybackClock clock;
    bool clockSet = false;

    mutable std::mutex frameMutex;
    juce::Image frontImage;
    std::atomic<std::uint64_t> pictureSerial { 0 }; // counts the changes of frontImage

    mutable std::mutex statusMutex;
    juce::String status { "No video loaded" };

    mutable std::mutex statisticsMutex;
    VideoPlaybackStatistics statistics;

    juce::File openedFile;
    juce::int64 loadStart = 0;
    juce::int64 lastRepositionCount = -1;
    bool seeking = false, pendingSeek = false, playAfterSeek = false, playing = false;
    double pendingSeekTarget = 0.0;
    double currentRate = 0.0;
    double frameInterval = 1.0 / 30.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacedEngineVideoPlayer)
};
} // namespace video
