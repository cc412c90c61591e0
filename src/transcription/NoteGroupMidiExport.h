#pragma once

#include "transcription/MidiFileWriter.h"
#include "transcription/NoteEventList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class ExactBeatGrid;

// The MIDI export of a note group: up to three tracks (meta data, reference chords and the group's
// notes) built in seconds from the region start, converted to ticks at 960 per quarter note along
// the song's tempo and written as a type 1 standard MIDI file. The song's data comes in as plain
// lists so that the export does not depend on the models that hold it.

namespace MidiExportOption
{
enum : int
{
    tempo = 0x002,
    timeSignatures = 0x004,
    chords = 0x008,
    lyrics = 0x010,
    markers = 0x020,
    sections = 0x040,
    referenceChords = 0x080,
    keySignature = 0x100,
    startAtBar = 0x200,
    anyMeta = 0x17E
};
}

/** The kind of a group's player track: 0 "spec", 1 "pitch", 2 "midi", 3 "onset"; empty for others. */
juce::String pitchOutputTypeName (int type);

/** 0 for "spec", 1 for "pitch", 3 for "onset" and 2 for any other text. */
int parsePitchOutputType (const juce::String& name);

struct TimedText
{
    double time = 0.0;
    juce::String text;
};

struct TempoPoint
{
    double time = 0.0;
    double bpm = 120.0;
};

/** The song's data an export reads; every list in time order. */
struct MidiExportSongData
{
    double averageBpm = 120.0;
    std::vector<TempoPoint> tempos;        // the tempo from each time on; none: averageBpm throughout
    std::vector<TimedText> timeSignatures; // "6/8"
    std::vector<TimedText> chords;         // chord labels; an empty text reads as "N"
    std::vector<TimedText> sections;
    std::vector<TimedText> lyrics;
    std::vector<TimedText> markers;
    std::vector<double> barStarts; // the time of beat 1 of every bar

    // An exact beat grid, when the song has one: the time of every beat and the beat unit (the
    // time signature's denominator) of its bar. The tempo events then follow the beats themselves.
    std::vector<double> exactBeatTimes;
    std::vector<int> exactBeatUnits;
    juce::String keyText = "C";    // "-" reads as "C"
    int keyIndex = 0;              // the spelling row of the key (0..23)
    int transpose = 0;
};

/** Numerator and denominator of a time-signature text. A text without "/" is 4/4, and so is one whose
    parts are not whole numbers, whose numerator is outside 1..255 or whose denominator is not a power
    of two from 1 to 64.
*/
std::pair<int, int> parseTimeSignatureText (const juce::String& text);

struct ExportChordParts
{
    juce::String root;    // "N" for no chord
    juce::String quality; // quality and extensions
    juce::String bass;    // a note name, the text as written, or empty / "1"
    std::vector<std::string> alterations;
};

/** Splits and spells a chord label for export, after transposing it. */
ExportChordParts formatChordForExport (const juce::String& label, int keyIndex, int transpose);

/** The marker text of a chord: "NC" for no chord, else root and quality, then "/" and the bass. */
juce::String chordMarkerText (const juce::String& label, int keyIndex, int transpose);

/** The semitones of a chord's basic tones above C, from its root upwards; empty for no chord. */
std::vector<int> chordSemitones (const juce::String& label);

/** The meta events of a region [a, b) of the song, at their song time - a + c. */
juce::MidiMessageSequence buildMetaTrack (const MidiExportSongData& song, double a, double b, double c, int flags,
                                          const juce::String& trackName);

/** Takes the beats of the song's exact beat grid into the export data, each with the beat unit of
    its bar (beats before the first bar line with the first bar's, after the closing line with the
    last bar's), so that the tempo events follow the beats themselves.
*/
void addExactBeatGrid (MidiExportSongData& song, const ExactBeatGrid& grid);

/** The tempo events of an exact beat grid over [a, b), at their song time - a + c: one for the beat
    that holds a at 0, then one at each later beat whose length (in quarter notes of its beat unit)
    gives another tempo. Nothing when a is not before b or the grid has fewer than two beats.
*/
void addExactGridTempoEvents (const MidiExportSongData& song, double a, double b, double c,
                              juce::MidiMessageSequence& sequence);

/** Converts the times from seconds to ticks (960 per quarter note), starting at the tempo and
    following the tempo events of the sequence.
*/
void toMidiTicks (juce::MidiMessageSequence& sequence, double bpm);

/** The "Ref Chords" track: the chords of [rangeStart, rangeEnd) as held notes on the channel, their
    tones from the C below middle C moved by baseNote semitones. The chord already sounding at
    rangeStart is held from there, and the last chord until rangeEnd.
*/
void addReferenceChordTrack (const std::vector<TimedText>& chords, double rangeStart, double rangeEnd, int channel,
                             int baseNote, juce::MidiMessageSequence& sequence);

/** Adds the source to the target, converts the target to ticks at the average tempo and removes its
    tempo events (every meta event when dropMetaEvents is set) except track names other than "meta".
*/
void prepareExportSequence (juce::MidiMessageSequence& target, const juce::MidiMessageSequence& source,
                            bool dropMetaEvents, double averageBpm);

/** The General MIDI program of a group's track by its name (any case): "bass" 34, "vocals" 5,
    "guitar" 28, "piano" 1; -1 (no program change) for any other.
*/
int midiProgramForStem (const juce::String& groupName);

/** The region start of an export: with the option "start at bar", beat 1 of the bar that holds a. */
double exportRegionStart (const MidiExportSongData& song, double a, int options);

/** The whole MIDI file of an export. */
juce::MidiFile buildNoteGroupMidiFile (const MidiExportSongData& song, const juce::MidiMessageSequence& noteSeconds,
                                       double a, double b, int options);
