#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>
#include <random>

/** The five-minute song of the benchmarks that analyse a whole song or start the program with one. */
namespace five_minute_chord_song
{
constexpr double rate = 44100.0;
constexpr int seconds = 300;

/** Five minutes at 120 BPM: a chord of harmonic tones per bar (C F G Am, then Dm G C C in the
    second half of every 32 bars) over a seeded noise click on each beat, as a 16-bit stereo WAV.
*/
inline juce::File write (const juce::File& file, int songSeconds = seconds)
{
    const int length = (int) rate * songSeconds;
    juce::AudioBuffer<float> song (2, length);
    song.clear();
    const int roots[] { 48, 53, 55, 57, 50, 55, 48, 48 };
    const bool minor[] { false, false, false, true, true, false, false, false };
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 1.0f);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const int bar = (int) (t / 2.0);
        const int chord = (bar % 4) + ((bar / 16) % 2) * 4;
        double v = 0.0;
        for (int interval : { 0, minor[chord] ? 3 : 4, 7, 12 })
        {
            const double f0 = 440.0 * std::exp2 ((roots[chord] + interval - 69) / 12.0);
            for (int h = 1; h <= 3; ++h)
                v += 0.05 / h * std::sin (2.0 * std::numbers::pi * f0 * h * t);
        }
        const double sinceBeat = std::fmod (t, 0.5);
        if (sinceBeat < 0.02)
            v += 0.25 * noise (random) * std::exp (-sinceBeat / 0.004);
        song.setSample (0, i, (float) v);
        song.setSample (1, i, (float) v);
    }

    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (song, 0, length);
    return file;
}
} // namespace five_minute_chord_song
