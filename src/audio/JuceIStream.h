#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct AVIOContext;

/** FFmpeg's byte-stream interface (an AVIO context) over a framework input stream, so the demuxers
    read whatever the framework can open: files, memory blocks, buffered streams.

    The input stream is not owned and must outlive the adapter. A demuxer that reads through the
    adapter keeps its own reference for as long as it is open, so the party that made the adapter may
    drop its reference as soon as the demuxer has it.
*/
class JuceIStream : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<JuceIStream>;

    /** Size of the byte buffer between the input stream and the demuxer. */
    static constexpr int bufferSize = 65536;

    explicit JuceIStream (juce::InputStream& source);
    ~JuceIStream() override;

    /** The context to hand to the demuxer; null when FFmpeg could not allocate it. */
    AVIOContext* getContext() const noexcept { return context; }

    /** Reads up to size bytes: the count read, AVERROR_EOF when the stream is exhausted, or an
        AVERROR code when the input stream reports an error. */
    int read (uint8_t* buffer, int size);

    /** Moves the input stream (whence is SEEK_SET, SEEK_CUR or SEEK_END, optionally with
        AVSEEK_FORCE) and returns the new position, or answers AVSEEK_SIZE with the stream's total
        length. A length the stream does not know, or a position it refuses, gives AVERROR(ENOSYS). */
    int64_t seek (int64_t offset, int whence);

private:
    juce::InputStream& source;
    AVIOContext* context = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceIStream)
};
