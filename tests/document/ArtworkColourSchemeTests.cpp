#include "document/ArtworkColourScheme.h"
#include "document/MusicTrackInfo.h"

#include "support/TaggedAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
using lyrevale::test::makeStripedImage;

juce::Colour cellCentre (juce::Colour c)
{
    const auto centre = [] (juce::uint8 v) { return (juce::uint8) ((v >> 3) * 8 + 4); };
    return juce::Colour (centre (c.getRed()), centre (c.getGreen()), centre (c.getBlue()));
}

std::vector<juce::Colour> toColours (const PixelTriples& triples)
{
    std::vector<juce::Colour> colours;
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        colours.emplace_back (triples[i + 2], triples[i + 1], triples[i]);
    return colours;
}

/** An image filled with one colour and, from column `from` on, another. */
juce::Image makeTwoPartImage (juce::Colour leftColour, juce::Colour rightColour, int from, int width = 40)
{
    juce::Image image (juce::Image::ARGB, width, 30, true);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 30; ++y)
            image.setPixelAt (x, y, x < from ? leftColour : rightColour);
    return image;
}
} // namespace

TEST (DominantColours, SkipPixelsThatAreNotOpaqueEnough)
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelAt (x, y,
                              x < 10 ? juce::Colours::red.withAlpha ((juce::uint8) 124)
                                     : juce::Colours::blue.withAlpha ((juce::uint8) 125));

    const auto colours = toColours (extractDominantColours (image, 8));
    ASSERT_EQ (colours.size(), 1u);
    EXPECT_EQ (colours.front(), cellCentre (juce::Colours::blue));

    EXPECT_TRUE (extractDominantColours (juce::Image(), 8).empty());

    juce::Image transparent (juce::Image::ARGB, 4, 4, true);
    EXPECT_THROW (extractDominantColours (transparent, 8), std::runtime_error);
}

TEST (ArtworkColourScheme, AnInvalidImageGivesWhiteWithBlackText)
{
    const auto scheme = computeArtworkColourScheme (juce::Image());
    EXPECT_EQ (scheme.background, juce::Colour (0xffffffff));
    EXPECT_EQ (scheme.primary, juce::Colour (0xff000000));
    EXPECT_EQ (scheme.secondary, juce::Colour (0x00000000));
    EXPECT_EQ (scheme.detail, juce::Colour (0x00000000));
    EXPECT_EQ (scheme.accent, juce::Colour (0x00000000));
}

TEST (ArtworkColourScheme, CoversTooSmallForTheirEdgesOrWithoutOpaquePixelsGiveTheStartingScheme)
{
    struct Case
    {
        int width, height;
        bool left, top;
    };
    for (const auto& c : { Case { 2, 40, true, false }, Case { 1, 1, true, false }, Case { 40, 2, false, true } })
    {
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        if (image.isValid())
            image.clear (image.getBounds(), juce::Colour (200, 30, 30));
        EXPECT_EQ (computeArtworkColourScheme (image, c.left, c.top), ColourScheme {}) << c.width << "x" << c.height;
    }

    // Three pixels on the sampled edge are enough, even when the other side is a single pixel.
    juce::Image narrowTop (juce::Image::ARGB, 3, 1, true);
    narrowTop.clear (narrowTop.getBounds(), juce::Colour (200, 30, 30));
    EXPECT_EQ (computeArtworkColourScheme (narrowTop).background, cellCentre (juce::Colour (200, 30, 30)));

    // A cover without pixels opaque enough is refused here; the record that derives it keeps the default.
    MusicTrackInfo info ("clear.png");
    info.tags.artwork = lyrevale::test::encodePng (juce::Image (juce::Image::ARGB, 30, 30, true));
    info.deriveArtwork (102);
    EXPECT_TRUE (info.thumbnailInner.isValid());
    EXPECT_EQ (info.colourScheme, ColourScheme {});
}

