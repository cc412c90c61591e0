#include "document/WaveformDisplay.h"
#include "support/TestAudioBuffers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using lyrevale::test::makeFilledBlock;

TEST (WaveformDisplayData, SizesItsPointsFromTheLengthAndThePointSize)
{
    struct Case
    {
        int samplesPerPoint, numSamples, channels;
        int expectedChannels, expectedPoints, expectedSamplesPerPoint;
    };
    for (const auto& c :
         { Case { 1024, 10000, 2, 2, 10, 1024 }, Case { 221, 441000, 1, 1, 1996, 221 }, // the overview of ten seconds
           Case { 1024, 10000, 48, 40, 10, 1024 }, Case { 0, 0, 2, 2, 1, 1 }, // zero-length audio: no division by zero
           Case { 1024, 1024, 1, 1, 1, 1024 } })
    {
        WaveformDisplayData data (c.samplesPerPoint, c.numSamples, 44100, c.channels);
        EXPECT_EQ (data.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (data.getNumPointsPerChannel(), c.expectedPoints);
        EXPECT_EQ (data.getSamplesPerPoint(), c.expectedSamplesPerPoint);
        EXPECT_EQ (data.getPoint (c.expectedChannels - 1, c.expectedPoints - 1), juce::Range<int> (0, 0));
    }
}

TEST (WaveformDisplayData, PointsHoldTheRangeOfTheirSamplesAcrossBlocks)
{
    WaveformDisplayData data (100, 1000, 44100, 1);

    // A point begun by one block is completed by the next.
    juce::AudioBuffer<float> first (1, 150), second (1, 150);
    first.clear();
    second.clear();
    first.setSample (0, 120, -0.5f);
    second.setSample (0, 10, 0.25f); // sample 160: the second point
    second.setSample (0, 60, 1.5f);  // sample 210: the third point, beyond full scale

    data.addBlock (first, 0, 150);
    EXPECT_EQ (data.getPoint (0, 1), juce::Range<int> (-64, 0));
    data.addBlock (second, 0, 150);

    EXPECT_EQ (data.getSamplesAdded(), 300);
    EXPECT_EQ (data.getPoint (0, 0), juce::Range<int> (0, 1)); // silence still one step high
    EXPECT_EQ (data.getPoint (0, 1), juce::Range<int> (-64, 32));
    EXPECT_EQ (data.getPoint (0, 2), juce::Range<int> (0, 127));
    EXPECT_EQ (data.getPoint (0, 3), juce::Range<int> (0, 0)); // not reached yet

    WaveformDisplayData loud (10, 10, 44100, 1);
    loud.addBlock (makeFilledBlock (1, 10, 1.0f), 0, 10);
    EXPECT_EQ (loud.getPoint (0, 0), juce::Range<int> (126, 127));
}

TEST (WaveformDisplayData, FindsTheSameRangeAsTheFrameworkForEveryLengthAndAlignment)
{
    // Lengths around the kernel's steps of 4, 16 and 32 and beyond, from every alignment, on noise with
    // the edge values a song can hold (both zeros, full scale and past it, tiny and infinite values).
    std::mt19937 random (78u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> samples (5000 + 3);
    for (auto& s : samples)
        s = noise (random);
    const float edges[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -7.0f, 1.0e-40f, -1.0e-40f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n)
        lengths.push_back (n);
    for (const auto n : { 95, 96, 97, 127, 128, 129, 1023, 1024, 1025, 4097, 5000 })
        lengths.push_back (n);

    for (const auto length : lengths)
        for (int offset = 0; offset < 4; ++offset)
            for (int round = 0; round < 3; ++round)
            {
                auto* block = samples.data() + offset;
                // An edge value at the first, the last or a random place of the run.
                const auto at = round == 0 ? 0 : round == 1 ? length - 1 : (int) (random() % (unsigned) length);
                const auto saved = block[at];
                block[at] = edges[random() % std::size (edges)];

                const auto expected = juce::FloatVectorOperations::findMinAndMax (block, length);
                const auto found = WaveformDisplayData::findSampleRange (block, length);
                EXPECT_EQ (found.getStart(), expected.getStart()) << "length " << length << " offset " << offset;
                EXPECT_EQ (found.getEnd(), expected.getEnd()) << "length " << length << " offset " << offset;
                block[at] = saved;
            }

    // All of one value, and a single sample.
    const std::vector<float> flat (33, -0.25f);
    EXPECT_EQ (WaveformDisplayData::findSampleRange (flat.data(), 33), juce::Range<float> (-0.25f, -0.25f));
    EXPECT_EQ (WaveformDisplayData::findSampleRange (flat.data(), 1), juce::Range<float> (-0.25f, -0.25f));
}

TEST (WaveformDisplayData, PointsAreTheFrameworkReductionOfTheirSamplesWhateverTheBlocks)
{
    // Points of odd sizes fed in blocks of odd sizes, against each point reduced at once with the
    // framework's findMinAndMax and stored by the same rule (quantised, at least one step high).
    std::mt19937 random (7u);
    std::uniform_real_distribution<float> noise (-1.2f, 1.2f);
    for (const auto samplesPerPoint : { 1, 3, 17, 1024, 1031 })
    {
        const int length = 20011;
        juce::AudioBuffer<float> song (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                song.setSample (c, i, noise (random) * (float) ((i / 700) % 3) * 0.5f); // silent stretches too

        WaveformDisplayData data (samplesPerPoint, length, 44100, 2);
        for (int start = 0; start < length;)
        {
            const auto count = juce::jmin (length - start, 1 + (int) (random() % 5000u));
            data.addBlock (song, start, count);
            start += count;
        }

        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < data.getNumPointsPerChannel(); ++p)
            {
                const auto first = p * samplesPerPoint;
                const auto range = juce::FloatVectorOperations::findMinAndMax (
                    song.getReadPointer (c, first), juce::jmin (samplesPerPoint, length - first));
                auto low = WaveformDisplayData::quantise (range.getStart());
                auto high = WaveformDisplayData::quantise (range.getEnd());
                if (low == high && high == 127)
                    --low;
                else if (low == high)
                    ++high;
                ASSERT_EQ (data.getPoint (c, p), juce::Range<int> (low, high))
                    << "point " << p << " of channel " << c << ", " << samplesPerPoint << " samples a point";
            }
    }
}

TEST (WaveformDisplay, MixesToOneLaneWithTheFixedScaleOfTheChannelCount)
{
    struct Case
    {
        int channels;
        int expectedMax; // round (channels × 0.4 × scale × 127), raised one step as the point is flat
    };
    for (const auto& c : { Case { 1, 19 }, Case { 2, 52 }, Case { 3, 55 } })
    {
        WaveformDisplay display (1000, 70000, 44100.0, c.channels, true);
        display.addAudioBlock (makeFilledBlock (c.channels, 70000, 0.4f), 0, 70000); // more than one chunk
        const auto& data = *display.getData();
        EXPECT_EQ (data.getNumChannels(), 1);
        EXPECT_EQ (data.getSamplesAdded(), 70000);
        EXPECT_EQ (data.getPoint (0, 69).getEnd(), c.expectedMax) << c.channels << " channels";
    }

    // Not mixed: every channel keeps its own lane.
    WaveformDisplay stereo (100, 1000, 44100.0, 2, false);
    auto block = makeFilledBlock (2, 100, 0.5f);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), -0.5f, 100);
    stereo.addAudioBlock (block, 0, 100);
    EXPECT_EQ (stereo.getData()->getPoint (0, 0), juce::Range<int> (64, 65));
    EXPECT_EQ (stereo.getData()->getPoint (1, 0), juce::Range<int> (-64, -63));
}

