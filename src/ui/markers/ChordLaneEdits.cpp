#include "ui/markers/ChordLaneEdits.h"

#include "analysis/chords/ChordGlyphTables.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/ChordSimplification.h"
#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"
#include "document/SongFile.h"

#include <algorithm>
#include <cmath>
#include <map>

juce::String chordDisplayGlyphs (const juce::String& label, int transpose, int keyIndex, int notationFormat,
                                 bool stacked)
{
    // The glyph tables walk a label once per character they write; a label is never drawn longer
    // than a song keeps one.
    const auto kept = label.length() > SongFile::maxLabelLength ? label.substring (0, SongFile::maxLabelLength) : label;
    const auto shown = juce::String (transposeChordLabel (kept.toStdString(), transpose));
    return chordSymbolGlyphs (shown, keyIndex, notationFormat, stacked);
}

juce::String readableChordGlyphs (const juce::String& glyphs)
{
    // The code points the glyph tables write, and what each stands for.
    static const std::map<juce::juce_wchar, juce::String> readable {
        { 168, juce::String::charToString (0x266d) }, { 169, juce::String::charToString (0x266f) },
        { 63, "/" },     { 163, "%" },    { 181, "N.C." }, { 185, "1" },   { 217, "2" },   { 218, "3" },
        { 219, "4" },    { 220, "5" },    { 221, "6" },    { 222, "7" },   { 223, "9" },   { 338, "m" },
        { 166, "m" },    { 186, juce::String::charToString (0xb0) },       { 44, "maj" },  { 94, "maj" },
        { 179, "M" },    { 161, "alt" },  { 39, "add" },   { 8220, "sus" }, { 59, "omit" }, { 37, "69" },
        { 187, "bb" },   { chordGlyphExtensionComma, "," },
    };

    constexpr juce::juce_wchar majorSigns[] { 44, 94 };
    constexpr juce::juce_wchar slash = 63, lineBreak = 10;

    // One pass along the characters: indexing a string by position walks it from its start each time.
    juce::MemoryOutputStream text;
    for (auto character = glyphs.getCharPointer(); !character.isEmpty();)
    {
        const auto code = character.getAndAdvance();
        const auto next = *character;

        // A plain major chord is its root alone ("F", "F/A"); "maj" stays before an extension.
        if (std::find (std::begin (majorSigns), std::end (majorSigns), code) != std::end (majorSigns)
            && (next == 0 || next == slash || next == lineBreak))
            continue;

        const auto found = readable.find (code);
        if (found != readable.end())
            text << found->second;
        else
            text.appendUTF8Char (code);
    }

    return text.toUTF8();
}

juce::String chordFontGlyphs (const juce::String& glyphs)
{
    constexpr juce::juce_wchar majorSigns[] { 44, 94 };
    constexpr juce::juce_wchar slash = 63, lineBreak = 10;

    juce::String text;
    text.preallocateBytes (glyphs.getNumBytesAsUTF8());
    for (auto character = glyphs.getCharPointer(); !character.isEmpty();)
    {
        const auto code = character.getAndAdvance();
        const auto next = *character;

        if (std::find (std::begin (majorSigns), std::end (majorSigns), code) != std::end (majorSigns)
            && (next == 0 || next == slash || next == lineBreak))
        {
            // A stacked symbol broke the line for the sign alone: the break goes with it, so the
            // root is not followed by an empty line.
            if (text.getLastCharacter() == lineBreak)
                text = text.dropLastCharacters (1);
            continue;
        }

        text += juce::String::charToString (code);
    }
    return text;
}

juce::String chordDisplayText (const juce::String& label, int transpose, int keyIndex, int notationFormat,
                               bool stacked)
{
    return chordFontGlyphs (chordDisplayGlyphs (label, transpose, keyIndex, notationFormat, stacked));
}

std::vector<int> chordsToTidy (const std::vector<double>& startTimes, const std::vector<bool>& selected,
                               const std::function<int (double)>& barOfTime, bool& deselectAfterwards)
{
    const auto count = (int) startTimes.size();
    std::vector<int> indices;

    for (int i = 0; i < count; ++i)
        if (i < (int) selected.size() && selected[(size_t) i])
            indices.push_back (i);

    const auto numSelected = (int) indices.size();
    deselectAfterwards = numSelected < 2 || numSelected == count;

    if (indices.empty())
    {
        for (int i = 0; i < count; ++i)
            indices.push_back (i);

        return indices;
    }

    const auto first = indices.front();
    const auto bar = barOfTime (startTimes[(size_t) first]);

    for (auto i = first - 1; i >= 0 && barOfTime (startTimes[(size_t) i]) == bar; --i)
        indices.insert (indices.begin(), i);

    return indices;
}

std::vector<std::optional<std::string>> simplifiedChordLabels (const std::vector<ChordClassifier::LabeledSegment>& chords,
                                                               int level, bool keepBass)
{
    auto result = chords;
    SimplifyChords (result, juce::jlimit (0, 3, level), keepBass);

    // Merged segments keep the first start, so each surviving chord is found by its start.
    std::vector<std::optional<std::string>> labels;
    size_t next = 0;

    for (const auto& chord : chords)
    {
        if (next < result.size() && std::abs (result[next].start - chord.start) < 1.0e-5)
            labels.emplace_back (result[next++].label);
        else
            labels.emplace_back (std::nullopt);
    }

    return labels;
}
