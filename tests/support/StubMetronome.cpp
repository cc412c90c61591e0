/*
 * Takes the place of a real metronome by adding a constant to the rendered span and noting each
 * request. Beats and time signatures arrive by swap, and each swap counts as a resync.
 */
#include "support/StubMetronome.h"

namespace lyrevale::test
{
void StubMetronome::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    preparedBlockSize = samplesPerBlockExpected;
    preparedSampleRate = sampleRate;
}

void StubMetronome::render (juce::AudioBuffer<float>& buffer, int start, int count, double position, double speed)
{
    // Once the fixed array is full, further calls go unrecorded but still add their level.
    if (numRenderCalls < (int) renderCalls.size())
        renderCalls[(size_t) numRenderCalls++] = { start, count, position, speed, buffer.getNumChannels() };

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        for (int i = start; i < start + count; ++i)
            buffer.addSample (channel, i, level);
}

void StubMetronome::swapBeats (BeatTimings::Ptr& newBeats, BeatSamplePositions::Ptr& newPositions)
{
    // The caller gets the previous lists back, so nothing is freed here.
    std::swap (beats, newBeats);
    std::swap (beatPositions, newPositions);
    ++resyncCount;
}

void StubMetronome::swapTimeSignatures (std::unique_ptr<TimeSignatureList>& list)
{
    std::swap (timeSignatures, list);
    ++resyncCount;
}
} // namespace lyrevale::test
