/*
 * Holds the stateless arithmetic and text helpers for video playback: clock extrapolation, time
 * clamping, picture geometry and status names. The numeric helpers replace or reject unusable
 * input rather than fail, so callers get a defined value from non-finite times or zero
 * denominators. Only applyDisplaySize writes to its argument.
 */
#include "video/VideoPlaybackRecords.h"

#include <cmath>

namespace video
{
double evaluateClockPosition (const VideoPlaybackClock& clock, juce::int64 ticks) noexcept
{
    const auto position = std::isfinite (clock.position) ? clock.position : 0.0;
    if (!clock.isPlaying || clock.isScrubbing)
        return position;

    double elapsed = 0.0;
    const auto ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    if (std::isfinite (ticksPerSecond) && ticksPerSecond > 0.0)
    {
        // The difference of two int64 values may overflow; take it from the larger one as unsigned.
        const auto forward = ticks >= clock.timeStamp;
        const auto magnitude = forward ? (std::uint64_t) ticks - (std::uint64_t) clock.timeStamp
                                       : (std::uint64_t) clock.timeStamp - (std::uint64_t) ticks;
        // From position 10 at speed 2, a quarter second later gives 10.5; five seconds later gives
        // 12, because elapsed time stops at one second. Ticks before the time stamp count
        // backwards.
        elapsed = juce::jmin (1.0, (double) magnitude / ticksPerSecond);
        if (!forward)
            elapsed = -elapsed;
    }

    const auto speed = std::isfinite (clock.speed) ? clock.speed : 0.0;
    return position + speed * elapsed;
}

double clampToDuration (double t, double duration) noexcept
{
    if (!std::isfinite (t) || t <= 0.0)
        return 0.0;
    if (std::isfinite (duration) && duration > 0.0)
        return juce::jmin (t, duration);
    return t;
}

void applyDisplaySize (VideoStreamInfo& info) noexcept
{
    auto w = info.apertureWidth > 0.0 ? info.apertureWidth : (double) info.width;
    auto h = info.apertureHeight > 0.0 ? info.apertureHeight : (double) info.height;
    // A 1440 x 1080 picture with 4:3 pixels becomes 1920 x 1080. The swap follows because the
    // pixel aspect applies to the unrotated width; a quarter turn then gives 1080 x 1920.
    w = (double) info.pixelAspectNumerator * w / (double) juce::jmax<std::uint32_t> (1, info.pixelAspectDenominator);
    if (info.rotation == 90 || info.rotation == 270)
        std::swap (w, h);
    info.displayWidth = w;
    info.displayHeight = h;
}

bool isShowablePixelRatio (std::uint32_t numerator, std::uint32_t denominator) noexcept
{
    if (numerator == 0 || denominator == 0)
        return false;

    const auto ratio = (double) numerator / (double) denominator;
    return ratio <= widestPixelRatio && ratio >= 1.0 / widestPixelRatio;
}

juce::String getInterlaceModeName (std::uint32_t mode)
{
    switch (mode)
    {
        case 1:
            return "progressive";
        case 2:
            return "interlaced-top-field-first";
        case 3:
            return "interlaced-bottom-field-first";
        case 4:
            return "mixed";
        default:
            return "unknown";
    }
}

juce::String formatErrorCode (int code)
{
    // Negative codes show their two's complement bits: -1 gives 0xffffffff, while 5 is padded to
    // 0x00000005.
    return "0x" + juce::String::toHexString ((int) (std::uint32_t) code).paddedLeft ('0', 8);
}

} // namespace video
