#pragma once

#include <juce_core/juce_core.h>

/** What waveform code asks of a source: how many samples it may ask for, and the smallest and
    largest sample value of a stretch of one channel.

    Implemented by the in-memory song source, the per-channel source and the stem mixer. Callers
    ask only for spans below getAvailableLength().
*/
template<typename SampleType>
struct AudioMinMaxSupplier
{
    virtual ~AudioMinMaxSupplier() = default;

    /** How many samples from the start may be asked for. */
    virtual juce::int64 getAvailableLength() const = 0;

    /** The smallest and largest sample of channel `channel` over [startSample, startSample +
        numSamples); the empty range (0, 0) when that span holds nothing.
    */
    virtual juce::Range<SampleType> getMinMax (int channel, int startSample, int numSamples) const = 0;

    /** The same as getAvailableLength(). */
    juce::int64 getNumSamples() const { return getAvailableLength(); }
};
