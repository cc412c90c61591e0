#pragma once

/** Hands the memory that the allocator keeps after a large computation has freed it back to the
    system, on a thread of its own (it can take a while on a large heap). Any thread.
*/
void returnFreedMemoryInBackground();

/** The same, here and now. */
void returnFreedMemory();
