#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ThreadLib
{
/** The training package's own worker pool: a fixed number of threads taking jobs from a queue ordered by
    priority, smallest value first (equal priorities leave in heap order, not in submission order).

    Each training operation builds a pool for its parallel passes and destroys it when done; destroying a
    pool runs every job still queued before the workers are joined, so it also waits for jobs whose
    futures were dropped. Not copyable or movable.
*/
class Threadpool
{
public:
    /** Starts `threadCount` workers (at least 1). */
    explicit Threadpool (int threadCount);
    ~Threadpool();

    Threadpool (const Threadpool&) = delete;
    Threadpool& operator= (const Threadpool&) = delete;

    /** Queues a callable; the future yields its result or rethrows what it threw. Throws
        std::runtime_error "enqueue on stopped threadpool" once the pool is being destroyed.
        Callable from any thread while the pool runs. */
    template <typename Callable>
    auto enqueue (Callable&& callable, int priority) -> std::future<std::invoke_result_t<std::decay_t<Callable>>>
    {
        using Result = std::invoke_result_t<std::decay_t<Callable>>;
        auto task = std::make_shared<std::packaged_task<Result()>> (std::forward<Callable> (callable));
        auto future = task->get_future();
        {
            std::lock_guard<std::mutex> lock (queueMutex);
            if (stop)
                throw std::runtime_error ("enqueue on stopped threadpool");

            tasks.push ({ priority, [task] { (*task)(); } });
        }
        condition.notify_one();
        return future;
    }

    int getNumThreads() const noexcept { return (int) workers.size(); }

private:
    struct Entry
    {
        int priority;
        std::function<void()> job;
    };

    struct LaterFirst
    {
        bool operator() (const Entry& a, const Entry& b) const noexcept { return a.priority > b.priority; }
    };

    void runWorker();

    std::vector<std::thread> workers;
    std::priority_queue<Entry, std::vector<Entry>, LaterFirst> tasks;
    std::mutex queueMutex;
    std::condition_variable condition;
    bool stop = false;
};
} // namespace ThreadLib
