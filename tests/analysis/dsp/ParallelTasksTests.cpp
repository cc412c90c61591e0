#include "analysis/dsp/ParallelTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

TEST (ParallelTasks, ATaskThatThrowsReachesTheCallerAfterTheOthersFinished)
{
    // An analysis that runs out of memory in one of its parallel runs must fail like any other
    // job, with the error at its caller, and not take the program down.
    const int count = 4;
    for (int failing = 0; failing < count; ++failing)
    {
        std::atomic<int> finished { 0 };
        EXPECT_THROW (runTasksInParallel (count,
                                          [&] (int i)
                                          {
                                              if (i == failing)
                                                  throw std::bad_alloc();
                                              ++finished;
                                          }),
                      std::bad_alloc)
            << "task " << failing;
        EXPECT_EQ (finished.load(), count - 1) << "task " << failing;
    }

    std::atomic<int> covered { 0 };
    EXPECT_THROW (forEachRunInParallel (1000, 10,
                                        [&] (int begin, int end)
                                        {
                                            covered += end - begin;
                                            if (begin == 0)
                                                throw std::runtime_error ("first run");
                                        }),
                  std::runtime_error);
    EXPECT_EQ (covered.load(), 1000);
}
