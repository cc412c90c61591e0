/*
 * Checks, mostly with tables of examples, how notes and keys are read, numbered, spelled,
 * transposed and compared. Key names are first turned into a root from 0 to 11, with minor keys
 * numbered 12 higher, and that number selects the row of note names used for spelling. Transposing
 * and the relative key functions turn a root back into a name, with one fixed spelling per root
 * and mode. Missing keys, written as "-" or as empty text, run through most of the tables because
 * each function answers them in its own way.
 */
#include "analysis/chords/NoteNaming.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (NoteNaming, FrequencyNoteNames)
{
    struct Case
    {
        float hz, reference;
        const char* name;
    };
    // The exact midpoint between A4 and Bb4 is 440 * 2^(1/24), about 452.893 Hz, so 452.9 already
    // belongs to Bb4. With 446 Hz as the reference, 446 Hz is A4 itself.
    const Case cases[] = {
        { 440.0f, 440.0f, "A4" },   { 32.7032f, 440.0f, "C1" }, { 4186.01f, 440.0f, "C8" },
        { 277.18f, 440.0f, "Db4" }, { 8.1758f, 440.0f, "C-1" }, { 452.9f, 440.0f, "Bb4" }, // 50 cents up rounds away
        { 446.0f, 446.0f, "A4" },   { 27.5f, 440.0f, "A0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (frequencyNoteName (c.hz, c.reference), c.name) << c.hz;
}

TEST (NoteNaming, ChordRootIndexReadsRootsWithItsTwoOptions)
{
    struct Case
    {
        const char* text;
        bool strict, unknownIsNone;
        int expected;
    };
    // The strict option accepts nothing after the root, so "Am" gives -1 even when unknownIsNone
    // is off. That second option decides about text without a root: "H" gives 0 without it and -1
    // with it. "N", "X", "%" and blank text give -1 with both options off. Accidentals wrap around
    // the octave, so "Cb" is 11 and "B#" is 0.
    const Case cases[] = {
        { "C", false, false, 0 },  { "f#", false, false, 6 },  { "Bb", false, false, 10 },
        { "eb", true, true, 3 },   { "Cb", false, false, 11 }, { "B#", false, false, 0 },
        { "Am", false, false, 9 }, { "Am", true, false, -1 },  { "Am7", false, false, 9 },
        { "Am7", true, true, -1 }, { "  G ", true, true, 7 },  { " N", false, false, 0 }, // the blank hides the N
        { "n", false, false, 0 },  { "n", false, true, -1 },   { "H", false, false, 0 },
        { "H", true, true, -1 },   { "N", false, false, -1 },  { "X", false, false, -1 },
        { "%", false, false, -1 }, { "", false, false, -1 },   { "   ", false, false, -1 },
        { "C#m", true, true, -1 }, { "bB", true, true, 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chordRootIndex (c.text, c.strict, c.unknownIsNone), c.expected)
            << '"' << c.text << "\" strict " << c.strict << " unknownIsNone " << c.unknownIsNone;

    EXPECT_EQ (chordRootIndex (nullptr, false, false), -1);
}

TEST (NoteNaming, KeyIndicesAndSpellingRows)
{
    struct Case
    {
        const char* key;
        int index;
    };
    // Minor keys follow the twelve major ones: "Bbm" is 10 + 12 = 22 and "Am" is 9 + 12 = 21.
    const Case cases[] = {
        { "C", 0 }, { "Bbm", 22 }, { "F#", 6 }, { "Am", 21 }, { "-", -1 }, { "", -1 }, { "Nm", -1 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyIndex (c.key), c.index) << c.key;

    // Joins the twelve names of one spelling row, so that a whole row can be compared as a single
    // text.
    const auto row = [] (int r)
    {
        juce::StringArray names;
        for (int pc = 0; pc < 12; ++pc)
            names.add (spelledNoteName (pc, r));
        return names.joinIntoString (" ");
    };
    EXPECT_EQ (row (0), "C Db D Eb E F Gb G Ab A Bb B");
    EXPECT_EQ (row (7), "C C# D D# E F F# G G# A A# B");
    EXPECT_EQ (row (1), "C Db D Eb E F Gb G Ab A Bb Cb");
    EXPECT_EQ (row (24), "C Db D Eb Fb F Gb G Ab A Bb Cb");
    EXPECT_EQ (row (29), "C C# D D# E E# F# G G# A A# B");
    EXPECT_EQ (row (34), "I bII II bIII III IV #IV V bVI VI bVII VII");
    EXPECT_EQ (row (39), "A Bb B C Db D Eb E F Gb G Ab");

    // A minor key spells as its relative major.
    const std::pair<int, int> relatives[] = { { 12, 3 }, { 13, 4 }, { 17, 8 }, { 18, 9 },
                                              { 21, 0 }, { 22, 1 }, { 23, 2 } };
    // The major row is (minor - 12 + 3) % 12: for 22, B flat minor, that is 1, D flat major.
    for (const auto& [minor, major] : relatives)
        EXPECT_EQ (row (minor), row (major)) << minor;

    EXPECT_STREQ (spelledNoteName (-1, 7), "N");
    // A pitch class or row past the end gives a null pointer, while a negative pitch class gives
    // "N", so callers have to check for null before using the text.
    EXPECT_EQ (spelledNoteName (12, 0), nullptr);
    EXPECT_EQ (spelledNoteName (0, 40), nullptr);
}

TEST (NoteNaming, TransposedKeysUseOneSpellingPerMode)
{
    // Every major key, transposed through the octave, runs through the same twelve names; every
    // minor key through the twelve minor names, whatever the spelling it started from.
    const juce::StringArray majors { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const juce::StringArray minors { "Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm" };
    const char* const startingNames[] = { "C", "C#", "Db", "F#", "Gb", "B", "Cb", "cm", "C#m", "Dbm", "A#m", "Am" };

    for (const auto* start : startingNames)
    {
        const juce::String name (start);
        const auto& names = name.endsWithChar ('m') ? minors : majors;
        // Read without the strict option, so the trailing "m" of a minor key does not hide its
        // root.
        const auto root = chordRootIndex (start);

        // The remainder in C++ keeps the sign of the dividend, hence the added 12: root 0 moved by
        // -1 gives -1, then 11, which is "B".
        for (int n = -36; n <= 24; ++n)
            EXPECT_EQ (juce::String (keyDisplayName (start, n)), names[((root + n) % 12 + 12) % 12])
                << start << " by " << n;
    }

    struct Case
    {
        const char* key;
        int semitones;
        const char* shown;
    };
    // Zero semitones still respell a key, as "F#" shown as "Gb" proves. For -40 the remainder is
    // -4, which leads to 8, "Ab".
    const Case cases[] = { { "Am", 4, "C#m" }, { "C", 1, "Db" },    { "E", 2, "Gb" },  { "-", 5, "-" },
                           { "", 0, "-" },     { "Ebm", 0, "Ebm" }, { "Gb", 0, "Gb" }, { "F#m", 0, "F#m" },
                           { "F#", 0, "Gb" },  { "C", -40, "Ab" } };
    for (const auto& c : cases)
        EXPECT_EQ (keyDisplayName (c.key, c.semitones), c.shown) << c.key << " by " << c.semitones;
}

TEST (NoteNaming, KeyDistancesAndRelativeKeys)
{
    struct Distance
    {
        const char* from;
        const char* to;
        int semitones;
    };
    // Minor keys count as their relative major, so "C" to "Bbm" is the step from C to D flat, 1.
    // Larger upward steps turn into downward ones: "C" to "G" is 7 - 12 = -5, and the half octave
    // to "F#" is -6. If either key is missing, the distance is 0.
    const Distance distances[] = {
        { "C", "D", 2 },  { "B", "D", 3 }, { "F#", "D", -4 }, { "C", "G", -5 }, { "C", "F#", -6 }, { "Am", "C", 0 },
        { "Em", "G", 0 }, { "C", "-", 0 }, { "", "C", 0 },    { "C", "Am", 0 }, { "Am", "D", 2 },  { "C", "Bbm", 1 },
    };
    for (const auto& d : distances)
        EXPECT_EQ (compareKeyNames (d.from, d.to), d.semitones) << d.from << " to " << d.to;

    struct Relative
    {
        const char* key;
        const char* relative;
    };
    // The relative minor lies three semitones below, so "Eb" at 3 gives "Cm" at 0. Missing keys
    // come back as they were, with empty text staying empty, whereas keyDisplayName() shows it as
    // "-".
    const Relative minorsOfMajors[] = { { "C", "Am" },  { "Eb", "Cm" }, { "A", "F#m" }, { "Db", "Bbm" },
                                        { "E", "C#m" }, { "-", "-" },   { "", "" } };
    for (const auto& r : minorsOfMajors)
        EXPECT_EQ (relativeMinorKeyName (r.key), r.relative) << r.key;

    // The same three semitones upward: "F#m" at 6 gives "A" at 9.
    const Relative majorsOfMinors[] = { { "Am", "C" },   { "F#m", "A" }, { "Ebm", "Gb" },
                                        { "Bbm", "Db" }, { "C#m", "E" }, { "-", "-" } };
    for (const auto& r : majorsOfMinors)
        EXPECT_EQ (relativeMajorKeyName (r.key), r.relative) << r.key;
}
