/*
 * Checks the functions behind the chord lane that turn labels into display text, choose the chords
 * to tidy and simplify labels. Labels are stored untransposed, and the transposition and key are
 * applied only when the text for display is made. That text uses the chord font's own character
 * codes, so expected strings are built from codes instead of musical signs. The tests share no
 * state and need no user interface.
 */
#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"
#include "ui/markers/ChordLaneEdits.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ChordLaneEdits, GlyphTextShowsTheTransposedChordInTheKeyAndNotation)
{
    struct Case
    {
        const char* label;
        int transpose, keyIndex, format;
        // The reference comes from chordSymbolGlyphs, which takes no transposition, so a row
        // passes only if transposing gives the same result as writing the moved chord directly.
        const char* sameAs; // the untransposed label whose glyphs are expected
    };

    // A minor two semitones down is G minor, while its bass stays "b3" because a degree moves with
    // the root. The repeat sign and "N" are the same at any transposition.
    const Case cases[] = {
        { "C:maj7", 0, 0, 0, "C:maj7" },   { "C:maj7", 2, 2, 0, "D:maj7" },    { "A:min/b3", -2, 7, 0, "G:min/b3" },
        { "Bb:7", 1, 11, 0, "B:7" },       { "C:min", 5, 0, 1, "F:min" },      { "E:7", 0, 9, 2, "E:7" },
        { "%", 3, 0, 0, "%" },             { "N", 3, 0, 0, "N" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        for (auto stacked : { false, true })
            EXPECT_EQ (chordDisplayGlyphs (c.label, c.transpose, c.keyIndex, c.format, stacked),
                       chordSymbolGlyphs (c.sameAs, c.keyIndex, c.format, stacked));
    }

    // The notation formats differ, and stacking breaks a chord with a bass into lines.
    const auto symbol = chordDisplayGlyphs ("G:7/3", 0, 0, 0, false);
    EXPECT_NE (symbol, chordDisplayGlyphs ("G:7/3", 0, 0, 1, false));
    EXPECT_NE (symbol, chordDisplayGlyphs ("G:7/3", 0, 0, 2, false));
    // Character 10 is the line feed, which separates the lines of a stacked chord.
    EXPECT_FALSE (symbol.containsChar (10));
    EXPECT_TRUE (chordDisplayGlyphs ("G:7/3", 0, 0, 0, true).containsChar (10));
    EXPECT_EQ (chordDisplayGlyphs ("%", 0, 0, 0, false), juce::String::charToString (163));
}

TEST (ChordLaneEdits, DisplayTextWritesTheChordFontsSigns)
{
    const auto glyph = [] (juce::juce_wchar code) { return juce::String::charToString (code); };
    // In an ordinary font 63 is a question mark and 44 a comma; only the chord font draws them as
    // the bass slash and the major sign.
    const auto flat = glyph (168), sharp = glyph (169), slash = glyph (63), major = glyph (44), seven = juce::String ("7");

    struct Case
    {
        const char* label;
        int transpose, keyIndex;
        juce::String shown;
    };

    // A bass degree is shown as a note: the third of C is E, and the minor third of F sharp is A.
    // C:7 moved up by one in key 1 is spelled D flat, not C sharp.
    const Case cases[] = {
        { "C:", 0, 0, "C" },
        { "C:maj", 0, 0, "C" },
        { "C:maj/3", 0, 0, "C" + slash + "E" },
        { "C:maj7", 0, 0, "C" + major + seven },
        { "A:min", 0, 0, "Am" },
        { "Bb:7", 0, 5, "B" + flat + seven },
        { "F#:min/b3", 0, 7, "F" + sharp + "m" + slash + "A" },
        { "C:7", 1, 1, "D" + flat + seven },
        { "%", 0, 0, glyph (163) },
        { "N", 0, 0, glyph (181) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chordDisplayText (c.label, c.transpose, c.keyIndex, 0, false), c.shown) << c.label;

    // The readable form of the same glyphs spells the signs out.
    EXPECT_EQ (readableChordGlyphs (chordDisplayGlyphs ("F#:min/b3", 0, 7, 0, false)),
               "F" + juce::String::charToString (0x266f) + "m/A");
    EXPECT_EQ (readableChordGlyphs (chordDisplayGlyphs ("C:7(9,11,13)", 0, 0, 0, false)), "C7(9,11,13)");

    // Stacked, the bass goes to a line of its own.
    EXPECT_TRUE (chordDisplayText ("G:7/3", 0, 0, 0, true).containsChar ('\n'));
}

// A plain major chord is drawn as its root alone; stacked, the line that would have held only its
// major sign goes with the sign, so no empty line stands between the root and the bass.
TEST (ChordLaneEdits, StackedPlainMajorChordsHaveNoEmptyLine)
{
    const auto slash = juce::String::charToString (63), major = juce::String::charToString (44);

    struct Case
    {
        const char* label;
        juce::String shown;
    };

    // The minor seventh of B is A, so "B:maj/b7" has two lines, the root and the bass. With an
    // extension there are three, as in "C:maj7/3".
    const Case cases[] = {
        { "B:maj/b7", "B\n" + slash + "A" },
        { "C:maj/3", "C\n" + slash + "E" },
        { "C:maj", "C" },
        { "C:/5", "C\n" + slash + "G" },
        { "C:maj7/3", "C\n" + major + "7\n" + slash + "E" }, // the sign stays before an extension
        { "A:min7/b3", "Am\n7\n" + slash + "C" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chordDisplayText (c.label, 0, 0, 0, true), c.shown) << c.label;
}

TEST (ChordLaneEdits, TidyTakesTheSelectionWithTheChordsBeforeItInItsBar)
{
    // Chords every second; bars of two seconds.
    const std::vector<double> starts { 0.0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0 };
    // Times 2.0, 2.5 and 3.0 all give bar 1, which makes the chords 2, 3 and 4 one bar.
    const auto barOfTime = [] (double t) { return (int) std::floor (t / 2.0); };

    struct Case
    {
        std::vector<bool> selected;
        std::vector<int> tidied;
        bool deselect;
    };

    // With no selection every chord is taken. Selecting chord 4 alone adds 2 and 3, which come
    // before it in its bar. Only the first selected chord brings such a lead: with 2 and 6
    // selected, chord 5 stays out although it shares a bar with 6. The flag is false only for the
    // rows that select several chords but not all.
    const Case cases[] = {
        { { false, false, false, false, false, false, false }, { 0, 1, 2, 3, 4, 5, 6 }, true },
        { { true, true, true, true, true, true, true }, { 0, 1, 2, 3, 4, 5, 6 }, true },
        { { false, false, false, false, true, false, false }, { 2, 3, 4 }, true },
        { { false, false, false, false, true, true, false }, { 2, 3, 4, 5 }, false },
        { { false, false, true, false, false, false, true }, { 2, 6 }, false },
        { { true, false, false, false, false, false, false }, { 0 }, true },
        { { false, true, false, false, false, false, false }, { 0, 1 }, true },
    };

    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // it untouched.
        bool deselect = !c.deselect;
        EXPECT_EQ (chordsToTidy (starts, c.selected, barOfTime, deselect), c.tidied);
        EXPECT_EQ (deselect, c.deselect);
    }

    bool deselect = false;
    EXPECT_TRUE (chordsToTidy ({}, {}, barOfTime, deselect).empty());
}

TEST (ChordLaneEdits, SimplificationRelabelsChordsAndDropsThoseMergedIntoTheirNeighbour)
{
    using Labels = std::vector<std::optional<std::string>>;
    const std::vector<ChordClassifier::LabeledSegment> chords {
        { 0, 1, "C:maj7" }, { 1, 2, "C:maj9" }, { 2, 3, "A:min7/b3" }, { 3, 4, "A:min" }, { 4, 5, "G:7(b9)" },
    };

    // At level 0 both C:maj7 and C:maj9 become "C". The second then repeats its neighbour, and
    // std::nullopt marks it as merged into the one before. The same happens to the two A minor
    // chords once the seventh and the bass are gone.
    EXPECT_EQ (simplifiedChordLabels (chords, 0, false), (Labels { "C", std::nullopt, "A:m", std::nullopt, "G" }));
    // Level 3 leaves every label as it was, so no two neighbours become equal and none is dropped.
    EXPECT_EQ (simplifiedChordLabels (chords, 3, true),
               (Labels { "C:maj7", "C:maj9", "A:min7/b3", "A:min", "G:7(b9)" }));

    // Levels outside 0..3 are clamped.
    EXPECT_EQ (simplifiedChordLabels (chords, 9, true), simplifiedChordLabels (chords, 3, true));
    EXPECT_EQ (simplifiedChordLabels (chords, -4, false), simplifiedChordLabels (chords, 0, false));

    // One chord whose neighbours differ keeps its place and only changes its text.
    EXPECT_EQ (simplifiedChordLabels ({ { 2, 3, "A:min7/b3" } }, 1, false), (Labels { "A:m" }));
}
