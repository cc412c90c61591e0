/*
 * Checks the conversions between note names, pitch classes, MIDI notes, frequencies and key names
 * against tables of expected results. Pitch classes run from 0 for C to 11 for B, and minor keys
 * follow the major ones as 12 to 23. Some tests lean on two functions at once: the transposition
 * test takes its expected name from the parsed root, and the map test compares the addresses of
 * spelling rows. The functions report failure in different ways, as -1, "N", "-", an empty string
 * or a null pointer, so the tables pin these down too.
 */
#include "analysis/chords/vocabulary/NoteNaming.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (NoteNaming, FrequencyNoteNames)
{
    struct Case
    {
        float hz, reference;
        const char* name;
    };
    // The nearest semitone gives the name: 452.9 Hz lies 12 x log2 (452.9 / 440) = 0.5003 steps
    // above A4, just past the half, so it reads Bb4. The reference moves the whole scale, which is
    // why 446 Hz is A4 against a reference of 446.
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
        // With strict set, text after the root is refused, so "Am" gives -1 instead of 9, while
        // the blanks around "  G " do no harm. unknownIsNone decides what text without a root
        // gives: "H" reads as 0 when it is off and as -1 when it is on.
        bool strict, unknownIsNone;
        int expected;
    };
    // Letter and accidental are read in either case, so "bB" is 10, and the accidental wraps round
    // the octave: "Cb" is 11 and "B#" is 0. The no-chord marks "N", "X" and "%" and empty or blank
    // text give -1 even with both options off, but a small "n" counts as unknown text.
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
    // A minor key is its root plus 12: "Bbm" is 10 + 12 = 22 and "Am" is 9 + 12 = 21.
    const Case cases[] = {
        { "C", 0 }, { "Bbm", 22 }, { "F#", 6 }, { "Am", 21 }, { "-", -1 }, { "", -1 }, { "Nm", -1 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyIndex (c.key), c.index) << c.key;

    // Joins the twelve spellings of one row, so that a single comparison covers every pitch class
    // and a failure shows the whole row.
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
    // Not every row holds letter names: this one holds scale degrees counted from the tonic.
    EXPECT_EQ (row (34), "I bII II bIII III IV #IV V bVI VI bVII VII");
    // Entry 0 of this row is A, not C, so its column is not a pitch class counted from C.
    EXPECT_EQ (row (39), "A Bb B C Db D Eb E F Gb G Ab");

    // A minor key spells as its relative major.
    const std::pair<int, int> relatives[] = { { 12, 3 }, { 13, 4 }, { 17, 8 }, { 18, 9 },
                                              { 21, 0 }, { 22, 1 }, { 23, 2 } };
    for (const auto& [minor, major] : relatives)
        EXPECT_EQ (row (minor), row (major)) << minor;

    // Pitch class -1 means no note and has a name of its own, while a pitch class or row past the
    // end gives a null pointer. Callers must test for null before making a string of the result;
    // 39 is the last row that answers.
    EXPECT_STREQ (spelledNoteName (-1, 7), "N");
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
        // The final "m" alone decides the mode, so "cm" is looked up among the minor names
        // although its root is a small letter.
        const auto& names = name.endsWithChar ('m') ? minors : majors;
        const auto root = chordRootIndex (start);

        // The range covers three octaves down and two up, so sums below zero occur. In C++ the
        // remainder keeps the sign of the dividend: for "C#" by -36 the sum -35 leaves -11, and
        // adding 12 before the second remainder gives 1, "Db".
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
    // A shift of 0 still respells: "F#" comes back as "Gb", while the minor "F#m" keeps its sharp.
    // Shifts beyond an octave wrap, so C by -40 lands on pitch class 8, "Ab". Text that is no key
    // is shown as "-" whatever the shift.
    const Case cases[] = { { "Am", 4, "C#m" }, { "C", 1, "Db" },    { "E", 2, "Gb" },  { "-", 5, "-" },
                           { "", 0, "-" },     { "Ebm", 0, "Ebm" }, { "Gb", 0, "Gb" }, { "F#m", 0, "F#m" },
                           { "F#", 0, "Gb" },  { "C", -40, "Ab" },  { "Nonsense", 0, "-" },
                           { "X", 2, "-" },    { "%", 0, "-" } };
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
    // The distance is the shorter way round, from -6 to 5, and the tritone counts downwards: C to
    // G is -5 rather than 7, and C to F# is -6. A minor key stands for its relative major, so C to
    // Bbm is measured to Db and gives 1. A missing key on either side gives 0, the same answer as
    // for equal keys.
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
    // The two ways of saying "no key" pass through unchanged: "-" stays "-" and "" stays "".
    const Relative minorsOfMajors[] = { { "C", "Am" },  { "Eb", "Cm" }, { "A", "F#m" }, { "Db", "Bbm" },
                                        { "E", "C#m" }, { "-", "-" },   { "", "" } };
    for (const auto& r : minorsOfMajors)
        EXPECT_EQ (relativeMinorKeyName (r.key), r.relative) << r.key;

    const Relative majorsOfMinors[] = { { "Am", "C" },   { "F#m", "A" }, { "Ebm", "Gb" },
                                        { "Bbm", "Db" }, { "C#m", "E" }, { "-", "-" } };
    for (const auto& r : majorsOfMinors)
        EXPECT_EQ (relativeMajorKeyName (r.key), r.relative) << r.key;
}

