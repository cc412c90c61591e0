#pragma once

#include <juce_core/juce_core.h>

/** Tells whether a stream holds MPEG audio frames, as FFmpeg's MP3 probe judges them: a chain of
    consistent frame headers at the start (after an ID3v2 tag), not a single lucky sync word.

    The framework's MP3 reader accepts any data in which it finds one valid-looking frame header,
    so random bytes named ".mp3" would otherwise load as loud noise.
*/
class Mp3Probe
{
public:
    /** Reads the start of the stream from its current position; the position is restored. */
    static bool looksLikeMp3 (juce::InputStream& stream);

    static bool looksLikeMp3 (const juce::File& file);

    /** Bytes after the tag that the probe examines. */
    static constexpr int probeSize = 65536;
};
