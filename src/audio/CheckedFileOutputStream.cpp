/*
 * Passes writes and seeks to a file stream and folds each result into the caller's flag through
 * record(), while end keeps the furthest byte written, against which flush() measures the file on
 * disk.
 */
#include "audio/CheckedFileOutputStream.h"

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& fileToWrite, size_t bufferSize, bool& failedFlag)
    : file (fileToWrite)
    , stream (fileToWrite, bufferSize)
    , end (stream.getPosition())
    , failed (failedFlag)
{
    failed = failed || stream.failedToOpen();
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    flush();
}

void CheckedFileOutputStream::flush()
{
    stream.flush();
    failed = failed || stream.getStatus().failed() || (stream.openedOk() && file.getSize() < end);
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    return record (stream.setPosition (newPosition));
}

juce::int64 CheckedFileOutputStream::getPosition()
{
    return stream.getPosition();
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    const auto ok = record (stream.write (data, numBytes));
    // A seek back must not lower the mark: after 1000 bytes, rewriting the first 44 leaves end at
    // 1000.
    end = juce::jmax (end, stream.getPosition());
    return ok;
}

bool CheckedFileOutputStream::record (bool ok)
{
    failed = failed || !ok;
    return ok;
}
