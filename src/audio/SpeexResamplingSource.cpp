#include "audio/SpeexResamplingSource.h"

#include <cmath>
#include <cstring>

namespace speex_source_detail
{
/** Whole-number ceiling of a positive count scaled by the rate ratio. */
int scaledCeiling (int count, double ratio)
{
    return (int) std::ceil ((double) count * ratio);
}

/** Room the staging buffer keeps beyond one block of input: the filter's half length and a margin. */
constexpr int stagingMargin = 32;
} // namespace speex_source_detail

SpeexResamplingSource::SpeexResamplingSource (juce::AudioSource* inputSource, bool ownsInput, int channels,
                                              double inputRate, double outputRate, int quality)
    : input (inputSource, ownsInput)
    , ratio (inputRate / outputRate)
    , numChannels (juce::jmax (0, channels))
{
    jassert (inputSource != nullptr && channels > 0 && inputRate > 0.0 && outputRate > 0.0);

    if (resampler.init (numChannels, inputRate, outputRate, quality))
        resampler.skipZeros();
}

SpeexResamplingSource::~SpeexResamplingSource()
{
    resampler.release();
    input.reset();
}

void SpeexResamplingSource::prepareToPlay (int samplesPerBlockExpected, double outputSampleRate)
{
    inputBlock = juce::jmax (1, speex_source_detail::scaledCeiling (samplesPerBlockExpected, ratio));
    input->prepareToPlay (inputBlock, outputSampleRate * ratio);

    // Room for what the resampler left over and one more whole block of input.
    const auto stagingSize = 2 * inputBlock + resampler.getInputLatency() + speex_source_detail::stagingMargin;
    if (stagingSize != staging.getNumSamples() || numChannels != staging.getNumChannels())
        staging.setSize (numChannels, stagingSize, false, false, false);

    resampler.resetMemory();
    staging.clear();
    numBuffered = 0;
    consumedOffset = 0;
}

void SpeexResamplingSource::releaseResources()
{
    input->releaseResources();
    staging.setSize (numChannels, 0);
    resampler.release();
}

void SpeexResamplingSource::resizeStaging (int numSamples, bool keepContent)
{
    staging.setSize (numChannels, numSamples, keepContent, true, false);
}

void SpeexResamplingSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto n = info.numSamples;
    if (n <= 0)
        return;

    const auto need = speex_source_detail::scaledCeiling (n, ratio);
    const auto stagingNeeded = need + inputBlock + resampler.getInputLatency() + speex_source_detail::stagingMargin;
    if (staging.getNumSamples() < stagingNeeded)
        resizeStaging (stagingNeeded, true);

    const auto channelsToWrite = juce::jmin (info.buffer->getNumChannels(), numChannels);
    auto produced = 0;

    while (produced < n)
    {
        // The input is always asked for whole prepared blocks, whatever this block's size, so that
        // a processor that renders ahead in blocks of that size can serve every request.
        const auto want = juce::jmax (1, speex_source_detail::scaledCeiling (n - produced, ratio));
        const auto toRead = numBuffered < want && numBuffered + inputBlock <= staging.getNumSamples() ? inputBlock : 0;

        if (toRead > 0)
        {
            // A reader that fails leaves its destination as it was; reading into silence keeps a failed
            // read from replaying the previous block's samples.
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (staging.getWritePointer (ch, numBuffered), toRead);

            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&staging, numBuffered, toRead));
            numBuffered += toRead;
        }

        std::uint32_t consumed = 0, got = 0;

        for (int ch = 0; ch < channelsToWrite; ++ch)
        {
            consumed = (std::uint32_t) numBuffered;
            got = (std::uint32_t) (n - produced);
            resampler.process (ch, staging.getReadPointer (ch), consumed,
                               info.buffer->getWritePointer (ch, info.startSample + produced), got);
        }

        consumedOffset = (int) consumed;
        numBuffered -= consumedOffset;

        if (numBuffered > 0 && consumedOffset > 0)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* data = staging.getWritePointer (ch);
                std::memmove (data, data + consumedOffset, (size_t) numBuffered * sizeof (float));
            }

        produced += (int) got;

        // Nothing read, consumed or produced (no resampler left, or no channel to write): the rest of
        // the block stays silent rather than looping for ever.
        if (toRead == 0 && consumed == 0 && got == 0)
        {
            for (int ch = 0; ch < channelsToWrite; ++ch)
                info.buffer->clear (ch, info.startSample + produced, n - produced);
            break;
        }
    }

    consumedOffset = 0;
}
