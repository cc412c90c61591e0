/*
 * Renders chords as sums of sine partials, with noise ticks in some sections, and keeps the exact
 * chord times beside the samples. The constructor does all the rendering; the other methods only
 * read its result. A WAV file is made by copying the mono samples to two channels, the analysis
 * signal by sending such a file through the loader, and the beats from the song's length alone.
 */
#include "support/SynthesisedSong.h"

#include "jobs/AudioFileAnalysis.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace lyrevale::test
{
SynthesisedSong::SynthesisedSong (const juce::String& sectionLetters, double sampleRate)
    : rate (sampleRate)
{
    struct SectionStyle
    {
        std::vector<std::pair<int, bool>> chordRoots; // pitch class, minor
        int harmonics;
        double tickLevel;
    };
    // With one harmonic a note is a plain sine, and a tick level of 0 leaves the noise out. Six
    // harmonics with amplitudes falling as 1/h come close to a sawtooth.
    const SectionStyle styleA { { { 0, false }, { 5, false }, { 7, false }, { 0, false } }, 1, 0.0 };
    const SectionStyle styleB { { { 9, true }, { 2, true }, { 7, false }, { 0, false } }, 6, 0.25 };

    const auto samplesPerChord = (size_t) std::lround (secondsPerChord * rate);
    const auto ramp = (size_t) std::lround (0.01 * rate);
    // The fixed seed makes the ticks repeat from run to run.
    std::mt19937 noise (7);
    std::normal_distribution<double> gauss (0.0, 1.0);

    // The tick's noise is kept below 3 kHz, at the same power: white noise would spend most of it
    // above what the analysis hears (half of 11025 Hz), where the tick would be lost under the chords.
    const auto smoothing = std::exp (-juce::MathConstants<double>::twoPi * 3000.0 / rate);
    // The one-pole filter below cuts the variance of white noise to (1 - smoothing) / (1 +
    // smoothing); this gain is the square root of the inverse and restores it.
    const auto tickGain = std::sqrt ((1.0 + smoothing) / (1.0 - smoothing));
    double tickNoise = 0.0;

    for (const auto letter : sectionLetters)
    {
        // Any letter other than 'A' selects style B.
        const auto& style = letter == 'A' ? styleA : styleB;
        for (const auto& [root, minor] : style.chordRoots)
        {
            const auto first = samples.size();
            chords.push_back ({ (double) first / rate, (double) (first + samplesPerChord) / rate, root, minor });

            // Bass an octave below the triad, and the triad again an octave up.
            std::vector<int> notes { 36 + root, 48 + root, 48 + root + (minor ? 3 : 4), 48 + root + 7 };
            // For C major this gives 36, then 48, 52, 55, then 60, 64, 67: seven notes in all.
            for (const auto n : { 48 + root, 48 + root + (minor ? 3 : 4), 48 + root + 7 })
                notes.push_back (n + 12);

            std::vector<Partial> partials;
            for (const auto note : notes)
                for (int h = 1; h <= style.harmonics; ++h)
                    partials.push_back ({ midiNoteToHz (note, 440.0) * h, 0.09 / h });

            samples.resize (first + samplesPerChord, 0.0);
            for (const auto& p : partials)
            {
                const double step = juce::MathConstants<double>::twoPi * p.frequencyHz / rate;
                for (size_t i = 0; i < samplesPerChord; ++i)
                    samples[first + i] += p.amplitude * std::sin (step * (double) i);
            }

            for (size_t i = 0; i < samplesPerChord; ++i)
            {
                // The first and last samples of a chord become 0, since each chord starts its
                // sines at phase 0 and would otherwise click at the joint. The tick is added after
                // this fade, so it keeps its sharp onset.
                const auto fromEdge = std::min (i, samplesPerChord - 1 - i);
                if (fromEdge < ramp)
                    samples[first + i] *= (double) fromEdge / (double) ramp;

                // A short noise tick on every beat (four per chord).
                const auto inBeat = i % (samplesPerChord / 4);
                if (style.tickLevel > 0.0 && inBeat < (size_t) (0.03 * rate))
                {
                    tickNoise = (1.0 - smoothing) * gauss (noise) + smoothing * tickNoise;
                    samples[first + i] += style.tickLevel * tickGain * tickNoise
                                          * std::exp (-(double) inBeat / (0.006 * rate));
                }
            }
        }
    }

    double peak = 0.0;
    for (const auto v : samples)
        peak = std::max (peak, std::abs (v));
    // One factor scales the whole song, so the sections keep their relative loudness. A song of A
    // sections alone reaches at most 7 * 0.09 = 0.63 and stays as it is.
    if (peak > 0.85)
        for (auto& v : samples)
            v *= 0.85 / peak;
}

juce::Result SynthesisedSong::writeWav (const juce::File& file) const
{
    juce::AudioBuffer<float> buffer (2, (int) samples.size());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (float) samples[(size_t) i]);
    return writeAudioFile (file, buffer, rate);
}

std::shared_ptr<std::vector<double>> SynthesisedSong::loadAsAnalysisSignal() const
{
    const TemporaryFolder folder;
    const auto file = folder / "song.wav";
    std::shared_ptr<std::vector<double>> signal;
    // Loading is tried only after a successful write. The folder goes when the method returns, but
    // the signal is already in memory.
    if (writeWav (file).failed() || AudioFileAnalysis::loadAnalysisSignal (file, signal).failed())
        return nullptr;
    return signal;
}

std::shared_ptr<const std::vector<double>> SynthesisedSong::getBeats() const
{
    auto beats = std::make_shared<std::vector<double>>();
    // The small margin keeps rounding in the length from adding a beat at the very end: one
    // section of 8 seconds gives 16 beats, from 0 to 7.5.
    for (double t = 0.0; t < getSeconds() - 1.0e-9; t += 0.5)
        beats->push_back (t);
    return beats;
}
} // namespace lyrevale::test
