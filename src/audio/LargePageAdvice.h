#pragma once

#include <cstddef>

/** Asks the system to back a long, freshly allocated and not yet touched block of memory with large
    pages where it can; does nothing for blocks under a few megabytes or where the system has no
    such advice. A song's samples are written once from end to end while they load; in small pages
    every 4 kB of them costs a page fault, which on a virtual machine can take longer than decoding
    the samples that fill it. The memory's content is not touched.
*/
void adviseLargePages (const void* start, std::size_t bytes) noexcept;
