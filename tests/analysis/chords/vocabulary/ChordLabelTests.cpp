/*
 * Fixes the behaviour of chord labels built as root:quality(tones)~annotation/bass, from splitting
 * and joining to transposing, formatting for a key and analysing into pitch classes. The split
 * fills variables of the caller and the join takes the same parts, so the round-trip test ties the
 * two together. The last test covers the helpers for intervals and text comparison. All cases are
 * independent of each other.
 */
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "support/ChordSetText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chord_label_tests
{
// Brackets each tone so that the borders between entries show: "9" and "b13" become "[9][b13]",
// and an empty list gives an empty text.
std::string tonesOf (const std::vector<std::string>& tones)
{
    std::string text;
    for (const auto& t : tones)
        text += "[" + t + "]";
    return text;
}

} // namespace chord_label_tests

TEST (ChordLabel, SplitsLabelsIntoTheirParts)
{
    struct Case
    {
        std::string label;
        // False passes no tone list, and then the parentheses stay in the quality: "D:maj(9,b13)"
        // gives "maj(9,b13)" instead of "maj" with two tones.
        bool withTones;
        std::string root, quality, annotation, bass, tones;
    };
    // A label without a bass gets "1", except "" and "N", whose bass is empty. Malformed labels
    // still give parts: the second sharp of "C##" is dropped, and the unclosed list in "D:maj(9"
    // yields its tone.
    const Case cases[] = {
        { "C", true, "C", "", "", "1", "" },
        { "C:m", true, "C", "m", "", "1", "" },
        { "C:m/5", true, "C", "m", "", "5", "" },
        { "Bb:7/3", false, "Bb", "7", "", "3", "" },
        { "F#:min7", false, "F#", "min7", "", "1", "" },
        { "c:MIN7", false, "c", "min7", "", "1", "" },
        { "Am", true, "Am", "", "", "1", "" }, // no ":": all root
        { "D:maj(9,b13)", true, "D", "maj", "", "1", "[9][b13]" },
        { "D:maj(9,b13)", false, "D", "maj(9,b13)", "", "1", "" },
        { "D:maj( 9 ,\tb13 )/3", true, "D", "maj", "", "3", "[9][b13]" },
        { "D:maj(9", true, "D", "maj", "", "1", "[9]" },
        { "D:min~x/b3", true, "D", "min", "x", "b3", "" },
        { "G:7(b9)~add2/b7", true, "G", "7", "add2", "b7", "[b9]" }, // the annotation after the list stays
        { "G:7(b9)~add2/b7", false, "G", "7(b9)", "add2", "b7", "" },
        { "D:min~x~y", true, "D", "min~x~y", "", "1", "" }, // three "~" pieces: the "~" stays
        { "C:7~(add9)", true, "C", "7", "(add9)", "1", "" },   // parentheses of the annotation are its own
        { "G:7(b9)~x(y)/b7", true, "G", "7", "x(y)", "b7", "[b9]" },
        { "C##:maj", true, "C#", "maj", "", "1", "" },
        { "C:maj/E/G", true, "C", "maj", "", "1", "" }, // three "/" pieces keep the bass "1"
        { "/E", true, "E", "", "", "1", "" },
        { "C//3", true, "C", "", "", "3", "" },
        { ":min", true, "", "min", "", "1", "" },
        { "", true, "N", "", "", "", "" },
        { "N", true, "N", "", "", "", "" },
        { "X", true, "X", "", "", "1", "" },
        { "%", true, "%", "", "", "1", "" },
        { "N:maj", true, "N", "maj", "", "1", "" },
        { "///", true, "///", "", "", "1", "" },
        { "(", true, "", "", "", "1", "" },
        { "C:", true, "C", "", "", "1", "" },
    };
    for (const auto& c : cases)
    {
        std::string root = "?", quality = "?", annotation = "?", bass = "?";
        // The old entry must be gone afterwards, so the split has to clear the list even for a
        // label that has no tones.
        std::vector<std::string> tones { "stale" };
        splitChordLabel (c.label, root, quality, annotation, bass, c.withTones ? &tones : nullptr);

        EXPECT_EQ (root, c.root) << c.label;
        EXPECT_EQ (quality, c.quality) << c.label;
        EXPECT_EQ (annotation, c.annotation) << c.label;
        EXPECT_EQ (bass, c.bass) << c.label;
        if (c.withTones)
        {
            EXPECT_EQ (chord_label_tests::tonesOf (tones), c.tones) << c.label;
        }
    }
}

