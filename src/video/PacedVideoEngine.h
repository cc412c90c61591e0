#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace video
{
/** What a paced engine reports from its own thread; the player reads and clears each flag on the
    message thread. Shared, so that it outlives whichever side lets go last. */
struct PacedEngineEvents
{
    std::atomic<bool> metadataChanged { false }, canPlay { false }, seeked { false }, ended { false },
        errorRaised { false };
    std::atomic<int> errorCode { 0 };   ///< 3: the stream cannot be decoded, 4: the source is not supported
    std::atomic<int> errorResult { 0 }; ///< FFmpeg's error code
};

/** A video-only frame server that decodes and times the picture itself at a playback rate, like a
    media element: it loads in the background, plays, pauses, seeks (reporting when the seek is done)
    and hands out its newest due frame. The paced player drives it to follow the audio clock.

    Every operation is called on the message thread.
*/
class PacedVideoEngine
{
public:
    virtual ~PacedVideoEngine() = default;

    /** Starts loading the file in the background; the events tell how it goes. */
    virtual juce::Result load (const juce::File& file, std::shared_ptr<PacedEngineEvents> events) = 0;
    /** Stops the engine's thread; nothing is reported afterwards. */
    virtual void shutdown() = 0;

    /** Seconds; not finite while unknown. */
    virtual double getDuration() const = 0;
    /** The picture's display size (visible area, pixel aspect and rotation applied); false while unknown. */
    virtual bool getNativeVideoSize (int& width, int& height) const = 0;
    /** The engine's playback position in seconds (the seek target while a seek is in flight). */
    virtual double getCurrentTime() const = 0;
    virtual bool isPaused() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaybackRateSupported (double rate) const = 0;
    /** 0, or an error code when the rate is refused. */
    virtual int setPlaybackRate (double rate) = 0;
    /** Starts a seek; the seeked event follows. 0 or an error code. */
    virtual int setCurrentTime (double seconds) = 0;
    /** When a frame newer than the one transferred last is ready: the number of frames the engine
        moved on since that one (1 for the next frame, more when frames were passed over), with the
        newest frame's time in seconds set. 0 when there is none, a negative code on failure. */
    virtual int onVideoStreamTick (double& presentationTime) = 0;
    /** Converts the newest frame into a new image of the given size. 0 or an error code. */
    virtual int transferVideoFrame (juce::Image& target, int width, int height) = 0;
};

/** The engine over FFmpeg (lenient decoding: damaged data is concealed, not fatal). */
std::unique_ptr<PacedVideoEngine> createFFmpegPacedVideoEngine();
} // namespace video
