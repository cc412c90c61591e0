/*
 * Plays one or two channels straight out of a shared buffer. Each block copies what is loaded from
 * the read position on, moves the position by that amount, silences the rest and then fills the
 * remaining output channels. The position is the only state that changes after construction, and
 * it is atomic because seeks may come from another thread.
 */
#include "document/AudioBufferChannelAsAudioSource.h"

AudioBufferChannelAsAudioSource::AudioBufferChannelAsAudioSource (ReferenceCountedBuffer::Ptr sourceBuffer,
                                                                  int firstChannel, int second)
    : channel (firstChannel)
    , secondChannel (second)
    , buffer (std::move (sourceBuffer))
{
    jassert (buffer != nullptr && channel >= 0 && channel < buffer->getNumChannels());
    jassert (secondChannel < buffer->getNumChannels());
}

void AudioBufferChannelAsAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    // Limited as 64-bit before the cast, so that a huge position cannot wrap around in the int.
    readPosition = (int) juce::jlimit ((juce::int64) 0, (juce::int64) buffer->getNumSamples(), newPosition);
}

void AudioBufferChannelAsAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    const auto start = info.startSample;
    const auto n = info.numSamples;
    const auto& audio = buffer->audio;
    // Read once, so that both channels are copied from the same place even if a seek arrives
    // meanwhile.
    const auto position = readPosition.load();

    // Past the loaded samples (a position beyond them included) there is nothing to copy.
    const auto count = juce::jlimit (0, juce::jmax (0, n), buffer->getNumSamplesLoaded() - position);

    const auto copyChannel = [&] (int from, int to)
    {
        if (to >= out.getNumChannels() || from < 0 || from >= audio.getNumChannels())
            return;
        if (audio.hasBeenCleared())
            out.clear (to, start, count);
        else
            out.copyFrom (to, start, audio, from, position, count);
    };

    if (count > 0)
    {
        copyChannel (channel, 0);
        if (secondChannel != -1)
            copyChannel (secondChannel, 1);
    }

    // Moves only past what was copied, so playback waits at the end of the loaded samples and goes
    // on when more arrive. At position 900 with 1000 loaded, a block of 256 copies 100, stops at
    // 1000 and clears 156.
    readPosition = position + count;

    if (count < n)
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.clear (ch, start + count, n - count);

    // Must follow the clearing above: a one-channel source copies output 0 to output 1 over the
    // whole block, silent tail included.
    for (int ch = secondChannel == -1 ? 1 : 2; ch < out.getNumChannels(); ++ch)
    {
        if (ch == 1)
            out.copyFrom (1, start, out, 0, start, n);
        else
            out.clear (ch, start, n);
    }
}

juce::Range<float> AudioBufferChannelAsAudioSource::getMinMax (int c, int first, int numSamples) const
{
    const auto& audio = buffer->audio;
    const auto bufferChannel = channel + c;
    // Cut at the buffer's full length, not at the loaded samples; a start at or past the end gives
    // zero or less, which is rejected below.
    const auto count = juce::jmin (numSamples, audio.getNumSamples() - first);

    if (audio.hasBeenCleared() || c < 0 || bufferChannel >= audio.getNumChannels() || first < 0 || count <= 0)
        return {};

    return juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (bufferChannel, first), count);
}

std::unique_ptr<juce::PositionableAudioSource> AudioBufferChannelAsAudioSource::createIndependentReader() const
{
    // The new reader shares the samples but has its own position, starting at 0.
    return std::make_unique<AudioBufferChannelAsAudioSource> (buffer, channel, secondChannel);
}
