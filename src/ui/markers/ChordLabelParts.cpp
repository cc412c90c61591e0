/*
 * Splits a chord label into the fields that the chord buttons show, and joins such fields into a
 * label again. Parsing shifts the label by the transposition first, so the fields hold shown
 * pitches; composing shifts root and bass back by the amount it is given, which must be the same
 * one or the chord moves. A separate function chooses the rows of note names with which the root
 * and bass buttons are labelled.
 */
#include "ui/markers/ChordLabelParts.h"

#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"

#include <string>
#include <vector>

namespace chord_label_parts_detail
{
bool isNoChordSpelling (const juce::String& text)
{
    return text.equalsIgnoreCase ("N.C.") || text.equalsIgnoreCase ("N.C") || text.equalsIgnoreCase ("NC");
}

juce::String transposed (const juce::String& text, int semitones)
{
    return juce::String (transposeChordLabel (text.toStdString(), semitones));
}

/** The pitch class of a bass: a note name, else a degree above the root; -1 when unreadable. */
int bassPitchClass (const std::string& bass, int rootPitchClass)
{
    // Strict, so that a degree such as "b7" is not taken for the note B.
    if (const auto note = chordRootIndex (bass.c_str(), true, true); note >= 0)
        return note;

    // A degree counts from the root and wraps at the octave: "b7" is 10 semitones, so over root
    // pitch class 9 it gives 19 % 12 = 7.
    const auto degree = degreeSemitones (bass.c_str());
    return degree >= 0 ? (degree + rootPitchClass) % 12 : -1;
}
} // namespace chord_label_parts_detail

ChordLabelParts ChordLabelParts::parse (const juce::String& label, int transpose)
{
    using namespace chord_label_parts_detail;

    auto text = label;

    if (isNoChordSpelling (text))
        text = "N";

    // Shifted before the split, so root and bass move together.
    text = transposed (text, transpose);

    std::string root, quality, other, bass;
    std::vector<std::string> alterations;
    splitChordLabel (text.toStdString(), root, quality, other, bass, &alterations);
    extractChordAlterations (quality, alterations);

    ChordLabelParts parts;
    parts.root = juce::String (root);
    int rootPitchClass = -1;

    // "X" counts as no chord too, but stays in parts.root, so composing gives "X" back and not
    // "N".
    if (root == "N" || root == "X")
    {
        parts.kind = RootKind::noChord;
    }
    else if (root == "%")
    {
        parts.kind = RootKind::repeat;
        parts.rootButton = "%";
        return parts;
    }
    else
    {
        rootPitchClass = chordRootIndex (root.c_str(), false, true);
        parts.kind = rootPitchClass >= 0 ? RootKind::chord : RootKind::invalid;

        // The kind stays invalid, which keeps an unreadable root apart from a real "N"; composing
        // these parts would give "N".
        if (rootPitchClass < 0)
            parts.root = "N";
    }

    if (parts.kind != RootKind::chord)
        return parts;

    parts.rootButton = pitchClassName (rootPitchClass, true);

    if (!quality.empty())
    {
        std::string base, extension;
        splitChordExtension (quality, base, extension);

        // The label's quality and the button's id differ here: "maj" is stored as an empty quality
        // and "min" as "m", while the buttons stay "maj" and "min".
        if (base == "maj")
            base.clear();
        else if (base == "min")
            base = "m";

        parts.quality = juce::String (base);
        parts.baseButton = base.empty() ? "maj" : base == "m" ? "min" : juce::String (base);
        parts.extension = juce::String (extension);
        parts.extensionButton = parts.extension;
    }

    parts.other = juce::String (other);

    // Free text takes the place of alterations, so they are cleared before both the buttons and
    // the label text are filled from them.
    if (!other.empty())
        alterations.clear();

    for (const auto& alteration : alterations)
        parts.alterationButtons.add (juce::String (alteration));

    parts.alterations = juce::String (chordToneList (alterations));

    if (!bass.empty())
    {
        const auto bassClass = bassPitchClass (bass, rootPitchClass);

        // A bass equal to the root adds nothing and is dropped, as is an unreadable one. A degree
        // ends up as a note name: over C, "3" becomes "E".
        if (bassClass >= 0 && bassClass != rootPitchClass)
        {
            parts.bass = pitchClassName (bassClass, true);
            parts.bassButton = parts.bass;
        }
    }

    return parts;
}

juce::String ChordLabelParts::joinedLabel (int transpose) const
{
    using namespace chord_label_parts_detail;

    if (root == "N" || root == "X" || root == "%")
        return root;

    // Root D, quality "m", extension "7" and bass A with a transposition of 2 join to "C:m7/G".
    auto label = transposed (root, -transpose) + ":" + quality + extension + alterations;

    if (other.isNotEmpty())
        label += "~" + other;

    if (bass.isNotEmpty())
        label += "/" + transposed (bass, -transpose);

    return label;
}

juce::String ChordLabelParts::compose (int transpose, int keyIndex) const
{
    const auto label = joinedLabel (transpose);

    // These roots stand alone, so they skip the formatter.
    if (root == "N" || root == "X" || root == "%")
        return label;

    return juce::String (formatChordLabel (label.toStdString(), true, keyIndex));
}

std::optional<ChordButtonSpelling> ChordButtonSpelling::forChord (const juce::String& root, const juce::String& quality,
                                                                 int songKeyIndex)
{
    if (root.isEmpty() || root == "%" || root == "N")
        return std::nullopt;

    const auto rootPitchClass = chordRootIndex (root.toRawUTF8(), false, true);

    if (rootPitchClass < 0)
        return std::nullopt;

    // Only 0 to 23 select a key; any other index, such as -1, uses row 0.
    if (songKeyIndex < 0 || songKeyIndex > 23)
        songKeyIndex = 0;

    const auto major = isMajorQuality (quality.toRawUTF8());
    // A minor chord is spelled in its relative major, three semitones up: A minor uses C.
    std::string chordKey = spelledNoteName (major ? rootPitchClass : (rootPitchClass + 3) % 12, rootPitchClass);

    // G minor's relative major reads "A#" in G's own row; its key is spelled with flats.
    if (root == "G" && !major)
        chordKey = "Bb";

    ChordButtonSpelling spelling;
    spelling.rootNames = keySpellingRows (songKeyIndex);

    const auto* bassRow = keySpellingRowByName (chordKey);
    // When no row has the key's name, the row of the chord's root is used.
    spelling.bassNames = bassRow != nullptr ? *bassRow : keySpellingRows (rootPitchClass);
    return spelling;
}
