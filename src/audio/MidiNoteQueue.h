#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** A single-producer, single-consumer queue of time-stamped MIDI messages of up to three bytes.

    The slots are allocated once, at construction; pushing and popping never allocate, lock or
    wait, so the message thread can hand notes to the audio thread (or a MIDI input thread to it).
    When every slot is taken a push fails: the message is dropped and the overflow flag is set,
    and stays set until the owner clears it.

    Thread rules: exactly one thread pushes (push, tryEnqueue) and exactly one thread consumes
    (tryDequeue, peek, clear) at a time; the overflow flag may be read from any thread.
*/
class MidiNoteQueue
{
public:
    /** One queued message: its time stamp in seconds and its bytes. */
    struct Entry
    {
        double time = 0.0;
        uint8_t data[3] {};
        uint8_t size = 0;

        juce::MidiMessage toMidiMessage() const;
    };

    /** The queue holds at least `minimumCapacity` messages (rounded up to a power of two). */
    explicit MidiNoteQueue (int minimumCapacity = defaultCapacity);

    static constexpr int defaultCapacity = 1024;

    /** The current time on the clock that time stamps use: milliseconds since start-up × 0.001. */
    static double now() noexcept;

    /** Queues a message of 1 to 3 bytes, stamped with its own time stamp or, when that is not above
        0, with now(). Longer and empty messages are refused (false) without touching the overflow
        flag; a full queue drops the message, sets the flag and returns false. Producer side.
    */
    bool push (const juce::MidiMessage& message) noexcept;

    /** Queues an entry; false (and the overflow flag set) when the queue is full. Producer side. */
    bool tryEnqueue (const Entry& entry) noexcept;

    /** Takes the oldest entry; false when the queue is empty. Consumer side. */
    bool tryDequeue (Entry& entry) noexcept;

    /** The oldest entry without taking it, or nullptr when empty. Consumer side. */
    const Entry* peek() const noexcept;

    /** Removes every entry. Consumer side (or while nobody pushes). */
    void clear() noexcept;

    bool hasOverflowed() const noexcept { return overflowed.load (std::memory_order_acquire); }
    void clearOverflow() noexcept { overflowed.store (false, std::memory_order_release); }

    /** Clears the overflow flag and tells whether it was set, in one step (any thread). */
    bool takeOverflow() noexcept { return overflowed.exchange (false, std::memory_order_acq_rel); }

    int getCapacity() const noexcept { return (int) capacity; }

    /** The number of entries waiting; exact only on the producer or the consumer thread. */
    int getNumQueued() const noexcept;

private:
    const size_t capacity;
    const size_t mask;
    std::unique_ptr<Entry[]> slots;

    // Positions count up for ever (64-bit); the slot of a position is position & mask.
    alignas (64) std::atomic<uint64_t> writePosition { 0 };
    alignas (64) std::atomic<uint64_t> readPosition { 0 };
    std::atomic<bool> overflowed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiNoteQueue)
};
