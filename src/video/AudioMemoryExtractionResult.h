#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace video
{
/** A video's soundtrack extracted into memory, or why that failed.

    Movable; copies share the audio buffer. On failure every number is 0, `audio` is null and
    `result` holds the reason.
*/
struct AudioMemoryExtractionResult
{
    juce::Result result = juce::Result::ok();
    bool noDecodableAudio = false; ///< the failure means the video has no audio track that can be decoded
    double sourceSampleRate = 0.0; ///< the audio stream's own rate, Hz
    double sampleRate = 0.0;       ///< rate of `audio` (44100 on success)
    juce::int32 numChannels = 0;   ///< channels of `audio` (2 on success)
    double firstSampleTime = 0.0;  ///< presentation time of the first decoded block, seconds
    double durationSeconds = 0.0;  ///< length of `audio`
    juce::int64 leadingOffsetFrames = 0;
    juce::int64 gapFrames = 0;
    juce::int64 overlapFrames = 0;
    std::shared_ptr<juce::AudioBuffer<float>> audio;

    /** The failure text; empty on success. */
    juce::String getErrorText() const { return result.getErrorMessage(); }
};
} // namespace video
