#include "document/WaveformDisplay.h"
#include "support/TestAudioBuffers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
