#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A positionable source that may offer fewer samples than its total length while it is still
    being filled, and that knows its own rate, channel count and length in seconds.
*/
class ProgressableAudioSource : public juce::PositionableAudioSource
{
public:
    /** The number of samples the source offers now. */
    virtual juce::int64 getAvailableLength() const = 0;

    /** Whether everything up to the total length is offered. */
    virtual bool isFullyAvailable() const { return getAvailableLength() == getTotalLength(); }

    virtual double getSampleRate() const = 0;
    virtual int getNumChannels() const = 0;
    virtual float getLengthInSeconds() const = 0;
};
