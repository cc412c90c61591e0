#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Turns the bytes of a lyric file into text: UTF-16 when they start with a byte-order mark, UTF-8
    when they are well-formed UTF-8 (a UTF-8 byte-order mark dropped), else one character per byte
    (Windows-1252: ISO 8859-1 with the quotes, dashes and other signs that Windows puts at 0x80 to
    0x9F). Any thread.
*/
namespace LyricTextDecoding
{
/** Files larger than this are not read: the lyrics of a song take a few kilobytes, and a text of
    hundreds of megabytes (a log or data file picked by mistake) would hold the program for minutes
    while the import dialog's editor laid it out.
*/
constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

juce::String decode (const void* data, size_t numBytes);

/** The decoded text of a file; nothing when it cannot be read, is too large or is not text (a zero
    byte in a file without a UTF-16 byte-order mark).
*/
std::optional<juce::String> readFile (const juce::File& file);
} // namespace LyricTextDecoding
