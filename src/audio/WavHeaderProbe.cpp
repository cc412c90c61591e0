/*
 * Walks the chunks of a RIFF file to judge whether it may be handed to a full reader, and to find
 * sample data of unstated size. Both walks read a type and a length, look at the chunk, then jump
 * to the next one by position, and both put the stream back where they found it. A stream that is
 * not a WAVE file passes the first check and gives an empty result in the second.
 */
#include "audio/WavHeaderProbe.h"

#include "document/SafeXml.h"

#include <limits>

namespace wav_header_probe_detail
{
constexpr int chunkName (const char (&name)[5])
{
    // Little-endian like InputStream::readInt, so a name compares directly with the four bytes
    // read from the stream.
    return (int) juce::ByteOrder::littleEndianInt (name);
}

bool isMetadataChunk (int type)
{
    for (auto name : { chunkName ("bext"), chunkName ("smpl"), chunkName ("inst"), chunkName ("INST"),
                       chunkName ("cue "), chunkName ("axml"), chunkName ("iXML") })
        if (type == name)
            return true;
    return false;
}

bool isXmlChunk (int type)
{
    return type == chunkName ("axml") || type == chunkName ("iXML");
}

bool isSafeChunk (juce::InputStream& stream, int type, juce::uint32 length, int maxChannels)
{
    if (type == chunkName ("fmt "))
    {
        stream.skipNextBytes (2);
        // The channel count follows the 2-byte format tag; read as unsigned, 0xffff counts as
        // 65535 channels and not as -1, which would pass the limit.
        return (int) (unsigned short) stream.readShort() <= maxChannels;
    }

    if (!isMetadataChunk (type))
        return true;

    // Checked before the XML is read, so that at most maxMetadataChunkBytes of a chunk are taken
    // into memory.
    if (length > WavHeaderProbe::maxMetadataChunkBytes)
        return false;

    if (!isXmlChunk (type))
        return true;

    juce::MemoryBlock xml;
    stream.readIntoMemoryBlock (xml, (ssize_t) length);
    return SafeXml::isAcceptable (xml.toString());
}
} // namespace wav_header_probe_detail

bool WavHeaderProbe::isSafeToRead (juce::InputStream& stream, int maxChannels)
{
    using namespace wav_header_probe_detail;

    const auto start = stream.getPosition();
    const auto firstChunk = stream.readInt();
    const bool rf64 = firstChunk == chunkName ("RF64");
    if (!rf64 && firstChunk != chunkName ("RIFF"))
    {
        stream.setPosition (start);
        return true;
    }

    // An RF64 file states its sizes in its "ds64" chunk; the walk below stops at the stream's end anyway.
    const auto riffLength = (juce::uint64) (juce::uint32) stream.readInt();
    const auto end = rf64 ? std::numeric_limits<juce::uint64>::max() : riffLength + (juce::uint64) stream.getPosition();

    bool safe = true;
    if (stream.readInt() == chunkName ("WAVE"))
    {
        while (safe && (juce::uint64) stream.getPosition() < end && !stream.isExhausted())
        {
            const auto type = stream.readInt();
            const auto length = (juce::uint32) stream.readInt();
            // Taken before isSafeChunk moves the stream. Chunks are padded to even sizes, so a
            // length of 5 advances 6 bytes.
            const auto chunkEnd = stream.getPosition() + length + (length & 1);

            safe = isSafeChunk (stream, type, length, maxChannels);
            if (!stream.setPosition (chunkEnd))
                break;
        }
    }

    stream.setPosition (start);
    return safe;
}

std::optional<juce::int64> WavHeaderProbe::findOpenEndedData (juce::InputStream& stream)
{
    using namespace wav_header_probe_detail;

    const auto start = stream.getPosition();
    std::optional<juce::int64> found;

    if (stream.readInt() == chunkName ("RIFF"))
    {
        stream.readInt(); // the RIFF size, which such files leave open too
        if (stream.readInt() == chunkName ("WAVE"))
        {
            while (!stream.isExhausted())
            {
                const auto type = stream.readInt();
                const auto length = (juce::uint32) stream.readInt();
                if (type == chunkName ("data"))
                {
                    // The position is now just past the 8-byte chunk header, where the samples
                    // begin.
                    if (length == openEndedDataSize)
                        found = stream.getPosition();
                    break;
                }

                if (!stream.setPosition (stream.getPosition() + length + (length & 1)))
                    break;
            }
        }
    }

    stream.setPosition (start);
    return found;
}
