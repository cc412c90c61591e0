/*
 * Renders channels of numbered in-memory buffers and checks the resulting blocks, the read
 * position and the heap use. A sample holds 1000 times its channel number, counted from one, plus
 * its index, so an expected value tells where it was read. Blocks carry a marker value before
 * rendering, which separates written silence from samples left alone.
 */
#include "document/AudioBufferChannelAsAudioSource.h"
#include "support/LogCapture.h"
#include "support/ScopedAllocationCounter.h"
#include "support/TestAudioBuffers.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::makeNumberedBuffer;

// The fill of -5 occurs nowhere in the numbered buffers, so a magnitude of 0 proves that the
// source wrote silence there.
juce::AudioBuffer<float> filledBlock (int channels, int length)
{
    return lyrevale::test::makeFilledBlock (channels, length, -5.0f);
}
} // namespace

TEST (AudioBufferChannelAsAudioSource, StopsAtTheLoadedSamplesWithoutALogLine)
{
    lyrevale::test::LogCapture log;
    AudioBufferChannelAsAudioSource source (makeNumberedBuffer (3, 1000, 600), 2);
    source.setNextReadPosition (400);

    auto block = filledBlock (2, 512);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    // From 400 to the 600 loaded samples there are 200 to play (3400 to 3599); the other 312 of
    // the block are silence, and the position stops at 600, not 912.
    EXPECT_EQ (block.getSample (0, 0), 3400.0f);
    EXPECT_EQ (block.getSample (0, 199), 3599.0f);
    EXPECT_EQ (block.getMagnitude (0, 200, 312), 0.0f);
    EXPECT_EQ (block.getSample (1, 199), 3599.0f); // one channel plays on both sides
    EXPECT_EQ (block.getMagnitude (1, 200, 312), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 600);
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (AudioBufferChannelAsAudioSource, PlaysTwoChannelsAndSilencesTheRest)
{
    AudioBufferChannelAsAudioSource source (makeNumberedBuffer (4, 100, 100), 1, 3);
    auto block = filledBlock (4, 10);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    EXPECT_EQ (block.getSample (0, 3), 2003.0f);
    EXPECT_EQ (block.getSample (1, 3), 4003.0f);
    EXPECT_EQ (block.getMagnitude (2, 0, 10), 0.0f);
    EXPECT_EQ (block.getMagnitude (3, 0, 10), 0.0f);

    EXPECT_EQ (source.getMinMax (0, 0, 10), juce::Range<float> (2000.0f, 2009.0f));
    // Channels count up from the source's first: 1 + 1 is buffer channel 2, hence the 3000s. The
    // range is cut at sample 100, and 1 + 3 lies past the last channel.
    EXPECT_EQ (source.getMinMax (1, 95, 50), juce::Range<float> (3095.0f, 3099.0f));
    EXPECT_EQ (source.getMinMax (3, 0, 10), juce::Range<float>());
    EXPECT_EQ (source.getAvailableLength(), 100);
}

TEST (AudioBufferChannelAsAudioSource, LimitsSeeksAndRewindsWhenPrepared)
{
    AudioBufferChannelAsAudioSource source (makeNumberedBuffer (1, 100, 100), 0);
    struct Case
    {
        juce::int64 requested, expected;
    };
    for (const auto& c : { Case { -5, 0 }, Case { 1000000000, 100 }, Case { 42, 42 } })
    {
        source.setNextReadPosition (c.requested);
        EXPECT_EQ (source.getNextReadPosition(), c.expected) << c.requested;
    }

    source.prepareToPlay (512, 44100.0);
    EXPECT_EQ (source.getNextReadPosition(), 0);

    // A position beyond the loaded samples plays silence and stays where it is.
    AudioBufferChannelAsAudioSource partly (makeNumberedBuffer (1, 100, 20), 0);
    partly.setNextReadPosition (50);
    auto block = filledBlock (2, 8);
    partly.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getMagnitude (0, 8), 0.0f);
    EXPECT_EQ (partly.getNextReadPosition(), 50);
}

TEST (AudioBufferChannelAsAudioSource, RendersWithoutTouchingTheHeap)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    AudioBufferChannelAsAudioSource source (makeNumberedBuffer (6, 50000, 30000), 4);
    auto block = filledBlock (2, 4096);

    // Counting starts once source and block exist, so only rendering is measured. Twelve blocks
    // ask for 49152 samples, and the eighth crosses the 30000 loaded ones.
    lyrevale::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 12; ++i) // runs past the loaded samples too
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}
