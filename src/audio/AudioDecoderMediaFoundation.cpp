/*
 * Turns a compressed stream into interleaved float samples, delivering the frame counts asked for
 * although the codec's buffers have other sizes. Both ways of opening end in one common step that
 * configures the output, reads the duration and seeks to the start. Each read takes the surplus of
 * the previous one first, then decodes until the request is met, and converts the 16-bit result to
 * float at the end. The next frame number ties these together: it tells whether the surplus still
 * fits and where the first buffer after a seek has to be cut or padded.
 */
#include "audio/AudioDecoderMediaFoundation.h"

#include <algorithm>
#include <cstring>
#include <iostream>

extern "C"
{
#include <libavutil/error.h>
}

namespace audio_decoder_detail
{
/** The low 16 bits of an error code, the part the diagnostics print. */
int lowBits (int errorCode)
{
    // Masking a negative code leaves the low half of its two's complement form: -12 prints as
    // 65524.
    return errorCode & 0xffff;
}

/** The diagnostics name the place in this file that wrote them, by a fixed line number each. */
void writeLocation (int lineNumber)
{
    std::cerr << __FILE__ << lineNumber;
}
} // namespace audio_decoder_detail

AudioDecoderMediaFoundation::AudioDecoderMediaFoundation (std::string fileNameToUse)
    : AudioDecoderBase (std::move (fileNameToUse))
    , decodeBuffer ((size_t) decodeBufferSamples)
{
}

AudioDecoderMediaFoundation::~AudioDecoderMediaFoundation() = default;

int AudioDecoderMediaFoundation::open (JuceIStream::Ptr source)
{
    // An adapter without a context counts as a failed allocation, which is why a fixed ENOMEM is
    // reported here.
    if (source == nullptr || source->getContext() == nullptr)
    {
        std::cerr << "MediaFoundations failed to create Bytes Stream, with error: "
                  << audio_decoder_detail::lowBits (AVERROR (ENOMEM)) << std::endl;
        return -1;
    }

    stream = std::make_unique<FFmpegAudioStream>();
    if (const auto result = stream->openInput (std::move (source), nullptr); result < 0)
    {
        std::cerr << "MediaFoundations failed to create reader from istream, with error: "
                  << audio_decoder_detail::lowBits (result) << std::endl;
        // Dropping the stream makes seek and read take their null exits, as if nothing had been
        // opened.
        stream.reset();
        return -1;
    }

    return finishOpening();
}

int AudioDecoderMediaFoundation::open()
{
    stream = std::make_unique<FFmpegAudioStream>();
    if (const auto result = stream->openInputFile (juce::String::fromUTF8 (fileName.c_str())); result < 0)
    {
        std::cerr << "SSMF: Error opening input file:" << fileName
                  << ", with error: " << audio_decoder_detail::lowBits (result) << std::endl;
        stream.reset();
        return -1;
    }

    return finishOpening();
}

// The order matters: configureAudioStream sets the channel count and sample rate by which the
// closing seek divides. Any failure leaves the stream null.
int AudioDecoderMediaFoundation::finishOpening()
{
    if (!configureAudioStream())
    {
        std::cerr << "SSMF: Error configuring audio stream." << std::endl;
        stream.reset();
        return -1;
    }

    if (!readProperties())
    {
        std::cerr << "SSMF::readProperties failed" << std::endl;
        stream.reset();
        return -1;
    }

    // The first read then starts at frame 0, whatever time the stream's first packet carries.
    seek (0);
    return 0;
}

bool AudioDecoderMediaFoundation::configureAudioStream()
{
    // Asking for int16 is what makes the cast of the frame data in read valid, and it fixes
    // bitsPerSample at 16.
    switch (stream->configureFirstAudioStream (FFmpegAudioStream::SampleType::int16))
    {
        case FFmpegAudioStream::ConfigureResult::noAudioStream:
            std::cerr << "SSMF: failed to select first audio stream";
            return false;
        case FFmpegAudioStream::ConfigureResult::cannotDecode:
            std::cerr << "SSMF: failed to set media type";
            return false;
        case FFmpegAudioStream::ConfigureResult::ok:
            break;
    }

    channels = stream->getNumChannels();
    sampleRate = stream->getSampleRate();
    bitsPerSample = 16;

    // A small start: the leftover buffer grows by doubling to the largest decoded buffer.
    leftover.assign (16, 0);
    return true;
}

