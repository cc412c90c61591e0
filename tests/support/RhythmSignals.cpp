/*
 * Synthesises drum loops and waltzes by adding short decaying sounds to a silent buffer, noting
 * the beat, downbeat and chord times along the way. Each maker first sizes the buffer from the
 * musical length, then places its sounds through addSound(), which turns seconds into sample
 * positions. The noted times are the computed seconds, not rounded to a sample. The drum noise
 * comes from one generator passed from hit to hit, so changing the order of the hits changes the
 * samples.
 */
#include "support/RhythmSignals.h"

#include "support/TestSignals.h"

#include <cmath>
#include <numbers>
#include <random>

namespace lyrevale::test
{
namespace rhythm_detail
{
constexpr double twoPi = 2.0 * std::numbers::pi;

/** Adds a sound to the buffer at a time: each sample of the sound function of the time since its start. */
template<typename SoundFunction>
void addSound (std::vector<double>& out, double sampleRate, double start, double length, SoundFunction&& sound)
{
    // At 44100 Hz a start of 0.5 s becomes sample 22050. The start must not be negative, because
    // the index is unsigned.
    const auto first = (size_t) std::llround (start * sampleRate);
    const auto count = (size_t) std::llround (length * sampleRate);

    // A sound that runs past the end of the buffer is cut there; the buffer never grows.
    for (size_t i = 0; i < count && first + i < out.size(); ++i)
        out[first + i] += sound ((double) i / sampleRate);
}

void addKick (std::vector<double>& out, double sampleRate, double start)
{
    // A sine falling from 150 Hz towards 50 Hz; its phase is the integral of the falling frequency.
    addSound (out, sampleRate, start, 0.3,
              [] (double t)
              {
                  // The slope of the phase gives the frequency: 50 + 100 = 150 Hz at the start,
                  // and about 87 Hz after 0.03 s, when the extra 100 Hz has fallen to 37.
                  const auto phase = twoPi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
                  return 0.9 * std::exp (-t / 0.08) * std::sin (phase);
              });
}

void addSnare (std::vector<double>& out, double sampleRate, double start, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    addSound (out, sampleRate, start, 0.2,
              [&] (double t) {
                  return 0.45 * std::exp (-t / 0.05) * noise (random) +
                         0.3 * std::exp (-t / 0.04) * std::sin (twoPi * 190.0 * t);
              });
}

void addHiHat (std::vector<double>& out, double sampleRate, double start, std::mt19937& random)
{
    // Differenced noise: mostly high frequencies.
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    // Carried from one sample to the next, so the function relies on addSound() calling it once
    // per sample in order.
    double previous = 0.0;
    addSound (out, sampleRate, start, 0.05,
              [&] (double t)
              {
                  const auto n = noise (random);
                  const auto high = n - previous;
                  previous = n;
                  return 0.12 * std::exp (-t / 0.015) * high;
              });
}

/** A harmonic note with a 3 ms attack and an exponential decay. */
void addNote (std::vector<double>& out, double sampleRate, double start, int midiNote, double gain, double decay)
{
    const auto partials = makeHarmonicNote (midiNoteToHz (midiNote, 440.0), 6, gain);
    // After four decay times the level is down to about 2 percent, so the end of the note makes
    // hardly any step.
    addSound (out, sampleRate, start, 4.0 * decay,
              [&] (double t)
              {
                  double v = 0.0;
                  for (const auto& p : partials)
                      v += p.amplitude * std::sin (twoPi * p.frequencyHz * t);
                  return v * std::min (1.0, t / 0.003) * std::exp (-t / decay);
              });
}

std::vector<double> silence (double sampleRate, double seconds)
{
    return std::vector<double> ((size_t) std::llround (sampleRate * seconds), 0.0);
}
} // namespace rhythm_detail

RhythmAudio makeDrumLoop (double bpm, int numBars, double sampleRate, double firstDownbeat)
{
    using namespace rhythm_detail;

    const auto beat = 60.0 / bpm;
    RhythmAudio audio;
    audio.samples = silence (sampleRate, firstDownbeat + numBars * 4 * beat + 1.0);
    // The seed fixes the generator's sequence, but the distributions that use it are left to the
    // standard library, so exact samples can differ between libraries.
    std::mt19937 random (20240607u);

    for (int bar = 0; bar < numBars; ++bar)
    {
        for (int b = 0; b < 4; ++b)
        {
            const auto t = firstDownbeat + (bar * 4 + b) * beat;
            audio.beats.push_back (t);

            if (b == 0)
                audio.downbeats.push_back (t);

            if (b % 2 == 0)
                addKick (audio.samples, sampleRate, t);
            else
                addSnare (audio.samples, sampleRate, t, random);

            addHiHat (audio.samples, sampleRate, t, random);
            addHiHat (audio.samples, sampleRate, t + 0.5 * beat, random);
        }
    }

    return audio;
}

RhythmAudio makeWaltz (double bpm, int numBars, double sampleRate, double start, int pickupBeats)
{
    using namespace rhythm_detail;

    struct Chord
    {
        int root;
        bool minor;
    };
    // C, F, G, C, Am, Dm, G, C with the bass in octave 2 and the chord around middle C.
    const Chord progression[] = { { 48, false }, { 53, false }, { 55, false }, { 48, false },
                                  { 57, true },  { 50, true },  { 55, false }, { 48, false } };

    const auto addChord = [] (std::vector<double>& out, double rate, double t, const Chord& chord)
    {
        // Root, third and fifth, an octave above the given root: C at 48 gives 60, 64 and 67, and
        // A minor at 57 gives 69, 72 and 76.
        for (const auto interval : { 12, chord.minor ? 15 : 16, 19 })
            addNote (out, rate, t, chord.root + interval, 0.15, 0.15);
    };

    const auto beat = 60.0 / bpm;
    // At 120 bpm, a start of 0.5 s with two pickup beats puts the first downbeat at 1.5 s.
    const auto firstDownbeat = start + pickupBeats * beat;
    RhythmAudio audio;
    audio.samples = silence (sampleRate, firstDownbeat + numBars * 3 * beat + 1.0);

    // Pickup beats count as beats but not as downbeats. The first bar notes its own chord change
    // afterwards, although it has the same C harmony as the pickup.
    for (int b = 0; b < pickupBeats; ++b)
    {
        const auto t = start + b * beat;
        audio.beats.push_back (t);
        addChord (audio.samples, sampleRate, t, progression[7]);

        if (b == 0)
            audio.chordChanges.push_back (t);
    }

    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto& chord = progression[bar % 8];
        const auto downbeat = firstDownbeat + bar * 3 * beat;
        audio.downbeats.push_back (downbeat);
        audio.chordChanges.push_back (downbeat);

        for (int b = 0; b < 3; ++b)
        {
            const auto t = downbeat + b * beat;
            audio.beats.push_back (t);

            // The bass sounds for 2 s (four times its decay), so at 120 bpm, where a bar lasts 1.5
            // s, it still rings faintly into the next bar.
            if (b == 0)
                addNote (audio.samples, sampleRate, t, chord.root - 12, 0.5, 0.5);
            else
                addChord (audio.samples, sampleRate, t, chord);
        }
    }

    return audio;
}
} // namespace lyrevale::test
