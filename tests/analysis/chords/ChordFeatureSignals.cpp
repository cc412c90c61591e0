/*
 * Renders chords and progressions at 11025 Hz as sums of single notes. renderProgression joins the
 * buffers of renderChord, which calls addNote for the octaves of each note, and addNote adds a
 * sine or a resampled piano sample to the buffer it is given. Piano samples are decoded by zoneFor
 * on first use and kept for later notes.
 */
#include "analysis/chords/ChordFeatureSignals.h"

#include "audio/SynthSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace lyrevale::test
{
namespace chord_signals_detail
{
constexpr double rate = 11025.0;

struct DecodedZone
{
    std::vector<float> mono;
    double sampleRate = 44100.0;
    int rootNote = 60;
};

const DecodedZone& zoneFor (int note)
{
    // Lives until the program ends. A std::map leaves its elements in place when others are added,
    // so the references handed out stay valid.
    static std::map<juce::String, DecodedZone> decoded;
    const auto& table = SynthSamples::getPianoTable();
    const auto row =
        std::find_if (table.begin(), table.end(),
                      [note] (const SynthSampleRow& r) { return note >= r.lowestNote && note <= r.highestNote; });
    // A note outside the listed ranges uses the first row, and addNote transposes from that row's
    // root note.
    const auto& chosen = row != table.end() ? *row : table.front();

    auto& zone = decoded[chosen.name];
    // An empty mono buffer marks a zone that has not been decoded yet.
    if (zone.mono.empty())
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (chosen.data, chosen.dataSize, false), true));
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        zone.mono.assign ((size_t) buffer.getNumSamples(), 0.0f);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                zone.mono[(size_t) i] += buffer.getSample (c, i) / (float) buffer.getNumChannels();
        zone.sampleRate = reader->sampleRate;
        zone.rootNote = chosen.rootNote;
    }
    return zone;
}

void addNote (std::vector<double>& out, int note, ChordVoice voice, double cents, double gain)
{
    const double frequency = 440.0 * std::exp2 ((note - 69 + cents / 100.0) / 12.0);
    if (voice == ChordVoice::sine)
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += gain * std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate);
        return;
    }

    // Transposed by reading faster or slower, with linear interpolation; the sample is looped so a
    // long chord keeps sounding.
    const auto& zone = zoneFor (note);
    // At its root note a 44100 Hz sample advances 4 source values per output value, and 8 an
    // octave higher.
    const double step = zone.sampleRate / rate * std::exp2 ((note - zone.rootNote + cents / 100.0) / 12.0);
    // Looping over the first 60 percent leaves values behind the largest index, which the read of
    // index + 1 needs.
    const double length = (double) zone.mono.size() * 0.6;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double position = std::fmod ((double) i * step, length);
        const auto index = (size_t) position;
        const double fraction = position - (double) index;
        out[i] += gain * 2.0 * ((1.0 - fraction) * zone.mono[index] + fraction * zone.mono[index + 1]);
    }
}
} // namespace chord_signals_detail

std::vector<double> renderChord (const std::vector<int>& notes, ChordVoice voice, double seconds, double sharpCents)
{
    std::vector<double> out ((size_t) std::llround (seconds * chord_signals_detail::rate), 0.0);
    // MIDI 29 sounds in six octaves up to 89. MIDI 42 stops at 90 with five, because 102 is past
    // the limit.
    for (const int note : notes)
        for (int octave = 0; octave < 6; ++octave)
            if (note + 12 * octave < 100)
                chord_signals_detail::addNote (out, note + 12 * octave, voice, sharpCents, 0.04);
    return out;
}

std::vector<double> renderProgression (const std::vector<std::vector<int>>& chords, ChordVoice voice,
                                       double secondsEach)
{
    std::vector<double> song;
    for (const auto& chord : chords)
    {
        // The phases start again with each chord, and the length is rounded per chord: 0.5 s gives
        // 5513 samples.
        const auto part = renderChord (chord, voice, secondsEach);
        song.insert (song.end(), part.begin(), part.end());
    }
    return song;
}
} // namespace lyrevale::test
