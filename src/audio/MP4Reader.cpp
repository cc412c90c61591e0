/*
 * The constructor opens the decoder and publishes the stream's properties only when rate, channel
 * count and length are all usable. readSamples then pulls interleaved samples in chunks and splits
 * them over the destination channels until the request is filled. Reaching the end of the stream
 * counts as success, while any other shortfall marks the read error and returns false.
 */
#include "audio/MP4Reader.h"

#include <algorithm>
#include <iostream>

MP4Reader::MP4Reader (juce::InputStream* sourceStream)
    : CompressedAudioReader (sourceStream, "MP4 file")
{
    decoder = std::make_unique<AudioDecoderMediaFoundation> (std::string());

    // The decoder keeps its own reference to the adapter for as long as it reads through it.
    const auto opened = input != nullptr && decoder->open (new JuceIStream (*input)) == 0;

    if (!opened)
        return;

    const auto samples = decoder->getComputedSampleCount();
    if (decoder->getSampleRate() < 1 || decoder->getNumChannels() < 1 || samples < 1)
        return;

    sampleRate = decoder->getSampleRate();
    numChannels = (unsigned int) decoder->getNumChannels();
    bitsPerSample = 32;
    usesFloatingPointData = true;
    // The decoder counts the samples of all channels together: 88200 in stereo make 44100 frames.
    lengthInSamples = samples / decoder->getNumChannels();

    allocateChunkBuffer (chunkFrames);
}

MP4Reader::~MP4Reader()
{
    // The decoder reads through the input stream, which the base class deletes after this.
    decoder.reset();
}

void MP4Reader::markReadError()
{
    metadataValues.set (readErrorKey, "1");
}

bool MP4Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64,
                             int numSamples)
{
    auto remaining = numSamples;
    auto offset = startOffsetInDestBuffer;
    const auto channels = (int) numChannels;

    // Only mono and stereo are delivered; a stream with more channels still opens, but each read
    // of it fails.
    if (channels < 1 || channels > 2)
    {
        markReadError();
        clearDestination (destChannels, numDestChannels, offset, remaining);
        return false;
    }

    while (remaining > 0)
    {
        // The decoder takes and returns counts of single samples, hence the multiplication here
        // and the division below.
        const auto delivered = decoder->read (std::min (remaining, chunkFrames) * channels, interleaved.data());

        if (delivered < 1)
        {
            clearDestination (destChannels, numDestChannels, offset, remaining);
            if (decoder->isEndOfStream())
                return true;

            markReadError();
            return false;
        }

        const auto frames = delivered / channels;
        // Less than one whole frame, such as 1 sample in stereo, would leave remaining unchanged,
        // so the loop stops and the read fails.
        if (frames < 1)
            break;

        splitInterleaved (frames, destChannels, numDestChannels, offset);
        remaining -= frames;
        offset += frames;

        if (decoder->isEndOfStream())
        {
            std::cerr << "SSMF: EOF encountered with " << remaining << " missing" << std::endl;
            clearDestination (destChannels, numDestChannels, offset, remaining);
            return true;
        }
    }

    if (remaining <= 0)
        return true;

    markReadError();
    clearDestination (destChannels, numDestChannels, offset, remaining);
    return false;
}
