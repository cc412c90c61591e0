#pragma once

#include "analysis/chords/ChordClassifier.h"
#include "analysis/chords/ChordVocabularyTables.h"

#include <string>
#include <vector>

/** How far `SimplifyChords` reduces chords; the chord model stores it as an int 0..3. */
namespace Chords
{
enum SimplifyChordsTo
{
    majorMinor = 0, // major or minor triads only
    triads = 1,     // the triad kind stays: major, minor, augmented, diminished, suspended
    sevenths = 2,   // the triad kind with its sixth or seventh
    unchanged = 3   // the quality stays; only the bass option applies
};
}

/** Reduces every chord of a list of segments (in time order) to the vocabulary of a level
    (clamped to 0..3), drops the bass notes unless `showBass`, and merges neighbouring segments
    whose labels become equal into one that keeps the first start and the last end. Level 3 with
    the bass shown changes nothing. At level 2, tones of a tone list above the octave (ninths and
    up) are dropped; levels 0 and 1 drop the whole list.
*/
void SimplifyChords (std::vector<ChordClassifier::LabeledSegment>& segments, int level, bool showBass);

/** The MIDI notes that sound a chord label: the bass note first, then the chord tones in rising
    order above a root placed at 52..63 (E3 to D#4). C:maj7 gives 48 60 64 67 71; A:min/b3 gives
    48 57 60 64. Empty for "N", "%" and labels whose root is no note name.
*/
void chordMidiNotes (std::string label, std::vector<int>& notes);

/** Reads "add" and "omit" instructions of a label's annotation into tone tokens: "add9" gives
    "9", "omit3" "*3", "add9,omit5" "9" and "*5". Stops at the first text that is no degree.
*/
void parseAnnotationTones (const std::string& annotation, std::vector<std::string>& tones);

/** Sets the interval of a tone token in a set ("b9" sets 13), or clears it for a token that
    starts with "*". Unreadable tokens change nothing.
*/
void applyToneToken (const std::string& token, ChordIntervalSet& intervals);

/** The element-wise OR of two interval sets, and its in-place form that ORs `other` into `into`. */
ChordIntervalSet orIntervalSets (const ChordIntervalSet& a, const ChordIntervalSet& b);
void orIntervalSetsInto (ChordIntervalSet& into, const ChordIntervalSet& other);
