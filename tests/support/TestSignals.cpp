/*
 * Synthesises mono test signals as vectors of doubles: sums of sines, noise and click tracks. The
 * simpler makers build on the general ones, a sine being a tone of one partial and a steady click
 * track a list of evenly spaced times. Random parts use seeded generators, so repeated calls with
 * the same arguments give the same samples.
 */
#include "support/TestSignals.h"

#include <cmath>
#include <numbers>
#include <random>

namespace lyrevale::test
{
std::vector<double> makeTone (const std::vector<Partial>& partials, double sampleRate, double seconds)
{
    std::vector<double> samples ((size_t) std::llround (sampleRate * seconds), 0.0);

    for (const auto& partial : partials)
    {
        const auto step = 2.0 * std::numbers::pi * partial.frequencyHz / sampleRate;
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] += partial.amplitude * std::sin (step * (double) i);
    }

    return samples;
}

std::vector<double> makeSine (double frequencyHz, double sampleRate, double seconds, double amplitude)
{
    return makeTone ({ { frequencyHz, amplitude } }, sampleRate, seconds);
}

std::vector<Partial> makeHarmonicNote (double fundamentalHz, int harmonicCount, double gain)
{
    std::vector<Partial> partials;
    // A 100 Hz fundamental with gain 1 gives 100 Hz at 1, 200 Hz at 0.5 and 300 Hz at a third.
    for (int h = 1; h <= harmonicCount; ++h)
        partials.push_back ({ fundamentalHz * h, gain / h });
    return partials;
}

double midiNoteToHz (int midiNote, double a4Hz)
{
    // Twelve semitones double the frequency: note 60 with A4 at 440 Hz is 440 * 2^(-9/12), about
    // 261.6 Hz.
    return a4Hz * std::pow (2.0, (midiNote - 69) / 12.0);
}

std::vector<double> makeNoise (size_t count, unsigned seed, double deviation)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, deviation);
    std::vector<double> samples (count);
    for (auto& s : samples)
        s = normal (random);
    return samples;
}

std::vector<double> makeClickTrack (double bpm, double sampleRate, double seconds, double firstClickSeconds)
{
    std::vector<double> clickSeconds;
    // The tempo must be positive, as a negative one would step backwards and never reach the end.
    // At 120 BPM, 2 s with the first click at 0.5 s gives clicks at 0.5, 1.0 and 1.5 s.
    for (auto start = firstClickSeconds; start < seconds; start += 60.0 / bpm)
        clickSeconds.push_back (start);
    return makeClicks (clickSeconds, sampleRate, seconds);
}

std::vector<double> makeClicks (const std::vector<double>& clickSeconds, double sampleRate, double seconds)
{
    std::vector<double> samples ((size_t) std::llround (sampleRate * seconds), 0.0);
    std::mt19937 random (20240601u);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    const auto clickLength = (size_t) std::llround (0.02 * sampleRate);

    for (const auto start : clickSeconds)
    {
        const auto first = (size_t) std::llround (start * sampleRate);
        // Each burst lasts 20 ms and decays with a 3 ms time constant, ending near 0.1 % of its
        // initial level. Samples are assigned, not added, so a click closer than 20 ms overwrites
        // the tail of the one before, and the last burst is cut at the end of the signal.
        for (size_t i = 0; i < clickLength && first + i < samples.size(); ++i)
            samples[first + i] = noise (random) * std::exp (-(double) i / (0.003 * sampleRate));
    }

    return samples;
}
} // namespace lyrevale::test
