#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The files the open song reads: its audio, song file, source video and stems. No export writes
    over any of them, whichever file it is asked for. Message thread only.
*/
namespace OpenSongFiles
{
/** The open song's files; `audioFilename` is the audio the player plays (it may be empty). Without
    `withSongFile` the song file itself is left out (a save of the song writes it, and only it).
*/
std::vector<juce::File> list (const juce::String& audioFilename, bool withSongFile = true);

/** The open song's files, with the audio model's file as the song's audio. */
std::vector<juce::File> list();

/** True when the file is one of the given files: the same path, or the same file reached through a
    link. */
bool isOneOf (const juce::File& file, const std::vector<juce::File>& files);

/** True when the file is one the open song reads. */
bool holds (const juce::File& file);

/** What an export says when it is asked to write over one of the song's files. */
juce::String refusal (const juce::File& file);
} // namespace OpenSongFiles
