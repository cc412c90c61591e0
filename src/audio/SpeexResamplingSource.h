#pragma once

#include "audio/ResamplerState.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A juce::AudioSource that converts another source's sample rate block by block through speexdsp.

    The player puts one between its processor and a device that runs at another rate. Input is read into a staging
    buffer that carries the few samples the resampler leaves unconsumed from one block to the next.

    Life cycle: construct, prepareToPlay (again to change the block size, which resets the
    resampler), getNextAudioBlock any number of times, releaseResources, destroy. A released
    source cannot be prepared again. Used by one thread at a time.
*/
class SpeexResamplingSource : public juce::AudioSource
{
public:
    /** ownsInput: whether the input is deleted with this source. Rates in Hz; quality 0..10. */
    SpeexResamplingSource (juce::AudioSource* input, bool ownsInput, int numChannels, double inputRate,
                           double outputRate, int quality);
    ~SpeexResamplingSource() override;

    /** Prepares the input for the blocks this source will ask of it (ceil (block × ratio) samples at
        the input rate), sizes the staging buffer and resets the resampler, so the output after this
        begins with the filter's delay of silence. The input is only ever asked for blocks of exactly
        that size; what the resampler has not consumed yet waits in the staging buffer.
    */
    void prepareToPlay (int samplesPerBlockExpected, double outputSampleRate) override;

    /** Releases the input and the resampler; the source is finished after this. */
    void releaseResources() override;

    /** Fills the block with exactly info.numSamples converted samples in the first min (destination
        channels, source channels) channels; further destination channels are not written. Allocates
        only when the block is larger than the prepared one.
    */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Input rate ÷ output rate. */
    double getRatio() const noexcept { return ratio; }

    /** Half the filter length, in input samples. */
    int getInputLatency() const { return resampler.getInputLatency(); }

private:
    void resizeStaging (int numSamples, bool keepContent);

    juce::AudioBuffer<float> staging;
    ResamplerState resampler;
    juce::OptionalScopedPointer<juce::AudioSource> input;
    double ratio = 1.0;
    int numChannels = 0;
    int inputBlock = 1;
    int consumedOffset = 0;
    int numBuffered = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeexResamplingSource)
};
