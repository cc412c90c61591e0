/*
 * Checks the boxes and the palette made from blue-green-red byte triples. Pixels are built with
 * appendPixels, cut into boxes by quantizeColours, turned into triples by boxPalette and read back
 * as colours to compare with cell centres. The pixel counts of the boxes must add up to the input,
 * and refused input is told by the text of its exception.
 */
#include "document/ColourQuantizer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
/** `count` pixels of one colour, as blue-green-red triples. */
void appendPixels (PixelTriples& pixels, juce::Colour colour, int count)
{
    for (int i = 0; i < count; ++i)
    {
        pixels.push_back (colour.getBlue());
        pixels.push_back (colour.getGreen());
        pixels.push_back (colour.getRed());
    }
}

// Reads red from the last byte of a triple, matching appendPixels. The bound is written as i + 2
// because size() - 2 would wrap round for an empty list; an incomplete triple at the end is
// skipped.
std::vector<juce::Colour> paletteColours (const PixelTriples& triples)
{
    std::vector<juce::Colour> colours;
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        colours.emplace_back (triples[i + 2], triples[i + 1], triples[i]);
    return colours;
}

/** The centre of a colour's cell of the 5-bit cube, where a single-colour box averages to. */
juce::Colour cellCentre (juce::Colour c)
{
    // Shifting out the low three bits finds the cell and adding 4 its middle: 200 gives 25 * 8 + 4
    // = 204, and 50 gives 52. The highest result is 252, for 255, so the cast loses nothing.
    const auto centre = [] (juce::uint8 v) { return (juce::uint8) ((v >> 3) * 8 + 4); };
    return juce::Colour (centre (c.getRed()), centre (c.getGreen()), centre (c.getBlue()));
}

// Returns an empty string when nothing is thrown; exceptions of other kinds are not caught here.
std::string quantizeError (const PixelTriples& pixels, int maxColours)
{
    try
    {
        quantizeColours (pixels, maxColours);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}
} // namespace

TEST (ColourQuantizer, RefusesNoPixelsAndMaximaOutsideTwoTo256)
{
    PixelTriples some;
    appendPixels (some, juce::Colours::red, 4);

    EXPECT_EQ (quantizeError ({}, 8), "Empty pixels when quantize");
    // 1 and 257 lie just outside the range and 2 and 256 on its ends, so a limit shifted by one is
    // noticed.
    EXPECT_EQ (quantizeError (some, 1), "Wrong number of max colors when quantize.");
    EXPECT_EQ (quantizeError (some, 257), "Wrong number of max colors when quantize.");
    EXPECT_EQ (quantizeError (some, 2), "");
    EXPECT_EQ (quantizeError (some, 256), "");
}

TEST (ColourQuantizer, OneColourOrOnePixelGivesExactlyOnePaletteColour)
{
    const juce::Colour orange (200, 100, 50);
    for (const int count : { 1, 500 })
    {
        PixelTriples pixels;
        appendPixels (pixels, orange, count);

        const auto boxes = quantizeColours (pixels, 16);
        const auto palette = paletteColours (boxPalette (boxes));
        ASSERT_EQ (palette.size(), 1u) << count << " pixels";
        EXPECT_EQ (palette.front(), cellCentre (orange));

        // Every box a cut left empty is in the result but not in the palette.
        int counted = 0;
        for (const auto& box : boxes)
            counted += box.pixelCount;
        EXPECT_EQ (counted, count);
    }
}

TEST (ColourQuantizer, SeparatesDistinctColoursAndCountsEveryPixelOnce)
{
    const std::vector<juce::Colour> colours { juce::Colour (220, 30, 30), juce::Colour (30, 200, 40),
                                              juce::Colour (20, 40, 210), juce::Colour (240, 240, 240) };
    PixelTriples pixels;
    for (size_t i = 0; i < colours.size(); ++i)
        appendPixels (pixels, colours[i], 100 * (int) (i + 1));

    const auto boxes = quantizeColours (pixels, 8);
    const auto palette = paletteColours (boxPalette (boxes));

    EXPECT_EQ (palette.size(), colours.size());
    for (const auto& colour : colours)
        EXPECT_NE (std::find (palette.begin(), palette.end(), cellCentre (colour)), palette.end())
            << colour.toDisplayString (false);

    int counted = 0;
    for (const auto& box : boxes)
        counted += box.pixelCount;
    EXPECT_EQ (counted, 1000);
}

TEST (ColourQuantizer, AGradientGivesNoMoreColoursThanTheLibraryAsksFor)
{
    PixelTriples pixels;
    // In 5-bit cells these 256 colours fall into 32: red and green change cell together every 8
    // steps, blue every 16. That is above each maximum below, so every one of them has to merge
    // something.
    for (int i = 0; i < 256; ++i)
        appendPixels (pixels, juce::Colour ((juce::uint8) i, (juce::uint8) (255 - i), (juce::uint8) (i / 2)), 3);

    // The edge colours, the text colours and the marker palette ask for 4, 10 and 30.
    for (const int maxColours : { 4, 10, 30 })
    {
        const auto palette = boxPalette (quantizeColours (pixels, maxColours));
        EXPECT_GT (palette.size(), 0u);
        EXPECT_LE (palette.size() / 3, (size_t) maxColours) << maxColours;
    }
}
