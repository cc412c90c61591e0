#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** A source that plays samples held in memory and can make an independent reader over the same
    samples. Offline passes (waveform data, the analysis signal) read through such a reader, so they
    never move the position of, or prepare, a source that the audio thread may be playing.
*/
class MemoryBackedSource
{
public:
    virtual ~MemoryBackedSource() = default;

    /** A new source over the same samples, at position 0; the samples are shared, not copied. */
    virtual std::unique_ptr<juce::PositionableAudioSource> createIndependentReader() const = 0;
};
