#pragma once

#include "analysis/chords/vocabulary/NoteNaming.h"

#include <juce_core/juce_core.h>

#include <optional>

/** A chord label taken apart into what the chord label editor's button groups show, and put
    together again from them. Pure functions: the editor component only moves these parts in and
    out of its buttons.

    Labels are stored untransposed; the editor shows them as the chord lane does, raised by the
    song's total transposition, and every composed label is lowered by it again.
*/
struct ChordLabelParts
{
    /** What the root of a label stands for. */
    enum class RootKind
    {
        chord,   // a note name
        noChord, // "N" or "X"
        repeat,  // "%": the previous bar's chord again
        invalid  // none of these: shown as "N", nothing is written back
    };

    RootKind kind = RootKind::noChord;

    /** The root as written after transposition ("Bb", "C#"), "N", "X" or "%". */
    juce::String root { "N" };

    /** Base quality in display form: empty for major, "m", "dim", "aug", "sus2", "sus4", "5", "1". */
    juce::String quality;

    /** Extended form ("7", "maj9", "69", "alt7" ...) or empty. */
    juce::String extension;

    /** Alterations as they are written: "(b9,#11)", or empty. */
    juce::String alterations;

    /** The free text after "~", or empty. */
    juce::String other;

    /** The bass as a sharp note name ("G", "A#"), empty when the bass is the root or none. */
    juce::String bass;

    /** Ids of the buttons to switch on: the root as a sharp name ("" for none), the "Base" id
        ("maj", "min", ...), the "Extended Form" id ("" for none), the "Bass" id ("" for none).
    */
    juce::String rootButton, baseButton { "maj" }, extensionButton, bassButton;

    /** The alteration toggles that are on ("b9", "#11" ...), in the order of the label. */
    juce::StringArray alterationButtons;

    /** The quality, extended-form, extension and bass groups take input only for a note root. */
    bool qualityGroupsEnabled() const { return kind == RootKind::chord; }

    /** The alteration toggles take input only while the free text is empty. */
    bool alterationsEnabled() const { return qualityGroupsEnabled() && other.isEmpty(); }

    /** Whether the label is composed again and written back after it was parsed. */
    bool isValid() const { return kind != RootKind::invalid; }

    /** Reads a label as the editor shows it, raised by `transpose` semitones. "N.C.", "N.C" and
        "NC" (any case) are read as "N"; a root that is no note, "N", "X" or "%" gives an invalid
        result with the root "N". A bass written as a note or as a degree above the root ("3",
        "b7") is named by its sharp name.
    */
    static ChordLabelParts parse (const juce::String& label, int transpose);

    /** The stored label of the parts: root and bass lowered by `transpose` semitones, the quality
        in display form, the bass as a degree, the root spelled in the spelling row `keyIndex`.
        "N", "X" and "%" stand alone.
    */
    juce::String compose (int transpose, int keyIndex) const;

    /** The label before the final spelling (root and bass moved, parts joined), e.g.
        "C:m7(b9)/G"; compose formats this.
    */
    juce::String joinedLabel (int transpose) const;
};

/** The texts of the root and bass buttons for a chord in a key: the root buttons spell the
    twelve pitch classes as the song key (`songKeyIndex`, 0..23, anything else C major) does, the
    bass buttons as the chord's own key (the root for a major-type quality, its relative major
    otherwise). None when the root is no note name.
*/
struct ChordButtonSpelling
{
    NoteNameRow rootNames {};
    NoteNameRow bassNames {};

    static std::optional<ChordButtonSpelling> forChord (const juce::String& root, const juce::String& quality,
                                                        int songKeyIndex);
};
