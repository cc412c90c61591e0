/*
 * Checks how matrix values become grey pixels and how those pixels are stored. matrixGreyLevel is
 * tested on single values first, then the PGM writers are compared byte for byte and the PNG is
 * read back through JUCE's decoder. The same block feeds both formats, so the same grey levels are
 * expected in each.
 */
#include "analysis/sections/files/MatrixImageDumps.h"

#include "support/RecordFileBytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

using namespace lyrevale::test;

TEST (MatrixImageDumps, GreyLevelsBrightenSmallValues)
{
    // The level is 255 times the square root, cut to a whole number and limited to 0 to 255: 0.25
    // gives 127.5 and so 127, 0.01 gives 25.5 and so 25. Negative values and NaN become black.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 },    { 1e-6f, 0 },    { 1.0f / 65536.0f, 0 }, { 0.25f, 127 }, { 0.01f, 25 },
        { 1.0f, 255 },  { 4.0f, 255 },   { -0.5f, 0 },           { NAN, 0 },     { INFINITY, 255 },
    };
    for (const auto& [value, grey] : cases)
        EXPECT_EQ (matrixGreyLevel (value), grey) << value;
}

TEST (MatrixImageDumps, PgmAndPngImagesHaveOneRowPerBlockRow)
{
    TemporaryFolder folder;
    Block2d<float> block (2, 3);
    block.data = { 0.0f, 0.25f, 1.0f, 4.0f, 0.01f, -1.0f };

    const auto pgm = folder / "m.pgm";
    writeMatrixPgm (pgm.getFullPathName().toRawUTF8(), block);
    // The explicit length 6 is needed because the first pixel is a zero byte, which would end a
    // plain C string.
    EXPECT_EQ (readFileBytes (pgm), std::string ("P5\n3 2\n255\n") + std::string ("\x00\x7f\xff\xff\x19\x00", 6));

    const double doubles[] = { 0.01, 1.0 / 15.0, 0.0, 5.0 };
    const auto scaled = folder / "d.pgm";
    EXPECT_TRUE (writeDoublesPgm (scaled.getFullPathName().toRawUTF8(), doubles, 2, 2));
    // Here values are multiplied by 15 before the root: 0.01 gives sqrt (0.15) * 255 = 98.8,
    // stored as 98 or 0x62, and 1/15 just reaches 255.
    EXPECT_EQ (readFileBytes (scaled), std::string ("P5\n2 2\n255\n") + std::string ("\x62\xff\x00\xff", 4));

    const auto emptyPgm = folder / "e.pgm";
    writeMatrixPgm (emptyPgm.getFullPathName().toRawUTF8(), Block2d<float>());
    EXPECT_EQ (readFileBytes (emptyPgm), "P5\n0 0\n255\n");

    const auto png = folder / "m.png";
    writeMatrixPng (block, png.getFullPathName().toStdString());
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    // Pixels are addressed as column, then row, the reverse of the block: (1, 0) is the 0.25 in
    // the first row.
    EXPECT_EQ (image.getPixelAt (1, 0).getRed(), 127);
    EXPECT_EQ (image.getPixelAt (2, 0).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (0, 1).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (1, 1).getRed(), 25);
    EXPECT_EQ (image.getPixelAt (2, 1).getRed(), 0);
    EXPECT_EQ (readFileBytes (png).substr (0, 8), "\x89PNG\r\n\x1a\n");

    const auto emptyPng = folder / "e.png";
    writeMatrixPng (Block2d<float>(), emptyPng.getFullPathName().toStdString());
    // An empty block still gives a PGM header, but no PNG file at all.
    EXPECT_FALSE (emptyPng.exists());
}
