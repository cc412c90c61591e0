/*
 * Checks the conversions between degree texts and semitones, and the naming of pitch classes as
 * scale degrees or Roman numerals within a key. The first test reads texts into numbers, the
 * second turns numbers into names. Texts that cannot be read give -1, and pitch classes outside 0
 * to 11 give "N".
 */
#include "analysis/chords/vocabulary/DegreeNaming.h"

#include <gtest/gtest.h>

#include <string>

TEST (DegreeNaming, DegreeTextsToSemitones)
{
    struct Case
    {
        std::string text;
        // The octave value is the two-octave value modulo 12: "#11" is 17 + 1 = 18, and 18 - 12 =
        // 6. The length counts the characters that form the degree, and is 0 on failure.
        int octave, twoOctaves, length;
    };
    const Case cases[] = {
        { "b3", 3, 3, 2 },
        { "5", 7, 7, 1 },
        { "b7", 10, 10, 2 },
        { "#11", 6, 18, 3 },
        { "b13", 8, 20, 3 },
        { "9", 2, 14, 1 },
        { "bb7", 9, 9, 3 },
        { "1", 0, 0, 1 },
        { "14", 11, 23, 2 },
        { "b1", 11, 11, 2 },
        { "#7", 0, 12, 2 },
        { "x#4", 6, 6, 2 }, // "x" is skipped, not counted
        { "E", -1, -1, 0 },
        { "", -1, -1, 0 },
        { "0", -1, -1, 0 },
        { "15", -1, -1, 0 },
        { "b", -1, -1, 0 },
        { "99999999999", -1, -1, 0 },
        { std::string (13, 'b') + "1", -1, -1, 0 }, // one wrap of 12 leaves the sum below zero
    };
    for (const auto& c : cases)
    {
        int length = -5;
        EXPECT_EQ (degreeSemitones (c.text.c_str()), c.octave) << c.text;
        EXPECT_EQ (degreeSemitones (c.text.c_str(), true, &length), c.twoOctaves) << c.text;
        EXPECT_EQ (length, c.length) << c.text;
    }
    EXPECT_EQ (degreeSemitones (nullptr, true), -1);
}

TEST (DegreeNaming, DegreeNamesNumbersAndNumerals)
{
    EXPECT_STREQ (degreeName (3), "b3");
    EXPECT_STREQ (degreeName (6), "b5");
    // Numbers outside the octave wrap: 15 - 12 = 3, and -1 + 12 = 11.
    EXPECT_STREQ (degreeName (15), "b3");
    EXPECT_STREQ (degreeName (-1), "7");
    // The root comes first: from A (9) up to C (0) is -9 + 12 = 3 semitones.
    EXPECT_STREQ (intervalName (9, 0), "b3");
    EXPECT_STREQ (intervalName (0, 7), "5");

    struct Case
    {
        // Keys from 12 on are minor, with the tonic at key - 12: 21 is A minor, where E is 4 - 9 +
        // 12 = 7 semitones up, the "5".
        int pitchClass, key;
        const char* number;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        { 3, 12, "b3", "bIII", "biii" },                                                     // Eb in C minor
        { 5, 12, "4", "IV", "iv" },                                                          // F in C minor
        { 6, 0, "#4", "#IV", "#iv" },    { 9, 0, "6", "VI", "vi" }, { 2, 7, "5", "V", "v" }, // D in G major
        { 4, 21, "5", "V", "v" }, // E in A minor: counted from A
        { 0, 0, "1", "I", "i" },         { -1, 0, "N", "N", "N" },  { 12, 0, "N", "N", "N" },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (scaleDegreeNumber (c.pitchClass, c.key, false), c.number) << c.pitchClass << " in " << c.key;
        EXPECT_STREQ (scaleDegreeNumber (c.pitchClass, c.key, true), c.number) << c.pitchClass << " in " << c.key;
        EXPECT_STREQ (romanNumeral (c.pitchClass, c.key, true), c.upper) << c.pitchClass << " in " << c.key;
        EXPECT_STREQ (romanNumeral (c.pitchClass, c.key, false), c.lower) << c.pitchClass << " in " << c.key;
    }
}
