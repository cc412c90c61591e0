#include "document/WaveformDisplayData.h"

#include <cmath>

WaveformDisplayData::WaveformDisplayData (int pointSize, int length, int rate, int channels)
    : samplesPerPoint (juce::jmax (1, pointSize))
    , numSamples (juce::jmax (0, length))
    , sampleRate (rate)
    , numChannels (juce::jlimit (0, maxChannels, channels))
{
    pointsPerChannel = juce::jmax (1, (int) (((juce::int64) numSamples + samplesPerPoint - 1) / samplesPerPoint));
    points.assign ((size_t) numChannels * (size_t) pointsPerChannel, 0);

    channelStart.assign ((size_t) maxChannels, nullptr);
    for (int c = 0; c < numChannels; ++c)
        channelStart[(size_t) c] = points.data() + (size_t) c * (size_t) pointsPerChannel;
}

int WaveformDisplayData::quantise (float value) noexcept
{
    if (!std::isfinite (value))
        return 0;

    return juce::jlimit (-128, 127, (int) std::lround (value * 127.0f));
}

void WaveformDisplayData::addBlock (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    if (count <= 0)
        return;

    for (int c = 0; c < numChannels && c < buffer.getNumChannels(); ++c)
    {
        const auto* source = buffer.getReadPointer (c, startSample);
        auto* channelPoints = channelStart[(size_t) c];
        auto position = samplesAdded;
        auto remaining = count;

        while (remaining > 0)
        {
            const auto pointIndex = position / samplesPerPoint;
            if (pointIndex >= pointsPerChannel)
                break; // more samples than the data was sized for

            const auto offset = position % samplesPerPoint;
            const auto k = juce::jmin (samplesPerPoint - offset, remaining);
            const auto range = juce::FloatVectorOperations::findMinAndMax (source, k);

            auto low = quantise (range.getStart());
            auto high = quantise (range.getEnd());

            if (offset != 0)
            {
                const auto old = unpack (channelPoints[pointIndex]);
                low = juce::jmin (old.getStart(), low);
                high = juce::jmax (old.getEnd(), high);
            }

            if (low == high)
            {
                if (high == 127)
                    --low;
                else
                    ++high;
            }

            channelPoints[pointIndex] = pack (low, high);
            position += k;
            source += k;
            remaining -= k;
        }
    }

    samplesAdded += count;
}
