#pragma once

#include <cstddef>

namespace lyrevale::test
{
/** Counts the heap allocations and frees made by the current thread while it exists, at the level
    of malloc, so framework buffers count as well as operator new.

    For tests of audio-thread code: render inside a counter and expect no allocation and no free.
    Counters nest; each sees only what happened during its own life. Other threads are not counted.
    In sanitizer builds the sanitizer owns the allocator and nothing is counted (isAvailable() is
    false; tests skip then).
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    long long getAllocations() const;
    long long getDeallocations() const;

    /** The size in bytes of the largest single block that this thread asked for since the outermost
        living counter was made.
    */
    size_t getLargestAllocation() const;

    static bool isAvailable();

private:
    long long allocationsAtStart = 0;
    long long deallocationsAtStart = 0;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
} // namespace lyrevale::test
