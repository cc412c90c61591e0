#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One sample zone of an instrument: where its audio is, the note it sounds at its own pitch, the
    notes it plays and its envelope times.
*/
struct SynthSampleRow
{
    juce::String name;

    /** Embedded audio (any format the format manager reads); dataSize 0 means the row names a WAV
        file instead.
    */
    const void* data = nullptr;
    size_t dataSize = 0;
    juce::String filePath;

    int rootNote = 60;
    int lowestNote = 0;
    int highestNote = 127;

    float attackSeconds = 0.0f;
    float releaseSeconds = 0.0f;

    bool isEmbedded() const noexcept { return dataSize > 0; }
};

using SynthSampleTable = std::vector<SynthSampleRow>;

/** The built-in sample sets: the piano (four zones rooted on F#, stereo) and the drum kit (nine
    General MIDI drums, each on its own note), both made by the build from a General MIDI sound
    font and embedded in the program.
*/
class SynthSamples
{
public:
    static const SynthSampleTable& getPianoTable();
    static const SynthSampleTable& getDrumTable();

    /** True for the instrument name "drums", in any case. */
    static bool isDrumInstrument (const juce::String& instrumentName);

    /** The drum table for "drums" (any case); the piano for "piano", "vocals", an empty name and
        every other name.
    */
    static const SynthSampleTable& getTableForInstrument (const juce::String& instrumentName);

    /** The notes an instrument plays: from the lowest note of its table to one past its highest. */
    static juce::Range<int> getInstrumentRange (const juce::String& instrumentName);

    /** The notes of a table: from its lowest note to one past its highest (empty for no rows). */
    static juce::Range<int> getNoteRange (const SynthSampleTable& table);
};
