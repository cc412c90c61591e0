/*
 * Checks how a chord quality is split into a base and an extension, and how one alteration is
 * taken out of a quality. Each test runs a table of cases through a single function and prints the
 * quality when an expectation fails. The tests share no state, so either table can grow on its
 * own.
 */
#include "analysis/chords/vocabulary/ChordExtension.h"

#include <gtest/gtest.h>

TEST (ChordExtension, SplitsQualitiesIntoBaseAndExtendedForm)
{
    struct Case
    {
        std::string quality, base, extension;
        // -1 means that half has no match: "sus4" has base 5 but no extension, "add9" has
        // extension 1 but no base.
        int baseIndex, extensionIndex;
    };
    const Case cases[] = {
        { "min7", "min", "7", 1, 0 },      { "m7b5", "min", "7b5", 1, 10 }, { "minmaj7", "min", "maj7", 1, 4 },
        { "7sus4", "maj", "7", 0, 0 },     { "sus4", "sus4", "", 5, -1 },   { "add9", "", "9", -1, 1 },
        { "", "maj", "", 0, -1 },          { "m", "min", "", 1, -1 },       { "hdim7", "dim", "7", 2, 0 },
        { "maj", "maj", "", 0, -1 },       { "aug", "aug", "", 3, -1 },     { "5", "5", "", 6, -1 },
        { "1", "1", "", 7, -1 },           { "69", "maj", "69", 0, 9 },     { "alt7", "maj", "alt7", 0, 11 },
        { "maj13", "maj", "maj13", 0, 7 }, { "weird", "", "", -1, -1 },     { "mM7", "min", "maj7", 1, 4 },
        // The recogniser's minor-major chords, as lower-cased labels carry them.
        { "mm7", "min", "maj7", 1, 4 },    { "mm9", "min", "maj9", 1, 5 },  { "mmaj7", "min", "maj7", 1, 4 },
    };
    for (const auto& c : cases)
    {
        // No row expects "?", so an output left unwritten fails, even for "weird", where both
        // texts must come back empty.
        std::string base = "?", extension = "?";
        const auto [baseIndex, extensionIndex] = splitChordExtension (c.quality, base, extension);
        EXPECT_EQ (base, c.base) << c.quality;
        EXPECT_EQ (extension, c.extension) << c.quality;
        EXPECT_EQ (baseIndex, c.baseIndex) << c.quality;
        EXPECT_EQ (extensionIndex, c.extensionIndex) << c.quality;
    }
}

TEST (ChordExtension, MovesOneAlterationIntoTheList)
{
    struct Case
    {
        std::string quality, result, moved;
    };
    const Case cases[] = {
        { "b9", "7", "b9" },    { "#9", "7", "#9" },      { "#11", "9", "#11" },
        { "b13", "11", "b13" }, { "7b9#11", "77", "b9" }, // one per call
        { "min7", "min7", "" }, { "", "", "" },
    };
    for (const auto& c : cases)
    {
        auto quality = c.quality;
        // Shows that the list is extended, not replaced: a moved alteration makes the size 2, and
        // a quality without one leaves it at 1.
        std::vector<std::string> alterations { "kept" };
        extractChordAlterations (quality, alterations);
        EXPECT_EQ (quality, c.result) << c.quality;
        EXPECT_EQ (alterations.size(), c.moved.empty() ? 1u : 2u) << c.quality;
        if (!c.moved.empty())
        {
            EXPECT_EQ (alterations.back(), c.moved) << c.quality;
        }
    }
}
