#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** The shared sample store of a song's audio, of a stem or of a video's soundtrack.

    Everything that plays, analyses or draws the audio holds a reference instead of a copy. The
    buffer has its full length from the start; `numSamplesLoaded` says how many samples from the
    beginning are valid in every channel. One writer (the loader) raises that count with an atomic
    exchange after writing the samples below it and never touches them again, so readers on any
    thread may use every sample below the count they read.
*/
class ReferenceCountedBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReferenceCountedBuffer>;

    /** Owning form: allocates numChannels × numSamples without clearing them. Throws std::bad_alloc
        when the memory cannot be had.
    */
    ReferenceCountedBuffer (const juce::String& name, double sampleRate, int numChannels, int numSamples,
                            int initialNumSamplesLoaded);

    /** Owning form over samples that are complete already: takes over the storage of `samples`
        (left empty) without copying; every sample counts as loaded.
    */
    ReferenceCountedBuffer (const juce::String& name, double sampleRate, juce::AudioBuffer<float>&& samples);

    /** Referring form: two planar channels of numSamples each in one shared vector (channel 0 in
        the first numSamples floats, channel 1 in the next), viewed without copying and kept alive
        as long as this buffer. A vector too short for two channels of numSamples is viewed at the
        length it can hold.
    */
    ReferenceCountedBuffer (const juce::String& name, double sampleRate,
                            std::shared_ptr<std::vector<float>> planarStereo, int numSamples);

    ~ReferenceCountedBuffer() override;

    int getNumChannels() const noexcept { return audio.getNumChannels(); }

    /** The full length in samples, loaded or not. */
    int getNumSamples() const noexcept { return audio.getNumSamples(); }

    /** The count of valid samples; any thread. */
    int getNumSamplesLoaded() const noexcept { return numSamplesLoaded.load (std::memory_order_acquire); }

    /** Publishes a new count of valid samples after they were written; the loader's thread only. */
    void publishNumSamplesLoaded (int count) noexcept
    {
        numSamplesLoaded.exchange (juce::jlimit (0, getNumSamples(), count), std::memory_order_acq_rel);
    }

    juce::String name;
    double sampleRate = 0.0;
    std::atomic<int> numSamplesLoaded { 0 };
    float* externalChannels[2] = { nullptr, nullptr };
    std::shared_ptr<std::vector<float>> externalData;
    juce::AudioBuffer<float> audio;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceCountedBuffer)
};
