#include "jobs/FreedMemory.h"

#include <juce_core/juce_core.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
}

void returnFreedMemoryInBackground()
{
    juce::Thread::launch ([] { returnFreedMemory(); });
}
