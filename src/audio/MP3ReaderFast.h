#pragma once

#include "audio/CompressedAudioReader.h"
#include "audio/FFmpegAudioStream.h"

#include <memory>

/** Reads an MP3 stream as 32-bit float samples at its own rate, through FFmpeg's MP3 decoder fed
    from a 32768-byte buffered stream.

    Opening counts the stream's frames from its packets, so the length is known before anything is
    decoded: the samples that decoding delivers once the encoder delay and padding that the stream's
    header names are dropped. The reader serves one whole-file read from the start: each call
    continues where the previous one stopped, whatever start sample it names.
*/
class MP3ReaderFast : public CompressedAudioReader
{
public:
    /** Size of the buffer between the input stream and the decoder, in bytes. */
    static constexpr int streamBufferSize = 32768;

    /** Frames decoded per step. */
    static constexpr int chunkFrames = 32768;

    /** Opens and measures the stream at once; a stream without a decodable frame leaves the length
        at 0. The stream is owned like any reader's. */
    explicit MP3ReaderFast (juce::InputStream* sourceStream);
    ~MP3ReaderFast() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    bool openDecoder (FFmpegAudioStream& stream);
    int decodeFrames (float* destination, int numFrames);

    std::unique_ptr<juce::BufferedInputStream> bufferedInput;
    std::unique_ptr<FFmpegAudioStream> decoder;

    const float* pendingSamples = nullptr;
    int pendingFrames = 0;
    bool decoderFinished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MP3ReaderFast)
};
