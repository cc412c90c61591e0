#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** A short song made for the analysis jobs: 120 beats per minute, one chord per bar of four beats,
    and sections of four bars that differ in timbre and harmony. Section A plays C, F, G, C as soft
    sine tones; section B plays A minor, D minor, G, C as bright sawtooth tones over a soft noise
    tick (below 3 kHz) on every beat. Every chord has its root as a bass note an octave below the
    triad.
*/
struct SynthesisedSong
{
    /** One chord: its start and end in seconds, its root's pitch class and whether it is minor. */
    struct Chord
    {
        double start = 0.0, end = 0.0;
        int root = 0;
        bool minor = false;
    };

    /** Renders the sections given as letters ("ABAB"), mono at the given rate, peak below 0.9. */
    explicit SynthesisedSong (const juce::String& sectionLetters, double sampleRate = 44100.0);

    /** Writes the song as a 16-bit stereo WAV file. */
    juce::Result writeWav (const juce::File& file) const;

    /** The song as a new song gets it: written as "song.wav" in a temporary folder and read back
        through the song loader into the analysis signal (mono, 11025 Hz). Null when that fails.
    */
    std::shared_ptr<std::vector<double>> loadAsAnalysisSignal() const;

    /** The beat times in seconds, one every half second from 0 to the end. */
    std::shared_ptr<const std::vector<double>> getBeats() const;

    double getSeconds() const { return (double) samples.size() / rate; }

    static constexpr double secondsPerChord = 2.0;
    static constexpr int chordsPerSection = 4;
    static constexpr double secondsPerSection = secondsPerChord * chordsPerSection;

    double rate;
    std::vector<double> samples;
    std::vector<Chord> chords;
};
} // namespace lyrevale::test
