#include "transcription/MidiFileWriter.h"

#include "analysis/sections/files/FileReplacement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
struct KeyRow
{
    const char* name;
    int fifths;
};

// Major keys from seven flats to seven sharps, then the minor keys in the same order.
constexpr std::array<KeyRow, 30> keyRows { {
    { "Cb", -7 }, { "Gb", -6 }, { "Db", -5 }, { "Ab", -4 }, { "Eb", -3 }, { "Bb", -2 }, { "F", -1 }, { "C", 0 },
    { "G", 1 },   { "D", 2 },   { "A", 3 },   { "E", 4 },   { "B", 5 },   { "F#", 6 }, { "C#", 7 },
    { "Abm", -7 }, { "Ebm", -6 }, { "Bbm", -5 }, { "Fm", -4 }, { "Cm", -3 }, { "Gm", -2 }, { "Dm", -1 },
    { "Am", 0 },   { "Em", 1 },   { "Bm", 2 },   { "F#m", 3 }, { "C#m", 4 }, { "G#m", 5 }, { "D#m", 6 },
    { "A#m", 7 },
} };

constexpr size_t firstMinorRow = 15;

// A bend sample is a third of a semitone, in single precision as the decoder stores it.
constexpr float semitonesPerBendStep = 0.33333334f;

constexpr int midiChannel = 1;
} // namespace

KeySignature keyNameToFifths (const std::string& keyName)
{
    const bool minor = !keyName.empty() && keyName.back() == 'm';
    for (size_t row = minor ? firstMinorRow : 0; row < keyRows.size(); ++row)
        if (keyName == keyRows[row].name)
            return { keyRows[row].fifths, minor };
    return {};
}

int pitchWheelPositionForSemitones (float semitones) noexcept
{
    // Beyond two semitones the wheel cannot follow; the bend stops at its end.
    const float bend = std::isfinite (semitones) ? std::clamp (semitones, -2.0f, 2.0f) : 0.0f;
    const float position = bend > 0.0f ? juce::jmap (bend, 0.0f, 2.0f, 8192.0f, 16383.0f)
                                       : juce::jmap (bend, -2.0f, 0.0f, 0.0f, 8192.0f);
    return std::clamp ((int) position, 0, 16383);
}

std::shared_ptr<juce::MidiMessageSequence> createMidiTrackFromNotes (const juce::String& trackName,
                                                                     const NoteEventList& notes, double frameSeconds,
                                                                     double timeOffset, bool withPitchBends,
                                                                     int noteOffset, double rangeStart,
                                                                     double rangeEnd, int program)
{
    auto track = std::make_shared<juce::MidiMessageSequence>();
    if (trackName.isNotEmpty())
        track->addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0);
    if (program > 0)
        track->addEvent (juce::MidiMessage::programChange (midiChannel, std::clamp (program, 0, 127)), timeOffset);

    float lastBend = 0.0f;
    for (const auto& pointer : notes.events)
    {
        const auto& note = *pointer;
        const double s = note.startTime;
        const double e = note.endTime;
        if (s >= rangeEnd || e < rangeStart)
            continue;
        const int number = note.pitch + noteOffset;
        if (number < 0 || number > 127)
            continue;

        const double r0 = s >= rangeStart ? std::min (s, rangeEnd) - rangeStart : 0.0;
        const double r1 = std::min (e, rangeEnd) - rangeStart;

        // A note-on of velocity 0 is a note-off to every reader, so the quietest note keeps 1.
        const auto velocity = (juce::uint8) std::clamp ((int) std::lround (note.velocity * 127.0f), 1, 127);
        track->addEvent (juce::MidiMessage::noteOn (midiChannel, number, velocity), r0 + timeOffset);

        if (withPitchBends)
        {
            if (note.pitchBends.empty())
            {
                if (lastBend != 0.0f)
                {
                    lastBend = 0.0f;
                    track->addEvent (juce::MidiMessage::pitchWheel (midiChannel, 8192), r0 + timeOffset);
                }
            }
            else
            {
                for (size_t i = 0; i < note.pitchBends.size(); ++i)
                {
                    const double t = (double) i * frameSeconds + s - rangeStart;
                    if (t > r1)
                        break;
                    if (t < r0)
                        continue;
                    lastBend = (float) note.pitchBends[i] * semitonesPerBendStep;
                    track->addEvent (
                        juce::MidiMessage::pitchWheel (midiChannel, pitchWheelPositionForSemitones (lastBend)),
                        t + timeOffset);
                }
            }
        }

        track->addEvent (juce::MidiMessage::noteOff (midiChannel, number, (juce::uint8) 0), r1 + timeOffset);
    }

    // Every addition went in after the events of equal or earlier time, so the track is in time
    // order already; only the note pairs are linked.
    track->updateMatchedPairs();
    return track;
}

bool writeMidiFile (const juce::File& file, juce::MidiFile& midi)
{
    midi.setTicksPerQuarterNote (MidiFileFormat::ticksPerQuarterNote);
    if (!file.getParentDirectory().isDirectory() || file.isDirectory())
        return false;

    // Written beside the target and moved over it only when complete: a failed or cut-short write
    // leaves the previous file as it was.
    juce::MemoryOutputStream bytes;
    if (!midi.writeTo (bytes, 1))
        return false;
    return replaceFileWithBytes (file, bytes.getData(), bytes.getDataSize());
}

bool writeMidiFile (const juce::File& file, juce::MidiFile&& midi)
{
    return writeMidiFile (file, midi);
}

bool writeMidiTrackFile (const juce::File& file, const juce::MidiMessageSequence& track)
{
    juce::MidiFile midi;
    midi.addTrack (track);
    return writeMidiFile (file, midi);
}
