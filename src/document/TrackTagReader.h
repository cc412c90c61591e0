#pragma once

#include "document/MusicTrackInfo.h"

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <string>

namespace TagLib
{
class File;
}

/** Reads an audio file's tags through TagLib into `tags`: title, artist, album, year, genre, comment,
    track number, composer and record label, the audio length, rate and channels; with `withArtwork`
    the cover picture's bytes, with `withLyrics` the synchronised lyrics (or, without them, the plain
    ones). False, with only `filePath` and `artwork` touched, when the path is no regular file (a FIFO
    or a device is never opened) or TagLib cannot open the file.
    Exceptions of the tag library pass through. Keeps no state; any thread.
*/
bool readTagMetadata (std::string path, TrackTags& tags, bool withArtwork, bool withLyrics);

/** Copies the first cover picture of an opened file into `artwork` (replacing its contents); the place
    it comes from depends on the file type. False when the file has none.
*/
bool readArtwork (TagLib::File& file, juce::MemoryBlock& artwork);

/** Appends the lyrics of the first ID3v2 "SYLT" frame of an MPEG file as "[mm:ss.hh] text" lines; false
    when there is no such frame or it holds something other than lyrics stamped in milliseconds.
*/
bool readSynchronisedLyrics (TagLib::File& file, juce::String& lyrics);

/** "[mm:ss.hh]" for a time in seconds: 83.25 gives "[01:23.25]". */
juce::String formatLyricTimestamp (float seconds);

/** Writes the tag block, one labelled line per field, to the stream (standard output by default). */
void dumpTrackTags (const TrackTags& tags, std::ostream& out);
void dumpTrackTags (const TrackTags& tags);
