/*
 * Checks the resampler state and the audio source built on it by feeding known signals through
 * them and measuring the result. RecordingSource plays a stored signal and notes every request it
 * records, so the tests see both what the resampler asks of its input and what it makes of it. A
 * source has to be prepared before blocks are pulled, and its output starts with the filter's
 * delay, so level and frequency are measured only after that. The inputs are created with new and
 * handed to the resampling source; tests that keep a raw pointer use it only while that source
 * exists.
 */
#include "audio/ResamplerState.h"
#include "audio/SpeexResamplingSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
/** An input that plays a stored mono signal (silence after its end) and records every request. */
class RecordingSource : public juce::AudioSource
{
public:
    explicit RecordingSource (std::vector<float> samplesToPlay, int numChannels = 1)
        : samples (std::move (samplesToPlay))
        , channels (numChannels)
    {
    }

    void prepareToPlay (int blockSize, double rate) override
    {
        preparedBlockSize = blockSize;
        preparedRate = rate;
    }

    void releaseResources() override { released = true; }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        requests.push_back (info.numSamples);
        // Writes only the channels both sides have and leaves further ones untouched. The position
        // keeps growing past the end of the signal, where zeros are written, so the signal never
        // starts again.
        for (int ch = 0; ch < juce::jmin (channels, info.buffer->getNumChannels()); ++ch)
            for (int i = 0; i < info.numSamples; ++i)
            {
                const auto index = position + (size_t) i;
                info.buffer->setSample (ch, info.startSample + i, index < samples.size() ? samples[index] : 0.0f);
            }
        position += (size_t) info.numSamples;
    }

    std::vector<float> samples;
    int channels = 1;
    size_t position = 0;
    std::vector<int> requests;
    int preparedBlockSize = 0;
    double preparedRate = 0.0;
    bool released = false;
};

std::vector<float> makeSine (double frequency, double rate, int count, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) count);
    for (int i = 0; i < count; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * i / rate);
    return out;
}

/** Renders `total` output samples through the source in blocks of the given sizes, cycling. */
std::vector<float> render (SpeexResamplingSource& source, int total, const std::vector<int>& blockSizes,
                           int numChannels = 1)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (numChannels, 1);
    // The last block is cut to what is left: 40000 samples in blocks of 512 are 78 full blocks and
    // one of 64. blockSizes must not be empty, since the index is taken modulo its size. Only the
    // first channel is returned.
    for (size_t b = 0; (int) out.size() < total; ++b)
    {
        const auto n = juce::jmin (blockSizes[b % blockSizes.size()], total - (int) out.size());
        block.setSize (numChannels, n, false, false, true);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }
    return out;
}

int countZeroCrossings (const std::vector<float>& signal, size_t from)
{
    int crossings = 0;
    // Zero counts as not negative, so a signal going -0.1, 0.0, 0.1 crosses once and not twice.
    for (size_t i = from + 1; i < signal.size(); ++i)
        if ((signal[i - 1] < 0.0f) != (signal[i] < 0.0f))
            ++crossings;
    return crossings;
}
} // namespace

TEST (ResamplerState, RefusesArgumentsSpeexdspCannotTake)
{
    struct Case
    {
        int channels;
        double inRate, outRate;
        int quality;
    };
    // Each row breaks one argument: no channels, an input rate below 1 Hz, an output rate of zero,
    // a quality above Speex's highest of 10, and a rate that is not a number.
    for (const auto& c : { Case { 0, 44100, 11025, 4 }, Case { 1, 0.5, 11025, 4 }, Case { 1, 44100, 0, 4 },
                           Case { 1, 44100, 11025, 11 }, Case { 1, std::nan (""), 11025, 4 } })
    {
        ResamplerState state;
        EXPECT_FALSE (state.init (c.channels, c.inRate, c.outRate, c.quality))
            << c.channels << " " << c.inRate << " " << c.outRate << " " << c.quality;

        // Without a resampler nothing is consumed or produced.
        float in[8] {}, out[8] {};
        // The counts go in as the space available and come back as the amount used, so they start
        // at 8 to show that process really sets them to 0.
        std::uint32_t inCount = 8, outCount = 8;
        state.process (0, in, inCount, out, outCount);
        EXPECT_EQ (inCount, 0u);
        EXPECT_EQ (outCount, 0u);
    }
}