bool AudioDecoderMediaFoundation::readProperties()
{
    const auto length = stream->getDuration100ns();
    if (!length.has_value())
    {
        std::cerr << "SSMF: error getting duration";
        return false;
    }

    duration100ns = *length;
    // The float is for display and callers; the exact 100 ns count is kept for
    // getComputedSampleCount.
    duration = (float) ((double) duration100ns * 1e-7);
    return true;
}

juce::int64 AudioDecoderMediaFoundation::getComputedSampleCount() const
{
    // One second is 10000000 units, so at 44100 Hz in stereo the product is 88200. An odd stereo
    // count such as 88201 is raised to 88202.
    auto count = (juce::int64) ((double) duration100ns * (double) sampleRate * (double) channels * 1e-7);
    if (count % channels != 0)
        ++count;

    return count;
}

long AudioDecoderMediaFoundation::seek (long sampleIndex)
{
    if (dead || stream == nullptr)
        return currentPosition;

    const auto frame = (juce::int64) sampleIndex / channels;
    // Stereo sample 88200 at 44100 Hz is frame 44100, or 10000000 units, and the target becomes
    // 9999999, just before the frame. For frame 0 the clamp turns -1 into 0.
    const auto target = std::max<juce::int64> (0, (juce::int64) ((double) frame / sampleRate * 10000000.0) - 1);

    auto result = sampleIndex;
    if (stream->seekToTime100ns (target) < 0)
    {
        std::cerr << "SSMF: failed to seek";
        result = currentPosition;
    }

    // Moving nextFrame is also what makes the surplus of an earlier read stale: read uses it only
    // if it starts exactly here.
    nextFrame = frame;
    // Tells read to align the next decoded buffer by its time stamp, since the container may land
    // some way off the target.
    seeking = true;
    currentPosition = result;
    return result;
}

void AudioDecoderMediaFoundation::reserveLeftover (int samples)
{
    // Starting from at least 1 keeps the doubling from sticking at zero. From 16, a need of 4096
    // samples is met after eight doublings.
    auto capacity = std::max<size_t> (leftover.size(), 1);
    while (capacity < (size_t) samples)
        capacity *= 2;

    if (capacity > leftover.size())
        leftover.resize (capacity); // keeps what the buffer holds
}

// Advances the output pointer and lowers framesNeeded for the caller. With 1024 source frames and
// 300 needed, 300 go out, 724 stay in the leftover buffer and framesNeeded becomes 0. The leftover
// buffer must already be large enough.
void AudioDecoderMediaFoundation::copyFrames (int16_t*& output, int& framesNeeded, const int16_t* source,
                                              int sourceFrames, bool fromLeftover)
{
    if (sourceFrames > framesNeeded)
    {
        const auto copied = (size_t) framesNeeded * (size_t) channels;
        std::copy (source, source + copied, output);
        output += copied;

        leftoverFrames = sourceFrames - framesNeeded;
        // The source may be the leftover buffer itself, whose remainder then slides to the front;
        // the ranges can overlap, so a plain memcpy would not do.
        std::memmove (leftover.data(), source + copied, (size_t) leftoverFrames * (size_t) channels * sizeof (int16_t));
        framesNeeded = 0;
        return;
    }

    const auto copied = (size_t) sourceFrames * (size_t) channels;
    std::copy (source, source + copied, output);
    output += copied;
    framesNeeded -= sourceFrames;

    // The surplus has been used up completely; without this the next read would deliver it again.
    if (fromLeftover)
        leftoverFrames = 0;
}

