/*
 * Turns a time range into one packed minimum and maximum per channel and pixel, and keeps the
 * result until the view changes. refill checks the request, compares it with the cached one, sizes
 * the storage and then fills it either from the display data's points or, when zoomed in, from the
 * source's samples. Channels lie one after another with a stride of `pixels`, so a new width moves
 * every row and needs a full refill.
 */
#include "document/WaveformPixelCache.h"

#include "document/WaveformDisplayData.h"

#include <cmath>

juce::Range<int> WaveformPixelCache::getPixel (int channel, int pixel) const noexcept
{
    return WaveformDisplayData::unpack (getChannelPixels (channel)[pixel]);
}

void WaveformPixelCache::ensureEntries (int numEntries)
{
    usedEntries = numEntries;

    if (numEntries <= allocatedEntries)
        return;

    // Grow by half again, so that a slowly widening view does not reallocate on every paint.
    allocatedEntries = (numEntries + numEntries / 2 + 8) & ~7;
    // The storage never shrinks. A request for 1000 entries allocates 1504: 1000 + 500 + 8,
    // rounded down to a multiple of 8.
    values.resize ((size_t) allocatedEntries, 0);
}

bool WaveformPixelCache::refill (int width, double startTime, double endTime, int sampleRate, int numChannels,
                                 int samplesPerPoint, const AudioMinMaxSupplier<float>* source,
                                 const WaveformDisplayData& data)
{
    const auto timePerPixel = width > 0 ? (endTime - startTime) / width : 0.0;

    // Written as a negated comparison so that a NaN time span is refused too.
    if (width <= 0 || !(timePerPixel > 0.0) || sampleRate <= 0 || !std::isfinite (startTime))
    {
        needsRefill = true;
        return false;
    }

    // The point size, the source and the data's contents are not compared, so a change in any of
    // them shows only after invalidate().
    if (!needsRefill && width == pixels && numChannels == channels && startTime == cachedStart &&
        timePerPixel == cachedTimePerPixel)
        return true;

    pixels = width;
    channels = juce::jmax (0, numChannels);
    cachedStart = startTime;
    cachedTimePerPixel = timePerPixel;
    needsRefill = false;
    ensureEntries (channels * pixels);

    // At 44100 Hz and 256 samples per point the switch lies at about 5.8 ms per pixel; a pixel of
    // exactly one point still reads the source.
    if (timePerPixel * sampleRate > samplesPerPoint || source == nullptr)
        reducePoints (data, sampleRate, samplesPerPoint);
    else
        readSource (*source, sampleRate);

    return true;
}

void WaveformPixelCache::reducePoints (const WaveformDisplayData& data, int sampleRate, int samplesPerPoint)
{
    const auto pointsPerSecond = (double) sampleRate / samplesPerPoint;
    const auto lastPoint = (juce::int64) data.getNumPointsPerChannel() - 1;

    for (int c = 0; c < channels; ++c)
    {
        auto* out = values.data() + (size_t) c * (size_t) pixels;

        if (c >= data.getNumChannels())
        {
            std::fill (out, out + pixels, (std::uint16_t) 0);
            continue;
        }

        const auto* points = data.getChannelPoints (c);
        // Times become point indices by rounding. At 44100 Hz and 256 samples per point there are
        // about 172.27 points a second, so pixels of 0.1 s from time 0 cover points 0 to 17, then
        // 17 to 34.
        auto first = std::llround (pointsPerSecond * cachedStart);
        auto t = cachedStart;

        for (int i = 0; i < pixels; ++i)
        {
            t += cachedTimePerPixel;
            const auto last = juce::jmin (lastPoint, (juce::int64) std::llround (pointsPerSecond * t));

            // Neighbouring pixels share their boundary point; points before the song's start are
            // never read.
            const auto from = juce::jmax ((juce::int64) 0, first);
            // Fails for a pixel wholly before the start, where last is negative and from is 0; it
            // is stored as (0, 0).
            if (last >= from)
            {
                auto low = 127, high = -128;
                for (auto p = from; p <= last; ++p)
                {
                    const auto point = WaveformDisplayData::unpack (points[p]);
                    low = juce::jmin (low, point.getStart());
                    high = juce::jmax (high, point.getEnd());
                }
                out[i] = WaveformDisplayData::pack (low, high);
            }
            else
            {
                out[i] = 0;
            }

            first = last;
        }
    }
}

void WaveformPixelCache::readSource (const AudioMinMaxSupplier<float>& source, int sampleRate)
{
    // Read once, so that all pixels of this pass use the same limit.
    const auto length = source.getAvailableLength();
    auto first = std::llround (cachedStart * sampleRate);
    auto t = cachedStart;

    for (int i = 0; i < pixels; ++i)
    {
        t += cachedTimePerPixel;
        const auto next = juce::jmin (length, (juce::int64) std::llround (t * sampleRate));

        for (int c = 0; c < channels; ++c)
        {
            auto& out = values[(size_t) c * (size_t) pixels + (size_t) i];

            if (first < 0 || first >= length)
            {
                out = 0; // before the start, or beyond what the source holds (yet)
                continue;
            }

            // Zoomed in far enough, neighbouring pixels round to the same sample and next equals
            // first; each then shows that one sample rather than an empty range.
            const auto count = (int) juce::jmax ((juce::int64) 1, next - first);
            const auto range = source.getMinMax (c, (int) first, count);
            out = WaveformDisplayData::pack (WaveformDisplayData::quantise (range.getStart()),
                                             WaveformDisplayData::quantise (range.getEnd()));
        }

        first = next;
    }
}
