#pragma once

#include <juce_core/juce_core.h>

/** Writes the song's title, artist and album into a finished FLAC file as its Vorbis comment (the
    framework's FLAC writer writes the samples alone). Empty texts are left out; with none at all
    the file is not touched. False when the file could not be read as FLAC or not be saved; the
    file may then be damaged, so a caller keeps it from replacing anything.
*/
bool writeFlacTags (const juce::File& flacFile, const juce::StringPairArray& metadata);
