/*
 * Converts tempos between BPM and percent of the song's tempo, and derives the trainer's increment
 * from a loop count.
 */
#include "ui/tools/PhraseTrainerValues.h"

#include <juce_core/juce_core.h>

float PhraseTrainerValues::percentToBpm (float percent, double songTempo)
{
    return (float) (percent * 0.01f * songTempo);
}

int PhraseTrainerValues::bpmToPercent (double bpm, double songTempo)
{
    if (!(songTempo > 0.0))
        return 0;

    return juce::roundToInt (bpm * 100.0 / songTempo);
}

std::optional<float> PhraseTrainerValues::incrementForLoops (float start, float end, float loops)
{
    const auto minimumLoops = end <= start ? 1 : 2;
    // Five loops from 100 to 120 BPM have four steps between them, so the increment is 5.
    const auto steps = juce::jmax ((int) loops, minimumLoops) - 1;

    if (steps == 0)
        return std::nullopt;

    return (end - start) / (float) steps;
}
