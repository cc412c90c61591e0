#pragma once

#include "audio/JuceIStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

/** The first audio stream of a container, demuxed and decoded through FFmpeg and converted to
    interleaved samples of one type at the stream's own rate and channel count.

    The readers and decoders of compressed audio share it. One thread at a time may use an object;
    it may be made on one thread and used and destroyed on another.
*/
class FFmpegAudioStream
{
public:
    enum class SampleType
    {
        int16,
        float32
    };

    enum class ReadResult
    {
        frame,           ///< a decoded frame is ready: getFrameData, getFrameLength, getFramePosition
        endOfStream,     ///< every frame of the stream has been delivered
        streamError,     ///< the container could not be read on; the stream is unusable
        conversionFailed ///< a decoded frame could not be converted; later reads may succeed
    };

    FFmpegAudioStream();
    ~FFmpegAudioStream();

    /** Opens the container that the adapter reads. A format name forces that demuxer ("mp3"); null
        lets FFmpeg recognise the data. Returns 0, or FFmpeg's (negative) error code. The stream keeps
        its own reference to the adapter while it is open. */
    int openInput (JuceIStream::Ptr source, const char* formatName);

    /** Opens a container file by its path. Returns 0 or FFmpeg's error code. */
    int openInputFile (const juce::String& path);

    enum class ConfigureResult
    {
        ok,
        noAudioStream,
        cannotDecode
    };

    /** Makes the container's first audio stream the only one read, and opens its decoder to deliver
        the sample type. */
    ConfigureResult configureFirstAudioStream (SampleType outputType);

    int getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    /** Delivers at most this many channels: a stream with more is mixed down by FFmpeg's converter
        (5.1 to stereo, for instance). Call after configuring, before the first read. */
    void limitOutputChannels (int maxChannels);

    /** Length of the audio from the start of the presentation to the stream's end, in 100 ns units;
        empty when the container does not know it. */
    std::optional<juce::int64> getDuration100ns() const;

    /** Counts the frames that decoding will deliver from the packets alone, without decoding them:
        each packet's length less the encoder delay and padding that the container marks to be
        dropped. Reads the container to its end; open a new stream to decode. */
    juce::int64 countDecodedFrames();

    /** Moves to the last packet that starts at or before a presentation time (100 ns units) and
        forgets the decoder's state. Returns 0 or FFmpeg's error code. */
    int seekToTime100ns (juce::int64 time);

    /** Decodes the next frame of the audio stream. */
    ReadResult readFrame();

    /** The last decoded frame: interleaved samples of the configured type. */
    const void* getFrameData() const noexcept { return converted.data(); }
    int getFrameLength() const noexcept { return frameLength; }

    /** The last decoded frame's first sample as a frame index from the start of the presentation;
        empty when the frame carries no time stamp. */
    std::optional<juce::int64> getFramePosition() const noexcept { return framePosition; }

private:
    struct ConverterInput;

    ReadResult convertFrame();
    juce::int64 getStartOffset() const;

    JuceIStream::Ptr adapter;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int sampleRate = 0;
    int numChannels = 0;
    int outputFormat = -1;
    int bytesPerSample = 0;
    bool configured = false;
    bool inputEnded = false;
    std::unique_ptr<ConverterInput> converterInput;

    std::vector<unsigned char> converted;
    int frameLength = 0;
    std::optional<juce::int64> framePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFmpegAudioStream)
};
