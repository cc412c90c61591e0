/*
 * Reports where sounds begin in one channel by counting the exactly zero samples before each loud
 * one.
 */
#include "support/ClickDetection.h"

#include <cmath>

namespace lyrevale::test
{
std::vector<DetectedClick> findClicks (const juce::AudioBuffer<float>& buffer, int channel, float threshold,
                                       int quietSamples)
{
    std::vector<DetectedClick> clicks;
    const auto* samples = buffer.getReadPointer (channel);
    // Starts as a full run, so a click on sample 0 counts.
    int silentRun = quietSamples;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = samples[i];
        if (std::abs (value) > threshold && silentRun >= quietSamples)
            clicks.push_back ({ i, value });

        // Quiet nonzero samples also reset the run, so a fade-in across the threshold is not
        // reported.
        silentRun = value == 0.0f ? silentRun + 1 : 0;
    }

    return clicks;
}

std::vector<int> clickOffsets (const std::vector<DetectedClick>& clicks)
{
    std::vector<int> offsets;
    for (const auto& click : clicks)
        offsets.push_back (click.offset);
    return offsets;
}
} // namespace lyrevale::test
