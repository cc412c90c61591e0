#pragma once

#include <juce_core/juce_core.h>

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
};
