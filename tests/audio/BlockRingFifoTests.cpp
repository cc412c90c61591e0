/*
 * Exercises a bounded queue made of a ring of blocks, first on one thread for its size, order and
 * ownership, then with a real producer and consumer thread. Each block holds one entry less than
 * its slots, so 4 blocks of 512 take at most 4 * 511 = 2044. The producer cannot enter a block the
 * consumer is still in, which is why the guaranteed capacity leaves one block out.
 */
#include "audio/BlockRingFifo.h"
#include "audio/DspCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace
{
struct Shape
{
    size_t requested;
    size_t blocks;
    size_t slotsPerBlock;
};

// Fills an untouched queue until it refuses; returns how many entries it took.
size_t fillUntilRefused (BlockRingFifo<uint64_t>& queue, uint64_t firstValue = 0)
{
    // The refused value is not counted, so a count of n means that firstValue to firstValue + n -
    // 1 went in.
    size_t count = 0;
    while (queue.tryEnqueue (firstValue + count))
        ++count;
    return count;
}
} // namespace

TEST (BlockRingFifo, BuildsOneBlockUpTo1024SlotsAndARingOf512SlotBlocksBeyond)
{
    // Beyond a single block, the ring has the blocks needed at 511 entries each plus one spare:
    // 1533 needs 3 and gets 4, 1534 needs 4 and gets 5, 5000 needs 10 and gets 11.
    const Shape shapes[] = {
        { 64, 1, 128 },   { 1, 1, 2 },      { 1023, 1, 1024 }, { 1024, 4, 512 },
        { 1533, 4, 512 }, { 1534, 5, 512 }, { 5000, 11, 512 },
    };

    for (const auto& shape : shapes)
    {
        BlockRingFifo<uint64_t> queue (shape.requested);
        EXPECT_EQ (queue.getNumBlocks(), shape.blocks) << shape.requested;
        EXPECT_EQ (queue.getSlotsPerBlock(), shape.slotsPerBlock) << shape.requested;
        EXPECT_GE (queue.getGuaranteedCapacity(), shape.requested) << shape.requested;
        EXPECT_EQ (fillUntilRefused (queue), queue.getMaximumCapacity()) << shape.requested;
    }
}

TEST (BlockRingFifo, TheCommandQueueAlwaysTakes1533AndAtMost2044)
{
    DspCommandFifo queue (1024);
    EXPECT_EQ (queue.getGuaranteedCapacity(), 1533u);
    EXPECT_EQ (queue.getMaximumCapacity(), 2044u);

    // With the consumer stuck in the middle of a block, the producer cannot enter that block again:
    // the rest of the consumer's block stays unused, but at least three other blocks fill.
    BlockRingFifo<uint64_t> numbers (1024);
    ASSERT_EQ (fillUntilRefused (numbers), 2044u);
    uint64_t value = 0;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (numbers.tryDequeue (value));
    EXPECT_EQ (value, 299u);
    EXPECT_EQ (fillUntilRefused (numbers, 10000), 0u) << "the consumer's block is not free yet";

    for (int i = 300; i < 511; ++i)
        ASSERT_TRUE (numbers.tryDequeue (value));
    ASSERT_TRUE (numbers.tryDequeue (value)); // into the second block, freeing the first
    EXPECT_EQ (value, 511u);
    // One freed block takes 511 entries, although 512 have been removed by now.
    EXPECT_EQ (fillUntilRefused (numbers, 10000), 511u);
}

TEST (BlockRingFifo, KeepsOrderAcrossBlocksAndLapsOfTheRing)
{
    BlockRingFifo<uint64_t> queue (1024);
    uint64_t next = 0;
    uint64_t expected = 0;

    // Uneven bursts walk both sides around the ring several times.
    for (int round = 0; round < 40; ++round)
    {
        // A refused value is tried again in the next round, as next moves on only after a success,
        // so the consumer can expect an unbroken sequence.
        const int produce = 1 + (round * 397) % 1500;
        for (int i = 0; i < produce && queue.tryEnqueue (next); ++i)
            ++next;

        const int consume = 1 + (round * 211) % 1400;
        uint64_t value = 0;
        for (int i = 0; i < consume && queue.tryDequeue (value); ++i)
            ASSERT_EQ (value, expected++);
    }

    uint64_t value = 0;
    while (queue.tryDequeue (value))
        ASSERT_EQ (value, expected++);
    EXPECT_EQ (expected, next);
    EXPECT_TRUE (queue.isEmpty());
}

TEST (BlockRingFifo, TakenCommandsLeaveNoReferenceBehindAndTheRestAreReleasedWithTheQueue)
{
    DspCommand::Ptr taken = DspCommand::makeReposition();
    DspCommand::Ptr left = DspCommand::makeReposition();

    {
        DspCommandFifo queue (8);
        ASSERT_TRUE (queue.tryEnqueue (taken));
        ASSERT_TRUE (queue.tryEnqueue (left));
        EXPECT_EQ (taken->getReferenceCount(), 2);

        DspCommand::Ptr out;
        ASSERT_TRUE (queue.tryDequeue (out));
        EXPECT_EQ (out, taken);
        EXPECT_EQ (taken->getReferenceCount(), 2); // ours and out: the slot let go
        EXPECT_EQ (left->getReferenceCount(), 2);
    }

    // The end of the scope destroyed both out and the queue, which still held left.
    EXPECT_EQ (taken->getReferenceCount(), 1);
    EXPECT_EQ (left->getReferenceCount(), 1);
}

TEST (BlockRingFifo, OneProducerAndOneConsumerThreadLoseAndReorderNothing)
{
    // Close to 98 times the maximum of 2044 entries, so the threads have to reuse the ring again
    // and again.
    constexpr uint64_t total = 200000;
    BlockRingFifo<uint64_t> queue (1024);
    std::vector<uint64_t> received;
    received.reserve (total);

    std::thread consumer (
        [&]
        {
            uint64_t value = 0;
            while (received.size() < total)
                if (queue.tryDequeue (value))
                    received.push_back (value);
                else
                    std::this_thread::yield();
        });

    // The loop header has no increment: a value refused by a full queue is offered again after the
    // yield, so none is skipped.
    for (uint64_t i = 0; i < total;)
        if (queue.tryEnqueue (i))
            ++i;
        else
            std::this_thread::yield();

    // The consumer thread owns received until the join; reading it earlier would be a data race.
    consumer.join();

    ASSERT_EQ (received.size(), total);
    for (uint64_t i = 0; i < total; ++i)
        ASSERT_EQ (received[i], i);
}
