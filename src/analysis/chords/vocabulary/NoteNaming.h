#pragma once

#include <array>
#include <string>

// Note names, key names and key arithmetic. Pitch classes are 0..11 with C = 0; -1 means none.
// MIDI note numbers are 0..127 with octave = note / 12 - 1 (note 60 is C4).
// A key name is a root followed by "m" for a minor key ("C", "F#m", "Bbm"); "-" or the empty text
// means no key. A key index is 0..11 for a major key (its root) and 12..23 for a minor key
// (12 + its root); it doubles as the spelling row in which that key writes its notes.
// Everything here is a pure function over constant tables and safe on any thread.

/** Twelve names, one per pitch class (C first) or per interval above a key's tonic. */
using NoteNameRow = std::array<const char*, 12>;

/** The number of spelling rows that `spelledNoteName` and `keySpellingRows` know. */
constexpr int numSpellingRows = 40;

/** The pitch class of a note or chord root text ("C", "f#", "Bb", "Am7").

    A null text, or one whose first character is NUL, "%", "N" or "X", gives -1 (no chord, a
    repeat or an unknown chord). The rest is trimmed and read upper-cased: an empty text gives -1,
    and with strictLength so does one longer than 2 characters. A first character that is not a
    note letter gives -1 with unknownIsNone and 0 without it. A second character "B" (a "b" before
    upper-casing) lowers the pitch class by one and "#" raises it, wrapping within 0..11; another
    second character gives -1 with strictLength and is ignored without it.
*/
int chordRootIndex (const char* text, bool strictLength = false, bool unknownIsNone = false);

/** The MIDI note of a note name with an optional octave ("C4" 60, "c#4" 61, "Bb" 10, "C-1" 0).
    The octave must be a whole decimal number, optionally negative, with nothing after it; without
    one the octave is -1. The pitch class is added to the C of the written octave, so "Cb4" is 71
    and "B#3" is 48. -1 for anything unreadable or a note outside 0..127.
*/
int noteNameToMidi (std::string text);

/** The sharp ("C#") or flat ("Db") name of a pitch class; "N" for -1, null outside -1..11. */
const char* pitchClassName (int pitchClass, bool sharps);

/** The name of a pitch class in a spelling row: rows 0..23 are the key indices (row 7, G major:
    C C# D D# E F F# G G# A A# B); rows 24..32 are the keys "Cb", "C#", "D#", "E#", "Fb", "F#",
    "G#", "A#", "B#"; 33 and 34 Roman numerals; 35 and 36 scale degrees; 37 the major key names
    and 38 the minor key roots that transposition produces; 39 the names counted from A.
    "N" for pitch class -1; null for a row or pitch class out of range.
*/
const char* spelledNoteName (int pitchClass, int row);

/** The twelve names of a spelling row (see `spelledNoteName`); row 0 for a row out of range. */
const NoteNameRow& keySpellingRows (int row);

/** The spelling row of a key written by its root name ("Bb", "F#", "Cb"; case matters), or null
    for a name that is not one of the 21 key roots the map knows.
*/
const NoteNameRow* keySpellingRowByName (std::string keyRoot);

/** Builds the map of key root names to spelling rows. The map also builds itself on first use;
    calling this at start-up only moves that work out of the first lookup.
*/
void buildKeySpellingMap();

/** The note `semitones` above a chord root, spelled as the root's own key spells it: a minor chord
    on any G (G, G#, Gb) spells in B flat, so the minor third of G minor is "Bb" and not "A#"; the
    major third of D is "F#". A root that is no key root of the map spells in the major key of its
    pitch class; "N" when the root has no pitch class.
*/
const char* spelledNoteAbove (const char* rootText, int semitones, bool minor);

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

/** True for the keys written with flats: F Bb Eb Ab Db Gb Cb and Dm Gm Cm Fm Bbm Ebm Abm. */
bool isFlatKey (const std::string& keyName);

/** True for the empty text and "-", the two ways of writing "no key". */
bool isNoKey (const std::string& keyName);

/** The name and octave of a MIDI note with sharps ("A#-1") or flats ("Bb-1"); the empty text
    outside 0..127.
*/
std::string midiNoteName (int note, bool flats);

/** The name of a MIDI note in a spelling row followed by its octave ("Bb3" in F major); row 0 for
    a row out of range, the empty text for a negative note.
*/
std::string noteNameWithOctave (int note, int row);

/** The note name of a frequency: the MIDI note nearest to 12 (log2 f - log2 reference) + 69 (in
    single precision, halves away from zero), named with the flat spelling of C major ("C", "Db",
    ... "B") and followed by its octave, note / 12 - 1. With a reference of 440 Hz, 440 Hz gives
    "A4" and 32.7032 Hz "C1". Meant for notes 0 and above (about 8.2 Hz and up at 440 Hz).
*/
std::string frequencyNoteName (float frequency, float reference);

/** The General MIDI percussion name of keys 35..81 ("Acoustic Snare" for 38); null outside. */
const char* percussionKeyName (int key);

/** The twelve pitch-class names with sharps: C C# D D# E F F# G G# A A# B. */
const NoteNameRow& sharpNoteNames();

/** The twelve pitch-class names with flats: C Db D Eb E F Gb G Ab A Bb B. */
const NoteNameRow& flatNoteNames();
