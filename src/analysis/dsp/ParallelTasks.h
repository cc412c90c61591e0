#pragma once

#include <algorithm>
#include <thread>
#include <vector>

/** How many threads a split computation may use: one per core, at most eight. */
inline int parallelTaskLimit()
{
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
}

/** Runs task (0) … task (count - 1) at once, task 0 on the calling thread, and returns when all
    have finished. The tasks must not share anything they write.
*/
template<typename Task>
void runTasksInParallel (int count, Task&& task)
{
    if (count <= 0)
        return;

    std::vector<std::thread> workers;
    workers.reserve ((size_t) count - 1);
    for (int i = 1; i < count; ++i)
        workers.emplace_back ([&task, i] { task (i); });

    task (0);
    for (auto& worker : workers)
        worker.join();
}

/** Splits [0, count) into as many equal runs as there are cores (none shorter than minimumRun, one
    when count is small) and calls body (begin, end) for each run at once.
*/
template<typename Body>
void forEachRunInParallel (int count, int minimumRun, Body&& body)
{
    if (count <= 0)
        return;

    const int runs = std::clamp (count / std::max (minimumRun, 1), 1, parallelTaskLimit());
    runTasksInParallel (runs,
                        [&] (int run)
                        {
                            const auto begin = (int) ((long long) count * run / runs);
                            const auto end = (int) ((long long) count * (run + 1) / runs);
                            body (begin, end);
                        });
}
