#pragma once

#include "audio/AudioMinMaxSupplier.h"
#include "audio/MemoryBackedSource.h"
#include "audio/ReferenceCountedBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Plays one channel of a shared buffer (or two, on output channels 0 and 1) without copying it:
    how a file with more than two channels becomes one track per channel.

    Reads never go past the buffer's loaded samples; what lies beyond is silence. A one-channel
    source plays on both sides of a stereo output. Rendering allocates nothing, takes no lock and
    writes no log line; seeks may come from another thread.
*/
class AudioBufferChannelAsAudioSource : public juce::PositionableAudioSource,
                                        public AudioMinMaxSupplier<float>,
                                        public MemoryBackedSource
{
public:
    /** secondChannel -1: none. */
    AudioBufferChannelAsAudioSource (ReferenceCountedBuffer::Ptr buffer, int channel, int secondChannel = -1);

    /** Rewinds to the start. */
    void prepareToPlay (int, double) override { readPosition = 0; }
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** 0 … the buffer's length. */
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override { return readPosition.load(); }
    juce::int64 getTotalLength() const override { return buffer->getNumSamples(); }
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    juce::int64 getAvailableLength() const override { return getTotalLength(); }

    /** Channel c of this source is the buffer's channel `channel` + c; (0, 0) for a buffer marked
        clear or a span outside it.
    */
    juce::Range<float> getMinMax (int channel, int startSample, int numSamples) const override;

    std::unique_ptr<juce::PositionableAudioSource> createIndependentReader() const override;

    int getChannel() const noexcept { return channel; }
    int getSecondChannel() const noexcept { return secondChannel; }

private:
    const int channel;
    const int secondChannel;
    ReferenceCountedBuffer::Ptr buffer;
    std::atomic<int> readPosition { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioBufferChannelAsAudioSource)
};
