#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"

#include "analysis/chords/ChordGlyphTables.h"
#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace chord_symbol_detail
{
// Code points of the chord-symbol font that the glyph text writes directly.
constexpr juce::juce_wchar repeatSign = 163;
constexpr juce::juce_wchar noChordSign = 181;
constexpr juce::juce_wchar flatSign = 168;
constexpr juce::juce_wchar sharpSign = 169;
constexpr juce::juce_wchar slash = 63;
constexpr juce::juce_wchar powerChordFive = 220;
constexpr juce::juce_wchar lineBreak = 10;

struct GlyphWriter
{
    juce::String text;

    void write (juce::juce_wchar code) { text += juce::String::charToString (code); }

    /** A leading "b" or "#" as the flat or sharp sign; returns the characters used. */
    int writeAccidental (const juce::String& name)
    {
        if (name.startsWithChar ('b'))
            write (flatSign);
        else if (name.startsWithChar ('#'))
            write (sharpSign);
        else
            return 0;
        return 1;
    }

    /** The first row of the table whose token stands at the position; returns its length, or 0. */
    int writeFirstMatch (const juce::String& source, int position, const ChordGlyphTable& table)
    {
        const auto rest = source.substring (position);

        for (const auto& row : table)
        {
            if (rest.startsWith (row.token))
            {
                write (row.codePoint);
                return row.token.length();
            }
        }
        return 0;
    }

    void writeFrom (const juce::String& source, int position) { text += source.substring (position); }
};

/** The root or bass as a letter spelled in the key, with its flat or sharp as a sign. */
void writeLetterName (GlyphWriter& out, const juce::String& name)
{
    if (name.startsWithChar ('N'))
    {
        out.write (noChordSign);
        return;
    }

    out.write (name[0]);

    if (name[1] == 'b')
        out.write (flatSign);
    else if (name[1] == '#')
        out.write (sharpSign);
}

/** A Nashville number: its sign, then its digit as the font's raised numeral. */
void writeNashvilleNumber (GlyphWriter& out, const juce::String& number)
{
    auto position = out.writeAccidental (number);
    position += out.writeFirstMatch (number, position, chordGlyphDigits());
    out.writeFrom (number, position);
}

/** A Roman numeral: its sign, then its letters. */
void writeRomanNumeral (GlyphWriter& out, const juce::String& numeral)
{
    out.writeFrom (numeral, out.writeAccidental (numeral));
}

void writeRoot (GlyphWriter& out, ChordNotationFormat style, int root, int key, bool major)
{
    if (root < 0 || style == ChordNotationFormat::normal)
        writeLetterName (out, spelledNoteName (root, key));
    else if (style == ChordNotationFormat::nashville)
        writeNashvilleNumber (out, scaleDegreeNumber (root, key, major));
    else
        writeRomanNumeral (out, romanNumeral (root, key, major));
}

/** The start of a quality, tried only at its first character. Returns the characters used. */
int writeQualityStart (GlyphWriter& out, ChordNotationFormat style, const juce::String& quality)
{
    if (!quality.startsWith ("maj"))
    {
        for (const auto& row : chordGlyphTriadTokensFor (style))
        {
            if (!quality.startsWith (row.token))
                continue;
            if (row.token == "1" && !isLoneOneAt (quality.toStdString(), 0))
                continue;
            if (row.token == "o" && quality.startsWith ("omit"))
                continue;

            // A lower-case numeral already says minor.
            const auto minorSign = row.token == "min" || row.token == "m";
            if (!(style == ChordNotationFormat::roman && minorSign))
                out.write (row.codePoint);

            return row.token.length();
        }
    }

    if (quality.startsWithChar ('5'))
    {
        out.write (style == ChordNotationFormat::nashville ? (juce::juce_wchar) '5' : powerChordFive);
        return 1;
    }
    return 0;
}

void writeQualityTokens (GlyphWriter& out, ChordNotationFormat style, const juce::String& quality, int position)
{
    const auto& tokens = chordGlyphQualityTokensFor (style);

    while (position < quality.length())
    {
        if (quality[position] == ',')
        {
            out.write (chordGlyphExtensionComma);
            ++position;
            continue;
        }

        if (juce::String (chordGlyphSeparators).containsChar (quality[position]))
        {
            ++position;
            continue;
        }

        const auto used = out.writeFirstMatch (quality, position, tokens);

        if (used > 0)
        {
            position += used;
        }
        else
        {
            out.write (quality[position]);
            ++position;
        }
    }
}

void writeBass (GlyphWriter& out, ChordNotationFormat style, const std::string& bass, int root, int key, bool major)
{
    const auto semitones = degreeSemitones (bass.c_str());
    const auto isDegree = semitones != -1;
    const auto bassPitchClass = ((root + semitones) % 12 + 12) % 12;

    switch (style)
    {
        case ChordNotationFormat::normal:
            writeLetterName (out, isDegree ? spelledNoteAbove (spelledNoteName (root, key), semitones, !major)
                                           : juce::String (bass));
            break;
        case ChordNotationFormat::nashville:
            writeNashvilleNumber (out, isDegree ? scaleDegreeNumber (bassPitchClass, key, major) : juce::String (bass));
            break;
        case ChordNotationFormat::roman:
            writeRomanNumeral (out, isDegree ? romanNumeral (bassPitchClass, key, true) : juce::String (bass));
            break;
    }
}
} // namespace chord_symbol_detail

