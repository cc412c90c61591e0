#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Screens a WAV file's chunks before the framework's reader sees the file.

    The framework's WAV reader trusts what the header states: with an extensible format chunk
    stating hundreds of channels it makes channel types that do not exist, it takes each metadata
    chunk into a block of the stated size and walks a sampler chunk's loops as far as that size
    reaches (a 78-byte file stating a gigabyte keeps it busy for minutes), and it parses the XML of
    "axml" and "iXML" chunks without any screen. All of that happens before any check of ours on
    the finished reader can refuse the file.
*/
class WavHeaderProbe
{
public:
    /** The longest metadata chunk ("bext", "smpl", "inst", "cue ", "axml", "iXML") accepted; such
        chunks hold a few hundred bytes in the files that audio programs write.
    */
    static constexpr juce::uint32 maxMetadataChunkBytes = 1024 * 1024;

    /** True unless the stream holds a RIFF or RF64 "WAVE" file in which a "fmt " chunk states more
        than maxChannels channels, a metadata chunk is longer than maxMetadataChunkBytes, or the XML
        of an "axml" or "iXML" chunk fails SafeXml's screen. The chunks are walked the way the
        framework's reader walks them. Reads from the stream's current position; the position is
        restored.
    */
    static bool isSafeToRead (juce::InputStream& stream, int maxChannels);

    /** The size a "data" chunk states when the program that wrote the file could not go back to
        write the real one (a WAV file written to a pipe or a stream): its audio runs to the end of
        the file.
    */
    static constexpr juce::uint32 openEndedDataSize = 0xffffffff;

    /** Where the samples begin (the byte after the chunk's header) when the stream holds a RIFF
        "WAVE" file whose "data" chunk states openEndedDataSize; empty for any other stream. Reads
        from the stream's current position; the position is restored.
    */
    static std::optional<juce::int64> findOpenEndedData (juce::InputStream& stream);
};
