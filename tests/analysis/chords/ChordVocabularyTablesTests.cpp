/*
 * Pins the contents of the chord interval tables and of the glyph tables for each notation format.
 * Sets and tables are turned into short strings first, so one comparison covers a whole row or
 * table and a failure shows what differs. The interval test also checks how triad and extension
 * rows combine, and the glyph test which formats share a table or differ from it.
 */
#include "analysis/chords/ChordGlyphTables.h"
#include "analysis/chords/ChordVocabularyTables.h"
#include "support/ChordSetText.h"

#include <gtest/gtest.h>

#include <string>

namespace chord_tables_tests
{
// Rows are written in table order, so the comparisons fix the order as well as the values, for
// instance "min" before "m" and "maj6" before "maj".
std::string tokens (const ChordGlyphTable& table)
{
    std::string text;
    for (const auto& row : table)
        text += row.token.toStdString() + "=" + std::to_string (row.codePoint) + " ";
    return text;
}
} // namespace chord_tables_tests

TEST (ChordVocabularyTables, TemplatesShareTheirBasicChords)
{
    // Generic, because it is used on sets from the template, extension and empty tables alike. The
    // numbers are semitones above the root: "0 4 7 10" is a dominant seventh.
    const auto bits = [] (const auto& set) { return setElementsText (set); };
    const auto& templates = chordToneTemplates();
    EXPECT_EQ (templates.size(), 37u);
    EXPECT_EQ (chordTriadIntervals().size(), 10u);
    EXPECT_EQ (chordExtensionIntervals().size(), 12u);

    // The added notes are left out of these templates, so "13" matches the same four tones as "7".
    // A missing name makes `at` throw, which fails the test.
    for (const auto* name : { "b9", "#9", "11", "#11", "13", "b13", "9", "7" })
        EXPECT_EQ (bits (templates.at (name)), "0 4 7 10") << name;
    for (const auto* name : { "maj9", "maj13", "maj7" })
        EXPECT_EQ (bits (templates.at (name)), "0 4 7 11") << name;
    for (const auto* name : { "min9", "m9", "min11", "m11", "min13", "m13", "min7", "m7" })
        EXPECT_EQ (bits (templates.at (name)), "0 3 7 10") << name;
    EXPECT_EQ (bits (templates.at ("mm7")), bits (templates.at ("minmaj7")));
    EXPECT_EQ (templates.count ("mM7"), 0u);
    EXPECT_EQ (bits (templates.at ("")), bits (templates.at ("maj")));

    // The extension rows never hold the root; "7b5" over the major triad has both fifths.
    for (const auto& [name, set] : chordExtensionIntervals())
        EXPECT_FALSE (set[0]) << name;
    // This is a copy, so the shared table stays as it is. The major triad gives 0 4 7, and 6 and
    // 10 have to come from the "7b5" row.
    auto union7b5 = chordTriadIntervals().at ("");
    for (size_t i = 0; i < union7b5.size(); ++i)
        union7b5[i] = union7b5[i] || chordExtensionIntervals().at ("7b5")[i];
    EXPECT_EQ (bits (union7b5), "0 4 6 7 10");
    // Extension rows run past the octave: 14, 17 and 21 are the ninth, eleventh and thirteenth.
    EXPECT_EQ (bits (chordExtensionIntervals().at ("maj13")), "11 14 17 21");
    EXPECT_EQ (bits (emptyChordIntervalSet()), "");
}

TEST (ChordGlyphTables, TablesPerNotationFormat)
{
    using chord_tables_tests::tokens;
    EXPECT_EQ (tokens (chordGlyphDigits()), "1=185 2=217 3=218 4=219 5=220 6=221 7=222 8=223 9=223 ");
    EXPECT_EQ (tokens (chordGlyphTriadTokensFor (ChordNotationFormat::normal)),
               "min=109 dim=186 aug=38 o=176 m=109 1=185 5=220 ");
    EXPECT_EQ (tokens (chordGlyphTriadTokensFor (ChordNotationFormat::nashville)),
               "min=338 dim=186 aug=38 o=176 m=338 ");
    EXPECT_EQ (tokens (chordGlyphTriadTokensFor (ChordNotationFormat::roman)), "min=166 dim=186 aug=38 o=176 m=166 ");
    EXPECT_EQ (tokens (chordGlyphQualityTokensFor (ChordNotationFormat::normal)),
               "maj6=221 maj=44 M=179 alt=161 add=39 sus=8220 omit=59 69=37 x=120 bb=187 +=38 ");
    // Compares addresses: roman must return the default quality table itself, not an equal copy.
    EXPECT_EQ (&chordGlyphQualityTokensFor (ChordNotationFormat::roman), &chordGlyphQualityTokens());
    EXPECT_EQ (tokens (chordGlyphQualityTokensFor (ChordNotationFormat::nashville)),
               "maj6=221 maj=94 M=179 alt=161 add=39 sus=8220 omit=59 x=120 bb=187 +=38 ");
    EXPECT_STREQ (chordGlyphSeparators, ".");

    // Numbers just outside the range on both sides, and one far above it, fall back to normal.
    for (const auto value : { -1, 3, 99 })
        EXPECT_EQ (chordNotationFormatFromInt (value), ChordNotationFormat::normal) << value;
    EXPECT_EQ (chordNotationFormatFromInt (1), ChordNotationFormat::nashville);
    EXPECT_EQ (chordNotationFormatFromInt (2), ChordNotationFormat::roman);
}
