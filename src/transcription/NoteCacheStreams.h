#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// Primitives of the note caches' stream form: little-endian numbers, one-byte flags (any non-zero
// byte reads as true), four-character tags followed by a 16-bit version.

/** Writes the four tag bytes and the version; true when the version bytes were written. */
bool writeStreamFileTag (juce::OutputStream& stream, const char* tag, int16_t version);

/** True when four bytes were read and equal the tag and two version bytes followed. */
bool readStreamFileTag (juce::InputStream& stream, const char* tag, int16_t& version);

/** One byte; 0 at the end of the data. */
uint8_t readStreamByte (juce::InputStream& stream);

/** The bytes left in the stream; 0 when the stream cannot tell (the caches are read from files). */
int64_t bytesLeftInStream (juce::InputStream& stream);

/** Reads exactly numBytes; false, having read what there was, when fewer remain. */
bool readExactly (juce::InputStream& stream, void* destination, int64_t numBytes);

/** Reads a little-endian 32-bit integer; false when fewer than 4 bytes remain. */
bool readInt32 (juce::InputStream& stream, int32_t& value);

/** Opens a cache file for reading and reads its tag and version. Clears *newerVersion first, then
    sets it when the version is above newestVersion. Null when the file cannot be opened (logged as
    "Error: <readerName> failed to read file: <path>") or does not begin with the tag and a version.
*/
std::unique_ptr<juce::FileInputStream> openCacheFile (const juce::File& file, const char* tag, const char* readerName,
                                                      int16_t newestVersion, int16_t& version, bool* newerVersion);

/** Writes a cache record through a temporary file that replaces the old file when complete,
    after creating a missing parent folder. False when that fails, logged as "Error creating
    directory: <path>" or "Error <writerName> failed to write file: <path>".
*/
bool replaceCacheFile (const juce::File& file, const juce::MemoryOutputStream& record, const char* writerName);