TEST (ResamplerState, KeepsTheExactRatioOfAFractionalRate)
{
    ResamplerState state;
    ASSERT_TRUE (state.init (2, 44100.9, 11025.0, 4));
    // The ratio is about 4.00008. Rounding the input rate to whole hertz first would give a
    // slightly different value and let the output drift over a long signal.
    EXPECT_DOUBLE_EQ (state.ratio, 44100.9 / 11025.0);
    EXPECT_EQ (state.numChannels, 2);
    EXPECT_GT (state.getInputLatency(), 0);
}

TEST (SpeexResamplingSource, AsksItsInputForTheScaledBlockAndPreparesItAtTheInputRate)
{
    auto* input = new RecordingSource (makeSine (1000.0, 48000.0, 100000));
    SpeexResamplingSource source (input, true, 1, 48000.0, 44100.0, 4);
    source.prepareToPlay (35665, 44100.0);

    // 35665 output samples need 35665 * 48000 / 44100 = 38819.05 input samples; a part of a sample
    // cannot be requested, so the block is 38820.
    EXPECT_EQ (input->preparedBlockSize, 38820);
    EXPECT_DOUBLE_EQ (input->preparedRate, 48000.0);

    juce::AudioBuffer<float> block (1, 35665);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    ASSERT_FALSE (input->requests.empty());
    EXPECT_EQ (input->requests.front(), 38820);

    source.releaseResources();
    EXPECT_TRUE (input->released);
}

TEST (SpeexResamplingSource, KeepsTheFrequencyAndLevelOfASine)
{
    constexpr double inRate = 48000.0, outRate = 44100.0, frequency = 1000.0;
    SpeexResamplingSource source (new RecordingSource (makeSine (frequency, inRate, 2 * 48000)), true, 1, inRate,
                                  outRate, 4);
    source.prepareToPlay (512, outRate);

    // 46100 output samples use up about 50200 of the 96000 input samples, so the measurement never
    // reaches the silence after the signal.
    const auto out = render (source, 44100 + 2000, { 512 });

    // One second of output after the filter's start-up: 2000 crossings of a 1 kHz sine.
    const std::vector<float> second (out.begin() + 2000, out.end());
    // A sine crosses zero twice per period, and 1000 periods fit into the 44100 samples. The
    // tolerance of 2 covers crossings at the two edges.
    EXPECT_NEAR (countZeroCrossings (second, 0), 2000, 2);

    double sumSquares = 0.0;
    for (auto s : second)
        sumSquares += (double) s * s;
    EXPECT_NEAR (std::sqrt (sumSquares / (double) second.size()), 0.5 / std::sqrt (2.0), 0.005);
}

TEST (SpeexResamplingSource, OutputAfterPrepareBeginsWithTheFilterDelay)
{
    // Equal rates still run through the filter: an impulse comes out delayed by half its length.
    std::vector<float> impulse (4096, 0.0f);
    impulse[0] = 1.0f;
    SpeexResamplingSource source (new RecordingSource (impulse), true, 1, 44100.0, 44100.0, 4);
    source.prepareToPlay (256, 44100.0);

    const auto out = render (source, 1024, { 256 });
    const auto peak =
        std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });

    EXPECT_EQ (source.getInputLatency(), 32); // quality 4 when the rate is not reduced
    // The impulse sits at input sample 0, so the index of the largest output sample is the delay
    // itself.
    EXPECT_EQ ((int) (peak - out.begin()), source.getInputLatency());
    EXPECT_GT (*peak, 0.9f);

    // Before the delay only the filter's faint leading tail shows.
    const auto lead = juce::FloatVectorOperations::findMinAndMax (out.data(), source.getInputLatency() / 2);
    // Looks at the first 16 samples, half the delay. The larger of the negated minimum and the
    // maximum is the greatest deviation from zero in either direction.
    EXPECT_LT (juce::jmax (-lead.getStart(), lead.getEnd()), 0.01f);
}

