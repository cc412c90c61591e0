/*
 * Holds the token-to-glyph tables for chord labels and picks the pair that suits a notation
 * format. Each table is a function-local static, built on the first call and returned by
 * reference, so the reference stays valid while the program runs normally. A stored number goes
 * through chordNotationFormatFromInt first, and the two selector functions then take the resulting
 * format.
 */
#include "analysis/chords/ChordGlyphTables.h"

// The code points are those of the program's embedded chord-symbol font.

ChordNotationFormat chordNotationFormatFromInt (int value)
{
    // Switching instead of casting keeps out values with no enumerator: 0, 3 and -1 all end as
    // normal.
    switch (value)
    {
        case 1:
            return ChordNotationFormat::nashville;
        case 2:
            return ChordNotationFormat::roman;
        default:
            return ChordNotationFormat::normal;
    }
}

const ChordGlyphTable& chordGlyphDigits()
{
    static const ChordGlyphTable table {
        { "1", 185 }, { "2", 217 }, { "3", 218 }, { "4", 219 }, { "5", 220 },
        { "6", 221 }, { "7", 222 }, { "8", 223 }, { "9", 223 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphTriadTokensNormal()
{
    // "min" stands before "m": the other way round, "m" would match first and leave "in" as unread
    // text.
    static const ChordGlyphTable table {
        { "min", 109 }, { "dim", 186 }, { "aug", 38 }, { "o", 176 }, { "m", 109 }, { "1", 185 }, { "5", 220 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphTriadTokensNashville()
{
    // Only the minor sign differs from the other formats; "dim", "aug" and "o" use the same code
    // points in all three tables.
    static const ChordGlyphTable table {
        { "min", 338 }, { "dim", 186 }, { "aug", 38 }, { "o", 176 }, { "m", 338 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphTriadTokensRoman()
{
    static const ChordGlyphTable table {
        { "min", 166 }, { "dim", 186 }, { "aug", 38 }, { "o", 176 }, { "m", 166 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphQualityTokens()
{
    // "maj6" draws the same glyph as the digit 6, with no major sign; placed after "maj" it would
    // never be reached.
    static const ChordGlyphTable table {
        { "maj6", 221 }, { "maj", 44 }, { "M", 179 }, { "alt", 161 }, { "add", 39 }, { "sus", 8220 },
        { "omit", 59 },  { "69", 37 },  { "x", 120 }, { "bb", 187 },  { "+", 38 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphQualityTokensNashville()
{
    static const ChordGlyphTable table {
        { "maj6", 221 }, { "maj", 94 },  { "M", 179 }, { "alt", 161 }, { "add", 39 },
        { "sus", 8220 }, { "omit", 59 }, { "x", 120 }, { "bb", 187 },  { "+", 38 },
    };
    return table;
}

const ChordGlyphTable& chordGlyphTriadTokensFor (ChordNotationFormat format)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a format is added.
    switch (format)
    {
        case ChordNotationFormat::nashville:
            return chordGlyphTriadTokensNashville();
        case ChordNotationFormat::roman:
            return chordGlyphTriadTokensRoman();
        case ChordNotationFormat::normal:
            break;
    }
    return chordGlyphTriadTokensNormal();
}

const ChordGlyphTable& chordGlyphQualityTokensFor (ChordNotationFormat format)
{
    return format == ChordNotationFormat::nashville ? chordGlyphQualityTokensNashville() : chordGlyphQualityTokens();
}
