#pragma once

#include "analysis/chords/ChordVocabularyTables.h"

#include <cstddef>
#include <string>
#include <vector>

// The chord label text that every part of the program reads and writes: a root (a note letter
// with an optional "#" or "b"), then ":" and a quality unless the chord is plain major, an
// optional "(" tone list ")", an optional "~" annotation and an optional "/" bass written as a
// degree above the root: C, C:m, C:7, C/3, C:m/5, D:maj(9), A:min/b3. "N" or the empty text is no
// chord, "X" an unknown chord and "%" a repeat of the previous bar's chord.
// Nothing here throws: malformed text comes out as an "N" root, -1 pitch classes or empty text.

/** Splits a label into root, quality (lower-cased), annotation and bass. The empty label and "N"
    give the root "N" and empty parts; any other label has the bass "1" unless it names one.
    With `toneList` the tokens inside "(" ")" are moved out of the quality into the list, trimmed;
    without it the parentheses stay in the quality. A label without ":" is all root ("Am" is the
    root "Am" with an empty quality).
*/
void splitChordLabel (std::string label, std::string& root, std::string& quality, std::string& annotation,
                      std::string& bass, std::vector<std::string>* toneList = nullptr);

/** The label of its parts: root, ":" quality when not empty, the tone list, "~" annotation when
    not empty, "/" bass unless the bass is empty or "1". The ":" is also written before a tone
    list that follows no quality ("C:(b5)"), so that the root still reads as a root.
*/
std::string joinChordLabel (const std::string& root, const std::string& quality, const std::string& annotation,
                            const std::string& bass, const std::vector<std::string>* toneList = nullptr);

/** "(" the tokens joined by "," ")", or the empty text for no tokens. */
std::string chordToneList (const std::vector<std::string>& toneList);

/** True for major-type qualities: the empty quality, "maj...", "7", "aug", "sus4", "hdim7", "5"...;
    false for "m", qualities starting with "m" but not "ma", and those starting with "di".
*/
bool isMajorQuality (const char* quality);

/** Turns a quality into its display form in place: "minmaj7" is "mM7", "maj" the empty text,
    "maj6" "6", and any other "min" becomes "m" ("min7" is "m7").
*/
void qualityDisplayName (std::string& quality);

/** A label for display, with its root spelled in a spelling row (a key index 0..23; row 0 for a
    row out of range) and a bass written as a note name ("C:min/Eb") turned into a degree
    ("C:m/b3" with the display quality). The ":" is always written; a bass equal to the root is
    dropped. The empty text for a label without a readable root.
*/
std::string formatChordLabel (std::string label, bool useDisplayQuality, int spellingRow);

/** The label with its root moved by a number of semitones and renamed from A Bb B C Db D Eb E F
    Gb G Ab; everything after the root stays, as the bass is a degree above it. Labels that do not
    begin with an upper-case A..G ("N", "X", "%", lower-case roots) are left alone.
*/
std::string transposeChordLabel (std::string label, int semitones);

/** Reads a label: the root's pitch class (-1 for no chord), the quality, the bass in semitones
    above the root (-1 without a readable degree) and the chord's basic pitch classes.
*/
void analyseChordLabel (const std::string& label, int& rootPitchClass, std::string& quality, int& bassSemitones,
                        PitchClassSet& pitchClasses);

/** The basic tones of a quality (the root alone for an unknown quality), placed on a root pitch
    class; a root of 0 or -1 leaves them as intervals above C.
*/
PitchClassSet qualityPitchClasses (const std::string& quality, int rootPitchClass);

/** The tones of a triad name, or the empty set for a name that is no triad. */
const ChordIntervalSet& triadIntervals (const std::string& triad);

/** The tones of an extension name ("alt7" reads the row of "7alt"), or the empty set. */
const ChordIntervalSet& extensionIntervals (const std::string& extension);

/** True when the text from `start` up to its first "(" is a degree "1" that is not the start of
    "11" or "13": "1", "10" and "12" give true; "11", "13", "" and "7" false.
*/
bool isLoneOneAt (const std::string& text, std::size_t start);

/** Compares two texts without regard to ASCII case: the difference of the first differing pair of
    lower-cased characters, 0 when equal. Null counts as the empty text.
*/
int compareNoCase (const char* a, const char* b);
