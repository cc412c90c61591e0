#pragma once

#include "document/WaveformDisplayData.h"
#include "document/WaveformPixelCache.h"
#include "document/WaveformRenderer.h"

#include <memory>

/** The renderer of a waveform display through the framework's 2D graphics: the channel's pixel
    pairs (from its WaveformPixelCache) become one closed path, the upper edge along the maxima and
    the lower edge back along the minima, filled with the context's current fill. Every column is at
    least 0.6 pixel high, so silence still shows as a line.
*/
class JuceWaveformRenderer : public WaveformRenderer
{
public:
    JuceWaveformRenderer (std::shared_ptr<WaveformDisplayData> data, AudioMinMaxSupplier<float>* source);
    ~JuceWaveformRenderer() override;

    void invalidate() override;
    void drawChannel (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime, int channel,
                      float verticalZoom) override;
    void drawChannelPair (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime, int channelA,
                          int channelB, float verticalZoom) override;

    /** Takes the new source without a refill: the pixels already cached stay as they are. */
    void setSource (AudioMinMaxSupplier<float>* newSource) override { source = newSource; }

    const WaveformPixelCache& getPixelCache() const noexcept { return *pixelCache; }

private:
    bool refill (juce::Rectangle<int> area, double startTime, double endTime);
    void fillEnvelope (juce::Graphics& g, juce::Rectangle<int> area, const std::uint16_t* first,
                       const std::uint16_t* second, float verticalZoom);

    AudioMinMaxSupplier<float>* source = nullptr;
    std::unique_ptr<WaveformPixelCache> pixelCache;
    std::shared_ptr<WaveformDisplayData> data;
    juce::Path path;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceWaveformRenderer)
};
