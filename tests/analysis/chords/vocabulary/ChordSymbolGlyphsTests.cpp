#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"

#include <gtest/gtest.h>

#include <vector>

namespace chord_glyph_tests
{
std::vector<int> codesOf (const juce::String& text)
{
    std::vector<int> codes;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        codes.push_back ((int) *p);
    return codes;
}

std::string describe (const std::vector<int>& codes)
{
    std::string text;
    for (const auto c : codes)
        text += std::to_string (c) + " ";
    return text;
}
} // namespace chord_glyph_tests

TEST (ChordSymbolGlyphs, CodePointsPerStyle)
{
    using chord_glyph_tests::codesOf;
    using chord_glyph_tests::describe;

    constexpr int flat = 168, sharp = 169, slash = 63, lineBreak = 10, comma = 0x201a;

    struct Case
    {
        const char* label;
        int key, style;
        bool stacked;
        std::vector<int> codes;
    };
    const Case cases[] = {
        { "%", 0, 0, false, { 163 } },
        { "%", 3, 2, true, { 163 } },
        { "N", 0, 0, false, { 181 } },
        { "X", 0, 1, false, { 181 } },
        { "", 0, 2, false, { 181 } },
        { "A:min7", 0, 0, false, { 'A', 109, '7' } },
        { "A:min7", 0, 1, false, { 221, 338, '7' } },
        { "A:min7", 0, 2, false, { 'v', 'i', '7' } }, // the lower-case numeral shows minor
        { "C:maj7", 0, 0, false, { 'C', 44, '7' } },
        { "C:maj7", 0, 1, false, { 185, 94, '7' } },
        { "C:maj7", 0, 2, false, { 'I', 44, '7' } },
        { "G:7/3", 0, 0, false, { 'G', '7', slash, 'B' } },
        { "G:7/3", 0, 1, false, { 220, '7', slash, 222 } },
        { "G:7/3", 0, 2, false, { 'V', '7', slash, 'V', 'I', 'I' } },
        { "C:maj", 0, 0, false, { 'C', 44 } },               // "maj" never reads as minor
        { "C:sus47", 0, 0, false, { 'C', '7', 8220, '4' } }, // drawn as 7sus4
        { "C:5", 0, 0, false, { 'C', 220 } },
        { "C:5", 0, 2, false, { 'I', 220 } },
        { "C:5", 0, 1, false, { 185, '5' } },
        { "C:1", 0, 0, false, { 'C', 185 } },
        { "C:11", 0, 0, false, { 'C', '1', '1' } },
        { "C:13", 0, 0, false, { 'C', '1', '3' } },
        { "C:omit3", 0, 0, false, { 'C', 59, '3' } }, // not the diminished circle
        { "C:dim", 0, 0, false, { 'C', 186 } },
        { "C:maj6", 0, 0, false, { 'C', 221 } },
        { "C:69", 0, 0, false, { 'C', 37 } },
        { "C:69", 0, 1, false, { 185, '6', '9' } }, // no "69" glyph in Nashville numbers
        // The comma between extensions is kept in a code point of its own (44 is the major
        // triangle); a full stop draws nothing.
        { "C:7,9", 0, 0, false, { 'C', '7', comma, '9' } },
        { "C:7(9,11,13)", 0, 0, false, { 'C', '7', '(', '9', comma, '1', '1', comma, '1', '3', ')' } },
        { "C:7(9,11,13)", 0, 2, true, { 'I', lineBreak, '7', '(', '9', comma, '1', '1', comma, '1', '3', ')' } },
        { "C:7.9", 0, 0, false, { 'C', '7', '9' } },
        { "C:maj~add9", 0, 0, false, { 'C', 44, 39, '9' } }, // the annotation is drawn with the quality
        { "C:maj7/3", 0, 0, true, { 'C', lineBreak, 44, '7', lineBreak, slash, 'E' } },
        { "A:min/b3", 0, 0, true, { 'A', 109, lineBreak, slash, 'C' } }, // nothing after "min": no break there
        { "G:min/b3", 0, 0, false, { 'G', 109, slash, 'B', flat } },
        { "Bb:maj", 24, 0, false, { 'B', flat, 44 } }, // key indices past 23 spell in C major
        { "Bb:maj", -1, 0, false, { 'B', flat, 44 } },
        { "Bb:maj", 7, 0, false, { 'A', sharp, 44 } },           // G major spells with sharps
        { "Bb:maj", 5, 1, false, { 219, 94 } },                  // 4 in F major
        { "Eb:maj", 12, 2, false, { flat, 'I', 'I', 'I', 44 } }, // bIII in C minor
        { "F:min", 12, 2, false, { 'i', 'v' } },
        { "F#:min", 0, 2, false, { sharp, 'i', 'v' } },
        { "C:maj/E", 0, 0, false, { 'C', 44, slash, 'E' } }, // a bass that is no degree keeps its text
        { "C:maj/E", 0, 1, false, { 185, 94, slash, 'E' } },
        { "C:maj", 0, 9, false, { 'C', 44 } }, // unknown styles draw note names
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (codesOf (chordSymbolGlyphs (c.label, c.key, c.style, c.stacked))), describe (c.codes))
            << c.label << " key " << c.key << " style " << c.style << (c.stacked ? " stacked" : "");
}