int AudioDecoderMediaFoundation::read (int size, float* destination)
{
    if (size <= 0 || stream == nullptr)
        return 0;

    if (decodeBuffer.size() < (size_t) size)
        decodeBuffer.resize ((size_t) size);

    auto* output = decodeBuffer.data();
    // Only whole frames are delivered: a size of 5 in stereo asks for 2 frames and returns at most
    // 4 samples.
    const auto framesRequested = size / channels;
    auto framesNeeded = framesRequested;

    // The surplus is used only if it begins at the frame due next; after a seek elsewhere it is
    // dropped below.
    if (leftoverFrames > 0 && leftoverPosition == nextFrame)
    {
        copyFrames (output, framesNeeded, leftover.data(), leftoverFrames, true);

        // copyFrames keeps a surplus only once the request is met, so both being above zero means
        // the bookkeeping is broken.
        if (leftoverFrames > 0 && framesNeeded != 0)
        {
            audio_decoder_detail::writeLocation (349);
            std::cerr << "WARNING: Expected frames needed to be 0. Abandoning this file.";
            dead = true;
        }

        if (leftoverFrames > 0)
            leftoverPosition += framesRequested;
    }
    else
    {
        leftoverFrames = 0;
    }

    // Once dead is set nothing clears it, so no later read decodes again.
    while (!dead && framesNeeded > 0)
    {
        const auto result = stream->readFrame();

        if (result == FFmpegAudioStream::ReadResult::streamError)
        {
            std::cerr << "SSMF: ReadSample set ERROR, SourceReader is now dead";
            dead = true;
            break;
        }

        if (result == FFmpegAudioStream::ReadResult::endOfStream)
        {
            std::cout << "SSMF: End of input file." << std::endl;
            endOfStream = true;
            break;
        }

        // Ends this read short without marking the decoder dead, so the next read may go on.
        if (result == FFmpegAudioStream::ReadResult::conversionFailed)
            break;

        auto* samples = static_cast<const int16_t*> (stream->getFrameData());
        auto bufferFrames = stream->getFrameLength();

        if (seeking)
        {
            const auto position = stream->getFramePosition();
            if (!position.has_value())
            {
                seeking = false; // nothing to align by: the buffer is taken as it comes
            }
            else
            {
                const auto bufferPosition = *position;

                // The frame the output has reached (silence written in this read counts).
                auto outputFrame = nextFrame + (framesRequested - framesNeeded);

                if (outputFrame < bufferPosition)
                {
                    const auto offshoot = bufferPosition - outputFrame;
                    // Frame 1000 is wanted, 512 frames are needed and the buffer starts at 1100:
                    // 100 silent frames are written, 412 stay needed, and the buffer then fits.
                    // Had it started at 2000, the gap of 1000 would exceed the request and the
                    // branch below would apply.
                    if (offshoot <= framesNeeded)
                    {
                        audio_decoder_detail::writeLocation (466);
                        std::cerr << "Working around inaccurate seeking. Writing silence for" << offshoot << "frames";
                        const auto silence = (size_t) offshoot * (size_t) channels;
                        std::fill (output, output + silence, (int16_t) 0);
                        output += silence;
                        framesNeeded -= (int) offshoot;
                        outputFrame += offshoot;
                    }
                    else
                    {
                        seeking = false;
                        // The frames already output are subtracted because the end of the read
                        // adds them to nextFrame again.
                        nextFrame = bufferPosition - (framesRequested - framesNeeded);
                        outputFrame = bufferPosition;
                        audio_decoder_detail::writeLocation (485);
                        std::cerr << "Seek offshoot is too drastic. Cutting losses and pretending the current "
                                     "decoded audio buffer is the right seek point.";
                    }
                }

                // For a buffer of 1024 frames starting at 1024 and an output at 1500, 476 frames
                // are skipped and 548 remain. If silence has just filled the request, the whole
                // buffer passes into the leftover.
                if (bufferPosition <= outputFrame && outputFrame < bufferPosition + bufferFrames)
                {
                    seeking = false;
                    const auto skip = (int) (outputFrame - bufferPosition);
                    samples += (size_t) skip * (size_t) channels;
                    bufferFrames -= skip;
                }
                else
                {
                    continue; // the buffer lies wholly before the frame asked for
                }
            }
        }

        // Makes room for the whole buffer beforehand, since copyFrames may keep nearly all of it
        // and does not check the size.
        reserveLeftover (bufferFrames * channels);
        copyFrames (output, framesNeeded, samples, bufferFrames, false);
    }

    nextFrame += framesRequested - framesNeeded;

    if (leftoverFrames > 0)
    {
        if (framesNeeded != 0)
        {
            audio_decoder_detail::writeLocation (545);
            std::cerr << "WARNING: Expected frames needed to be 0. Abandoning this file." << std::endl;
            dead = true;
        }

        // The surplus starts right after the last frame delivered, which is what the next read
        // compares.
        leftoverPosition = nextFrame;
    }

    const auto delivered = (framesRequested - framesNeeded) * channels;
    // Counted in samples over all channels, unlike nextFrame, which counts frames.
    currentPosition += delivered;

    // For 16 bits the divisor is 32768, so -32768 becomes -1.0 and 32767 stays just below 1.0.
    const auto scale = 1.0f / (float) (1 << (bitsPerSample - 1));
    for (int i = 0; i < delivered; ++i)
        destination[i] = (float) decodeBuffer[(size_t) i] * scale;

    return delivered;
}
