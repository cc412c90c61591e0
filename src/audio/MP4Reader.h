#pragma once

#include "audio/AudioDecoderMediaFoundation.h"
#include "audio/CompressedAudioReader.h"

#include <memory>

/** Reads M4A, WMA, AIFF and video soundtracks through `AudioDecoderMediaFoundation`, as 32-bit
    float samples at the stream's own rate.

    The reader serves one whole-file read from the start: each call continues where the previous one
    stopped, whatever start sample it names. What the decoder cannot deliver is filled with silence;
    a read that failed for another reason than the end of the stream also marks the metadata entry
    `readErrorKey` with "1".
*/
class MP4Reader : public CompressedAudioReader
{
public:
    /** Metadata entry set to "1" once a read could not deliver the audio. */
    static constexpr const char* readErrorKey = "LyrevaleMp4ReadError";

    /** Frames decoded per step. */
    static constexpr int chunkFrames = 32768;

    /** Opens the stream at once; a stream that cannot be decoded leaves the length at 0. The stream
        is owned like any reader's. */
    explicit MP4Reader (juce::InputStream* sourceStream);
    ~MP4Reader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    void markReadError();

    std::unique_ptr<AudioDecoderMediaFoundation> decoder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MP4Reader)
};
