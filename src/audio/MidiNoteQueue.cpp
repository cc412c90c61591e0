/*
 * Passes short MIDI messages from one thread to another through a ring of preallocated slots. push
 * copies a message into an Entry for tryEnqueue, which fills a slot and then advances
 * writePosition, while tryDequeue, peek and clear work from readPosition on the consumer's side.
 * Both positions only grow, so their difference is the number of entries waiting.
 */
#include "audio/MidiNoteQueue.h"

namespace detail::midinotequeue
{
size_t roundUpToPowerOfTwo (int minimum)
{
    size_t size = 1;

    // A minimum of 1000 gives 1024; zero and negative minimums give 1.
    while (size < (size_t) juce::jmax (1, minimum))
        size <<= 1;

    return size;
}
} // namespace detail::midinotequeue

juce::MidiMessage MidiNoteQueue::Entry::toMidiMessage() const
{
    switch (size)
    {
        case 1:
            return juce::MidiMessage (data[0], time);
        case 2:
            return juce::MidiMessage (data[0], data[1], time);
        default:
            return juce::MidiMessage (data[0], data[1], data[2], time);
    }
}

// The mask picks a slot correctly only because the capacity is a power of two: with 1024 slots the
// mask is 1023, so position 1025 lands in slot 1.
MidiNoteQueue::MidiNoteQueue (int minimumCapacity)
    : capacity (detail::midinotequeue::roundUpToPowerOfTwo (minimumCapacity))
    , mask (capacity - 1)
    , slots (new Entry[capacity])
{
}

double MidiNoteQueue::now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

bool MidiNoteQueue::push (const juce::MidiMessage& message) noexcept
{
    const auto numBytes = message.getRawDataSize();

    if (numBytes < 1 || numBytes > 3)
        return false;

    Entry entry;
    entry.time = message.getTimeStamp() > 0.0 ? message.getTimeStamp() : now();
    entry.size = (uint8_t) numBytes;

    const auto* bytes = message.getRawData();

    for (int i = 0; i < numBytes; ++i)
        entry.data[i] = bytes[i];

    return tryEnqueue (entry);
}

bool MidiNoteQueue::tryEnqueue (const Entry& entry) noexcept
{
    const auto write = writePosition.load (std::memory_order_relaxed);
    const auto read = readPosition.load (std::memory_order_acquire);

    if (write - read >= capacity)
    {
        overflowed.store (true, std::memory_order_release);
        return false;
    }

    // The slot is filled before the release store, so a consumer that sees the new position also
    // sees the whole entry.
    slots[write & mask] = entry;
    writePosition.store (write + 1, std::memory_order_release);
    return true;
}

bool MidiNoteQueue::tryDequeue (Entry& entry) noexcept
{
    const auto read = readPosition.load (std::memory_order_relaxed);
    const auto write = writePosition.load (std::memory_order_acquire);

    if (read == write)
        return false;

    // The copy comes first, because once readPosition moves on the producer may overwrite the
    // slot.
    entry = slots[read & mask];
    readPosition.store (read + 1, std::memory_order_release);
    return true;
}

const MidiNoteQueue::Entry* MidiNoteQueue::peek() const noexcept
{
    const auto read = readPosition.load (std::memory_order_relaxed);
    const auto write = writePosition.load (std::memory_order_acquire);
    return read == write ? nullptr : &slots[read & mask];
}

void MidiNoteQueue::clear() noexcept
{
    readPosition.store (writePosition.load (std::memory_order_acquire), std::memory_order_release);
}

int MidiNoteQueue::getNumQueued() const noexcept
{
    return (int) (writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire));
}
