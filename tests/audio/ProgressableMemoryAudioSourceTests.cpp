/*
 * Checks a song buffer that can be filled while it plays, the source that reads it, and the
 * counter used to show that reading allocates nothing. The loaded count published on the buffer
 * joins the first two: the source copies samples up to it, writes silence after it and moves its
 * position only by what it copied. Numbered buffers let a sample tell its place, with 1000 plus
 * the index in channel 0 and 2000 plus the index in channel 1.
 */
#include "audio/ProgressableMemoryAudioSource.h"
#include "support/ScopedAllocationCounter.h"
#include "support/TestAudioBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using lyrevale::test::makeNumberedBuffer;

// Blocks start at -5, a value that neither silence nor a numbered buffer gives, so a sample the
// source left alone can be told from one it set to zero.
juce::AudioBuffer<float> filledBlock (int channels, int length)
{
    return lyrevale::test::makeFilledBlock (channels, length, -5.0f);
}
} // namespace

TEST (ReferenceCountedBuffer, ReferringFormViewsTheSharedStoreWithoutCopying)
{
    // One store holds both channels one after the other: 0 to 99 are the left, 100 to 199 the
    // right, so sample 5 of channel 1 is element 105.
    auto store = std::make_shared<std::vector<float>> (200);
    for (size_t i = 0; i < store->size(); ++i)
        (*store)[i] = (float) i;

    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("stem", 44100.0, store, 100);
    const auto* storeData = store->data();
    // With the test's own reference gone, the buffer must keep the store alive, or the reads below
    // would touch freed memory.
    store.reset();

    EXPECT_EQ (buffer->getNumChannels(), 2);
    EXPECT_EQ (buffer->getNumSamples(), 100);
    EXPECT_EQ (buffer->getNumSamplesLoaded(), 100);
    EXPECT_EQ (buffer->audio.getReadPointer (0), storeData);
    EXPECT_EQ (buffer->audio.getReadPointer (1), storeData + 100);
    EXPECT_EQ (buffer->audio.getSample (1, 5), 105.0f); // still alive through the buffer
}

TEST (ReferenceCountedBuffer, TakesOverCompleteSamplesAsLoaded)
{
    juce::AudioBuffer<float> samples (2, 300);
    samples.clear();
    // Taken before the move: the same address afterwards shows that the samples were handed over,
    // not copied.
    const auto* data = samples.getReadPointer (0);

    ReferenceCountedBuffer buffer ("audio_clip.flac", 44100.0, std::move (samples));
    EXPECT_EQ (buffer.getNumSamplesLoaded(), 300);
    EXPECT_EQ (buffer.audio.getReadPointer (0), data);
    EXPECT_EQ (samples.getNumSamples(), 0);
}

TEST (ProgressableMemoryAudioSource, PlaysOnlyWhatIsLoadedAndWaitsAtTheLoadedEnd)
{
    auto buffer = makeNumberedBuffer (2, 1000, 0);
    ProgressableMemoryAudioSource source (buffer, 0.0);
    EXPECT_EQ (source.getSampleRate(), 44100.0);
    EXPECT_EQ (source.getTotalLength(), 1000);
    EXPECT_TRUE (source.isFullyAvailable());

    // Nothing loaded: silence, and the position stays.
    auto block = filledBlock (2, 256);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 0);

    // A block straddling the loaded count: the loaded part, then silence; the position moves by the loaded part.
    buffer->publishNumSamplesLoaded (100);
    block = filledBlock (2, 256);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getSample (0, 0), 1000.0f);
    EXPECT_EQ (block.getSample (1, 99), 2099.0f);
    EXPECT_EQ (block.getMagnitude (100, 156), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 100);

    // More arrives: playback continues where it stood.
    buffer->publishNumSamplesLoaded (1000);
    block = filledBlock (2, 256);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    // Reading resumes at 100, so the block covers 100 to 355: 1000 + 100 comes first on the left,
    // 2000 + 355 last on the right.
    EXPECT_EQ (block.getSample (0, 0), 1100.0f);
    EXPECT_EQ (block.getSample (1, 255), 2355.0f);
    EXPECT_EQ (source.getNextReadPosition(), 356);
}

TEST (ProgressableMemoryAudioSource, FitsItsChannelsToTheDestination)
{
    // A mono song gives the same samples on both sides of a stereo device.
    ProgressableMemoryAudioSource mono (makeNumberedBuffer (1, 500, 500), 0.0);
    auto stereo = filledBlock (2, 64);
    mono.getNextAudioBlock (juce::AudioSourceChannelInfo (&stereo, 0, 64));
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (stereo.getSample (0, i), 1000.0f + (float) i);
        EXPECT_EQ (stereo.getSample (1, i), 1000.0f + (float) i);
    }

    // A stereo song into four channels leaves the last two silent.
    ProgressableMemoryAudioSource twoChannels (makeNumberedBuffer (2, 500, 500), 0.0);
    auto four = filledBlock (4, 64);
    twoChannels.getNextAudioBlock (juce::AudioSourceChannelInfo (&four, 0, 64));
    EXPECT_EQ (four.getSample (1, 10), 2010.0f);
    EXPECT_EQ (four.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (four.getMagnitude (3, 0, 64), 0.0f);

    // A destination region that starts later is written there and nowhere else.
    auto offset = filledBlock (2, 64);
    // The four-channel block moved this source to 64; without going back, the first sample written
    // would be 1064.
    twoChannels.setNextReadPosition (0);
    twoChannels.getNextAudioBlock (juce::AudioSourceChannelInfo (&offset, 16, 32));
    // The region is samples 16 to 47, so 15 and 48 are the nearest neighbours that must keep the
    // fill value.
    EXPECT_EQ (offset.getSample (0, 15), -5.0f);
    EXPECT_EQ (offset.getSample (0, 16), 1000.0f);
    EXPECT_EQ (offset.getSample (0, 48), -5.0f);
}

