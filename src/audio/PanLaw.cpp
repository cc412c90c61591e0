#include "audio/PanLaw.h"

#include <juce_audio_basics/juce_audio_basics.h>

void applyPanGain (float* const* channels, int numChannels, int numSamples, float pan, float gain, int mode) noexcept
{
    if (numChannels < 2 || numSamples <= 0)
        return;

    const auto p = std::isnan (pan) ? -1.0f : juce::jlimit (-1.0f, 1.0f, pan);
    auto* left = channels[0];
    auto* right = channels[1];

    if (mode == (int) PanMode::balance)
    {
        const auto leftGain = p > 0.0f ? gain * (1.0f - p) : gain;
        const auto rightGain = p < 0.0f ? gain * (1.0f + p) : gain;

        if (leftGain != 1.0f)
            juce::FloatVectorOperations::multiply (left, leftGain, numSamples);
        if (rightGain != 1.0f)
            juce::FloatVectorOperations::multiply (right, rightGain, numSamples);
        return;
    }

    // Each output channel is a mix of both inputs: the left input's share follows the position on
    // the left half of the range, the right input's on the right half.
    const auto [l0, l1] = panGainFactors (p >= 0.0f ? p - 1.0f : -1.0f, gain);
    const auto [r0, r1] = panGainFactors (p >= 0.0f ? 1.0f : p + 1.0f, gain);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        left[i] = l0 * l + r0 * r;
        right[i] = l1 * l + r1 * r;
    }
}

void applyPanGain (juce::AudioBuffer<float>& block, float pan, float gain, int mode) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    applyPanGain (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), pan, gain, mode);
}
