/*
 * Measures how strong one frequency is in a span of samples by a two-state recurrence over
 * windowed input, whose last two states give the magnitude. The buffer overload forwards to the
 * pointer one.
 */
#include "support/ToneMeasure.h"

#include <cmath>
#include <numbers>

namespace lyrevale::test
{
double measureToneAmplitude (const float* samples, int numSamples, double frequencyHz, double sampleRate)
{
    // One sample would make the window's divisor, numSamples - 1, zero.
    if (numSamples < 2)
        return 0.0;

    const auto omega = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const auto coefficient = 2.0 * std::cos (omega);
    double previous = 0.0, beforePrevious = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (numSamples - 1));
        windowSum += window;
        const auto current = samples[i] * window + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    const auto real = previous - beforePrevious * std::cos (omega);
    const auto imaginary = beforePrevious * std::sin (omega);
    // A sine of amplitude A ends with a magnitude near A × windowSum / 2, hence the factor 2 and
    // the division.
    return 2.0 * std::sqrt (real * real + imaginary * imaginary) / windowSum;
}

double measureToneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int startSample, double frequencyHz,
                             double sampleRate)
{
    return measureToneAmplitude (buffer.getReadPointer (channel, startSample), buffer.getNumSamples() - startSample,
                                 frequencyHz, sampleRate);
}
} // namespace lyrevale::test
