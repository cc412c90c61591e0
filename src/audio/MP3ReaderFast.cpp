/*
 * Goes over the stream twice: a temporary decoder counts the frames, then a second one, started
 * again from the first byte, delivers them. readSamples asks decodeFrames for interleaved chunks
 * and spreads them over the destination channels. A decoded frame need not fit the chunk asked
 * for, so decodeFrames keeps the undelivered rest in pendingSamples and pendingFrames between
 * calls.
 */
#include "audio/MP3ReaderFast.h"

#include <algorithm>

MP3ReaderFast::MP3ReaderFast (juce::InputStream* sourceStream)
    : CompressedAudioReader (sourceStream, "MP3 file")
{
    if (input == nullptr)
        return;

    // The false leaves ownership of the input stream with the base class.
    bufferedInput = std::make_unique<juce::BufferedInputStream> (input, streamBufferSize, false);

    juce::int64 frames = 0;
    {
        // This scope ends the counting decoder before the stream is rewound for the second one.
        FFmpegAudioStream counter;
        if (!openDecoder (counter))
            return;

        sampleRate = counter.getSampleRate();
        numChannels = (unsigned int) counter.getNumChannels();
        bitsPerSample = 32;
        usesFloatingPointData = true;
        frames = counter.countDecodedFrames();
    }

    // Decoding starts over from the first byte; a stream that cannot go back is not read.
    if (frames < 1 || !bufferedInput->setPosition (0))
        return;

    decoder = std::make_unique<FFmpegAudioStream>();
    // Both passes must agree on rate and channels, or the counted length and the interleaved
    // layout would not fit what is decoded.
    if (!openDecoder (*decoder) || decoder->getSampleRate() != (int) sampleRate ||
        decoder->getNumChannels() != (int) numChannels)
    {
        decoder.reset();
        return;
    }

    lengthInSamples = frames;
    allocateChunkBuffer (chunkFrames);
}

MP3ReaderFast::~MP3ReaderFast()
{
    // Both read through the input stream, which the base class deletes after this.
    decoder.reset();
    bufferedInput.reset();
}

bool MP3ReaderFast::openDecoder (FFmpegAudioStream& stream)
{
    return stream.openInput (new JuceIStream (*bufferedInput), "mp3") == 0 &&
           stream.configureFirstAudioStream (FFmpegAudioStream::SampleType::float32) ==
               FFmpegAudioStream::ConfigureResult::ok;
}

int MP3ReaderFast::decodeFrames (float* destination, int numFrames)
{
    const auto channels = (int) numChannels;
    auto delivered = 0;

    while (delivered < numFrames && decoder != nullptr)
    {
        if (pendingFrames == 0)
        {
            if (decoderFinished)
                break;

            const auto result = decoder->readFrame();
            if (result == FFmpegAudioStream::ReadResult::frame)
            {
                // The samples are not copied here; readFrame is called again only once
                // pendingFrames is back at 0.
                pendingSamples = static_cast<const float*> (decoder->getFrameData());
                pendingFrames = decoder->getFrameLength();
            }
            else if (result != FFmpegAudioStream::ReadResult::conversionFailed)
            {
                // A failed conversion only moves on to the next frame, while every other result
                // without a frame ends decoding for good.
                decoderFinished = true;
            }

            continue;
        }

        // With 1152 frames pending and 500 still wanted, 500 are copied and 652 stay for the next
        // call.
        const auto count = std::min (pendingFrames, numFrames - delivered);
        const auto samples = (size_t) count * (size_t) channels;
        std::copy (pendingSamples, pendingSamples + samples, destination + (size_t) delivered * (size_t) channels);
        pendingSamples += samples;
        pendingFrames -= count;
        delivered += count;
    }

    return delivered;
}

bool MP3ReaderFast::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64, int numSamples)
{
    auto remaining = numSamples;
    auto offset = startOffsetInDestBuffer;

    while (remaining > 0)
    {
        const auto chunk = std::min (remaining, chunkFrames);
        const auto frames = decodeFrames (interleaved.data(), chunk);

        splitInterleaved (frames, destChannels, numDestChannels, offset);

        // Past the end of the stream (the resampler's look-ahead) the reader gives silence.
        clearDestination (destChannels, numDestChannels, offset + frames, chunk - frames);

        offset += chunk;
        remaining -= chunk;
    }

    return true;
}
