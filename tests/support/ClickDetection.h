#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace lyrevale::test
{
/** One click found in a render: where it starts and the size of its first sample. */
struct DetectedClick
{
    int offset = 0;
    float firstSample = 0.0f;
};

/** The clicks of one channel: every sample louder than `threshold` that follows at least
    `quietSamples` samples of exact silence (or the start of the buffer). Meant for renders of
    clicks over silence, whose sounds start at full level and end in silence.
*/
std::vector<DetectedClick> findClicks (const juce::AudioBuffer<float>& buffer, int channel, float threshold = 0.01f,
                                       int quietSamples = 32);

/** The offsets of the clicks, in order. */
std::vector<int> clickOffsets (const std::vector<DetectedClick>& clicks);
} // namespace lyrevale::test
