/*
 * Keeps tallies of heap calls for each thread, which grow only while a counter lives on that
 * thread. The replaced allocator functions note a call and then pass it on to glibc. A counter
 * remembers the tallies at its start and reports the difference, so nested counters need no
 * resets. It must be read and destroyed on the thread that made it, since the tallies and the
 * depth are thread-local.
 */
#include "support/ScopedAllocationCounter.h"
#include "support/SanitizerBuild.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// The test executables replace the C allocator's entry points with counting versions that forward
// to glibc's own allocator, so everything (operator new, framework buffers, other libraries)
// allocates from one heap and every allocation of an armed thread is seen.
#define LYREVALE_COUNT_ALLOCATIONS (!LYREVALE_SANITIZER_BUILD)

namespace lyrevale::test::allocation_detail
{
// A depth and not a flag, so the end of an inner counter leaves the outer one counting.
thread_local int armedDepth = 0;
thread_local long long allocations = 0;
thread_local long long deallocations = 0;
thread_local std::size_t largestAllocation = 0;

// Runs inside malloc itself, so it must not allocate, or it would call itself again.
inline void noteAllocation (std::size_t size) noexcept
{
    if (armedDepth > 0)
    {
        ++allocations;
        if (size > largestAllocation)
            largestAllocation = size;
    }
}

inline void noteDeallocation() noexcept
{
    if (armedDepth > 0)
        ++deallocations;
}
} // namespace lyrevale::test::allocation_detail

#if LYREVALE_COUNT_ALLOCATIONS
extern "C"
{
    // Glibc's own names for its allocator; calling the public names from the replacements below
    // would recurse.
    void* __libc_malloc (std::size_t size) noexcept;
    void __libc_free (void* pointer) noexcept;
    void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
    void* __libc_realloc (void* pointer, std::size_t size) noexcept;
    void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        lyrevale::test::allocation_detail::noteAllocation (size);
        return __libc_malloc (size);
    }

    void free (void* pointer) noexcept
    {
        // Freeing a null pointer does nothing, so it is not counted.
        if (pointer != nullptr)
            lyrevale::test::allocation_detail::noteDeallocation();
        __libc_free (pointer);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        lyrevale::test::allocation_detail::noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // Counts as one allocation of the full new size and no free, even if the block grows in
        // place: going from 100 to 200 bytes notes 200.
        lyrevale::test::allocation_detail::noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        lyrevale::test::allocation_detail::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        lyrevale::test::allocation_detail::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16
        // and is refused. Refused calls are not counted, and the error is returned as the result.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        lyrevale::test::allocation_detail::noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* valloc (std::size_t size) noexcept
    {
        lyrevale::test::allocation_detail::noteAllocation (size);
        return __libc_memalign ((std::size_t) sysconf (_SC_PAGESIZE), size);
    }
}
#endif

namespace lyrevale::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
    : allocationsAtStart (allocation_detail::allocations)
    , deallocationsAtStart (allocation_detail::deallocations)
{
    // The outermost counter starts a new record of the largest block; nested ones share it.
    if (allocation_detail::armedDepth == 0)
        allocation_detail::largestAllocation = 0;
    ++allocation_detail::armedDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --allocation_detail::armedDepth;
}

long long ScopedAllocationCounter::getAllocations() const
{
    // With the tally at 5 when the counter was made and 8 now, the answer is 3.
    return allocation_detail::allocations - allocationsAtStart;
}

long long ScopedAllocationCounter::getDeallocations() const
{
    return allocation_detail::deallocations - deallocationsAtStart;
}

size_t ScopedAllocationCounter::getLargestAllocation() const
{
    return allocation_detail::largestAllocation;
}

bool ScopedAllocationCounter::isAvailable()
{
    return LYREVALE_COUNT_ALLOCATIONS != 0;
}
} // namespace lyrevale::test
