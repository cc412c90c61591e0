#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** Writes a whole file through a temporary file beside it, which replaces the target only once
    every byte is on disk, so that a full disk or a crash never leaves a cut file in its place.

    Returns false when the temporary file could not be written in full or could not replace the
    target; the old file is kept then. Creates no folders. `temporaryFileOptions` are the framework's
    TemporaryFile options (a hidden temporary for a folder the user browses).
*/
bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes,
                           int temporaryFileOptions = juce::TemporaryFile::putNumbersInBrackets);

/** The same for a text, written as UTF-8 without a byte-order mark. `lineFeed` is that of
    juce::OutputStream::writeText: "\r\n" turns every line feed not already after a carriage return
    into CR LF, nullptr writes the text as it is.
*/
bool replaceFileWithText (const juce::File& target, const juce::String& text, const char* lineFeed,
                          int temporaryFileOptions = juce::TemporaryFile::putNumbersInBrackets);

/** The same for a narrow path (relative paths are taken from the current folder). An empty path
    gives false.
*/
bool replaceFileWithBytes (const std::string& path, const std::string& bytes);

/** The file of a narrow path as the framework names it; relative paths are taken from the current
    folder.
*/
juce::File fileFromNarrowPath (const std::string& path);
