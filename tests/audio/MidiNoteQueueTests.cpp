#include "audio/MidiNoteQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A note-on whose time stamp carries a sequence number, so order and losses show.
juce::MidiMessage numberedNote (int sequence)
{
    return juce::MidiMessage::noteOn (1, sequence % 128, (juce::uint8) 100).withTimeStamp (1.0 + sequence);
}
} // namespace

TEST (MidiNoteQueue, KeepsMessagesOfOneToThreeBytesWithTheirTimeStamps)
{
    MidiNoteQueue queue (8);

    EXPECT_TRUE (queue.push (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90).withTimeStamp (12.5)));
    EXPECT_TRUE (queue.push (juce::MidiMessage::programChange (3, 7).withTimeStamp (13.0)));
    EXPECT_TRUE (queue.push (juce::MidiMessage (0xf8, 14.0))); // timing clock, one byte

    const auto before = MidiNoteQueue::now();
    EXPECT_TRUE (queue.push (juce::MidiMessage::noteOff (1, 60))); // time stamp 0: stamped now
    const auto after = MidiNoteQueue::now();

    // A system-exclusive message is longer than three bytes: refused, but not an overflow.
    const juce::uint8 sysex[] = { 1, 2, 3, 4 };
    EXPECT_FALSE (queue.push (juce::MidiMessage::createSysExMessage (sysex, 4)));
    EXPECT_FALSE (queue.hasOverflowed());
    EXPECT_EQ (queue.getNumQueued(), 4);

    MidiNoteQueue::Entry entry;
    ASSERT_TRUE (queue.tryDequeue (entry));
    EXPECT_EQ (entry.time, 12.5);
    EXPECT_EQ (entry.size, 3);
    EXPECT_TRUE (entry.toMidiMessage().isNoteOn());
    EXPECT_EQ (entry.toMidiMessage().getChannel(), 2);
    EXPECT_EQ (entry.toMidiMessage().getNoteNumber(), 64);

    ASSERT_TRUE (queue.tryDequeue (entry));
    EXPECT_EQ (entry.size, 2);
    EXPECT_EQ (entry.toMidiMessage().getProgramChangeNumber(), 7);

    ASSERT_TRUE (queue.tryDequeue (entry));
    EXPECT_EQ (entry.size, 1);
    EXPECT_EQ (entry.data[0], 0xf8);

    ASSERT_NE (queue.peek(), nullptr);
    EXPECT_GE (queue.peek()->time, before);
    EXPECT_LE (queue.peek()->time, after);
    ASSERT_TRUE (queue.tryDequeue (entry));
    EXPECT_TRUE (entry.toMidiMessage().isNoteOff());

    EXPECT_FALSE (queue.tryDequeue (entry));
    EXPECT_EQ (queue.peek(), nullptr);
}

TEST (MidiNoteQueue, AFullQueueDropsTheMessageAndRaisesTheFlagUntilCleared)
{
    MidiNoteQueue queue (5); // rounded up to 8
    ASSERT_EQ (queue.getCapacity(), 8);

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (queue.push (numberedNote (i)));

    EXPECT_FALSE (queue.hasOverflowed());
    EXPECT_FALSE (queue.push (numberedNote (8)));
    EXPECT_TRUE (queue.hasOverflowed());

    // Room again after one is taken; the flag stays up until the owner clears it.
    MidiNoteQueue::Entry entry;
    ASSERT_TRUE (queue.tryDequeue (entry));
    EXPECT_EQ (entry.time, 1.0);
    EXPECT_TRUE (queue.push (numberedNote (9)));
    EXPECT_TRUE (queue.hasOverflowed());
    queue.clearOverflow();
    EXPECT_FALSE (queue.hasOverflowed());

    // The dropped message is gone; the later one follows the earlier ones.
    for (int expected : { 1, 2, 3, 4, 5, 6, 7, 9 })
    {
        ASSERT_TRUE (queue.tryDequeue (entry));
        EXPECT_EQ (entry.time, 1.0 + expected);
    }

    queue.push (numberedNote (10));
    queue.push (numberedNote (11));
    queue.clear();
    EXPECT_EQ (queue.getNumQueued(), 0);
    EXPECT_FALSE (queue.tryDequeue (entry));
}

// One thread pushes while another takes: as long as the producer never finds the queue full,
// every message arrives once and in order; then, with the consumer stopped, the producer fills
// the queue, the next push fails and raises the flag, and the queued messages are all intact.
TEST (MidiNoteQueue, TwoThreadsLoseNothingUntilTheQueueIsFull)
{
    constexpr int capacity = 64;
    constexpr int total = 200000;
    MidiNoteQueue queue (capacity);

    std::atomic<int> failedPushes { 0 };
    std::atomic<bool> outOfOrder { false };
    std::atomic<int> received { 0 };

    std::thread consumer (
        [&]
        {
            MidiNoteQueue::Entry entry;
            int expected = 0;

            while (expected < total)
            {
                if (!queue.tryDequeue (entry))
                {
                    std::this_thread::yield();
                    continue;
                }

                if (entry.time != 1.0 + expected || entry.data[1] != expected % 128 || entry.size != 3)
                    outOfOrder = true;

                ++expected;
            }

            received = expected;
        });

    std::thread producer (
        [&]
        {
            for (int i = 0; i < total; ++i)
            {
                // Seen from the producer the count is never too small, so a push after this wait has room.
                while (queue.getNumQueued() >= capacity)
                    std::this_thread::yield();

                if (!queue.push (numberedNote (i)))
                    ++failedPushes;
            }
        });

    producer.join();
    consumer.join();

    EXPECT_EQ (failedPushes.load(), 0);
    EXPECT_FALSE (outOfOrder.load());
    EXPECT_EQ (received.load(), total);
    EXPECT_FALSE (queue.hasOverflowed());

    int accepted = 0;
    std::thread filler (
        [&]
        {
            while (queue.push (numberedNote (accepted)))
                ++accepted;
        });
    filler.join();

    EXPECT_EQ (accepted, capacity);
    EXPECT_TRUE (queue.hasOverflowed());

    std::thread drainer (
        [&]
        {
            MidiNoteQueue::Entry entry;
            for (int i = 0; i < capacity; ++i)
                if (!queue.tryDequeue (entry) || entry.time != 1.0 + i)
                    outOfOrder = true;
        });
    drainer.join();

    EXPECT_FALSE (outOfOrder.load());
    EXPECT_EQ (queue.getNumQueued(), 0);
}