TEST (ProgressableMemoryAudioSource, SeeksAreLimitedAndVisibleBeforeTheNextBlock)
{
    ProgressableMemoryAudioSource source (makeNumberedBuffer (2, 1000, 1000), 0.0);

    struct Case
    {
        juce::int64 requested, expected;
    };
    // Requests are held between 0 and the length; the length itself is a valid position, the one
    // where playback has ended.
    for (const auto& c : { Case { 400, 400 }, Case { -5, 0 }, Case { 1000000000, 1000 }, Case { 1000, 1000 } })
    {
        source.setNextReadPosition (c.requested);
        EXPECT_EQ (source.getNextReadPosition(), c.expected) << c.requested;
    }

    source.setNextReadPosition (400);
    auto block = filledBlock (2, 10);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getSample (0, 0), 1400.0f);
    EXPECT_EQ (source.getNextReadPosition(), 410);

    // At the end there is nothing more to play.
    source.setNextReadPosition (1000);
    block = filledBlock (2, 10);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getMagnitude (0, 10), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 1000);
}

TEST (ProgressableMemoryAudioSource, GivesTheMinimumAndMaximumOfASpan)
{
    ProgressableMemoryAudioSource source (makeNumberedBuffer (2, 1000, 1000), 0.0);

    EXPECT_EQ (source.getNumSamples(), 1000);
    // The arguments are channel, start and count: 20 samples from 10 end at 29.
    EXPECT_EQ (source.getMinMax (0, 10, 20), juce::Range<float> (1010.0f, 1029.0f));
    EXPECT_EQ (source.getMinMax (1, 990, 50), juce::Range<float> (2990.0f, 2999.0f)); // cut at the end
    // A start at or after the end, a channel that does not exist and a count of 0 each give the
    // default range, from 0 to 0.
    EXPECT_EQ (source.getMinMax (0, 1000, 10), juce::Range<float>());
    EXPECT_EQ (source.getMinMax (0, 5000, 10), juce::Range<float>());
    EXPECT_EQ (source.getMinMax (2, 0, 10), juce::Range<float>());
    EXPECT_EQ (source.getMinMax (0, 0, 0), juce::Range<float>());

    ReferenceCountedBuffer::Ptr silent = new ReferenceCountedBuffer ("allAudio", 44100.0, 1, 100, 100);
    silent->audio.clear();
    EXPECT_EQ (ProgressableMemoryAudioSource (silent, 0.0).getMinMax (0, 0, 100), juce::Range<float>());
}

TEST (ProgressableMemoryAudioSource, RendersWithoutTouchingTheHeap)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    // Only half of the song is loaded, so the loop meets all three situations: after the seek to
    // 200, twelve full blocks reach 49352, the next has 648 loaded samples and then silence, and
    // the last two are silent.
    auto buffer = makeNumberedBuffer (1, 100000, 50000);
    ProgressableMemoryAudioSource source (buffer, 0.0);
    auto block = filledBlock (2, 4096);

    // Counting starts once the buffer, source and block exist, so only rendering, seeking and the
    // span query are counted.
    lyrevale::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        if (i == 5)
            source.setNextReadPosition (200);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        juce::ignoreUnused (source.getMinMax (0, i * 100, 100));
    }

    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}

TEST (ScopedAllocationCounter, SeesFrameworkBuffersAndOperatorNewOfItsOwnThreadOnly)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    lyrevale::test::ScopedAllocationCounter counter;
    {
        juce::AudioBuffer<float> buffer (2, 1024); // framework storage: malloc
        std::vector<int> numbers (100);            // operator new
        buffer.clear();
        numbers[0] = 1;
    }
    EXPECT_EQ (counter.getAllocations(), 2);
    EXPECT_EQ (counter.getDeallocations(), 2);

    std::atomic<bool> go { false };
    std::thread other (
        [&go]
        {
            while (!go)
                std::this_thread::yield();
            std::vector<int> numbers (100);
            numbers[0] = 1;
        });

    // This counter starts after the thread was made, because making it may allocate on this
    // thread. The other thread waits for go, so its vector is allocated while this counter runs,
    // and join makes sure that has happened before the count is read.
    lyrevale::test::ScopedAllocationCounter whileOthersAllocate;
    go = true;
    other.join();
    EXPECT_EQ (whileOthersAllocate.getAllocations(), 0);
}
