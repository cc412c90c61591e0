#include "document/AnalysisSignalBuilder.h"

#include "audio/ResamplerState.h"

#include <cmath>
#include <functional>
#include <iostream>

namespace analysis_signal_detail
{
/** Converts the mono blocks that `readBlock` delivers (it returns how many it wrote, 0 at the end)
    into the analysis signal.
*/
std::shared_ptr<std::vector<double>> resampleToAnalysisRate (juce::int64 numSamples, double sampleRate,
                                                             const std::function<int (float*, int)>& readBlock,
                                                             bool reportEarlyEnd)
{
    const auto length = AnalysisSignalBuilder::getAnalysisLength (numSamples, sampleRate);
    auto signal = std::make_shared<std::vector<double>> ((size_t) length + 4, 0.0);

    ResamplerState resampler;
    if (length == 0 || !resampler.init (1, sampleRate, AnalysisSignalBuilder::analysisRate, 4))
        return signal;

    std::vector<float> input ((size_t) AnalysisSignalBuilder::blockSize);
    std::vector<float> output ((size_t) AnalysisSignalBuilder::blockSize);
    auto produced = 0;

    while (produced < length)
    {
        auto available = readBlock (input.data(), AnalysisSignalBuilder::blockSize);
        if (available <= 0)
        {
            if (reportEarlyEnd)
                std::cout << "STOP" << std::endl;
            available = 0;
        }

        auto offset = 0;
        auto gotAny = false;
        do
        {
            auto in = (std::uint32_t) (available - offset);
            auto out = (std::uint32_t) juce::jmin ((int) output.size(), length - produced);
            resampler.process (0, input.data() + offset, in, output.data(), out);

            for (std::uint32_t i = 0; i < out; ++i)
                (*signal)[(size_t) produced + i] = output[i];

            produced += (int) out;
            offset += (int) in;
            gotAny = gotAny || out > 0;
            if (in == 0 && out == 0)
                break;
        } while (offset < available && produced < length);

        if (available == 0 || !gotAny)
            break;
    }

    AnalysisSignalBuilder::normalise (*signal);
    return signal;
}
} // namespace analysis_signal_detail

int AnalysisSignalBuilder::getAnalysisLength (juce::int64 numSamples, double sampleRate)
{
    if (!(sampleRate > 0.0) || numSamples <= 0)
        return 0;

    return juce::roundToInt ((double) numSamples * analysisRate / sampleRate);
}

void AnalysisSignalBuilder::normalise (std::vector<double>& signal)
{
    if (signal.empty())
        return;

    const auto [low, high] = std::minmax_element (signal.begin(), signal.end());
    const auto peak = std::max (std::abs (*low), *high);
    if (!(peak > 0.0) || !std::isfinite (peak))
        return;

    const auto scale = 0.99 / peak;
    for (auto& value : signal)
        value *= scale;
}

std::shared_ptr<std::vector<double>> AnalysisSignalBuilder::fromBuffer (const ReferenceCountedBuffer& buffer,
                                                                        double sampleRate)
{
    // The length follows the whole song; only samples that are loaded are ever read.
    const auto& audio = buffer.audio;
    const auto total = buffer.getNumSamplesLoaded();
    auto position = 0;

    return analysis_signal_detail::resampleToAnalysisRate (
        buffer.getNumSamples(), sampleRate,
        [&] (float* destination, int maxSamples)
        {
            const auto count = juce::jmin (maxSamples, total - position);
            if (count <= 0 || audio.getNumChannels() == 0)
                return 0;

            if (audio.hasBeenCleared())
            {
                juce::FloatVectorOperations::clear (destination, count);
            }
            else if (audio.getNumChannels() == 1)
            {
                juce::FloatVectorOperations::copy (destination, audio.getReadPointer (0, position), count);
            }
            else
            {
                juce::FloatVectorOperations::add (destination, audio.getReadPointer (0, position),
                                                  audio.getReadPointer (1, position), count);
                juce::FloatVectorOperations::multiply (destination, 0.5f, count);
            }

            position += count;
            return count;
        },
        true);
}

std::shared_ptr<std::vector<double>> AnalysisSignalBuilder::fromMixer (const MultiMixer& mixer, double sampleRate)
{
    auto reader = mixer.createIndependentCopy();
    const auto total = reader->getTotalLength();
    reader->setNextReadPosition (0);
    reader->prepareToPlay (blockSize, sampleRate);

    juce::AudioBuffer<float> stereo (2, blockSize);
    juce::int64 position = 0;

    auto signal = analysis_signal_detail::resampleToAnalysisRate (
        total, sampleRate,
        [&] (float* destination, int maxSamples)
        {
            const auto count = (int) juce::jmin ((juce::int64) maxSamples, total - position);
            if (count <= 0)
                return 0;

            reader->mixNextBlock (juce::AudioSourceChannelInfo (&stereo, 0, count));
            juce::FloatVectorOperations::add (destination, stereo.getReadPointer (0), stereo.getReadPointer (1), count);
            juce::FloatVectorOperations::multiply (destination, 0.5f, count);
            position += count;
            return count;
        },
        false);

    reader->releaseResources();
    return signal;
}
