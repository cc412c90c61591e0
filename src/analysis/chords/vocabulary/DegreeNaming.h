#pragma once

// Degrees of a chord or a key: the degree text of an interval ("b3", "#11"), the semitones of a
// degree text, and scale-degree numbers and Roman numerals of a pitch class relative to a key
// index (0..11 major, 12..23 minor; a minor key counts from its own root). Pure functions over
// constant tables, safe on any thread.

/** The semitones above the root of a degree text: leading "#" and "b" signs (each adds or takes
    one semitone; other characters before the number are skipped) and a degree 1..14. A sum below
    zero gets 12 added once. The result is taken modulo 24 with `modulo24` ("#11" is 18, "9" 14),
    else modulo 12 ("#11" 6, "9" 2). -1 for a text without a degree 1..14, or a sum that stays
    below zero. `length`, when given, receives the number of signs and digits read (0 on -1).
*/
int degreeSemitones (const char* text, bool modulo24 = false, int* length = nullptr);

/** The degree text of an interval in semitones: "1", "b2", "2", "b3", "3", "4", "b5", "5", "b6",
    "6", "b7", "7"; the interval is taken modulo 12.
*/
const char* degreeName (int interval);

/** The degree text of the interval from one pitch class up to another. */
const char* intervalName (int fromPitchClass, int toPitchClass);

/** The scale-degree number of a pitch class in a key ("1", "b3", "#4"); "N" for pitch class -1.
    `secondRow` picks the second of the two (equal) rows of numbers.
*/
const char* scaleDegreeNumber (int pitchClass, int keyIndex, bool secondRow);

/** The Roman numeral of a pitch class in a key, upper case ("bIII", "#IV") or lower case ("iv");
    "N" for pitch class -1.
*/
const char* romanNumeral (int pitchClass, int keyIndex, bool upperCase);