TEST (ChordLabel, JoinGivesTheSplitLabelBack)
{
    // Labels belong here only if the split loses nothing. "C:" would not qualify: it splits into
    // the same parts as "C" and so is joined back without its ":".
    for (const std::string label :
         { "D:min~x/b3", "C", "C:m/5", "D:maj(9,b13)", "G:7(b9)~add2/b7", "%", "X", "C:7~(add9)", "G:7(b9)~x(y)/b7",
           "C:(b5)", "C:(b9)~x/3" }) // a tone list without a quality keeps its ":"
    {
        std::string root, quality, annotation, bass;
        std::vector<std::string> tones;
        splitChordLabel (label, root, quality, annotation, bass, &tones);
        EXPECT_EQ (joinChordLabel (root, quality, annotation, bass, &tones), label);
    }

    // Neither a bass of "1" nor an empty one writes a "/" part.
    EXPECT_EQ (joinChordLabel ("C", "", "", "1"), "C");
    EXPECT_EQ (joinChordLabel ("C", "m", "", ""), "C:m");
    EXPECT_EQ (chordToneList ({}), "");
    EXPECT_EQ (chordToneList ({ "b9", "#11" }), "(b9,#11)");
}

TEST (ChordLabel, MajorQualitiesAndDisplayNames)
{
    // The third of the chord does not decide this: "sus4" and "5", which have none, count as
    // major, and so does "hdim7", while "dim7" does not.
    for (const auto* major : { "", "maj", "maj7", "7", "aug", "sus4", "hdim7", "5", "1" })
        EXPECT_TRUE (isMajorQuality (major)) << major;
    for (const auto* minor : { "m", "min", "m7", "mm7", "mA", "dim", "dim7", "minmaj7" })
        EXPECT_FALSE (isMajorQuality (minor)) << minor;
    EXPECT_TRUE (isMajorQuality (nullptr));

    // Each "min" shrinks to "m", also twice in one text ("minmin" to "mm"). "maj" vanishes when
    // alone or before "6", but stays in "maj7", which would otherwise look like the dominant "7".
    const std::pair<std::string, std::string> names[] = {
        { "minmaj7", "mM7" }, { "maj", "" },        { "maj6", "6" },    { "min7", "m7" },
        { "min", "m" },       { "minmin", "mm" },   { "mminn", "mmn" }, { "7", "7" },
        { "", "" },           { "hdim7", "hdim7" }, { "maj7", "maj7" }, { "min(9)", "m(9)" },
    };
    for (const auto& [quality, shown] : names)
    {
        auto text = quality;
        qualityDisplayName (text);
        EXPECT_EQ (text, shown) << quality;
    }
}

