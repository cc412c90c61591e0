/*
 * Feeds audio blocks into shared waveform data, mixed to one channel if asked, and leaves the
 * drawing to a renderer made on first use. The renderer shares the data and is given the current
 * source, so blocks may arrive before or after it exists. Each block that adds samples invalidates
 * an existing renderer and then sends a change message.
 */
#include "document/WaveformDisplay.h"

#include "document/JuceWaveformRenderer.h"

WaveformDisplay::WaveformDisplay (int samplesPerPoint, int numSamples, double sampleRate, int numChannels,
                                  bool mixToMono)
    : data (std::make_shared<WaveformDisplayData> (samplesPerPoint, numSamples, (int) sampleRate,
                                                   mixToMono ? 1 : numChannels))
    , mono (mixToMono)
{
}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::setSource (AudioMinMaxSupplier<float>* newSource)
{
    // Kept even without a renderer, because getRenderer hands it to the one it creates later. The
    // pointer is not owned here.
    source = newSource;

    if (renderer != nullptr)
        renderer->setSource (newSource);
}

WaveformRenderer& WaveformDisplay::getRenderer()
{
    if (renderer == nullptr)
        renderer = std::make_unique<JuceWaveformRenderer> (data, source);

    return *renderer;
}

void WaveformDisplay::drawChannel (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                   int channel, float verticalZoom)
{
    getRenderer().drawChannel (g, area, startTime, endTime, channel, verticalZoom);
}

void WaveformDisplay::drawChannelPair (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                       int channelA, int channelB, float verticalZoom)
{
    getRenderer().drawChannelPair (g, area, startTime, endTime, channelA, channelB, verticalZoom);
}

void WaveformDisplay::drawChannels (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                    float verticalZoom)
{
    const auto numChannels = data->getNumChannels();
    const auto height = area.getHeight();

    for (int i = 0; i < numChannels; ++i)
    {
        const auto top = i * height / numChannels;
        // Each band ends where the next one starts, so rounding leaves no gap: a height of 101
        // with two channels gives bands of 50 and 51.
        const auto band = area.withY (area.getY() + top).withHeight ((i + 1) * height / numChannels - top);
        drawChannel (g, band, startTime, endTime, i, verticalZoom);
    }
}

void WaveformDisplay::addAudioBlock (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    if (numSamples <= 0 || block.getNumChannels() == 0)
        return;

    if (!mono)
    {
        data->addBlock (block, startSample, numSamples);
    }
    else if (block.getNumChannels() == 2 && !block.hasBeenCleared())
    {
        // A stereo song's overview: both channels are read once, as they arrive.
        data->addMixedBlock (block.getReadPointer (0, startSample), block.getReadPointer (1, startSample), numSamples,
                             0.5f);
    }
    else
    {
        // Mixing in chunks bounds the size of the buffer, which is kept between calls and grows
        // only when a larger chunk arrives.
        const auto chunk = juce::jmin (numSamples, maxMixChunk);
        if (mixBuffer.getNumSamples() < chunk)
            mixBuffer.setSize (1, chunk);

        // Four channels at 0.5 add up to 2.0 and come out at about 0.707.
        const auto scale = block.getNumChannels() == 2 ? 0.5f : 0.35355338f;

        for (int offset = 0; offset < numSamples; offset += chunk)
        {
            const auto k = juce::jmin (chunk, numSamples - offset);
            // Copying the first channel overwrites the previous chunk's mix, so the buffer needs
            // no clearing. In a cleared block the other channels would add nothing and are
            // skipped.
            mixBuffer.copyFrom (0, 0, block, 0, startSample + offset, k);

            if (!block.hasBeenCleared())
                for (int ch = 1; ch < block.getNumChannels(); ++ch)
                    mixBuffer.addFrom (0, 0, block, ch, startSample + offset, k);

            mixBuffer.applyGain (0, 0, k, scale);
            data->addBlock (mixBuffer, 0, k);
        }
    }

    // Comes before the message, so that listeners who redraw in response do not get the old
    // picture.
    if (renderer != nullptr)
        renderer->invalidate();

    // Delivered asynchronously, so several blocks in quick succession can lead to a single
    // callback.
    sendChangeMessage();
}
