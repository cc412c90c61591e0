#include "document/WaveformDisplay.h"

WaveformDisplay::WaveformDisplay (int samplesPerPoint, int numSamples, double sampleRate, int numChannels,
                                  bool mixToMono)
    : data (std::make_shared<WaveformDisplayData> (samplesPerPoint, numSamples, (int) sampleRate,
                                                   mixToMono ? 1 : numChannels))
    , mono (mixToMono)
{
}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::addAudioBlock (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    if (numSamples <= 0 || block.getNumChannels() == 0)
        return;

    if (!mono)
    {
        data->addBlock (block, startSample, numSamples);
    }
    else
    {
        const auto chunk = juce::jmin (numSamples, maxMixChunk);
        if (mixBuffer.getNumSamples() < chunk)
            mixBuffer.setSize (1, chunk);

        const auto scale = block.getNumChannels() == 2 ? 0.5f : 0.35355338f;

        for (int offset = 0; offset < numSamples; offset += chunk)
        {
            const auto k = juce::jmin (chunk, numSamples - offset);
            mixBuffer.copyFrom (0, 0, block, 0, startSample + offset, k);

            if (!block.hasBeenCleared())
                for (int ch = 1; ch < block.getNumChannels(); ++ch)
                    mixBuffer.addFrom (0, 0, block, ch, startSample + offset, k);

            mixBuffer.applyGain (0, 0, k, scale);
            data->addBlock (mixBuffer, 0, k);
        }
    }

    sendChangeMessage();
}
