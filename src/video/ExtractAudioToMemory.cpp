/*
 * Runs a pull loop that reads decoded float frames from an FFmpeg stream and hands them, block by
 * block, to an accumulator that builds the finished stereo timeline. The file, format, duration
 * and sample rate are checked before the first read, so most unusable videos end before any sound
 * is decoded. Block positions stay in native sample frames until the accumulator converts them.
 * Each way out yields an AudioMemoryExtractionResult, and the outer function turns exceptions into
 * failed results too.
 */
#include "video/ExtractAudioToMemory.h"

#include "audio/FFmpegAudioStream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace video
{
namespace extraction_detail
{
AudioMemoryExtractionResult fail (const juce::String& text, bool noDecodableAudio = false)
{
    AudioMemoryExtractionResult result;
    result.result = juce::Result::fail (text);
    result.noDecodableAudio = noDecodableAudio;
    return result;
}

AudioMemoryExtractionResult failWithCode (const juce::String& text, int code, bool noDecodableAudio = false)
{
    // The code is shown as its 32-bit pattern with eight hex digits, so 5 reads 0x00000005 and -2
    // reads 0xfffffffe.
    return fail (text + " (0x" + juce::String::toHexString ((int) (juce::uint32) code).paddedLeft ('0', 8) + ")",
                 noDecodableAudio);
}

AudioMemoryExtractionResult extract (const juce::File& video, const std::function<bool()>& shouldCancel,
                                     const std::function<void (double)>& onProgress,
                                     const AudioExtractionLimits& limits)
{
    if (!video.existsAsFile())
        return fail ("The source video does not exist");

    FFmpegAudioStream stream;
    if (const auto opened = stream.openInputFile (video.getFullPathName()); opened != 0)
        return failWithCode ("Could not open the video for audio extraction", opened);

    switch (stream.configureFirstAudioStream (FFmpegAudioStream::SampleType::float32))
    {
        case FFmpegAudioStream::ConfigureResult::ok:
            break;
        case FFmpegAudioStream::ConfigureResult::noAudioStream:
            return fail ("The video does not contain a readable audio stream", true);
        case FFmpegAudioStream::ConfigureResult::cannotDecode:
            // A known sample rate with no usable channel count means that audio is there but in an
            // unsupported layout, so noDecodableAudio stays false here, unlike in the two
            // neighbouring failures.
            if (stream.getSampleRate() > 0 && stream.getNumChannels() <= 0)
                return fail ("The video's audio channel count is not supported");
            return fail ("Could not query the video's audio format", true);
    }

    // The stream counts in units of 100 ns, so 15,000,000 becomes 1.5 s. An absent duration
    // becomes 0.0, which passes the limit check, switches off the fractional progress calls and
    // tells the accumulator that the length is unknown.
    const auto duration = stream.getDuration100ns().has_value() ? (double) *stream.getDuration100ns() * 1e-7 : 0.0;
    if (duration > limits.maxDurationSeconds)
        return fail (getDurationLimitError());

    const auto rate = (double) stream.getSampleRate();
    if (rate <= 0.0)
        return fail ("The video's audio sample rate is not supported");

    // Every other channel count is mixed down to stereo by the converter.
    stream.limitOutputChannels (2);
    // Read after the limit is set, because pushBlock accepts only 1 or 2 channels and steps
    // through the interleaved data by this count.
    const auto channels = stream.getNumChannels();

    auto accumulator = std::make_unique<ExtractionAccumulator> (rate, duration, limits);
    AudioMemoryExtractionResult partial;
    bool anyFrameRead = false;
    // Starting below zero lets a first block at time 0 pass the 0.1 s spacing test and be
    // reported.
    double lastReported = -1.0;

    for (;;)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return fail ("Video audio extraction was cancelled");

        const auto read = stream.readFrame();
        if (read == FFmpegAudioStream::ReadResult::endOfStream)
            break;
        if (read == FFmpegAudioStream::ReadResult::streamError)
            return fail ("Audio decoding failed");
        if (read == FFmpegAudioStream::ReadResult::conversionFailed)
            continue; // one frame lost; the timeline fills its place with silence

        // A frame without a time stamp follows the one before it.
        const auto start = stream.getFramePosition().value_or (-1);
        // The value -1 marks a missing time stamp: firstSampleTime then becomes 0 and no progress
        // is reported for the block.
        const auto time = start >= 0 ? (double) start / rate : -1.0;
        if (!anyFrameRead)
            partial.firstSampleTime = std::max (0.0, time);
        anyFrameRead = true;

        // This is also where a failure found by the accumulator's constructor comes out, since
        // pushBlock returns the stored status before it looks at the block.
        if (const auto pushed =
                accumulator->pushBlock (static_cast<const float*> (stream.getFrameData()), stream.getFrameLength(),
                                        start >= 0 ? start : accumulator->getPlacedFrames(), channels);
            pushed.failed())
            return fail (pushed.getErrorMessage());

        // Progress is spaced by media time, not by block: after a report at 2.00 s the next comes
        // at 2.10 s or later.
        if (onProgress != nullptr && duration > 0.0 && time >= 0.0 && time - lastReported >= 0.1)
        {
            onProgress (juce::jlimit (0.0, 1.0, time / duration));
            lastReported = time;
        }
    }

    if (!anyFrameRead)
        return fail ("The video did not produce any decoded audio samples", true);

    auto result = accumulator->finish (std::move (partial));
    if (result.result.wasOk() && onProgress != nullptr)
        onProgress (1.0);
    return result;
}
} // namespace extraction_detail

AudioMemoryExtractionResult extractAudioToMemory (const juce::File& video, std::function<bool()> shouldCancel,
                                                  std::function<void (double)> onProgress,
                                                  const AudioExtractionLimits& limits)
{
    // Exceptions stop here, including those thrown by the two callbacks. Running out of memory
    // gets its own message because long soundtracks need large buffers.
    try
    {
        return extraction_detail::extract (video, shouldCancel, onProgress, limits);
    }
    catch (const std::bad_alloc&)
    {
        return extraction_detail::fail ("There is not enough memory to import this video's audio");
    }
    catch (...)
    {
        return extraction_detail::fail ("Unexpected error while extracting the video's audio");
    }
}
} // namespace video
