/*
 * Holds decoded audio as interleaved floats and deals it out to separate channel buffers.
 * allocateChunkBuffer() needs numChannels to be set already and must run before
 * splitInterleaved(), which reads that buffer and fills channelPointers.
 */
#include "audio/CompressedAudioReader.h"

#include <algorithm>

CompressedAudioReader::CompressedAudioReader (juce::InputStream* sourceStream, const juce::String& formatName)
    : juce::AudioFormatReader (sourceStream, formatName)
{
}

void CompressedAudioReader::allocateChunkBuffer (int chunkFrames)
{
    interleaved.resize ((size_t) numChannels * (size_t) chunkFrames);
    channelPointers.resize (numChannels);
}

void CompressedAudioReader::splitInterleaved (int frames, int* const* destChannels, int numDestChannels, int offset)
{
    const auto channels = (int) numChannels;
    // Channels beyond numDestChannels get a null pointer as well, so the copy below skips them.
    for (int channel = 0; channel < channels; ++channel)
        channelPointers[(size_t) channel] = channel < numDestChannels && destChannels[channel] != nullptr
                                                ? reinterpret_cast<float*> (destChannels[channel]) + offset
                                                : nullptr;

    // With 2 channels, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
    for (int channel = 0; channel < channels; ++channel)
        if (auto* destination = channelPointers[(size_t) channel])
            for (int frame = 0; frame < frames; ++frame)
                destination[frame] = interleaved[(size_t) (frame * channels + channel)];
}

void CompressedAudioReader::clearDestination (int* const* destChannels, int numDestChannels, int offset, int numSamples)
{
    if (numSamples <= 0)
        return;

    // An integer 0 has the same bits as 0.0f, so this is silence for float samples too.
    for (int channel = 0; channel < numDestChannels; ++channel)
        if (auto* destination = destChannels[channel])
            std::fill (destination + offset, destination + offset + numSamples, 0);
}