TEST (WaveformDisplay, AStereoOverviewIsTheReductionOfTheWrittenMixWhateverTheBlocks)
{
    // The overview reads both channels at once instead of writing their mix first: its points must
    // be those of the mix written out ((left + right) × 0.5) and reduced, for any point and block
    // sizes and for samples beyond full scale.
    std::mt19937 random (11u);
    std::uniform_real_distribution<float> noise (-1.7f, 1.7f);
    for (const auto samplesPerPoint : { 1, 5, 150, 1031 })
    {
        const int length = 30011;
        juce::AudioBuffer<float> song (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                song.setSample (c, i, noise (random) * (float) ((i / 900) % 3) * 0.5f);

        juce::AudioBuffer<float> mix (1, length);
        mix.copyFrom (0, 0, song, 0, 0, length);
        mix.addFrom (0, 0, song, 1, 0, length);
        mix.applyGain (0.5f);
        WaveformDisplayData expected (samplesPerPoint, length, 44100, 1);
        expected.addBlock (mix, 0, length);

        WaveformDisplay overview (samplesPerPoint, length, 44100.0, 2, true);
        for (int start = 0; start < length;)
        {
            const auto count = juce::jmin (length - start, 1 + (int) (random() % 7000u));
            overview.addAudioBlock (song, start, count);
            start += count;
        }

        const auto& data = *overview.getData();
        ASSERT_EQ (data.getNumPointsPerChannel(), expected.getNumPointsPerChannel());
        for (int p = 0; p < data.getNumPointsPerChannel(); ++p)
            ASSERT_EQ (data.getPoint (0, p), expected.getPoint (0, p)) << "point " << p << ", " << samplesPerPoint;
    }
}

TEST (WaveformDisplay, TellsItsListenersWhenSamplesArrive)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;

    WaveformDisplay display (1024, 4096, 44100.0, 1, false);
    display.addChangeListener (&counter);
    display.addAudioBlock (makeFilledBlock (1, 2048, 0.1f), 0, 2048);
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return counter.changes > 0; }, 5000));
    display.removeChangeListener (&counter);
}
