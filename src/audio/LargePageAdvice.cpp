/*
 * Shrinks the block to page boundaries and hands it to madvise, ignoring the result since a
 * refusal only leaves ordinary pages.
 */
#include "audio/LargePageAdvice.h"

#include <juce_core/juce_core.h>

#include <cstdint>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

void adviseLargePages (const void* start, std::size_t bytes) noexcept
{
#if JUCE_LINUX && defined(MADV_HUGEPAGE)
    constexpr std::size_t minimumBytes = (std::size_t) 4 << 20;
    if (start == nullptr || bytes < minimumBytes)
        return;

    // Only whole pages inside the block are advised.
    const auto pageSize = (std::uintptr_t) 4096;
    // madvise rejects a start that is not page-aligned, so it rounds up: 0x1234 becomes 0x2000.
    const auto first = ((std::uintptr_t) start + pageSize - 1) & ~(pageSize - 1);
    const auto end = ((std::uintptr_t) start + bytes) & ~(pageSize - 1);
    if (end > first)
        madvise ((void*) first, end - first, MADV_HUGEPAGE);
#else
    juce::ignoreUnused (start, bytes);
#endif
}
