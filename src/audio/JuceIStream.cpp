/*
 * Lets FFmpeg pull bytes from a framework input stream. The constructor registers two static-style
 * callbacks with an AVIO context and passes this object as their opaque pointer; they forward to
 * read and seek, which translate results into FFmpeg's conventions.
 */
#include "audio/JuceIStream.h"

#include <cstdio>

extern "C"
{
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace juce_istream_detail
{
int readPacket (void* opaque, uint8_t* buffer, int size)
{
    return static_cast<JuceIStream*> (opaque)->read (buffer, size);
}

int64_t seekStream (void* opaque, int64_t offset, int whence)
{
    return static_cast<JuceIStream*> (opaque)->seek (offset, whence);
}
} // namespace juce_istream_detail

JuceIStream::JuceIStream (juce::InputStream& sourceToUse)
    : source (sourceToUse)
{
    if (auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize)))
    {
        // The 0 and the null write callback make the context read-only.
        context = avio_alloc_context (buffer, bufferSize, 0, this, juce_istream_detail::readPacket, nullptr,
                                      juce_istream_detail::seekStream);
        // Without a context nothing else owns the buffer, so it is freed here.
        if (context == nullptr)
            av_free (buffer);
    }
}

JuceIStream::~JuceIStream()
{
    if (context != nullptr)
    {
        // The demuxer may have swapped the buffer for one of its own; free whichever it holds now.
        av_freep (&context->buffer);
        avio_context_free (&context);
    }
}

int JuceIStream::read (uint8_t* buffer, int size)
{
    if (size <= 0)
        return 0;

    const auto count = source.read (buffer, size);
    if (count < 0)
        return AVERROR (EIO);

    // FFmpeg expects end of stream as AVERROR_EOF, not as a count of 0.
    return count == 0 ? AVERROR_EOF : count;
}

int64_t JuceIStream::seek (int64_t offset, int whence)
{
    const auto total = source.getTotalLength();

    // A size query must leave the read position alone, so it is answered before any move.
    if ((whence & AVSEEK_SIZE) != 0)
        return total < 0 ? AVERROR (ENOSYS) : total;

    juce::int64 position = 0;
    // AVSEEK_FORCE is only a hint bit and is masked off, so that the plain whence value matches a
    // case.
    switch (whence & ~AVSEEK_FORCE)
    {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = offset + source.getPosition();
            break;
        case SEEK_END:
            if (total < 0)
                return AVERROR (ENOSYS);
            position = offset + total;
            break;
        default:
            return AVERROR (EINVAL);
    }

    if (position < 0 || !source.setPosition (position))
        return AVERROR (ENOSYS);

    return position;
}
