#pragma once

#include <string>

// Note names, key names and key arithmetic. Pitch classes are 0..11 with C = 0; -1 means none.
// A key name is a root followed by "m" for a minor key ("C", "F#m", "Bbm"); "-" or the empty text
// means no key. A key index is 0..11 for a major key (its root) and 12..23 for a minor key
// (12 + its root); it doubles as the spelling row in which that key writes its notes.

/** The pitch class of a note or chord root text ("C", "f#", "Bb", "Am7").

    A null text, or one whose first character is NUL, "%", "N" or "X", gives -1 (no chord, a
    repeat or an unknown chord). The rest is trimmed and read upper-cased: an empty text gives -1,
    and with strictLength so does one longer than 2 characters. A first character that is not a
    note letter gives -1 with unknownIsNone and 0 without it. A second character "B" (a "b" before
    upper-casing) lowers the pitch class by one and "#" raises it, wrapping within 0..11; another
    second character gives -1 with strictLength and is ignored without it.
*/
int chordRootIndex (const char* text, bool strictLength = false, bool unknownIsNone = false);

/** The name of a pitch class in a spelling row: rows 0..23 are the key indices (row 7, G major:
    C C# D D# E F F# G G# A A# B); rows 24..32 are the keys "Cb", "C#", "D#", "E#", "Fb", "F#",
    "G#", "A#", "B#"; 33 and 34 Roman numerals; 35 and 36 scale degrees; 37 the major key names
    and 38 the minor key roots that transposition produces; 39 the names counted from A.
    "N" for pitch class -1; null for a row or pitch class out of range.
*/
const char* spelledNoteName (int pitchClass, int row);

/** The key index of a key name: the root's pitch class, plus 12 when the name ends in "m"; -1 for
    no key or a root that cannot be read.
*/
int keyIndex (const std::string& keyName);

/** A key name transposed by a number of semitones and written as transposition writes keys: the
    major keys C Db D Eb E F Gb G Ab A Bb B and the minor keys Cm C#m Dm Ebm Em Fm F#m Gm G#m Am
    Bbm Bm. "-" for no key. So "Am" up 4 is "C#m" and "C" up 1 is "Db".
*/
std::string keyDisplayName (const std::string& keyName, int semitones);

/** The shorter shift in semitones (-6..+5) from key a to key b, each taken as its relative major
    ("Am" and "C" are 0 apart; "C" to "G" is -5; "C" to "F#" is -6). 0 when either is no key.
*/
int compareKeyNames (const std::string& a, const std::string& b);

/** The relative minor of a major key, spelled as that key spells its notes ("A" gives "F#m", "Eb"
    gives "Cm"); the text unchanged for no key.
*/
std::string relativeMinorKeyName (const std::string& keyName);

/** The relative major of a minor key, spelled as that key spells its notes ("Ebm" gives "Gb",
    "F#m" gives "A"); the text unchanged for no key.
*/
std::string relativeMajorKeyName (const std::string& keyName);

/** The note name of a frequency: the MIDI note nearest to 12 (log2 f - log2 reference) + 69 (in
    single precision, halves away from zero), named with the flat spelling of C major ("C", "Db",
    ... "B") and followed by its octave, note / 12 - 1. With a reference of 440 Hz, 440 Hz gives
    "A4" and 32.7032 Hz "C1". Meant for notes 0 and above (about 8.2 Hz and up at 440 Hz).
*/
std::string frequencyNoteName (float frequency, float reference);
