#include "analysis/chords/vocabulary/ChordSimplification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chord_simplification_tests
{
using Segments = std::vector<ChordClassifier::LabeledSegment>;

/** Segments of one second each, in order. */
Segments oneSecondEach (const std::vector<std::string>& labels)
{
    Segments segments;
    for (size_t i = 0; i < labels.size(); ++i)
        segments.push_back ({ (double) i, (double) i + 1, labels[i] });
    return segments;
}

std::string simplifiedOne (const std::string& label, int level, bool showBass)
{
    auto segments = oneSecondEach ({ label });
    SimplifyChords (segments, level, showBass);
    return segments.size() == 1 ? segments.front().label : "<" + std::to_string (segments.size()) + " segments>";
}

std::string notesOf (const std::string& label)
{
    std::vector<int> notes { 999 };
    chordMidiNotes (label, notes);
    std::string text;
    for (const auto n : notes)
        text += (text.empty() ? "" : " ") + std::to_string (n);
    return text;
}
} // namespace chord_simplification_tests

TEST (ChordSimplification, SimplifiesEachLevel)
{
    using chord_simplification_tests::simplifiedOne;

    struct Case
    {
        std::string label;
        int level;
        bool showBass;
        std::string result;
    };
    const Case cases[] = {
        { "C:maj7", 0, true, "C" },
        { "A:min7/b3", 0, false, "A:m" },
        { "A:min7/b3", 0, true, "A:m/b3" },
        { "G:9", 2, true, "G:7" },
        { "D:min11", 2, true, "D:m7" },
        { "C:maj9", 2, true, "C:maj7" },
        { "C:aug", 0, true, "C" },
        { "C:sus2", 0, true, "C" },
        { "C:sus4", 0, true, "C" },
        { "C:5", 0, true, "C" },
        { "C:1", 0, true, "C" },
        { "C:dim", 0, true, "C:m" },
        { "C:aug", 1, true, "C:aug" },
        { "C:sus4", 1, true, "C:sus4" },
        { "C:dim7", 1, true, "C:dim" },
        { "B:hdim7", 0, true, "B:m" },
        { "B:hdim7", 2, true, "B:dim7" },
        { "C:7(b5,9)", 2, true, "C:7(b5)" },
        { "C:7(b5,9)", 1, true, "C" },
        { "C:b9", 2, true, "C:7" },
        { "C:b9", 3, false, "C:7(b9)" },
        { "C:min6", 2, true, "C:m6" },
        { "C:69", 2, true, "C:69" },
        { "C:m7b5", 2, true, "C:m7b5" },
        { "C:alt7", 2, true, "C:alt7" },
        { "C:add9", 2, true, "C:7" },
        { "C:maj7~x/3", 1, true, "C~x/3" },
        { "N", 0, true, "N" },
        { "X", 2, true, "X" },
        { "%", 0, false, "%" },
        { "", 0, true, "N" },
        { "C:weird", 1, true, "C" },
        { "C:maj7/3", 3, false, "C:maj7" },
        // A tone list left without a quality keeps the ":" that makes "C" its root.
        { "C:maj(b5)", 2, true, "C:(b5)" },
        { "C:(b9)/3", 3, false, "C:(b9)" },
        { "C:maj7", 7, true, "C:maj7" },
        { "C:maj7", -4, true, "C" }, // levels are clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ (simplifiedOne (c.label, c.level, c.showBass), c.result)
            << c.label << " level " << c.level << (c.showBass ? " with bass" : " without bass");
}

TEST (ChordSimplification, MergesNeighboursThatBecomeEqual)
{
    using chord_simplification_tests::oneSecondEach;
    using Segments = chord_simplification_tests::Segments;

    auto segments = oneSecondEach ({ "C:maj7", "C:maj9", "A:min", "A:min7", "A:min7/b3", "G" });
    SimplifyChords (segments, 2, true);
    EXPECT_EQ (
        segments,
        (Segments { { 0, 2, "C:maj7" }, { 2, 3, "A:m" }, { 3, 4, "A:m7" }, { 4, 5, "A:m7/b3" }, { 5, 6, "G" } }));

    segments = oneSecondEach ({ "C:maj7", "C:maj9", "A:min", "A:min7", "A:min7/b3", "G" });
    SimplifyChords (segments, 0, false);
    EXPECT_EQ (segments, (Segments { { 0, 2, "C" }, { 2, 5, "A:m" }, { 5, 6, "G" } }));

    // Level 3 with the bass shown leaves everything as it was, repeats included.
    const auto original = oneSecondEach ({ "C/3", "C/3", "G:7(b9)", "G:7(b9)" });
    segments = original;
    SimplifyChords (segments, 3, true);
    EXPECT_EQ (segments, original);

    // Level 3 without the bass only removes basses, and merges what became equal.
    SimplifyChords (segments, 3, false);
    EXPECT_EQ (segments, (Segments { { 0, 2, "C" }, { 2, 4, "G:7(b9)" } }));

    Segments none;
    SimplifyChords (none, 0, false);
    EXPECT_TRUE (none.empty());

    // Gaps between segments stay: a run ends where its last segment ends.
    segments = { { 0, 1, "C:maj7" }, { 3, 4, "C:7" }, { 6, 8, "D" } };
    SimplifyChords (segments, 0, true);
    EXPECT_EQ (segments, (Segments { { 0, 4, "C" }, { 6, 8, "D" } }));
}

TEST (ChordSimplification, ChordMidiNotes)
{
    using chord_simplification_tests::notesOf;

    struct Case
    {
        std::string label, notes;
    };
    const Case cases[] = {
        { "C:maj7", "48 60 64 67 71" },
        { "A:min/b3", "48 57 60 64" }, // C3 lies more than 8 below A3
        { "C:maj/5", "43 60 64 67" },  // G3 is too close to C4: an octave lower
        { "G:min/b3", "46 55 58 62" }, // spelled Bb, not A#
        { "E:maj", "40 52 56 59" },
        { "D#:maj", "51 63 67 70" },
        { "C", "48 60 64 67" },
        { "C:7(b9)", "48 60 64 67 70 73" },
        { "C:maj~omit5", "48 60 64" },
        { "C:maj~add9,omit5", "48 60 64 74" },
        { "C:dim", "48 60 63 66" },
        { "C:aug(5)", "48 60 64 68" },     // the fifth beside the sharp fifth goes
        { "C:alt7", "48 60 64 66 67 70" }, // b5 and b11 (4) come after the fifths are settled
        { "C:7b5", "48 60 64 66 70" },
        { "C:maj/x", "48 60 64 67" }, // a bass that is no degree stays an octave below
        { "N", "" },
        { "%", "" },
        { "X", "" },
        { "H:maj", "" },
        { "Am", "" }, // no ":": the root text is no note name
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (notesOf (c.label), c.notes) << c.label;
}

TEST (ChordSimplification, AnnotationTonesAndTokens)
{
    struct Case
    {
        std::string annotation, tones;
    };
    const Case cases[] = {
        { "add9", "[9]" },     { "omit3", "[*3]" }, { "add9,omit5", "[9][*5]" }, { "*5", "[*5]" }, { "b13", "[b13]" },
        { "add#11", "[#11]" }, { "addx", "" },      { "9,add", "[9]" },          { "", "" },       { ",,,", "" },
        { "add99", "" },       { "omit", "" },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> tones;
        parseAnnotationTones (c.annotation, tones);
        std::string text;
        for (const auto& t : tones)
            text += "[" + t + "]";
        EXPECT_EQ (text, c.tones) << c.annotation;
    }

    ChordIntervalSet set {};
    applyToneToken ("b9", set);
    EXPECT_TRUE (set[13]);
    applyToneToken ("*b9", set);
    EXPECT_FALSE (set[13]);
    const auto before = set;
    for (const auto* unreadable : { "", "*", "x", "15", "*0" })
        applyToneToken (unreadable, set);
    EXPECT_EQ (set, before);

    ChordIntervalSet a {}, b {};
    a[0] = b[23] = true;
    const auto both = orIntervalSets (a, b);
    EXPECT_TRUE (both[0] && both[23]);
    orIntervalSetsInto (a, b);
    EXPECT_EQ (a, both);
}

// The recogniser writes a minor-major seventh as "mM7", which the label's lower-cased quality reads
// as "mm7": it stays a minor chord with a major seventh when simplified and when played.
TEST (ChordSimplification, TheRecognisersMinorMajorSeventhStaysMinorWithAMajorSeventh)
{
    using chord_simplification_tests::notesOf;
    using chord_simplification_tests::simplifiedOne;

    EXPECT_EQ (simplifiedOne ("C:mM7", 2, true), "C:mmaj7");
    EXPECT_EQ (simplifiedOne ("C:mM7", 1, true), "C:m");
    EXPECT_EQ (simplifiedOne ("C:mM7", 0, true), "C:m");
    EXPECT_EQ (simplifiedOne ("A:mM7/b3", 2, true), "A:mmaj7/b3");
    EXPECT_EQ (simplifiedOne ("C:mM7", 3, true), "C:mM7");

    EXPECT_EQ (notesOf ("C:mM7"), "48 60 63 67 71");
    EXPECT_EQ (notesOf ("C:mmaj7"), "48 60 63 67 71");
}

// The recogniser writes altered dominants by their alteration alone ("b9", "#11"): they sound with
// the altered tension, not the natural one that the extension name in them reads as.
TEST (ChordSimplification, AlteredChordsSoundTheirAlteration)
{
    using chord_simplification_tests::notesOf;

    struct Case
    {
        std::string label, notes;
    };
    const Case cases[] = {
        { "C:b9", "48 60 64 67 70 73" },        // C7 with the flat ninth
        { "C:#9", "48 60 64 67 70 75" },        // C7 with the sharp ninth
        { "C:#11", "48 60 64 67 70 74 78" },    // C9 with the sharp eleventh
        { "C:b13", "48 60 64 67 70 74 77 80" }, // C11 with the flat thirteenth
        { "C:7b9", "48 60 64 67 70 73" },
        { "C:7(b9)", "48 60 64 67 70 73" },
        { "C:9", "48 60 64 67 70 74" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (notesOf (c.label), c.notes) << c.label;
}

// A diminished seventh chord stacks minor thirds: its seventh is the diminished one (9 semitones),
// where the half-diminished seventh keeps the minor seventh (10).
TEST (ChordSimplification, DiminishedSeventhsSoundTheDiminishedSeventh)
{
    using chord_simplification_tests::notesOf;

    EXPECT_EQ (notesOf ("C:dim7"), "48 60 63 66 69");
    EXPECT_EQ (notesOf ("A:dim7"), "45 57 60 63 66");
    EXPECT_EQ (notesOf ("B:hdim7"), "47 59 62 65 69");
    EXPECT_EQ (notesOf ("C:dim"), "48 60 63 66");
}
