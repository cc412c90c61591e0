#pragma once

#include "video/PacedVideoEngine.h"
#include "video/VideoFrameConverter.h"
#include "video/VideoFrameDecoder.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace video
{
/** A paced engine over FFmpeg: one thread decodes the file, conceals damaged data, and keeps as its
    current frame the newest one whose time its own play position has reached; the position runs at
    the playback rate from the moment play is called. The message thread converts the current frame
    on transfer.
*/
class FFmpegPacedVideoEngine : public PacedVideoEngine
{
public:
    FFmpegPacedVideoEngine() = default;
    ~FFmpegPacedVideoEngine() override;

    juce::Result load (const juce::File& file, std::shared_ptr<PacedEngineEvents> events) override;
    void shutdown() override;
    double getDuration() const override;
    bool getNativeVideoSize (int& width, int& height) const override;
    double getCurrentTime() const override;
    bool isPaused() const override;
    void play() override;
    void pause() override;
    bool isPlaybackRateSupported (double rate) const override;
    int setPlaybackRate (double rate) override;
    int setCurrentTime (double seconds) override;
    int onVideoStreamTick (double& presentationTime) override;
    int transferVideoFrame (juce::Image& target, int width, int height) override;

    /** The highest rate the engine follows. */
    static constexpr double maximumRate = 16.0;

private:
    struct Frame
    {
        SharedFrame frame;
        double time = 0.0;
    };

    void run (juce::File file, std::shared_ptr<PacedEngineEvents> events);
    double getPositionLocked (juce::int64 now) const;
    void raiseError (PacedEngineEvents& events, int code, int result);

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::thread thread;
    bool stopRequested = false;
    bool playing = false, ended = false, loaded = false;
    double rate = 1.0, anchorPosition = 0.0;
    juce::int64 anchorTicks = 0;
    std::optional<double> seekTarget;
    double duration = std::numeric_limits<double>::quiet_NaN();
    int displayWidth = 0, displayHeight = 0;
    VideoStreamInfo info;
    Frame current;
    std::uint64_t frameSerial = 0;

    // Message thread only.
    std::uint64_t transferredSerial = 0;
    VideoFrameConverter converter;

    JUCE_DECLARE_NON_COPYABLE (FFmpegPacedVideoEngine)
};
} // namespace video
