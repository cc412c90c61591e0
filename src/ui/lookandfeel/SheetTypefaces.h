#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's own chord-symbol and music-symbol typefaces (made by tools/make_sheet_fonts.py
    and embedded), created once and shared.

    The chord face carries a sign at every code point that chordSymbolGlyphs writes. The music
    face has a fixed glyph order that the song sheet draws by: glyphs 3 to 12 are the time
    signature digits 0 to 9 and glyph 29 is the treble clef; the characters "L" and "P" are the
    tempo mark's note and equals sign, "S" a quarter rest and "%" the repeat sign.
*/
namespace SheetTypefaces
{
juce::Typeface::Ptr chordSymbols();
juce::Typeface::Ptr musicSymbols();

/** Glyph numbers in the font file, for writers that address glyphs by index. */
constexpr int firstDigitGlyph = 3;
constexpr int trebleClefGlyph = 29;

/** The same symbols by character, as the framework's typefaces address their outlines. */
constexpr juce::juce_wchar firstDigitCharacter = '0';
constexpr juce::juce_wchar trebleClefCharacter = '&';
} // namespace SheetTypefaces
