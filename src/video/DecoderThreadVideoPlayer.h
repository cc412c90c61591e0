#pragma once

#include "video/NativeVideoPlayer.h"
#include "video/VideoFrameConverter.h"
#include "video/VideoFrameDecoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace video
{
/** The preferred video backend: a decoder thread reads frames of the file through FFmpeg into a
    short queue (4 frames while the clock plays, 1 while it holds); every display frame the message
    thread works out which queued frame the audio clock makes due, converts it at the fitted size and
    shows it as the frame image. It seeks the decoder when the clock jumps, shows the frame at the
    clock position when it pauses or scrubs, rebuilds its pipeline after an I/O fault of the file,
    and reports through hasFailed when it cannot go on (strict decoding: damaged data stops it), so
    that the automatic backend can change to the paced engine.

    It never decodes audio and never moves the transport.
*/
class DecoderThreadVideoPlayer : public NativeVideoPlayer
{
public:
    /** decoderThreads: the decoder's own worker threads (at least 1). */
    explicit DecoderThreadVideoPlayer (int decoderThreads = getDefaultDecoderThreads());
    ~DecoderThreadVideoPlayer() override;

    static int getDefaultDecoderThreads();

    juce::Result open (const juce::File& file) override;
    void close() override;
    void setPlaybackClock (const VideoPlaybackClock& clock) override;
    void setActive (bool shouldBeActive) override;
    void setViewportSize (int width, int height) override;
    void setNativePresentationEnabled (bool) override {}
    void attachNativeSurface() override {}
    void update() override;
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override;
    juce::Component* getNativeComponent() override { return nullptr; }
    bool isPresentingNatively() const override { return false; }
    double getDuration() const override { return duration.load(); }
    double getCurrentTime() const override { return currentFrameTime.load(); }
    bool isReady() const override { return loaded.load(); }
    bool hasFailed() const override { return failed.load(); }
    juce::String getBackendDescription() const override;
    juce::String getStatusText() const override;
    VideoPlaybackStatistics getStatistics() const override;
    VideoStreamInfo getStreamInfo() const override;
    std::pair<double, double> getDisplaySize() const override;
    std::uint64_t getPictureSerial() const override { return pictureSerial.load(); }

    /** Asks for the decoding pipeline to be rebuilt at the clock position in the next tick (after an
        I/O fault of the file). Any thread. */
    void requestRecovery (int errorCode);

private:
    struct DecodedFrame
    {
        SharedFrame frame;
        double time = 0.0, duration = 0.0;
    };

    enum class PresentResult
    {
        presented,
        failed
    };

    juce::Result startReader (std::optional<double> startPosition);
    void stopReader();
    void runReader (juce::File file);
    void readerFailed (bool firstFrameDelivered, int code);
    void failWith (const juce::String& text);
    void setStatus (const juce::String& text);
    void requestSeek (double t);
    void scheduleFrames (double t);
    bool isNear (double frameTime, double t) const;
    PresentResult present (const DecodedFrame& frame);
    bool recover (double t, int code);
    void clearFrameImage();

    const int decoderThreads;

    // Reader state, under stateMutex; the reader waits on stateCondition.
    std::mutex stateMutex;
    std::condition_variable stateCondition;
    std::thread reader;
    std::deque<DecodedFrame> queue;
    std::optional<DecodedFrame> preview;
    bool stopRequested = false, seekRequested = false, readerPaused = false;
    double seekTarget = 0.0;
    std::uint64_t seekGeneration = 0;

    mutable std::mutex clockMutex;
    VideoPlaybackClock clock;
    bool clockSet = false;

    mutable std::mutex frameMutex;
    juce::Image frontImage;
    std::atomic<std::uint64_t> pictureSerial { 0 }; // counts the changes of frontImage

    mutable std::mutex statisticsMutex;
    VideoPlaybackStatistics statistics;

    mutable std::mutex infoMutex;
    VideoStreamInfo streamInfo;

    mutable std::mutex statusMutex;
    juce::String status { "No video loaded" };

    std::atomic<bool> loaded { false }, failed { false }, active { true }, playing { false };
    std::atomic<bool> resyncRequested { false }, recoveryRequested { false }, hold { false };
    std::atomic<bool> abortRead { false }; // a seek or deactivation gives up the read in progress
    std::atomic<int> lostCode { 0 };
    std::atomic<int> rateNumerator { 30 }, rateDenominator { 1 };
    std::atomic<double> duration { 0.0 }, currentFrameTime { 0.0 }, frameInterval { 1.0 / 30.0 };
    std::atomic<int> viewportWidth { 0 }, viewportHeight { 0 };

    // Message thread only.
    VideoPlaybackClock previousClock;
    bool hasPreviousClock = false;
    juce::int64 lastRepositionCount = -1;
    std::optional<DecodedFrame> retryFrame;
    int consecutiveFailures = 0;
    juce::File openedFile;
    VideoFrameConverter converter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecoderThreadVideoPlayer)
};
} // namespace video
