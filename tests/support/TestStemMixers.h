#pragma once

#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** An in-memory source at 44.1 kHz whose channel c holds the constant value + c, so a mix tells
    which source and channel each part of it came from.
*/
std::shared_ptr<ProgressableMemoryAudioSource> makeConstantSource (int numChannels, int length, float value);

/** A stem mixer with one stereo track per name, named so, track i holding the constant
    (i + 1) × 0.1 on both channels; prepared for blocks of 256 samples.
*/
std::shared_ptr<MultiMixer> makeNamedStemMixer (const juce::StringArray& names, int length = 44100);

/** Mixes one block of the given size from the mixer's current position. */
juce::AudioBuffer<float> mixOneBlock (MultiMixer& mixer, int numChannels, int length = 256);
} // namespace lyrevale::test
