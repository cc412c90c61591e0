#pragma once

#include "audio/AudioMinMaxSupplier.h"
#include "audio/MemoryBackedSource.h"
#include "audio/ProgressableAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"

#include <atomic>

/** Plays a ReferenceCountedBuffer from memory, also while it is still loading, and supplies its
    waveform minima and maxima.

    Playback never waits for loading: past the loaded count it plays silence and does not advance,
    so playback that runs ahead of the loader stands at the loaded end until more arrives. Seeks
    may come from any thread; the rendering thread takes a pending seek over at the start of its
    next block, so a seek never tears a block. Looping is the processor's business: this source
    never loops. Held by std::shared_ptr.
*/
class ProgressableMemoryAudioSource : public ProgressableAudioSource,
                                      public AudioMinMaxSupplier<float>,
                                      public MemoryBackedSource
{
public:
    /** sampleRate 0 means the buffer's own rate. */
    ProgressableMemoryAudioSource (ReferenceCountedBuffer::Ptr buffer, double sampleRate);
    ~ProgressableMemoryAudioSource() override;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    /** Audio thread: copies what is loaded from the read position, clears the rest of the block.
        No allocation, lock or wait.
    */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Any thread: requests a position, limited to 0 … total length, taken over by the next block. */
    void setNextReadPosition (juce::int64 newPosition) override;

    /** The pending position while one waits, else the position after the last block. */
    juce::int64 getNextReadPosition() const override;

    /** The buffer's full length, loaded or not. */
    juce::int64 getTotalLength() const override;

    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    juce::int64 getAvailableLength() const override;
    double getSampleRate() const override { return sampleRate; }
    int getNumChannels() const override;
    float getLengthInSeconds() const override;

    /** The minimum and maximum of the loaded samples of a span of one channel; (0, 0) for an empty
        span, a span beyond what is loaded, a channel the buffer lacks or a buffer marked clear.
    */
    juce::Range<float> getMinMax (int channel, int startSample, int numSamples) const override;

    const ReferenceCountedBuffer::Ptr& getBuffer() const noexcept { return buffer; }

    std::unique_ptr<juce::PositionableAudioSource> createIndependentReader() const override;

private:
    ReferenceCountedBuffer::Ptr buffer;
    double sampleRate = 0.0;
    std::atomic<int> pendingReadPosition { -1 };
    std::atomic<int> publishedReadPosition { 0 };
    int readPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressableMemoryAudioSource)
};
