#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

/** A bounded single-producer single-consumer queue that never allocates after construction.

    The queue is a ring of blocks, each a power-of-two array of slots of which one always stays
    empty. The producer fills its tail block and then moves on to the next block of the ring when
    the consumer has left it; the consumer empties its front block and then follows. So a queue
    built for N entries always accepts (blocks - 1) × (slots - 1) of them and at most
    blocks × (slots - 1).

    Each index is written by one side only and published with release ordering; the other side
    reads it with acquire ordering. The indices and each side's cached copy of the other side's
    index sit on separate cache lines. A taken entry is moved out of its slot, so the queue keeps
    no reference to what it handed over; what the queue still holds at destruction is released by
    the destructor (on the thread that destroys the queue).

    Entry must be default-constructible and movable without allocating (a reference-counted
    pointer or a plain number).
*/
template<typename Entry>
class BlockRingFifo
{
public:
    /** Builds the blocks for a requested capacity: one block of the smallest power of two above
        the capacity when that is at most 1024 slots, otherwise (capacity + 1021) / 511 blocks of
        512 slots each. Message thread (it allocates).
    */
    explicit BlockRingFifo (size_t requestedCapacity)
    {
        const auto singleBlockSize = smallestPowerOfTwoAtLeast (requestedCapacity + 1);
        const bool oneBlock = singleBlockSize <= maxSingleBlockSize;
        const auto slotsPerBlock = oneBlock ? singleBlockSize : ringBlockSize;
        const auto numBlocks =
            oneBlock ? size_t { 1 } : (requestedCapacity + 2 * ringBlockSize - 3) / (ringBlockSize - 1);

        Block* first = nullptr;
        Block* previous = nullptr;
        for (size_t i = 0; i < numBlocks; ++i)
        {
            auto* block = new Block (slotsPerBlock);
            if (first == nullptr)
                first = block;
            else
                previous->next = block;
            previous = block;
        }
        previous->next = first;

        frontBlock.store (first, std::memory_order_relaxed);
        tailBlock.store (first, std::memory_order_relaxed);
        blockCount = numBlocks;
        blockSlots = slotsPerBlock;
    }

    ~BlockRingFifo()
    {
        Entry discarded {};
        while (tryDequeue (discarded))
            discarded = Entry {};

        auto* first = frontBlock.load (std::memory_order_relaxed);
        auto* block = first;
        do
        {
            auto* next = block->next;
            delete block;
            block = next;
        } while (block != first);
    }

    /** Producer side: stores the entry and returns true, or returns false without storing anything
        when every block is full. Never allocates and never waits.
    */
    bool tryEnqueue (Entry entry) noexcept
    {
        auto* block = tailBlock.load (std::memory_order_relaxed);
        const auto tail = block->tail.load (std::memory_order_relaxed);
        const auto nextTail = (tail + 1) & block->sizeMask;

        if (nextTail != block->cachedFront ||
            nextTail != (block->cachedFront = block->front.load (std::memory_order_acquire)))
        {
            block->slots[tail] = std::move (entry);
            block->tail.store (nextTail, std::memory_order_release);
            return true;
        }

        // The tail block is full. The next block of the ring is free unless the consumer is still in
        // it: the consumer never passes the tail block, so every block it has left is empty.
        auto* next = block->next;
        if (next == frontBlock.load (std::memory_order_acquire))
            return false;

        next->cachedFront = next->front.load (std::memory_order_acquire);
        const auto nextBlockTail = next->tail.load (std::memory_order_relaxed);
        jassert (next->cachedFront == nextBlockTail);

        next->slots[nextBlockTail] = std::move (entry);
        next->tail.store ((nextBlockTail + 1) & next->sizeMask, std::memory_order_release);
        tailBlock.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer side: moves the oldest entry into `out` and returns true, or returns false when the
        queue is empty. `out` should be empty (default) when called: its previous value is released
        by the assignment. Never allocates and never waits.
    */
    bool tryDequeue (Entry& out) noexcept
    {
        auto* block = frontBlock.load (std::memory_order_relaxed);
        if (takeFrom (*block, out))
            return true;

        if (block == tailBlock.load (std::memory_order_acquire))
            return false;

        // The producer has moved on; an entry may still have reached this block before it did.
        if (takeFrom (*block, out))
            return true;

        // This block is drained for good. The producer published the next block's first entry
        // before making it the tail block, so the next block holds an entry.
        auto* next = block->next;
        frontBlock.store (next, std::memory_order_release);
        const bool taken = takeFrom (*next, out);
        jassert (taken);
        return taken;
    }

    /** Consumer side: true when nothing is waiting. */
    bool isEmpty() const noexcept
    {
        const auto* block = frontBlock.load (std::memory_order_relaxed);
        return block->front.load (std::memory_order_relaxed) == block->tail.load (std::memory_order_acquire) &&
               block == tailBlock.load (std::memory_order_acquire);
    }

    size_t getNumBlocks() const noexcept { return blockCount; }
    size_t getSlotsPerBlock() const noexcept { return blockSlots; }

    /** How many entries the queue takes in any case: one slot per block stays free, and the producer
        cannot enter the block the consumer is in.
    */
    size_t getGuaranteedCapacity() const noexcept
    {
        return blockCount == 1 ? blockSlots - 1 : (blockCount - 1) * (blockSlots - 1);
    }

    /** The most the queue can hold (when the consumer is at the start of a block). */
    size_t getMaximumCapacity() const noexcept { return blockCount * (blockSlots - 1); }

private:
    static constexpr size_t cacheLine = 64;
    static constexpr size_t maxSingleBlockSize = 1024;
    static constexpr size_t ringBlockSize = 512;

    struct Block
    {
        explicit Block (size_t numSlots)
            : slots (std::make_unique<Entry[]> (numSlots))
            , sizeMask (numSlots - 1)
        {
        }

        // Consumer's line: its index and its copy of the producer's.
        alignas (cacheLine) std::atomic<size_t> front { 0 };
        size_t cachedTail = 0;

        // Producer's line: its index and its copy of the consumer's.
        alignas (cacheLine) std::atomic<size_t> tail { 0 };
        size_t cachedFront = 0;

        alignas (cacheLine) Block* next = nullptr;
        std::unique_ptr<Entry[]> slots;
        const size_t sizeMask;
    };

    static bool takeFrom (Block& block, Entry& out) noexcept
    {
        const auto front = block.front.load (std::memory_order_relaxed);
        if (front == block.cachedTail && front == (block.cachedTail = block.tail.load (std::memory_order_acquire)))
            return false;

        // Moving out leaves the slot empty, so the queue holds no reference to the entry any more.
        Entry taken (std::move (block.slots[front]));
        block.slots[front] = Entry {};
        out = std::move (taken);
        block.front.store ((front + 1) & block.sizeMask, std::memory_order_release);
        return true;
    }

    static size_t smallestPowerOfTwoAtLeast (size_t value) noexcept
    {
        size_t result = 1;
        while (result < value)
            result <<= 1;
        return result;
    }

    alignas (cacheLine) std::atomic<Block*> frontBlock { nullptr };
    alignas (cacheLine) std::atomic<Block*> tailBlock { nullptr };
    size_t blockCount = 0;
    size_t blockSlots = 0;

    JUCE_DECLARE_NON_COPYABLE (BlockRingFifo)
};