TEST (ChordSymbolGlyphs, LabelsWithoutARootComeBackUnchanged)
{
    for (const auto* label : { "H:maj", ":min", "Hello", "#:7", "1:maj", "?" })
        for (int style = 0; style < 3; ++style)
            EXPECT_EQ (chordSymbolGlyphs (label, 0, style, false), juce::String (label)) << label << " " << style;
}

// The recogniser writes the minor-major seventh as "mM7"; labels carry their quality lower-cased,
// and the symbol still shows the major seventh's "M" after the minor sign ("CmM7", not "Cmm7").
TEST (ChordSymbolGlyphs, TheMinorMajorSeventhShowsItsMajorSign)
{
    using chord_glyph_tests::codesOf;
    using chord_glyph_tests::describe;

    constexpr int majorSeventh = 179;
    EXPECT_EQ (describe (codesOf (chordSymbolGlyphs ("C:mM7", 0, 0, false))), describe ({ 'C', 109, majorSeventh, '7' }));
    EXPECT_EQ (describe (codesOf (chordSymbolGlyphs ("C:mm7", 0, 1, false))), describe ({ 185, 338, majorSeventh, '7' }));
    EXPECT_EQ (describe (codesOf (chordSymbolGlyphs ("A:mM9", 0, 2, false))), describe ({ 'v', 'i', majorSeventh, '9' }));
    EXPECT_EQ (describe (codesOf (chordSymbolGlyphs ("C:mmaj7", 0, 0, false))), describe ({ 'C', 109, 44, '7' }));
}

// The recogniser names altered dominants by their alteration alone ("A:b9"); drawn so, the symbol
// would read as another chord ("Ab9" as A flat nine), so it shows the seventh or ninth the
// alteration implies, as the chord editor writes it: A7(b9).
TEST (ChordSymbolGlyphs, AlterationQualitiesShowTheirImpliedExtension)
{
    struct Case
    {
        const char *label, *drawnAs;
    };
    const Case cases[] = {
        { "A:b9", "A:7(b9)" },     { "A:#9", "A:7(#9)" },     { "A:#11", "A:9(#11)" },
        { "A:b13", "A:11(b13)" },  { "A:b9/3", "A:7(b9)/3" }, { "A:7b9", "A:7b9" },
    };
    for (const auto& c : cases)
        for (int style = 0; style < 3; ++style)
            for (auto stacked : { false, true })
                EXPECT_EQ (chordSymbolGlyphs (c.label, 3, style, stacked), chordSymbolGlyphs (c.drawnAs, 3, style, stacked))
                    << c.label << " style " << style << (stacked ? " stacked" : "");
}
