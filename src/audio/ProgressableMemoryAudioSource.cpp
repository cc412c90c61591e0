/*
 * Renders a shared sample buffer that a loader may still be filling. A seek is left in an atomic
 * slot, which the next block empties into the rendering thread's own read position; after copying,
 * that position is published for other threads to query. Rendering and the waveform query both
 * limit themselves to the loaded count, while the reported lengths cover the whole buffer.
 */
#include "audio/ProgressableMemoryAudioSource.h"

ProgressableMemoryAudioSource::ProgressableMemoryAudioSource (ReferenceCountedBuffer::Ptr sourceBuffer, double rate)
    : buffer (std::move (sourceBuffer))
{
    jassert (buffer != nullptr);
    sampleRate = (rate == 0.0 && buffer != nullptr) ? buffer->sampleRate : rate;
}

ProgressableMemoryAudioSource::~ProgressableMemoryAudioSource() = default;

void ProgressableMemoryAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& destination = *info.buffer;
    const auto start = info.startSample;
    const auto n = info.numSamples;

    // The exchange takes the request and empties the slot in one step, so a seek arriving after it
    // stays pending for the next block. -1 can mean "none" because setNextReadPosition stores
    // nothing below 0.
    const auto pending = pendingReadPosition.exchange (-1);
    if (pending != -1)
        readPosition = pending;

    const auto& audio = buffer->audio;
    // With 1000 samples loaded, a read position of 900 and n = 256, 100 samples are copied and 156
    // cleared. A position beyond the loaded end gives a negative difference, which is limited to
    // 0.
    const auto available = juce::jlimit (0, juce::jmax (0, n), buffer->getNumSamplesLoaded() - readPosition);
    const auto channels = juce::jmin (audio.getNumChannels(), destination.getNumChannels());

    if (available > 0)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            if (audio.hasBeenCleared())
            {
                if (!destination.hasBeenCleared())
                    destination.clear (ch, start, available);
            }
            else
            {
                destination.copyFrom (ch, start, audio, ch, readPosition, available);
            }
        }
    }

    // Moves on by what was copied, not by n, so no song samples are skipped while the loader
    // catches up.
    readPosition += available;
    publishedReadPosition.store (readPosition);

    if (available < n)
        for (int ch = 0; ch < destination.getNumChannels(); ++ch)
            destination.clear (ch, start + available, n - available);

    // This follows the clearing of the tail because the mono copy takes all n samples of channel
    // 0, silence included.
    for (int ch = channels; ch < destination.getNumChannels(); ++ch)
    {
        // A mono song plays on both sides.
        if (ch == 1 && audio.getNumChannels() == 1)
            destination.copyFrom (1, start, destination, 0, start, n);
        else
            destination.clear (ch, start, n);
    }
}

void ProgressableMemoryAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    const auto position = newPosition < 0 ? 0 : juce::jmin (newPosition, getTotalLength());
    pendingReadPosition.store ((int) position);
}

juce::int64 ProgressableMemoryAudioSource::getNextReadPosition() const
{
    const auto pending = pendingReadPosition.load();
    return pending != -1 ? pending : publishedReadPosition.load();
}

juce::int64 ProgressableMemoryAudioSource::getTotalLength() const
{
    return buffer->getNumSamples();
}

juce::int64 ProgressableMemoryAudioSource::getAvailableLength() const
{
    // Equal to the total length even during loading, so isFullyAvailable holds from the start and
    // a shortfall is heard as silence instead.
    return getTotalLength();
}

int ProgressableMemoryAudioSource::getNumChannels() const
{
    return buffer->getNumChannels();
}

float ProgressableMemoryAudioSource::getLengthInSeconds() const
{
    return sampleRate > 0.0 ? (float) ((double) getTotalLength() / sampleRate) : 0.0f;
}

juce::Range<float> ProgressableMemoryAudioSource::getMinMax (int channel, int startSample, int numSamples) const
{
    const auto& audio = buffer->audio;
    // Only what the loader has written: the samples above are not the song's yet, and the loader
    // may be writing them now.
    const auto loaded = (juce::int64) buffer->getNumSamplesLoaded();
    // A span reaching past the loaded end is shortened: 256 samples from 900 with 1000 loaded scan
    // 100. A span starting at or after that end gives a count of 0 or less and an empty range.
    const auto count = juce::jmin ((juce::int64) numSamples, loaded - startSample);

    if (count <= 0 || startSample < 0 || channel < 0 || channel >= audio.getNumChannels() || audio.hasBeenCleared())
        return {};

    return juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel, startSample), (int) count);
}

std::unique_ptr<juce::PositionableAudioSource> ProgressableMemoryAudioSource::createIndependentReader() const
{
    // The new source shares the sample buffer but has its own read position, starting at 0, so
    // neither one's seeks move the other.
    return std::make_unique<ProgressableMemoryAudioSource> (buffer, sampleRate);
}
