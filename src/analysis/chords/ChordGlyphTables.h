#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One row of a chord-font glyph table: a token of chord label text and the code point of the
    chord-symbol font that is drawn in its place.
*/
struct ChordGlyph
{
    juce::String token;
    juce::uint16 codePoint;
};

/** An ordered glyph table; readers use the first row whose token stands at the current position
    of the label, so longer tokens come before their prefixes ("maj6", "maj", "M"; "min", "m").
*/
using ChordGlyphTable = std::vector<ChordGlyph>;

/** The characters dropped from a chord's extension text: they draw no glyph. */
inline constexpr const char* chordGlyphSeparators = ".";

/** The comma between a chord's extensions ("7(9,11,13)"). The chord face draws the major triangle
    at the comma's own code point, so the comma has a code point of its own there.
*/
inline constexpr juce::juce_wchar chordGlyphExtensionComma = 0x201a;

/** The chord notation formats, as the chord model stores them. */
enum class ChordNotationFormat
{
    normal = 0,    // root letters
    nashville = 1, // degree numbers
    roman = 2      // Roman numerals
};

/** The format of a stored value; anything outside 0..2 is the normal format. */
ChordNotationFormat chordNotationFormatFromInt (int value);

/** Digits of Nashville degree numbers, "1" to "9" ("8" and "9" share one glyph). */
const ChordGlyphTable& chordGlyphDigits();

/** Tokens at the start of a quality in each format: "min", "dim", "aug", "o", "m", and in the
    normal format also the root-only "1" and the power chord "5".
*/
const ChordGlyphTable& chordGlyphTriadTokensNormal();
const ChordGlyphTable& chordGlyphTriadTokensNashville();
const ChordGlyphTable& chordGlyphTriadTokensRoman();

/** Tokens in the rest of a quality: the normal and Roman formats ("maj6", "maj", "M", "alt",
    "add", "sus", "omit", "69", "x", "bb", "+"), and the Nashville format, which has its own "maj"
    sign and no "69".
*/
const ChordGlyphTable& chordGlyphQualityTokens();
const ChordGlyphTable& chordGlyphQualityTokensNashville();

/** The triad-token and quality-token tables of a notation format. */
const ChordGlyphTable& chordGlyphTriadTokensFor (ChordNotationFormat format);
const ChordGlyphTable& chordGlyphQualityTokensFor (ChordNotationFormat format);
