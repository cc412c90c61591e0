#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace video
{
/** One snapshot of the audio play clock, copied by value into a video player every display frame. */
struct VideoPlaybackClock
{
    double position = 0.0;           ///< song position in seconds at timeStamp
    double speed = 1.0;              ///< playback rate (1.0 normal)
    juce::int64 timeStamp = 0;       ///< juce::Time::getHighResolutionTicks() when position was sampled
    juce::int64 repositionCount = 0; ///< changes on every transport jump; equal values mean continuous play
    bool isPlaying = false;
    bool isScrubbing = false; ///< the user drags the position: it is used unchanged
};

/** Timing statistics of a video player (times in seconds). A backend fills the fields that apply to it. */
struct VideoPlaybackStatistics
{
    double clockTime = 0.0;
    double decoderTime = 0.0;
    double frameTime = 0.0;
    double drift = 0.0;
    double frameInterval = 1.0 / 30.0;
    double frameRate = 30.0;
    std::uint32_t videoWidth = 0, videoHeight = 0;
    std::uint64_t framesPresented = 0;
    std::uint64_t framesDecoded = 0;
    std::uint64_t framesDroppedLate = 0;
    std::uint64_t ticksWithoutNewFrame = 0;
    std::uint64_t underruns = 0;
    std::uint64_t decodeErrors = 0;
    std::uint64_t presentRetries = 0;
    std::uint64_t presentFailures = 0;
    std::uint64_t queueDepth = 0;
    std::uint64_t maxQueueDepth = 0;
    std::uint64_t seekRequests = 0;
    std::uint64_t rateCorrections = 0;
    std::uint64_t deviceLosses = 0; ///< faults of the decoding pipeline that asked for a rebuild
    std::uint64_t recoveryAttempts = 0;
    std::uint64_t recoveries = 0;
    std::uint64_t recoveryFailures = 0;
    double lastRecoverySeconds = 0.0;
    double longestRecoverySeconds = 0.0;
};

/** What a player knows of the video stream it shows. */
struct VideoStreamInfo
{
    std::uint32_t width = 0, height = 0;            ///< decoded frame size in pixels
    double displayWidth = 0.0, displayHeight = 0.0; ///< picture size to be shown (see applyDisplaySize)
    std::uint32_t pixelAspectNumerator = 1, pixelAspectDenominator = 1;
    double apertureX = 0.0, apertureY = 0.0;
    double apertureWidth = 0.0, apertureHeight = 0.0; ///< at or below 0: the whole frame
    std::int32_t rotation = 0;                        ///< clockwise degrees: 0, 90, 180 or 270
    std::uint32_t bitDepth = 0;
    std::uint32_t interlaceMode = 0; ///< 0 unknown, 1 progressive, 2 top field first, 3 bottom field first, 4 mixed
    juce::String codec { "unknown" };
    juce::String decodedFormat { "unknown" };
    juce::String primaries { "unknown" };
    juce::String transfer { "unknown" };
    juce::String matrix { "unknown" };
    juce::String range { "unknown" };
    bool isHdr = false;
    bool isDecoderToneMapped = false;
    bool isHdrAt8Bit = false;
    bool isRotationApplied = false;
    bool isDeinterlaced = false;
};

/** Where the clock stands at the given high-resolution tick count: its position while paused or
    scrubbing, else extrapolated by its speed over at most one second either way. Never NaN. */
double evaluateClockPosition (const VideoPlaybackClock& clock, juce::int64 ticks) noexcept;

/** t limited to 0 … duration (only below when the duration is not a positive number); 0 when t is not finite. */
double clampToDuration (double t, double duration) noexcept;

/** Sets displayWidth and displayHeight from the visible area, the pixel aspect and the rotation. */
void applyDisplaySize (VideoStreamInfo& info) noexcept;

/** The widest pixel ratio a picture is shown with, either way (4:1 or 1:4). */
constexpr double widestPixelRatio = 4.0;

/** True when a picture can be shown with the pixel ratio a file states: both parts positive and the
    ratio within 1:widestPixelRatio .. widestPixelRatio:1. Video is made with pixels from about 1:2
    to 2:1; a ratio far beyond that (257:1 would show a 1920 × 1080 picture 493,440 × 1,080 wide, a
    strip 3 pixels high in a window) comes from a damaged or wrongly written file, whose picture is
    then shown with square pixels.
*/
bool isShowablePixelRatio (std::uint32_t numerator, std::uint32_t denominator) noexcept;

/** "progressive", "interlaced-top-field-first", "interlaced-bottom-field-first", "mixed" or "unknown". */
juce::String getInterlaceModeName (std::uint32_t mode);

/** An error code as the status texts show it: "0x" and eight lower-case hexadecimal digits. */
juce::String formatErrorCode (int code);

} // namespace video
