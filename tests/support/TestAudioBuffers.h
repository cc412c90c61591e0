#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace lyrevale::test
{
/** A song buffer at 44.1 kHz whose sample i of channel c holds (c + 1) × 1000 + i, so every copied
    sample tells where it came from; `loaded` samples are published as loaded.
*/
ReferenceCountedBuffer::Ptr makeNumberedBuffer (int numChannels, int length, int loaded);

/** A block with every sample of every channel set to `value` (not marked clear). */
juce::AudioBuffer<float> makeFilledBlock (int numChannels, int length, float value);
} // namespace lyrevale::test