TEST (ArtworkColourScheme, TheBackgroundComesFromTheLeftEdgeAvoidingWhiteAndBlack)
{
    const auto red = juce::Colour (210, 20, 20);

    // Mostly white on the left edge, with a red stripe in it: the red is the background.
    juce::Image striped (juce::Image::ARGB, 40, 30, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            striped.setPixelAt (x, y, (x < 3 && y >= 24) ? red : juce::Colours::white);
    EXPECT_EQ (computeArtworkColourScheme (striped).background, cellCentre (red));

    // Only white and black on the left edge: the first edge colour, whichever of the two it is.
    juce::Image blackAndWhite (juce::Image::ARGB, 40, 30, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            blackAndWhite.setPixelAt (x, y, (x < 3 && y >= 20) ? juce::Colours::black : juce::Colours::white);
    const auto background = computeArtworkColourScheme (blackAndWhite).background;
    EXPECT_TRUE (background == cellCentre (juce::Colours::white) || background == cellCentre (juce::Colours::black))
        << background.toDisplayString (false);

    // The right edge is not sampled unless asked for.
    const auto blue = juce::Colour (20, 30, 200);
    const auto twoParts = makeTwoPartImage (red, blue, 20);
    EXPECT_EQ (computeArtworkColourScheme (twoParts).background, cellCentre (red));
    EXPECT_EQ (computeArtworkColourScheme (twoParts, false, false, true, false).background, cellCentre (blue));
}

TEST (ArtworkColourScheme, TextStandsOutAgainstTheBackgroundOnEitherSideOfTheDarknessLimit)
{
    struct Case
    {
        juce::uint8 grey; ///< the background's grey (cell centres 84 and 92 lie either side of 0.35)
        juce::Colour textColour;
        bool textIsLight;
    };

    for (const auto& c :
         { Case { 84, juce::Colour (250, 240, 120), true }, Case { 92, juce::Colour (20, 10, 90), false } })
    {
        const auto background = juce::Colour (c.grey, c.grey, c.grey);
        const auto image = makeTwoPartImage (background, c.textColour, 10);
        const auto scheme = computeArtworkColourScheme (image);

        EXPECT_EQ (scheme.background, background);
        EXPECT_EQ (scheme.primary, cellCentre (c.textColour)) << (int) c.grey;
        EXPECT_EQ (relativeLuminance (scheme.primary) >= 0.35f, c.textIsLight);

        // No second distinct candidate: the secondary keeps the plain text colour, detail and accent
        // are the two at alpha 0.6.
        const auto plain = c.textIsLight ? juce::Colours::white : juce::Colours::black;
        EXPECT_EQ (scheme.secondary, plain);
        EXPECT_EQ (scheme.detail, scheme.primary.withAlpha ((juce::uint8) 153));
        EXPECT_EQ (scheme.accent, plain.withAlpha ((juce::uint8) 153));
    }
}

TEST (ArtworkColourScheme, ACoverWithFourDistinctContrastingColoursGivesAllFourTextColours)
{
    // A light left edge and four dark colours, each far from the others: the accent is the fourth of
    // them, not the secondary made translucent.
    const auto light = juce::Colour (240, 230, 150);
    const std::vector<juce::Colour> dark { juce::Colour (120, 10, 10), juce::Colour (10, 90, 10),
                                           juce::Colour (10, 10, 120), juce::Colour (10, 80, 110) };
    const auto scheme =
        computeArtworkColourScheme (makeStripedImage (50, 20, { light, dark[0], dark[1], dark[2], dark[3] }));
    ASSERT_EQ (scheme.background, cellCentre (light));

    std::vector<juce::Colour> expected, picked { scheme.primary, scheme.secondary, scheme.detail, scheme.accent };
    for (const auto& colour : dark)
        expected.push_back (cellCentre (colour));
    const auto byValue = [] (juce::Colour a, juce::Colour b) { return a.getARGB() < b.getARGB(); };
    std::sort (expected.begin(), expected.end(), byValue);
    std::sort (picked.begin(), picked.end(), byValue);
    EXPECT_EQ (picked, expected) << "accent " << scheme.accent.toDisplayString (true);
}

TEST (ArtworkColourScheme, WithoutContrastingColoursTheTextIsPlainAndGreysAreNotDistinct)
{
    // Only the background itself: nothing contrasts, everything is black on a light background.
    const auto lightBlue = juce::Colour (150, 200, 250);
    const auto plain = computeArtworkColourScheme (makeStripedImage (30, 20, { lightBlue }));
    EXPECT_EQ (plain.primary, juce::Colours::black);
    EXPECT_EQ (plain.secondary, juce::Colours::black);
    EXPECT_EQ (plain.detail, juce::Colours::black.withAlpha ((juce::uint8) 153));
    EXPECT_EQ (plain.accent, juce::Colours::black.withAlpha ((juce::uint8) 153));

    // Two dark greys far apart in brightness: the second is no secondary colour. (They cover most of
    // the picture, so the quantizer cuts them apart.)
    const auto darkGrey = juce::Colour (10, 10, 10);
    const auto midGrey = juce::Colour (90, 90, 90);
    const auto greys = makeStripedImage (50, 20, { lightBlue, darkGrey, darkGrey, midGrey, midGrey });
    const auto scheme = computeArtworkColourScheme (greys);
    EXPECT_TRUE (scheme.primary == cellCentre (darkGrey) || scheme.primary == cellCentre (midGrey))
        << scheme.primary.toDisplayString (false);
    EXPECT_EQ (scheme.secondary, juce::Colours::black);
}

TEST (ArtworkColourScheme, ASingleColourGivesContrastingTranslucentText)
{
    const auto onWhite = defaultSchemeFromColour (juce::Colours::white);
    EXPECT_EQ (onWhite.background, juce::Colours::white);
    EXPECT_EQ (onWhite.primary, juce::Colours::black.withAlpha ((juce::uint8) 204));
    EXPECT_EQ (onWhite.secondary, juce::Colours::black.withAlpha ((juce::uint8) 204));
    EXPECT_EQ (onWhite.detail, juce::Colours::black.withAlpha ((juce::uint8) 153));
    EXPECT_EQ (onWhite.accent, juce::Colours::black.withAlpha ((juce::uint8) 153));

    const auto onNavy = defaultSchemeFromColour (juce::Colours::navy);
    EXPECT_EQ (onNavy.primary, juce::Colours::white.withAlpha ((juce::uint8) 204));
}