TEST (ChordLabel, TransposesRootsOnly)
{
    struct Case
    {
        std::string label;
        int semitones;
        std::string result;
    };
    // The new root wraps within the octave in both directions: B is 11, 11 - 100 = -89, and adding
    // 96 gives 7, which is G. Moved roots are respelled, so "Cb" up 12 semitones returns as "B".
    // Texts that are no root, such as "H" or the lower-case "c", pass through unchanged.
    const Case cases[] = {
        { "Cb:maj", 12, "B:maj" }, { "F#:min/b3", 1, "G:min/b3" },
        { "c:maj", 2, "c:maj" },   { "C", 1, "Db" },
        { "A:7", -1, "Ab:7" },     { "G#:m", 3, "B:m" },
        { "E", -24, "E" },         { "C:maj", 0, "C:maj" },
        { "N", 5, "N" },           { "X", 5, "X" },
        { "%", 5, "%" },           { "", 5, "" },
        { "H:maj", 2, "H:maj" },   { "B", -100, "G" },
        { "E#", 1, "Gb" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (transposeChordLabel (c.label, c.semitones), c.result) << c.label << " by " << c.semitones;
}

TEST (ChordLabel, FormatsLabelsForAKey)
{
    struct Case
    {
        std::string label;
        bool display;
        // The row selects the key whose spelling is used: 0 is C, 2 is D, 5 is F and 7 is G.
        int row;
        std::string result;
    };
    // A bass note becomes its distance above the root: D over Bb is 2 - 10 = -8, plus 12 gives 4,
    // the degree "3". A bass equal to the root is dropped, as in "D:maj/D". Only the display form
    // shortens the quality.
    const Case cases[] = {
        { "C:min/Eb", true, 0, "C:m/b3" },
        { "C:min/Eb", false, 0, "C:min/b3" },
        { "D:maj/D", true, 2, "D:" },
        { "A#:min7", true, 5, "Bb:m7" },      // F major spells with flats
        { "Bb:maj/D", false, 7, "A#:maj/3" }, // G major spells with sharps
        { "C:7(b9)~x/G", true, 0, "C:7(b9)~x/5" },
        { "G:maj/3", true, 0, "G:/3" }, // a bass already written as a degree stays one
        { "G:min/b3", true, 0, "G:m/b3" }, // also with a flat, which is no note B
        { "C:7/b7", false, 0, "C:7/b7" },
        { "C:maj/#4", false, 0, "C:maj/b5" },
        { "C:maj", true, -1, "C:" },    // no key: row 0
        { "N", true, 0, "" },
        { "X", true, 0, "" },
        { "%", true, 0, "" },
        { "", true, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatChordLabel (c.label, c.display, c.row), c.result) << c.label << " row " << c.row;
}

TEST (ChordLabel, AnalysesPitchClassesOfLabels)
{
    struct Case
    {
        std::string label;
        int root;
        std::string quality;
        // Counted in semitones above the root, not as a pitch class: "G:7/3" gives 4, although the
        // note B is pitch class 11. -1 marks a bass that could not be read, or the label "N".
        int bass;
        std::string pitchClasses;
    };
    // The sets are sorted after wrapping: G is 7, and 7 plus 0, 4, 7 and 10 gives 7, 11, 14 and
    // 17, so "2 5 7 11".
    const Case cases[] = {
        { "C", 0, "", 0, "0 4 7" }, // the bass "1" is the root
        { "A:min", 9, "min", 0, "0 4 9" },
        { "G:7/3", 7, "7", 4, "2 5 7 11" },
        { "D:maj(9,b13)", 2, "maj(9,b13)", 0, "2" }, // a tone list is no known quality: the root alone
        { "E:hdim7/b7", 4, "hdim7", 10, "2 4 7 10" },
        { "B:weird", 11, "weird", 0, "11" },
        { "N", -1, "", -1, "0 4 7" }, // no chord: the unplaced set of the empty quality
        { "X", -1, "", 0, "0 4 7" },
        { "C:m/E", 0, "m", -1, "0 3 7" }, // a note name is no degree
    };
    for (const auto& c : cases)
    {
        int root = -7, bass = -7;
        std::string quality = "?";
        PitchClassSet set {};
        analyseChordLabel (c.label, root, quality, bass, set);
        EXPECT_EQ (root, c.root) << c.label;
        EXPECT_EQ (quality, c.quality) << c.label;
        EXPECT_EQ (bass, c.bass) << c.label;
        EXPECT_EQ (setElementsText (set), c.pitchClasses) << c.label;
    }
}

TEST (ChordLabel, IntervalSetsAndLoneOnes)
{
    EXPECT_EQ (setElementsText (triadIntervals ("")), "0 4 7");
    EXPECT_EQ (setElementsText (triadIntervals ("sus2")), "0 2 7");
    EXPECT_EQ (setElementsText (triadIntervals ("mM7")), "");
    EXPECT_EQ (setElementsText (extensionIntervals ("alt7")), "10");
    EXPECT_EQ (setElementsText (extensionIntervals ("7b5")), "6 10");
    EXPECT_EQ (setElementsText (extensionIntervals ("")), "");
    EXPECT_EQ (setElementsText (extensionIntervals ("maj")), "");

    // Minor triad plus major seventh on D: 2 plus 0, 3, 7 and 11 gives 2, 5, 9 and 13, which wraps
    // to 1. With a capital "M" the quality is not found, and the root stays alone.
    EXPECT_EQ (setElementsText (qualityPitchClasses ("mm7", 2)), "1 2 5 9");
    EXPECT_EQ (setElementsText (qualityPitchClasses ("mM7", 0)), "0");

    // A "1" counts unless it begins "11" or "13", whatever else follows it. The second argument is
    // the position to look at, and one past the end gives false.
    const std::pair<std::string, bool> ones[] = { { "1", true },   { "10", true },    { "12", true },
                                                  { "11", false }, { "13", false },   { "", false },
                                                  { "7", false },  { "1(b9)", true }, { "13(9)", false } };
    for (const auto& [text, lone] : ones)
        EXPECT_EQ (isLoneOneAt (text, 0), lone) << text;
    EXPECT_TRUE (isLoneOneAt ("sus1", 3));
    EXPECT_FALSE (isLoneOneAt ("1", 5));

    EXPECT_EQ (compareNoCase ("MaJ7", "maj7"), 0);
    // Case folding decides this one: by plain character codes "B" (66) would come before "a" (97).
    EXPECT_LT (compareNoCase ("a", "B"), 0);
    EXPECT_GT (compareNoCase ("min", "m"), 0);
    EXPECT_EQ (compareNoCase (nullptr, ""), 0);
}
