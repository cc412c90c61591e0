#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace lyrevale::test
{
struct MidiNoteSpan
{
    int pitch = 60;
    double start = 0.0, end = 0.5; ///< seconds at 120 BPM
};

/** Writes a one-track standard MIDI file (960 ticks a quarter, 120 BPM) holding the notes on
    channel 1, velocity 100; returns the file.
*/
inline juce::File writeMidiNotes (const juce::File& file, const std::vector<MidiNoteSpan>& notes)
{
    constexpr double ticksPerSecond = 960.0 * 2.0;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& note : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note.pitch, (juce::uint8) 100), note.start * ticksPerSecond);
        track.addEvent (juce::MidiMessage::noteOff (1, note.pitch), note.end * ticksPerSecond);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}
} // namespace lyrevale::test
