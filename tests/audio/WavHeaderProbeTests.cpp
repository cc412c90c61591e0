/*
 * Builds small wave files in memory and asks the probe whether a reader should open them, with at
 * most 64 channels allowed. Two helpers make the bytes: one the body of a format chunk, the other
 * the outer header with the chunks in the given order. A table pairs each file with the expected
 * answer, and one loop runs through it.
 */
#include "audio/WavHeaderProbe.h"

#include <gtest/gtest.h>

namespace
{
struct Chunk
{
    const char* type;
    juce::MemoryBlock body;
};

juce::MemoryBlock formatChunkBody (int channels)
{
    juce::MemoryOutputStream out;
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    // The unsigned product matters for the case of 65534 channels: 88200 x 65534 does not fit in
    // 32 bits, and overflow of an int would be undefined.
    out.writeInt ((int) (44100u * 2u * (unsigned int) channels));
    out.writeShort ((short) (2 * channels));
    out.writeShort (16);
    return out.getMemoryBlock();
}

juce::MemoryBlock waveFile (const char* first, std::initializer_list<Chunk> chunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (const auto& chunk : chunks)
    {
        body.write (chunk.type, 4);
        body.writeInt ((int) chunk.body.getSize());
        body.write (chunk.body.getData(), chunk.body.getSize());
        // RIFF chunks start at even offsets, so an odd body gets a pad byte that its stated size
        // leaves out: 3 bytes of body take up 4.
        if (chunk.body.getSize() % 2 != 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream file;
    file.write (first, 4);
    // RF64 puts -1 in the 32-bit size field, because the real size belongs in the ds64 chunk.
    file.writeInt (juce::String (first) == "RF64" ? -1 : (int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}
} // namespace

TEST (WavHeaderProbe, RefusesHeadersThatStateMoreThanTheReaderShouldActOn)
{
    const juce::MemoryBlock odd ("abc", 3);
    const juce::MemoryBlock bigMetadata (WavHeaderProbe::maxMetadataChunkBytes + 1, true);
    const juce::MemoryBlock smallMetadata (WavHeaderProbe::maxMetadataChunkBytes, true);
    juce::String deepXml;
    for (int i = 0; i < 100; ++i)
        deepXml << "<a>";
    const auto xml = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool safe;
    };
    // Limits are tried on both sides, as with 64 and 65 channels. The FORM file passes even with
    // 300 channels, since its first four bytes do not mark it as a wave file.
    const Case cases[] = {
        { "plain stereo file", waveFile ("RIFF", { { "fmt ", formatChunkBody (2) }, { "data", {} } }), true },
        { "as many channels as allowed", waveFile ("RIFF", { { "fmt ", formatChunkBody (64) } }), true },
        { "one channel more", waveFile ("RIFF", { { "fmt ", formatChunkBody (65) } }), false },
        { "after chunks of odd length", waveFile ("RIFF", { { "LIST", odd }, { "fmt ", formatChunkBody (300) } }), false },
        { "in a second format chunk",
          waveFile ("RIFF", { { "fmt ", formatChunkBody (2) }, { "fmt ", formatChunkBody (65534) } }), false },
        { "RF64 after its size chunk",
          waveFile ("RF64", { { "ds64", juce::MemoryBlock (28, true) }, { "fmt ", formatChunkBody (100) } }), false },
        { "sampler chunk at the limit", waveFile ("RIFF", { { "smpl", smallMetadata } }), true },
        { "sampler chunk beyond it", waveFile ("RIFF", { { "smpl", bigMetadata } }), false },
        { "broadcast chunk beyond it", waveFile ("RIFF", { { "bext", bigMetadata } }), false },
        { "unknown chunk of any size", waveFile ("RIFF", { { "id3 ", bigMetadata } }), true },
        { "iXML chunk", waveFile ("RIFF", { { "iXML", xml ("<BWFXML><PROJECT>x</PROJECT></BWFXML>") } }), true },
        { "iXML nested too deep", waveFile ("RIFF", { { "iXML", xml (deepXml) } }), false },
        { "axml with a document type", waveFile ("RIFF", { { "axml", xml ("<!DOCTYPE a><a/>") } }), false },
        { "not a wave file", waveFile ("FORM", { { "fmt ", formatChunkBody (300) } }), true },
        { "empty", {}, true },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream stream (c.bytes, false);
        EXPECT_EQ (WavHeaderProbe::isSafeToRead (stream, 64), c.safe) << c.name;
        // The probe must leave the stream at its start, also after a refusal, so that a reader can
        // begin there.
        EXPECT_EQ (stream.getPosition(), 0) << c.name;
    }
}
