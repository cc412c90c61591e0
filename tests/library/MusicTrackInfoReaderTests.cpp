/*
 * Checks how artwork is prepared for song records, using covers encoded to PNG on the spot.
 * makeRecord builds a tagged record and passes it through prepareArtwork; the first test then
 * compares records, where those of one album must point at the same pixels, so the order of
 * preparation matters. The second test feeds in extreme cover shapes and checks the thumbnail's
 * size, through prepareArtwork and through a record's own deriveArtwork.
 */
#include "library/MusicTrackInfoReader.h"
#include "support/TaggedAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
std::shared_ptr<MusicTrackInfo> makeRecord (const juce::String& path, const juce::String& artist,
                                            const juce::String& albumArtist, const juce::String& album,
                                            juce::Colour coverColour)
{
    auto info = std::make_shared<MusicTrackInfo> (path);
    info->tags.artist = artist;
    info->tags.albumArtist = albumArtist;
    info->tags.album = album;
    // A default-constructed colour is transparent, so passing {} gives a record without a cover.
    if (!coverColour.isTransparent())
    {
        juce::Image cover (juce::Image::ARGB, 300, 200, true);
        cover.clear (cover.getBounds(), coverColour);
        info->tags.artwork = lyrevale::test::encodePng (cover);
    }
    MusicTrackInfoReader::prepareArtwork (*info);
    return info;
}
} // namespace

TEST (MusicTrackInfoReader, SongsOfOneAlbumShareOneDecodedCoverAndThumbnail)
{
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    const auto first = makeRecord ("/m/1.mp3", "Shared Cover Band", {}, "Live Set", red);
    // The blue cover is there to show reuse: prepared after first, this record must get the red
    // picture already held for the album, not its own.
    const auto second = makeRecord ("/m/2.mp3", "Shared Cover Band", {}, "Live Set", blue);
    const auto byAlbumArtist = makeRecord ("/m/3.mp3", {}, "Shared Cover Band", "Live Set", blue);
    const auto otherAlbum = makeRecord ("/m/4.mp3", "Shared Cover Band", {}, "Studio Set", red);
    // Artist and album joined without a separator read "Shared Cover BandLive Set", just as for
    // first, so a key built that way would wrongly match.
    const auto splitElsewhere = makeRecord ("/m/5.mp3", "Shared Cover BandLive", {}, " Set", blue);
    const auto untagged = makeRecord ("/m/6.mp3", {}, {}, {}, blue);
    const auto noCover = makeRecord ("/m/7.mp3", "Nobody", {}, "Nothing", {});

    ASSERT_TRUE (first->thumbnail.isValid());
    EXPECT_EQ (first->thumbnail.getHeight(), MusicTrackInfoReader::thumbnailHeight);
    EXPECT_EQ (first->thumbnail.getWidth(), 150);
    // The 300 x 200 cover scales to 150 x 100, and the inner picture is two pixels smaller each
    // way.
    EXPECT_EQ (first->thumbnailInner.getBounds(), juce::Rectangle<int> (148, 98));
    EXPECT_EQ (first->thumbnail.getPixelAt (50, 50), red);

    for (const auto& same : { second, byAlbumArtist })
    {
        EXPECT_EQ (same->artworkImage.getPixelData(), first->artworkImage.getPixelData());
        EXPECT_EQ (same->thumbnail.getPixelData(), first->thumbnail.getPixelData());
        EXPECT_EQ (same->colourScheme.background, first->colourScheme.background);
    }

    for (const auto& other : { otherAlbum, splitElsewhere, untagged })
    {
        ASSERT_TRUE (other->thumbnail.isValid());
        EXPECT_NE (other->thumbnail.getPixelData(), first->thumbnail.getPixelData()) << other->path;
    }
    EXPECT_EQ (splitElsewhere->thumbnail.getPixelAt (50, 50), blue);
    EXPECT_EQ (untagged->thumbnail.getPixelAt (50, 50), blue) << "a song without album is keyed by its path";

    EXPECT_TRUE (noCover->artworkReady);
    EXPECT_FALSE (noCover->thumbnail.isValid());
    EXPECT_FALSE (noCover->artworkImage.isValid());
}

TEST (MusicTrackInfoReader, ACoverOfAnyShapeGivesAThumbnailOfBoundedSize)
{
    // A cover's size is whatever its tag holds: a sliver thousands of times wider than high must not
    // become a thumbnail of hundreds of thousands of pixels across.
    struct Case
    {
        int width, height, expectedWidth;
    };
    constexpr int high = MusicTrackInfoReader::thumbnailHeight;
    // Width follows the cover's shape within bounds: 400 x 100 gives four times the height, 6000 x
    // 2 would give 3000 times and is capped, and 2 x 6000 would round down to nothing and is
    // raised to 1.
    const Case cases[] = {
        { 400, 100, 4 * high },
        { 6000, 2, MusicTrackInfoReader::maxThumbnailWidth },
        { 2, 6000, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        juce::Image cover (juce::Image::ARGB, c.width, c.height, true);
        cover.clear (cover.getBounds(), juce::Colours::green);
        // Without an album tag the path is the key, so each shape needs its own path or it could
        // get the previous shape's cover.
        MusicTrackInfo info ("/m/shape" + juce::String (c.width) + "x" + juce::String (c.height) + ".mp3");
        info.tags.artwork = lyrevale::test::encodePng (cover);
        MusicTrackInfoReader::prepareArtwork (info);

        ASSERT_TRUE (info.thumbnail.isValid());
        EXPECT_EQ (info.thumbnail.getHeight(), high);
        EXPECT_EQ (info.thumbnail.getWidth(), c.expectedWidth);
        EXPECT_EQ (info.thumbnail.getPixelAt (info.thumbnail.getWidth() / 2, high / 2).getGreen(), 0x80);

        // The open song's cover (its Song Info page) is bounded the same way.
        MusicTrackInfo song ("/m/song.mp3");
        song.tags.artwork = info.tags.artwork;
        song.deriveArtwork (high);
        ASSERT_TRUE (song.thumbnail.isValid());
        EXPECT_EQ (song.thumbnail.getWidth(), c.expectedWidth) << "the song's own cover";
    }
}
