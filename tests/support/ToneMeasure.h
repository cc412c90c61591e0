#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lyrevale::test
{
/** The peak amplitude of the sine component at a frequency in a span of samples (a Goertzel
    filter over a Hann window): about 1.0 for a full-scale sine of that frequency, near 0 when the
    frequency is absent. Spans of a few thousand samples tell semitones apart above 100 Hz.
*/
double measureToneAmplitude (const float* samples, int numSamples, double frequencyHz, double sampleRate);

/** The same over one channel of a buffer, from a start sample to the buffer's end. */
double measureToneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int startSample, double frequencyHz,
                             double sampleRate);
} // namespace lyrevale::test
