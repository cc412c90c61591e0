#pragma once

#include "audio/AudioDecoderBase.h"
#include "audio/FFmpegAudioStream.h"
#include "audio/JuceIStream.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** Decodes one compressed audio stream (M4A, WMA, AIFF, the soundtrack of a video, whatever FFmpeg
    reads) into interleaved float samples at the stream's own rate and channel count, and hands out
    exactly the frames asked for.

    Decoded buffers rarely end where a read does: the surplus frames of a buffer wait in a leftover
    buffer for the next read. After a seek, the first decoded buffer is aligned to the frame asked
    for by its time stamp: a buffer that starts a little late is preceded by silence, one that starts
    far too late is taken as the new position. Samples pass through 16-bit integers, the form the
    readers ask of the codec.

    Diagnostics go to the standard error stream, except the end-of-stream note, which goes to the
    standard output stream that the application keeps in its log.

    Opened on one thread, then read and destroyed on another; calls never overlap.
*/
class AudioDecoderMediaFoundation : public AudioDecoderBase
{
public:
    /** Room of the decode buffer in 16-bit samples. */
    static constexpr int decodeBufferSamples = 65536;

    /** The file name is used only by the opening from a file; pass an empty one to decode a stream. */
    explicit AudioDecoderMediaFoundation (std::string fileName);
    ~AudioDecoderMediaFoundation() override;

    /** Opens the stream that the adapter reads; keeps its own reference to the adapter.
        Returns 0, or -1 after writing the reason to the standard error stream. */
    int open (JuceIStream::Ptr source);

    /** Opens the file named at construction. Returns 0 or -1, like the opening from a stream. */
    int open();

    /** Moves to a sample index counted over all channels. Returns the new position; the old one when
        the decoder is dead or the container refuses the seek. */
    long seek (long sampleIndex);

    /** Decodes the next samples (counted over all channels, interleaved) into the destination and
        returns how many it delivered: fewer than asked at the end of the stream or after an error. */
    int read (int size, float* destination);

    /** Samples over all channels that the stream's duration promises (the duration in 100 ns units
        times rate and channels, rounded up to whole frames of a stereo stream). */
    juce::int64 getComputedSampleCount() const;

    bool isEndOfStream() const noexcept { return endOfStream; }
    bool isDead() const noexcept { return dead; }

private:
    int finishOpening();
    bool configureAudioStream();
    bool readProperties();
    void copyFrames (int16_t*& output, int& framesNeeded, const int16_t* source, int sourceFrames, bool fromLeftover);
    void reserveLeftover (int samples);

    bool endOfStream = false;
    std::unique_ptr<FFmpegAudioStream> stream;
    juce::int64 nextFrame = 0;
    std::vector<int16_t> leftover;
    int leftoverFrames = 0;
    juce::int64 leftoverPosition = 0;
    juce::int64 duration100ns = 0;
    long currentPosition = 0;
    bool dead = false;
    bool seeking = false;
    unsigned int bitsPerSample = 16;
    std::vector<int16_t> decodeBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDecoderMediaFoundation)
};
