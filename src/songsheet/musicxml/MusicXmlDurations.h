#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One notated duration of a note or rest in the MusicXML parts: a symbol with dots, or a triplet
    piece carrying its time modification. Lengths are in divisions of 768 per quarter note, so every
    straight duration down to the 1024th is a whole number divisible by 3. */
struct MusicXmlDurationPiece
{
    int duration = 0;
    juce::String type; ///< "breve" ... "1024th"; empty writes no type element
    int dots = 0;
    bool isTuplet = false;
    int actualNotes = 0;
    int normalNotes = 0;
    juce::String normalType;
    bool tupletStart = false;
    bool tupletStop = false;
};

using MusicXmlPieces = std::vector<MusicXmlDurationPiece>;

namespace MusicXmlDurations
{
constexpr int divisionsPerQuarter = 768;

/** The single-symbol row for a length, or nullptr when no symbol (with dots) has that length. */
const MusicXmlDurationPiece* simpleDuration (int d);

/** The pieces of a length d > 0 regardless of where it starts. */
MusicXmlPieces durationToPieces (int d);

/** The shortest list of single symbols summing to d (the longest-chosen one last); empty when d is
    not a sum of them. */
MusicXmlPieces fewestPieces (int d);

/** Appends the pieces of a note of length `length` starting at `start` in a measure, tied at the
    strong boundaries of a measure of `level` divisions. */
void splitAtBeatBoundaries (int start, int length, int level, MusicXmlPieces& out);

/** splitAtBeatBoundaries into a new list, or durationToPieces when that gives nothing; empty for
    lengths of 0 or less. */
MusicXmlPieces piecesForSpan (int start, int length, int level);

/** The triplet units: 512 quarter, 256 eighth, 128 16th, 64 32nd, 32 64th, 16 128th. */
struct TripletBase
{
    int length;
    const char* type;
};
const std::vector<TripletBase>& tripletBases();
const TripletBase* tripletBaseOfLength (int length);

/** A 3:2 piece of length d in units of `base`; one symbol longer when d is twice the unit. */
MusicXmlDurationPiece tripletPiece (int d, const TripletBase& base);

struct SpelledPitch
{
    juce::String step;
    int alter = 0;
    bool hasAlter = false;
    int octave = 4;
};

/** Step, alteration and octave of a MIDI note (clamped to 0..127); MIDI 60 is C4. */
SpelledPitch spellPitch (int pitch, bool flats);
} // namespace MusicXmlDurations
