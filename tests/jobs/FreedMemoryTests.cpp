#include "jobs/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The program may end (the user quits right after an analysis) while the memory is being handed
// back: the process must still exit cleanly, not crash in its exit handlers.
TEST (FreedMemory, AProcessEndingWhileMemoryIsHandedBackExitsCleanly)
{
    // The child must start as a process of its own: a fork of this one would carry the other tests'
    // framework state without the threads behind it, and exiting would tear that down.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (int run = 0; run < 10; ++run)
    {
        EXPECT_EXIT (
            {
                for (int i = 0; i < 3; ++i)
                    returnFreedMemoryInBackground();
                std::exit (0);
            },
            ::testing::ExitedWithCode (0), "")
            << "run " << run;
    }
}
