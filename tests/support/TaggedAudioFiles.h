#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lyrevale::test
{
/** The text tags a test writes into an audio file. */
struct TestTags
{
    juce::String title, artist, album, genre, comment, composer, label, lyrics;
    unsigned int year = 0, track = 0;
};

/** A second of quiet stereo sine at 44.1 kHz in the format of the file's extension (see writeAudioFile). */
juce::Result writeShortAudioFile (const juce::File& file);

/** Writes the text tags through TagLib's generic interface (composer, label and plain lyrics as
    properties). Fails when TagLib cannot open or save the file.
*/
juce::Result writeTags (const juce::File& file, const TestTags& tags);

/** Picture types of the ID3v2 and FLAC picture blocks. */
enum class PictureKind
{
    frontCover = 3,
    backCover = 4
};

/** Adds an ID3v2 "APIC" frame to an MP3 file. */
juce::Result addId3v2Picture (const juce::File& mp3File, const juce::MemoryBlock& picture, PictureKind kind);

/** Adds an APE tag item "COVER ART (FRONT)" (a file name, a zero byte, the picture) to an MP3 file;
    without `withZeroByte` the item holds only the picture's bytes.
*/
juce::Result addApeCover (const juce::File& mp3File, const juce::MemoryBlock& picture, bool withZeroByte = true);

/** Adds a picture metadata block to a FLAC file, after those it has. */
juce::Result addFlacPicture (const juce::File& flacFile, const juce::MemoryBlock& picture, PictureKind kind);

/** Adds a picture to the "covr" item of an MP4 file, after those it has. */
juce::Result addMp4Cover (const juce::File& mp4File, const juce::MemoryBlock& picture);

/** One line of synchronised lyrics. */
struct TimedLyric
{
    unsigned int milliseconds;
    juce::String text;
};

/** Adds an ID3v2 "SYLT" frame to an MP3 file: of lyrics (or, with `asLyrics` off, of another content
    type), stamped in milliseconds (or, with `inMilliseconds` off, in MPEG frames).
*/
juce::Result addSynchronisedLyrics (const juce::File& mp3File, const std::vector<TimedLyric>& lines,
                                    bool inMilliseconds = true, bool asLyrics = true);

/** The image as PNG bytes. */
juce::MemoryBlock encodePng (const juce::Image& image);

/** An opaque test picture made of vertical stripes of the given colours, left to right, of equal width. */
juce::Image makeStripedImage (int width, int height, const std::vector<juce::Colour>& stripes);
} // namespace lyrevale::test
