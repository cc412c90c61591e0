#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** The file a save to target writes: target itself, or for a symbolic link the file at the end of
    its chain of links, so that the save updates the file the link points at and the link stays a
    link. A dangling link gives the place it points to. Fails, saying why, when the links go round
    in a circle or the last one points into a folder that does not exist; fileToReplace is then
    left as it was.
*/
juce::Result findFileToReplace (const juce::File& target, juce::File& fileToReplace);

/** Writes a whole file through a temporary file beside it, which replaces the target only once
    every byte is on disk, so that a full disk or a crash never leaves a cut file in its place.

    A target that is a symbolic link is written where the link points (see findFileToReplace), and
    the link is kept. Returns false when the temporary file could not be written in full or could
    not replace the target; the old file is kept then. Creates no folders. `temporaryFileOptions` are the framework's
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
