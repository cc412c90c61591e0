#pragma once

#include "audio/AudioMinMaxSupplier.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class WaveformDisplayData;

/** One (minimum, maximum) pair per channel and screen pixel for a time range of a waveform, packed
    as the display data packs its points (signed 8-bit minimum in the low byte, maximum in the high
    byte). A renderer keeps one and refills it only when the width, channel count, start time or
    time per pixel change, or after invalidate(), so repeated paints of the same range only build a
    path. Message thread only.
*/
class WaveformPixelCache
{
public:
    WaveformPixelCache() = default;

    /** Makes the cache hold `width` pixels of [startTime, endTime) (seconds). Pixels that span more
        samples than one point (or every pixel when there is no source) are reduced from the data's
        points; closer in, they are read from the source itself. Returns false, and marks the cache
        for a refill, when there is nothing to draw (no width, no time span or no sample rate).
    */
    bool refill (int width, double startTime, double endTime, int sampleRate, int channels, int samplesPerPoint,
                 const AudioMinMaxSupplier<float>* source, const WaveformDisplayData& data);

    /** The next refill recomputes every pixel. */
    void invalidate() noexcept { needsRefill = true; }

    bool isRefillNeeded() const noexcept { return needsRefill; }
    int getNumChannels() const noexcept { return channels; }
    int getNumPixels() const noexcept { return pixels; }
    double getStartTime() const noexcept { return cachedStart; }
    double getTimePerPixel() const noexcept { return cachedTimePerPixel; }

    /** The packed pairs of one channel, getNumPixels() of them. */
    const std::uint16_t* getChannelPixels (int channel) const noexcept
    {
        return values.data() + (size_t) channel * (size_t) pixels;
    }

    /** A pixel as (minimum, maximum), each -128 … 127. */
    juce::Range<int> getPixel (int channel, int pixel) const noexcept;

    /** Entries the cache can hold without growing. */
    int getAllocatedEntries() const noexcept { return allocatedEntries; }

private:
    void ensureEntries (int numEntries);
    void reducePoints (const WaveformDisplayData& data, int sampleRate, int samplesPerPoint);
    void readSource (const AudioMinMaxSupplier<float>& source, int sampleRate);

    std::vector<std::uint16_t> values;
    int allocatedEntries = 0;
    int usedEntries = 0;
    double cachedStart = 0.0;
    double cachedTimePerPixel = 0.0;
    int channels = 0;
    int pixels = 0;
    bool needsRefill = true;
};
