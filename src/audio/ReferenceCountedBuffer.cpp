/*
 * Builds a sample store in one of three ways: fresh memory, storage moved in from another buffer,
 * or a view onto a shared vector. Beside the stores it keeps a table of claimed lengths, keyed by
 * buffer address and guarded by one lock. An entry lasts until its buffer's destructor removes it.
 */
#include "audio/ReferenceCountedBuffer.h"

#include "audio/ClaimedAudioLength.h"
#include "audio/LargePageAdvice.h"

#include <map>
#include <mutex>

namespace detail
{
// The claims noted for buffers that still exist; a buffer takes its own with it when it goes.
std::mutex claimedLengthsLock;
std::map<const ReferenceCountedBuffer*, juce::int64> claimedLengths;
} // namespace detail

void noteClaimedLength (const ReferenceCountedBuffer& buffer, juce::int64 claimedSamples)
{
    const std::scoped_lock lock (detail::claimedLengthsLock);
    // Noting a length again for the same buffer replaces the earlier one.
    detail::claimedLengths[&buffer] = claimedSamples;
}

std::optional<juce::int64> findClaimedLength (const ReferenceCountedBuffer& buffer)
{
    const std::scoped_lock lock (detail::claimedLengthsLock);
    const auto found = detail::claimedLengths.find (&buffer);
    return found != detail::claimedLengths.end() ? std::optional (found->second) : std::nullopt;
}

ReferenceCountedBuffer::ReferenceCountedBuffer (const juce::String& bufferName, double rate, int numChannels,
                                                int numSamples, int initialNumSamplesLoaded)
    : name (bufferName)
    , sampleRate (rate)
    , numSamplesLoaded (juce::jlimit (0, juce::jmax (0, numSamples), initialNumSamplesLoaded))
    , audio (juce::jmax (0, numChannels), juce::jmax (0, numSamples))
{
    // The channels lie one after another in one allocation, not touched yet.
    if (audio.getNumChannels() > 0)
        adviseLargePages (audio.getReadPointer (0),
                          (size_t) audio.getNumChannels() * (size_t) audio.getNumSamples() * sizeof (float));
}

// numSamplesLoaded is declared before audio and so is initialised first, while samples still has
// its length; with the fields the other way round it would read the emptied buffer.
ReferenceCountedBuffer::ReferenceCountedBuffer (const juce::String& bufferName, double rate,
                                                juce::AudioBuffer<float>&& samples)
    : name (bufferName)
    , sampleRate (rate)
    , numSamplesLoaded (samples.getNumSamples())
    , audio (std::move (samples))
{
}

ReferenceCountedBuffer::ReferenceCountedBuffer (const juce::String& bufferName, double rate,
                                                std::shared_ptr<std::vector<float>> planarStereo, int numSamples)
    : name (bufferName)
    , sampleRate (rate)
    , externalData (std::move (planarStereo))
{
    const auto available = externalData != nullptr ? externalData->size() / 2 : 0;
    jassert (numSamples >= 0 && (size_t) numSamples <= available);
    // A vector of 2000 floats holds 1000 samples per channel, so a request for 1200 is cut to 1000
    // and a negative one to 0.
    const auto length = (int) juce::jmin ((size_t) juce::jmax (0, numSamples), available);

    if (length > 0)
    {
        externalChannels[0] = externalData->data();
        // Channel 1 starts right after the samples used for channel 0. Both pointers go straight
        // into the vector, so it must not be resized while this buffer exists.
        externalChannels[1] = externalData->data() + length;
        audio.setDataToReferTo (externalChannels, 2, length);
    }
    else
    {
        audio.setSize (2, 0);
    }

    numSamplesLoaded = length;
}

ReferenceCountedBuffer::~ReferenceCountedBuffer()
{
    // Without this, a later buffer allocated at the same address would inherit the old claim.
    const std::scoped_lock lock (detail::claimedLengthsLock);
    detail::claimedLengths.erase (this);
}
