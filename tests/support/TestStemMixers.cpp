/*
 * Builds in-memory stems with constant sample values and a mixer over them, then pulls single
 * blocks from that mixer. Because each stem has a known level, a test can work out from the mixed
 * samples which stems took part.
 */
#include "support/TestStemMixers.h"

namespace lyrevale::test
{
std::shared_ptr<ProgressableMemoryAudioSource> makeConstantSource (int numChannels, int length, float value)
{
    // Passing the length twice publishes the whole buffer as loaded from the start. With a value
    // of 0.5, channel 0 holds 0.5 and channel 1 holds 1.5.
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("stem", 44100.0, numChannels, length, length);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer->audio.getWritePointer (ch), value + (float) ch, length);
    return std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);
}

std::shared_ptr<MultiMixer> makeNamedStemMixer (const juce::StringArray& names, int length)
{
    std::vector<MultiMixer::SourcePtr> sources;
    for (int i = 0; i < names.size(); ++i)
    {
        // The first track holds 0.1, the second 0.2 and the third 0.3; levels pass 1.0 from the
        // eleventh track on.
        const auto level = 0.1f * (float) (i + 1);
        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer (names[i], 44100.0, 2, length, length);
        buffer->audio.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer->audio.getWritePointer (ch), level, length);
        sources.push_back (std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0));
    }

    auto mixer = std::make_shared<MultiMixer> (44100.0);
    mixer->setTrackBuffers (std::move (sources), std::vector<int> ((size_t) names.size(), 2));
    for (int i = 0; i < names.size(); ++i)
        mixer->setTrackName (i, names[i]);
    mixer->prepareToPlay (256, 44100.0);
    return mixer;
}

juce::AudioBuffer<float> mixOneBlock (MultiMixer& mixer, int numChannels, int length)
{
    // A new AudioBuffer has undefined contents, so it is cleared to make anything the mixer leaves
    // untouched read as silence.
    juce::AudioBuffer<float> out (numChannels, length);
    out.clear();
    mixer.mixNextBlock (juce::AudioSourceChannelInfo (out));
    return out;
}
} // namespace lyrevale::test
