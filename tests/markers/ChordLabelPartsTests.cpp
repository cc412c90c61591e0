#include "ui/markers/ChordLabelParts.h"

#include <gtest/gtest.h>

namespace chord_label_parts_tests
{
juce::String describe (const ChordLabelParts& parts)
{
    // Every button the editor switches on, group by group: root | base | extended form |
    // alterations | bass, then what is written back at key 0.
    return parts.rootButton + "|" + parts.baseButton + "|" + parts.extensionButton + "|"
         + parts.alterationButtons.joinIntoString (",") + "|" + parts.bassButton;
}
} // namespace chord_label_parts_tests

TEST (ChordLabelParts, ParsesLabelsIntoButtonsAndWritesThemBackNormalised)
{
    using chord_label_parts_tests::describe;

    struct Case
    {
        const char* label;
        int transpose;
        const char* buttons;
        const char* written;
    };

    const Case cases[] = {
        // No chord in any spelling, the repeat sign and an unreadable root.
        { "nc", 0, "|maj|||", "N" },
        { "N.C", 0, "|maj|||", "N" },
        { "n.c.", 0, "|maj|||", "N" },
        { "N", 0, "|maj|||", "N" },
        { "X", 0, "|maj|||", "X" },
        { "%", 0, "%|maj|||", "%" },
        // Major is written as an empty quality, "min" as "m".
        { "C:maj", 0, "C|maj|||", "C:" },
        { "C", 0, "C|maj|||", "C:" },
        { "C:min7", 0, "C|min|7||", "C:m7" },
        { "A:m7b5", 0, "A|min|7b5||", "A:m7b5" },
        { "Eb:minmaj7", 0, "D#|min|maj7||", "Eb:mmaj7" },
        { "Eb:mM7", 0, "D#|min|maj7||", "Eb:mmaj7" }, // the recogniser's minor-major seventh
        { "G:7sus4", 0, "G|maj|7||", "G:7" },
        { "D:sus4", 0, "D|sus4|||", "D:sus4" },
        { "F:add9", 0, "F|maj|9||", "F:9" },
        // Alterations of the recogniser move into the list with the extension they imply.
        { "C:b9", 0, "C|maj|7|b9|", "C:7(b9)" },
        { "C:#11", 0, "C|maj|9|#11|", "C:9(#11)" },
        { "C:b13", 0, "C|maj|11|b13|", "C:11(b13)" },
        { "G:7(b9,#11)", 0, "G|maj|7|b9,#11|", "G:7(b9,#11)" },
        // Free text after "~" clears the alterations.
        { "C:7(b9)~omit3", 0, "C|maj|7||", "C:7~omit3" },
        // Parentheses in the free text are its own, not alterations.
        { "C:7~(add9)", 0, "C|maj|7||", "C:7~(add9)" },
        { "C:7~x(y)z", 0, "C|maj|7||", "C:7~x(y)z" },
        { "C:7~(", 0, "C|maj|7||", "C:7~(" },
        // Basses as degrees or notes; one equal to the root is none.
        { "C:maj/3", 0, "C|maj|||E", "C:/3" },
        { "C:maj/1", 0, "C|maj|||", "C:" },
        { "C:maj/C", 0, "C|maj|||", "C:" },
        { "C:7/b7", 0, "C|maj|7||A#", "C:7/b7" },
        { "A:min/G", 0, "A|min|||G", "A:m/b7" },
        // Shown transposed, written back untransposed.
        { "C:maj", 2, "D|maj|||", "C:" },
        { "Bb:min/5", -1, "A|min|||E", "Bb:m/5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto parts = ChordLabelParts::parse (c.label, c.transpose);
        EXPECT_EQ (describe (parts), juce::String (c.buttons));
        EXPECT_TRUE (parts.isValid());
        EXPECT_EQ (parts.compose (c.transpose, 0), juce::String (c.written));

        // Writing the label back parses to the same buttons, so the editor's loop ends.
        const auto again = ChordLabelParts::parse (parts.compose (c.transpose, 0), c.transpose);
        EXPECT_EQ (again.compose (c.transpose, 0), juce::String (c.written));
    }
}

TEST (ChordLabelParts, EnablesGroupsByRootAndFreeText)
{
    struct Case
    {
        const char* label;
        ChordLabelParts::RootKind kind;
        const char* root;
        bool qualityGroups, alterations;
    };

    const Case cases[] = {
        { "C:7", ChordLabelParts::RootKind::chord, "C", true, true },
        { "C:7~omit3", ChordLabelParts::RootKind::chord, "C", true, false },
        { "N", ChordLabelParts::RootKind::noChord, "N", false, false },
        { "%", ChordLabelParts::RootKind::repeat, "%", false, false },
        { "H:maj", ChordLabelParts::RootKind::invalid, "N", false, false },
        { "hello", ChordLabelParts::RootKind::invalid, "N", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto parts = ChordLabelParts::parse (c.label, 0);
        EXPECT_EQ (parts.kind, c.kind);
        EXPECT_EQ (parts.root, juce::String (c.root));
        EXPECT_EQ (parts.qualityGroupsEnabled(), c.qualityGroups);
        EXPECT_EQ (parts.alterationsEnabled(), c.alterations);
    }

    EXPECT_FALSE (ChordLabelParts::parse ("H:maj", 0).isValid());
}

TEST (ChordLabelParts, ComposesClickedPartsIntoLabels)
{
    struct Case
    {
        const char *root, *quality, *extension, *alterations, *other, *bass;
        int transpose, keyIndex;
        const char *joined, *written;
    };

    const Case cases[] = {
        { "C", "m", "7", "", "", "", 0, 0, "C:m7", "C:m7" },
        { "C", "m", "7", "(b9)", "", "G", 0, 0, "C:m7(b9)/G", "C:m7(b9)/5" },
        // A click on "min" in a song shown two semitones up is stored two down.
        { "D", "m", "", "", "", "", 2, 0, "C:m", "C:m" },
        { "D", "", "", "", "", "F#", 2, 0, "C:/E", "C:/3" },
        // The root is spelled in the song key: A# reads Bb in F major.
        { "A#", "", "7", "", "", "", 0, 5, "A#:7", "Bb:7" },
        { "C", "", "", "", "omit3", "", 0, 0, "C:~omit3", "C:~omit3" },
        { "N", "", "", "", "", "", 3, 0, "N", "N" },
        { "%", "", "", "", "", "", 3, 0, "%", "%" },
    };

    for (const auto& c : cases)
    {
        ChordLabelParts parts;
        parts.kind = ChordLabelParts::RootKind::chord;
        parts.root = c.root;
        parts.quality = c.quality;
        parts.extension = c.extension;
        parts.alterations = c.alterations;
        parts.other = c.other;
        parts.bass = c.bass;

        SCOPED_TRACE (c.joined);
        EXPECT_EQ (parts.joinedLabel (c.transpose), juce::String (c.joined));
        EXPECT_EQ (parts.compose (c.transpose, c.keyIndex), juce::String (c.written));
    }
}

TEST (ChordLabelParts, SpellsRootButtonsInTheSongKeyAndBassButtonsInTheChordsKey)
{
    struct Case
    {
        const char *root, *quality;
        int songKey;
        int pitchClass;
        const char *rootName, *bassName;
    };

    const Case cases[] = {
        { "D", "", 5, 10, "Bb", "A#" },   // F major song: roots with flats; D major chord: sharps
        { "G", "m", 7, 10, "A#", "Bb" },  // G minor is spelled in B flat
        { "G", "m", 7, 3, "D#", "Eb" },
        { "D", "", 2, 6, "F#", "F#" },
        { "D", "", 99, 6, "Gb", "F#" },   // a key out of range reads as C major
        { "E", "m", -1, 8, "Ab", "G#" },  // no key; E minor is spelled in G major
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.root) + c.quality + " in " + juce::String (c.songKey));
        const auto spelling = ChordButtonSpelling::forChord (c.root, c.quality, c.songKey);
        ASSERT_TRUE (spelling.has_value());
        EXPECT_STREQ (spelling->rootNames[(size_t) c.pitchClass], c.rootName);
        EXPECT_STREQ (spelling->bassNames[(size_t) c.pitchClass], c.bassName);
    }

    for (const auto* root : { "", "N", "%", "H" })
        EXPECT_FALSE (ChordButtonSpelling::forChord (root, "", 0).has_value()) << root;
}
