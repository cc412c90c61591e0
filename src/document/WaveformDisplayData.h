#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** The min/max reduction of an audio source that the waveform views draw: per channel one point
    for every `samplesPerPoint` samples, each a signed 8-bit minimum (low byte) and maximum (high
    byte) of the point's samples scaled by 127. Filled in order by addBlock as samples arrive; a
    point that a block only begins is completed by the next block. Every point is at least one
    step high, so silence still draws a line.
*/
class WaveformDisplayData
{
public:
    static constexpr int maxChannels = 40;

    /** samplesPerPoint is at least 1 (a zero-length source gets one empty point per channel);
        numChannels is limited to 40.
    */
    WaveformDisplayData (int samplesPerPoint, int numSamples, int sampleRate, int numChannels);

    /** Adds the next `numSamples` samples of every channel of the data from `buffer` (channel c from
        buffer channel c), starting at `startSample` of the buffer.
    */
    void addBlock (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Adds the next `numSamples` samples of channel 0 as (first + second) × gain, the two-channel
        mix a mono display shows, without writing the mix anywhere (gain > 0).
    */
    void addMixedBlock (const float* first, const float* second, int numSamples, float gain);

    int getSamplesPerPoint() const noexcept { return samplesPerPoint; }
    int getNumSamples() const noexcept { return numSamples; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getSamplesAdded() const noexcept { return samplesAdded; }
    int getNumPointsPerChannel() const noexcept { return pointsPerChannel; }

    /** The points of one channel, getNumPointsPerChannel() of them. */
    const std::uint16_t* getChannelPoints (int channel) const noexcept { return channelStart[(size_t) channel]; }

    /** A point as (minimum, maximum), each -128 … 127. */
    static juce::Range<int> unpack (std::uint16_t point) noexcept
    {
        return { (int) (std::int8_t) (point & 0xff), (int) (std::int8_t) (point >> 8) };
    }

    /** A (minimum, maximum) pair, each -128 … 127, packed as a point. */
    static std::uint16_t pack (int low, int high) noexcept
    {
        return (std::uint16_t) (((unsigned) (std::uint8_t) (std::int8_t) high << 8) |
                                (unsigned) (std::uint8_t) (std::int8_t) low);
    }

    juce::Range<int> getPoint (int channel, int index) const noexcept
    {
        return unpack (getChannelPoints (channel)[index]);
    }

    /** A sample value as a point stores it: rounded × 127, limited to -128 … 127. */
    static int quantise (float value) noexcept;

    /** The smallest and largest of `count` samples (count ≥ 1), as the framework's findMinAndMax
        gives them for samples that are numbers, in several independent lanes at once so that the
        reduction keeps up with samples the loader has just written (in cache). Which value a NaN
        among the samples leaves behind is not defined.
    */
    static juce::Range<float> findSampleRange (const float* samples, int count) noexcept;

    /** The smallest and largest of first[i] + second[i] over `count` samples (count ≥ 1). */
    static juce::Range<float> findSumRange (const float* first, const float* second, int count) noexcept;

private:
    template<typename RangeOf>
    void addPoints (int channel, int count, RangeOf&& rangeOf);

    std::vector<std::uint16_t> points;
    std::vector<std::uint16_t*> channelStart;
    int samplesPerPoint = 1;
    int numSamples = 0;
    int sampleRate = 0;
    int numChannels = 0;
    int samplesAdded = 0;
    int pointsPerChannel = 1;
};