juce::String chordSymbolGlyphs (const juce::String& label, int keyIndex, int style, bool stacked)
{
    using namespace chord_symbol_detail;

    std::string root, quality, annotation, bass;
    splitChordLabel (label.toStdString(), root, quality, annotation, bass);

    GlyphWriter out;

    if (!root.empty() && root[0] == '%')
    {
        out.write (repeatSign);
        return out.text;
    }

    const auto rootPitchClass = chordRootIndex (root.c_str(), true, true);

    if (rootPitchClass == -1 && (root.empty() || (root[0] != 'N' && root[0] != 'X')))
        return label;

    const auto key = keyIndex >= 0 && keyIndex <= 23 ? keyIndex : 0;
    const auto format = chordNotationFormatFromInt (style);
    const auto major = isMajorQuality (quality.c_str());

    // The minor-major seventh is written "mM7", which the label carries lower-cased: its second
    // "m" is the major sign.
    if (quality.size() > 2 && quality[0] == 'm' && quality[1] == 'm' && std::isdigit ((unsigned char) quality[2]))
        quality[1] = 'M';

    // A quality that is an alteration alone ("b9" of the recogniser) is drawn with the seventh or
    // ninth it implies, as the chord editor writes it: "A:b9" as A7(b9), not as "Ab9".
    if (std::find (chordAlterationNames.begin(), chordAlterationNames.end(), quality) != chordAlterationNames.end())
    {
        std::vector<std::string> alterations;
        extractChordAlterations (quality, alterations);
        quality += chordToneList (alterations);
    }

    // Suspensions are drawn after the extension: sus47 as 7sus4.
    if (quality.size() > 4 && (quality.rfind ("sus2", 0) == 0 || quality.rfind ("sus4", 0) == 0))
        quality = quality.substr (4) + quality.substr (0, 4);

    writeRoot (out, format, rootPitchClass, key, major);

    const auto qualityText = juce::String::fromUTF8 ((quality + annotation).c_str());

    if (qualityText.isNotEmpty())
    {
        const auto position = writeQualityStart (out, format, qualityText);

        if (position < qualityText.length())
        {
            if (stacked)
                out.write (lineBreak);

            writeQualityTokens (out, format, qualityText, position);
        }
    }

    if (!bass.empty() && bass != "1")
    {
        if (stacked)
            out.write (lineBreak);

        out.write (slash);
        writeBass (out, format, bass, rootPitchClass, key, major);
    }

    return out.text;
}
