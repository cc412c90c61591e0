#pragma once

#include "video/VideoPlaybackRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace video
{
/** A decoded picture shared between the decoder thread and the message thread. */
using SharedFrame = std::shared_ptr<const AVFrame>;

/** The first video stream of a file, demuxed and decoded through FFmpeg.

    One thread at a time may use an object; it may be made on one thread and used on another.
*/
class VideoFrameDecoder
{
public:
    enum class OpenStep
    {
        container, ///< the file could not be opened or its streams not read
        stream,    ///< it has no video stream
        decoder    ///< no decoder could be opened for the stream
    };

    enum class ReadResult
    {
        frame,       ///< a frame is ready: getFrame, getFrameTime, getFrameDuration
        endOfStream, ///< every frame has been delivered
        error        ///< reading or decoding failed: getLastError
    };

    VideoFrameDecoder();
    ~VideoFrameDecoder();

    /** Opens the file and the decoder of its first video stream with the given number of threads.
        A strict decoder reports damaged data as an error; a lenient one conceals it and goes on.
        Returns 0 or FFmpeg's (negative) error code; getFailedStep tells which step failed. */
    int open (const juce::String& path, bool strict, int threads);

    /** A test asked while FFmpeg waits for the file (from the reading thread): true ends the wait,
        and the read in progress fails with AVERROR_EXIT. Set before open. */
    void setInterruptCheck (std::function<bool()> check) { interruptCheck = std::move (check); }
    void close();
    OpenStep getFailedStep() const noexcept { return failedStep; }

    /** The stream description from the container and the decoder; display size applied. */
    VideoStreamInfo getStreamInfo() const;
    /** Seconds; 0 when unknown. */
    double getDuration() const noexcept { return duration; }
    /** The nominal frame rate; 30/1 when the stream does not say. */
    int getFrameRateNumerator() const noexcept { return rateNumerator; }
    int getFrameRateDenominator() const noexcept { return rateDenominator; }

    /** Decodes the next frame. A lenient decoder counts damaged packets in getConcealedErrors. */
    ReadResult readFrame();
    int getLastError() const noexcept { return lastError; }
    std::uint64_t getConcealedErrors() const noexcept { return concealedErrors; }

    /** The frame read last, as a new shared reference; its media time and duration in seconds
        (time 0 is the start of the container; the duration falls back to one nominal interval). */
    SharedFrame getFrame() const;
    double getFrameTime() const noexcept { return frameTime; }
    double getFrameDuration() const noexcept { return frameDuration; }

    /** Moves to the key frame at or before the time; the frames read next start there. 0 or an error code. */
    int seek (double seconds);

private:
    void fillStreamInfo();
    static int interrupt (void* decoder);

    std::function<bool()> interruptCheck;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    double startOffset = 0.0;
    double duration = 0.0;
    int rateNumerator = 30, rateDenominator = 1;
    bool strictDecoding = true;
    bool draining = false;
    int lastError = 0;
    std::uint64_t concealedErrors = 0;
    double frameTime = 0.0, frameDuration = 1.0 / 30.0;
    OpenStep failedStep = OpenStep::container;
    VideoStreamInfo info;

    JUCE_DECLARE_NON_COPYABLE (VideoFrameDecoder)
};
} // namespace video
