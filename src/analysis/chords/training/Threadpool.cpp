#include "analysis/chords/training/Threadpool.h"

namespace ThreadLib
{
Threadpool::Threadpool (int threadCount)
{
    if (threadCount < 1)
        throw std::invalid_argument ("a worker pool needs at least one thread");

    workers.reserve ((size_t) threadCount);
    try
    {
        for (int i = 0; i < threadCount; ++i)
            workers.emplace_back ([this] { runWorker(); });
    }
    catch (...)
    {
        // Threads already started must be stopped and joined before the exception leaves.
        {
            std::lock_guard<std::mutex> lock (queueMutex);
            stop = true;
        }
        condition.notify_all();
        for (auto& worker : workers)
            worker.join();
        throw;
    }
}

Threadpool::~Threadpool()
{
    {
        std::lock_guard<std::mutex> lock (queueMutex);
        stop = true;
    }
    condition.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void Threadpool::runWorker()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock (queueMutex);
            condition.wait (lock, [this] { return stop || ! tasks.empty(); });
            if (stop && tasks.empty())
                return;

            // The heap's top is const; the entry is popped right after, so moving its job out is safe.
            job = std::move (const_cast<Entry&> (tasks.top()).job);
            tasks.pop();
        }
        job();
    }
}
} // namespace ThreadLib