TEST (SpeexResamplingSource, BlockSizesDoNotChangeTheOutputAndTheInputIsAskedForWholeBlocks)
{
    // Blocks larger than the prepared size grow the staging buffer and keep its unconsumed samples:
    // any split of the same output gives the same samples. Whatever the output block, the input is
    // asked for the prepared input block only, which a processor rendering ahead can serve.
    const auto signal = makeSine (3000.0, 48000.0, 60000);

    SpeexResamplingSource reference (new RecordingSource (signal), true, 1, 48000.0, 44100.0, 4);
    reference.prepareToPlay (512, 44100.0);
    // 40000 output samples need about 43540 input samples, fewer than the 60000 provided, so real
    // signal is compared throughout.
    const auto expected = render (reference, 40000, { 512 });

    auto* input = new RecordingSource (signal);
    SpeexResamplingSource varied (input, true, 1, 48000.0, 44100.0, 4);
    varied.prepareToPlay (512, 44100.0);
    // One round of these sizes gives 14454 samples, so the list is used almost three times and the
    // final 9000 is cut to 6150. It mixes blocks far above the prepared 512 with a single sample.
    const auto actual = render (varied, 40000, { 512, 4096, 1, 333, 9000, 512 });

    ASSERT_FALSE (input->requests.empty());
    for (const auto request : input->requests)
        ASSERT_EQ (request, input->preparedBlockSize);

    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-6f) << i;
}

TEST (SpeexResamplingSource, WritesOnlyItsOwnChannelsOfTheDestination)
{
    SpeexResamplingSource source (new RecordingSource (makeSine (500.0, 48000.0, 10000)), true, 1, 48000.0, 44100.0, 4);
    source.prepareToPlay (512, 44100.0);

    juce::AudioBuffer<float> stereo (2, 512);
    stereo.clear();
    // The second channel holds a value the resampler could not produce from this input, so a
    // single write to it would be noticed.
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), 7.0f, 512);

    for (int block = 0; block < 4; ++block)
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (stereo));

    EXPECT_GT (stereo.getMagnitude (0, 0, 512), 0.4f);
    EXPECT_EQ (stereo.getMagnitude (1, 0, 512), 7.0f);
    // The magnitude shows only the largest sample; equal minimum and maximum prove that all 512
    // are still 7.
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (stereo.getReadPointer (1), 512),
               juce::Range<float> (7.0f, 7.0f));
}

TEST (SpeexResamplingSource, AnInputThatWritesNothingGivesSilenceNotItsEarlierSamples)
{
    // An input that plays a constant for a while and then fails, leaving its destination untouched.
    struct FailingSource : public RecordingSource
    {
        FailingSource()
            : RecordingSource (std::vector<float> (3000, 1.0f))
        {
        }

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            // The request that runs across the end still goes to the base class, which fills the
            // rest with zeros. Later requests leave the buffer exactly as the caller passed it.
            if (position < samples.size())
                RecordingSource::getNextAudioBlock (info);
            else
                position += (size_t) info.numSamples;
        }
    };

    SpeexResamplingSource source (new FailingSource(), true, 1, 48000.0, 44100.0, 4);
    source.prepareToPlay (512, 44100.0);

    const auto out = render (source, 20000, { 512 });
    // Output sample 1500 corresponds to input sample 1633, well inside the 3000 ones. From output
    // sample 10000, about input 10880, the input has long been failing, and ones left over in the
    // staging buffer would show up as a maximum above 0.
    EXPECT_GT (out[1500], 0.9f);
    EXPECT_EQ (*std::max_element (out.begin() + 10000, out.end()), 0.0f);
}
