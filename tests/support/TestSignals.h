#pragma once

#include <vector>

namespace lyrevale::test
{
/** One partial of a synthesised tone: frequency in Hz and peak amplitude. */
struct Partial
{
    double frequencyHz = 440.0;
    double amplitude = 1.0;
};

/** A sum of sines (each starting at phase 0) sampled at the given rate. */
std::vector<double> makeTone (const std::vector<Partial>& partials, double sampleRate, double seconds);

/** A single sine of the given frequency and peak amplitude. */
std::vector<double> makeSine (double frequencyHz, double sampleRate, double seconds, double amplitude = 1.0);

/** A harmonic note: partials at 1, 2, 3 … times the fundamental with amplitudes 1, 1/2, 1/3 …, scaled by gain. */
std::vector<Partial> makeHarmonicNote (double fundamentalHz, int harmonicCount, double gain = 1.0);

/** Equal-tempered frequency of a MIDI note for a given A4 (MIDI note 69). */
double midiNoteToHz (int midiNote, double a4Hz);

/** Gaussian white noise of the given standard deviation, the same for the same seed. */
std::vector<double> makeNoise (size_t count, unsigned seed, double deviation);

/** A click track: a short decaying noise burst (seeded, so always the same) every 60/bpm seconds,
    the first one at firstClickSeconds. */
std::vector<double> makeClickTrack (double bpm, double sampleRate, double seconds, double firstClickSeconds = 0.5);

/** The same clicks at the given times (seconds, ascending), for tempo changes and irregular rhythms. */
std::vector<double> makeClicks (const std::vector<double>& clickSeconds, double sampleRate, double seconds);
} // namespace lyrevale::test
