#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

/** How many threads a split computation may use: one per core, at most eight. */
inline int parallelTaskLimit()
{
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
}

/** Runs task (0) … task (count - 1) at once, task 0 on the calling thread, and returns when all
    have finished. The tasks must not share anything they write.

    When tasks throw (memory running out, say), the exception of the lowest-numbered one is
    rethrown here once every task has ended. Tasks for which no thread can be started run on the
    calling thread after task 0.
*/
template<typename Task>
void runTasksInParallel (int count, Task&& task)
{
    if (count <= 0)
        return;

    std::vector<std::exception_ptr> failures ((size_t) count);
    const auto guarded = [&task, &failures] (int i)
    {
        try
        {
            task (i);
        }
        catch (...)
        {
            failures[(size_t) i] = std::current_exception();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve ((size_t) count - 1);
    int started = 1;
    for (; started < count; ++started)
    {
        try
        {
            workers.emplace_back ([&guarded, i = started] { guarded (i); });
        }
        catch (...)
        {
            break; // no thread (or no memory for one): the rest run here
        }
    }

    guarded (0);
    for (int i = started; i < count; ++i)
        guarded (i);

    for (auto& worker : workers)
        worker.join();

    for (const auto& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);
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
