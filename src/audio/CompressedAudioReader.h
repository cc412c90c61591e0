#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** What the readers of compressed audio share: they decode chunks of interleaved float frames
    into a buffer sized once at opening, and split them into the caller's channels.
*/
class CompressedAudioReader : public juce::AudioFormatReader
{
public:
    /** Leaves the input stream to the caller instead of deleting it with the reader. */
    void releaseInputStream() noexcept { input = nullptr; }

protected:
    CompressedAudioReader (juce::InputStream* sourceStream, const juce::String& formatName);

    /** Sizes the interleaved buffer for chunkFrames frames of the reader's channels. */
    void allocateChunkBuffer (int chunkFrames);

    /** Copies frames of the interleaved buffer into the destination channels from an offset; the
        interface carries float samples in its integer pointers, and null channels are skipped. */
    void splitInterleaved (int frames, int* const* destChannels, int numDestChannels, int offset);

    /** Writes silence into every destination channel that is there. */
    static void clearDestination (int* const* destChannels, int numDestChannels, int offset, int numSamples);

    std::vector<float> interleaved;

private:
    std::vector<float*> channelPointers;
};
