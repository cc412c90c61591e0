#pragma once

#include "transcription/NoteEventList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// The one place where the program writes standard MIDI files: every file is type 1 at 960 ticks per
// quarter note. Message thread; nothing here keeps state between calls.

namespace MidiFileFormat
{
constexpr int ticksPerQuarterNote = 960;
}

/** A key signature: sharps (positive) or flats (negative), -7..7, and whether the key is minor. */
struct KeySignature
{
    int fifths = 0;
    bool minor = false;

    bool operator== (const KeySignature& other) const noexcept
    {
        return fifths == other.fifths && minor == other.minor;
    }
};

/** The key signature of a key name ("Eb", "F#m"); an unknown or empty name is C major. Names are
    compared exactly, as the chord model spells its keys ("Gb" and "F#" both exist, "Db" does but
    "C#m" is the minor of E).
*/
KeySignature keyNameToFifths (const std::string& keyName);

/** The 14-bit pitch-wheel position of a bend in semitones over a range of plus or minus two
    semitones: 8192 at the centre, never outside 0..16383.
*/
int pitchWheelPositionForSemitones (float semitones) noexcept;

/** One track of notes, stamped in seconds from rangeStart plus timeOffset, all on MIDI channel 1.

    The notes that overlap [rangeStart, rangeEnd] are taken, cut to the range; each is transposed by
    noteOffset and sent with the velocity of its amplitude. With pitch bends every bend sample (in
    thirds of a semitone, one per frameSeconds from the note's start) becomes a pitch-wheel event,
    and a note without samples after a bent one brings the wheel back to the centre. A non-empty
    trackName becomes a track-name event at 0; a program above 0 a program change at timeOffset.
    Notes whose transposed number leaves 0..127 are left out.

    The caller holds the list's lock or owns the list alone.
*/
std::shared_ptr<juce::MidiMessageSequence> createMidiTrackFromNotes (const juce::String& trackName,
                                                                     const NoteEventList& notes, double frameSeconds,
                                                                     double timeOffset, bool withPitchBends,
                                                                     int noteOffset, double rangeStart,
                                                                     double rangeEnd, int program);

/** Writes every track of the file as a type 1 file at 960 ticks per quarter note (the file's time
    format is set to that). The file goes through a temporary file beside the target, so a failed
    write leaves whatever was there before; nothing is written into a folder that does not exist.
    True when the file was written.
*/
bool writeMidiFile (const juce::File& file, juce::MidiFile& midi);
bool writeMidiFile (const juce::File& file, juce::MidiFile&& midi);

/** As writeMidiFile, for a file of one track (a copy of the sequence). */
bool writeMidiTrackFile (const juce::File& file, const juce::MidiMessageSequence& track);
