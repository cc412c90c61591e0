/*
 * Reads and writes the tagged header and small values of binary cache files, and opens and
 * replaces those files. A reader starts with openCacheFile, which consumes the tag and version and
 * hands back the stream placed at the first byte after them. A writer builds the whole record in
 * memory and passes it to replaceCacheFile.
 */
#include "transcription/NoteCacheStreams.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/RegularFile.h"

#include <cstring>

bool writeStreamFileTag (juce::OutputStream& stream, const char* tag, int16_t version)
{
    // The tag needs four readable bytes; a terminator is not looked at.
    stream.write (tag, 4);
    return stream.writeShort (version);
}

bool readStreamFileTag (juce::InputStream& stream, const char* tag, int16_t& version)
{
    char read[4] {};
    if (stream.read (read, 4) != 4 || std::memcmp (read, tag, 4) != 0)
        return false;

    // Read as raw bytes so that a file ending inside the version is told apart from a version of
    // 0.
    char versionBytes[2] {};
    if (stream.read (versionBytes, 2) != 2)
        return false;

    version = (int16_t) juce::ByteOrder::littleEndianShort (versionBytes);
    return true;
}

uint8_t readStreamByte (juce::InputStream& stream)
{
    uint8_t byte = 0;
    // The end of the data and a stored 0 look the same to the caller.
    return stream.read (&byte, 1) == 1 ? byte : (uint8_t) 0;
}

int64_t bytesLeftInStream (juce::InputStream& stream)
{
    return juce::jmax ((juce::int64) 0, stream.getNumBytesRemaining());
}

bool readExactly (juce::InputStream& stream, void* destination, int64_t numBytes)
{
    // Checked before reading, so a count larger than the rest of the stream leaves the position
    // and the destination untouched. A stream of unknown length counts as having 0 bytes left, so
    // any positive count fails.
    if (numBytes < 0 || numBytes > bytesLeftInStream (stream))
        return false;

    // InputStream::read takes an int: large arrays are read in pieces.
    auto* bytes = static_cast<char*> (destination);
    while (numBytes > 0)
    {
        // Pieces of at most 1 GiB fit an int; 2.5 GiB takes three reads.
        const int piece = (int) juce::jmin (numBytes, (int64_t) (1 << 30));
        if (stream.read (bytes, piece) != piece)
            return false;
        bytes += piece;
        numBytes -= piece;
    }
    return true;
}

bool readInt32 (juce::InputStream& stream, int32_t& value)
{
    char bytes[4] {};
    if (!readExactly (stream, bytes, 4))
        return false;

    value = (int32_t) juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

std::unique_ptr<juce::FileInputStream> openCacheFile (const juce::File& file, const char* tag, const char* readerName,
                                                      int16_t newestVersion, int16_t& version, bool* newerVersion)
{
    if (newerVersion != nullptr)
        *newerVersion = false;

    // Only a regular file is opened: a pipe named like a cache would hold the reader until
    // something wrote to it.
    auto stream = isRegularFile (file) ? std::make_unique<juce::FileInputStream> (file) : nullptr;
    if (stream == nullptr || !stream->openedOk())
    {
        juce::Logger::writeToLog ("Error: " + juce::String (readerName) + " failed to read file: " + file.getFullPathName());
        return nullptr;
    }

    if (!readStreamFileTag (*stream, tag, version))
        return nullptr;

    // A newer version still returns the open stream; the caller decides whether to go on.
    if (newerVersion != nullptr)
        *newerVersion = version > newestVersion;
    return stream;
}

bool replaceCacheFile (const juce::File& file, const juce::MemoryOutputStream& record, const char* writerName)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        juce::Logger::writeToLog ("Error creating directory: " + file.getFullPathName());
        return false;
    }

    if (!replaceFileWithBytes (file, record.getData(), record.getDataSize()))
    {
        juce::Logger::writeToLog ("Error " + juce::String (writerName) + " failed to write file: " + file.getFullPathName());
        return false;
    }
    return true;
}
