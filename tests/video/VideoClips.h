#pragma once

#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "video/NativeVideoPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

/** Clips made by ffmpeg's lavfi sources for the video player tests, and helpers that drive a player
    with a synthetic clock and read its picture. */
namespace video_clips
{
constexpr int framesPerSecond = 30;

/** A 30 fps H.264 clip (with B-frames, a key frame every second) in which every frame shows its own
    number as one flat colour: red = 8 × (n mod 32), green = 8 × (n / 32), blue 128. */
inline juce::File writeNumberedClip (const lyrevale::test::TemporaryFolder& folder, const juce::String& name,
                                     double seconds, const juce::String& size = "64x48")
{
    const auto file = folder / name;
    const auto result =
        lyrevale::test::runProgram ({ "ffmpeg",
                                      "-nostdin",
                                      "-y",
                                      "-v",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=black:s=" + size + ":r=30:d=" + juce::String (seconds) +
                                          ",format=rgb24,geq=r='8*mod(N\\,32)':g='8*mod(floor(N/32)\\,32)':b=128",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "veryfast",
                                      "-crf",
                                      "1",
                                      "-g",
                                      "30",
                                      "-pix_fmt",
                                      "yuv420p",
                                      file.getFullPathName() });
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return file;
}

/** The frame number that a pixel of a numbered clip shows; -1 when it is not such a colour. */
inline int readFrameNumber (juce::Colour colour)
{
    if (std::abs ((int) colour.getBlue() - 128) > 6)
        return -1;
    return juce::roundToInt (colour.getRed() / 8.0) + 32 * juce::roundToInt (colour.getGreen() / 8.0);
}

/** The player's picture painted into an image of the given size. */
inline juce::Image paintPlayer (video::NativeVideoPlayer& player, int width = 64, int height = 48)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    player.paint (g, image.getBounds());
    return image;
}

inline int readShownFrame (video::NativeVideoPlayer& player)
{
    const auto image = paintPlayer (player);
    return readFrameNumber (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2));
}

/** A clock that stands at the position now (paused, or playing sampled this instant). */
inline video::VideoPlaybackClock clockAt (double position, juce::int64 repositionCount, bool playing = false,
                                          double speed = 1.0)
{
    video::VideoPlaybackClock clock;
    clock.position = position;
    clock.speed = speed;
    clock.timeStamp = juce::Time::getHighResolutionTicks();
    clock.repositionCount = repositionCount;
    clock.isPlaying = playing;
    return clock;
}

/** Ticks the player until the condition holds (true) or 20 seconds have passed (false). */
inline bool tickUntil (video::NativeVideoPlayer& player, const std::function<bool()>& condition,
                       const std::function<void()>& beforeTick = {})
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (beforeTick)
            beforeTick();
        player.update();
        if (condition())
            return true;
        juce::Thread::sleep (2);
    }
    return false;
}
} // namespace video_clips
