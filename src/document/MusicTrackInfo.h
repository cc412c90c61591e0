#pragma once

#include "document/ArtworkColourScheme.h"

#include <juce_graphics/juce_graphics.h>

/** The values one read of an audio file's tags produces (readTagMetadata). Texts are UTF-8. */
struct TrackTags
{
    juce::String title;
    juce::String artist;
    juce::String albumArtist; ///< a copy of the artist
    juce::String album;
    juce::String composer;
    juce::String genre;
    juce::String recordLabel;
    juce::String year; ///< decimal text; "0" for a file without a year
    juce::String rating;
    juce::String bpm;
    juce::String comments;
    juce::uint32 trackNumber = 0;
    juce::int32 numTracks = 0;
    juce::MemoryBlock artwork; ///< the encoded cover picture exactly as stored in the tags
    juce::String lyricsUnsync;
    juce::String lyricsSync; ///< synchronised lyrics as "[mm:ss.hh] text" lines
    float durationSeconds = 0.0f;
    float sampleRate = 0.0f;
    juce::int32 numChannels = 0;
    juce::String filePath;
};

/** What the song library shows about one song file: its tags, the cover picture, images derived from
    the cover and a five-colour scheme taken from it. Created once per file and shared through
    std::shared_ptr among the caches and panels that show it.
*/
class MusicTrackInfo
{
public:
    /** How the last read of the tags went. */
    enum ReadStatus
    {
        readOk = 0,
        cannotOpen = 1, ///< the tag library could not open the file
        readThrew = 2,  ///< reading the tags raised an exception
    };

    /** A record for an audio file, a ".song" file or a song folder: every text empty, no images. */
    explicit MusicTrackInfo (const juce::String& pathToUse)
        : path (pathToUse)
    {
    }

    /** Decodes the cover bytes and derives the images and the colour scheme: the thumbnail scaled to
        `thumbnailHeight` with the width in proportion (getThumbnailWidth), the inner thumbnail one
        pixel in from each side.
        Without a cover (or one that does not decode) the images are null and the scheme is the default.
        A cover without pixels opaque enough to take colours from keeps the default scheme.
    */
    void deriveArtwork (int thumbnailHeight);

    /** A cover picture from a file's bytes (a null image when they do not decode, or when their
        header states more than 8192 × 8192 pixels). PNG, JPEG and GIF pictures are decoded here rather
        than by the framework: with the system's libraries loaded beside it, the framework's PNG and
        JPEG readers crash on a picture whose header is damaged, and its GIF reader reads before its
        own buffer. A GIF cover is its first frame, at the size the frame states.
    */
    static juce::Image decodeCover (const juce::MemoryBlock& bytes);

    /** True when each chunk of a PNG picture, up to its end chunk, holds no more than the bytes that
        follow its header. The PNG decoder sizes its buffer by the length a data chunk states before
        it reads the chunk, so a cover of a few bytes stating gigabytes is refused before decoding.
    */
    static bool pngChunksFitInBytes (const juce::MemoryBlock& bytes);

    /** A thumbnail is at most this many times wider than high, whatever the cover's shape. */
    static constexpr int maxThumbnailWidthPerHeight = 16;

    /** The width of a cover's thumbnail of the given height: in proportion, at least 1 and at most
        maxThumbnailWidthPerHeight times the height. The cover's size comes from its file, so a
        sliver thousands of times wider than high must not become an image of that width.
    */
    static int getThumbnailWidth (int coverWidth, int coverHeight, int thumbnailHeight);

    /** True when the cover gave colours: a cover without a pixel opaque enough to take colours from
        leaves the default scheme, whose text colours are transparent.
    */
    bool hasCoverColours() const { return !(colourScheme == ColourScheme {}); }

    const juce::String path;
    juce::int32 readStatus = readOk;
    bool tagsRead = false; ///< the tags of `path` have been read into `tags`
    bool artworkReady = false;
    TrackTags tags;
    juce::Image artworkImage;
    juce::Image thumbnail;
    juce::Image thumbnailInner;
    ColourScheme colourScheme { {}, {}, {}, {}, {} };
    juce::String note;
};
