/*
 * Makes audio buffers with predictable contents, so a misplaced sample shows in its value.
 */
#include "support/TestAudioBuffers.h"

namespace lyrevale::test
{
ReferenceCountedBuffer::Ptr makeNumberedBuffer (int numChannels, int length, int loaded)
{
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("allAudio", 44100.0, numChannels, length, 0);
    // Sample 5 of channel 1 holds 2005. Values stay distinct between channels up to a length of
    // 1000.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer->audio.setSample (ch, i, (float) ((ch + 1) * 1000 + i));
    // The whole length is filled, whatever count is published as loaded.
    buffer->publishNumSamplesLoaded (loaded);
    return buffer;
}

juce::AudioBuffer<float> makeFilledBlock (int numChannels, int length, float value)
{
    juce::AudioBuffer<float> block (numChannels, length);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, length);
    return block;
}
} // namespace lyrevale::test