TEST (NoteNaming, NoteNamesToMidiNotes)
{
    struct Case
    {
        const char* text;
        int note;
    };
    // The number is 12 x (octave + 1) plus the pitch class, which has already wrapped: "Cb4" is 60
    // + 11 = 71 and "B#3" is 48 + 0 = 48. Without an octave the bare pitch class is returned, so
    // "Bb" is 10, the same as for octave -1. Blanks are refused here, unlike in chordRootIndex,
    // and so is a result above 127 such as "G#9".
    const Case cases[] = {
        { "C4", 60 },   { "c4", 60 },           { "C#4", 61 },  { "Bb", 10 },  { "C1", 24 },
        { "C9", 120 },  { "G9", 127 },          { "C", 0 },     { "C-1", 0 },  { "Cb4", 71 },
        { "B#3", 48 },  { "A4", 69 },           { "C10", -1 },  { "H2", -1 },  { "C+4", -1 },
        { "C4 ", -1 },  { " C4", -1 },          { "", -1 },     { "N", -1 },   { "X3", -1 },
        { "%", -1 },    { "C-2", -1 },          { "G#9", -1 },  { "C4x", -1 }, { "C-", -1 },
        { "C--1", -1 }, { "C99999999999", -1 }, { "Cb-1", 11 }, { "bb3", 58 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteNameToMidi (c.text), c.note) << '"' << c.text << '"';
}

TEST (NoteNaming, NotesSpelledAboveChordRoots)
{
    struct Case
    {
        const char* root;
        int semitones;
        bool minor;
        const char* name;
    };
    // The mode picks the spelling: three semitones above G is "Bb" in minor but "A#" in major, as
    // in row 7. The root's own spelling counts too, so F# + 11 is "E#".
    const Case cases[] = {
        { "G", 3, true, "Bb" },   { "G", 3, false, "A#" },  { "Gb", 3, true, "A" },   { "F#", 11, false, "E#" },
        { "D", 4, false, "F#" },  { "Cb", 4, false, "Eb" }, { "Eb", -1, false, "D" }, { "C", 10, false, "Bb" },
        { "C", -13, false, "B" }, // further down than the defined octave still wraps
        { "c", 4, false, "E" },   // not a key root of the map: spelled in the major key of its pitch class
        { "N", 3, false, "N" },   { "", 3, true, "N" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (spelledNoteAbove (c.root, c.semitones, c.minor), c.name)
            << c.root << " + " << c.semitones << (c.minor ? " minor" : " major");

    EXPECT_STREQ (spelledNoteAbove (nullptr, 0, false), "N");
}

TEST (NoteNaming, KeySpellingMapAndKeyKinds)
{
    buildKeySpellingMap();

    ASSERT_NE (keySpellingRowByName ("Bb"), nullptr);
    // The addresses are compared, not the contents: a lookup by name must give the very row that
    // the index gives.
    EXPECT_EQ (keySpellingRowByName ("Bb"), &keySpellingRows (10));
    EXPECT_EQ (keySpellingRowByName ("Cb"), &keySpellingRows (24));
    EXPECT_EQ (keySpellingRowByName ("B#"), &keySpellingRows (32));
    EXPECT_EQ (keySpellingRowByName ("bb"), nullptr); // case matters
    EXPECT_EQ (keySpellingRowByName ("Am"), nullptr);
    EXPECT_EQ (keySpellingRowByName (""), nullptr);
    // An index outside the rows falls back to row 0 here, whereas spelledNoteName answers row 40
    // with a null pointer.
    EXPECT_EQ (&keySpellingRows (-1), &keySpellingRows (0));
    EXPECT_EQ (&keySpellingRows (40), &keySpellingRows (0));

    // A minor key goes by its relative major: Dm counts as F, and Abm as Cb.
    for (const auto* key : { "F", "Bb", "Cb", "Dm", "Abm" })
        EXPECT_TRUE (isFlatKey (key)) << key;
    for (const auto* key : { "C", "G", "F#", "Am", "Em", "bb", "-", "" })
        EXPECT_FALSE (isFlatKey (key)) << key;

    EXPECT_TRUE (isNoKey (""));
    EXPECT_TRUE (isNoKey ("-"));
    EXPECT_FALSE (isNoKey ("C"));
    EXPECT_FALSE (isNoKey ("--"));
}

TEST (NoteNaming, NoteNamesWithOctaves)
{
    EXPECT_EQ (midiNoteName (60, false), "C4");
    EXPECT_EQ (midiNoteName (10, false), "A#-1");
    // True asks for flats here, but for sharps in pitchClassName below. Swapping the two calls
    // without turning the flag round would change the spelling.
    EXPECT_EQ (midiNoteName (10, true), "Bb-1");
    EXPECT_EQ (midiNoteName (0, false), "C-1");
    EXPECT_EQ (midiNoteName (127, true), "G9");
    EXPECT_EQ (midiNoteName (128, false), "");
    EXPECT_EQ (midiNoteName (-1, true), "");

    EXPECT_EQ (noteNameWithOctave (58, 5), "Bb3");  // F major
    EXPECT_EQ (noteNameWithOctave (58, 7), "A#3");  // G major
    EXPECT_EQ (noteNameWithOctave (65, 29), "E#4"); // F# spelled with E#
    EXPECT_EQ (noteNameWithOctave (71, 24), "Cb4"); // the octave is the MIDI note's, not the spelling's
    EXPECT_EQ (noteNameWithOctave (60, -1), "C4");  // no key: row 0
    EXPECT_EQ (noteNameWithOctave (-5, 0), "");

    EXPECT_STREQ (pitchClassName (1, true), "C#");
    EXPECT_STREQ (pitchClassName (1, false), "Db");
    EXPECT_STREQ (pitchClassName (-1, true), "N");
    EXPECT_EQ (pitchClassName (12, true), nullptr);
    EXPECT_STREQ (sharpNoteNames()[10], "A#");
    EXPECT_STREQ (flatNoteNames()[10], "Bb");

    EXPECT_EQ (frequencyNoteName (0.0f, 440.0f), "");
    EXPECT_EQ (frequencyNoteName (-3.0f, 440.0f), "");
}

TEST (NoteNaming, GeneralMidiPercussionNames)
{
    struct Case
    {
        int key;
        const char* name;
    };
    const Case cases[] = { { 35, "Acoustic Bass Drum" }, { 38, "Acoustic Snare" }, { 42, "Closed Hi-Hat" },
                           { 49, "Crash Cymbal 1" },     { 56, "Cowbell" },        { 81, "Open Triangle" } };
    for (const auto& c : cases)
        EXPECT_STREQ (percussionKeyName (c.key), c.name) << c.key;

    // 34 and 82 lie just outside the named keys 35 to 81, so they catch a range that is off by
    // one.
    for (const auto key : { 34, 82, -1, 0, 127 })
        EXPECT_EQ (percussionKeyName (key), nullptr) << key;
}
