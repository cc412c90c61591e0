/*
 * Checks the order, completion, results and refusals of the worker pool. Jobs go in with a
 * priority and hand back a future, and destroying the pool finishes what is queued. Several tests
 * therefore put the pool in an inner block and look at the outcome after it; whatever the jobs
 * refer to is declared outside, so that it outlives the workers.
 */
#include "analysis/chords/training/Threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

TEST (TrainingThreadpool, QueuedJobsStartByPrioritySmallestFirst)
{
    std::vector<int> started;
    std::mutex startedLock;
    std::promise<void> release;
    std::promise<void> busy;
    auto released = release.get_future().share();

    {
        ThreadLib::Threadpool pool (1);
        pool.enqueue (
            [&] {
                busy.set_value();
                released.wait();
            },
            0);
        busy.get_future().wait(); // the only worker is now held, so the next jobs queue up

        for (const int priority : { 2, 0, 1, 5, -3 })
            pool.enqueue (
                [&, priority] {
                    std::lock_guard<std::mutex> lock (startedLock);
                    started.push_back (priority);
                },
                priority);
        // The worker has to be released before the block ends: the destructor waits for the held
        // job, which would otherwise never finish.
        release.set_value();
    }

    EXPECT_EQ (started, (std::vector<int> { -3, 0, 1, 2, 5 }));
}

TEST (TrainingThreadpool, DestroyingThePoolRunsEveryQueuedJobEvenWithDroppedFutures)
{
    std::atomic<int> done { 0 };
    {
        ThreadLib::Threadpool pool (3);
        for (int i = 0; i < 500; ++i)
            pool.enqueue (
                [&] {
                    // The pause slows the workers down, so that many jobs are likely to be still
                    // queued when the destructor starts.
                    std::this_thread::sleep_for (std::chrono::microseconds (20));
                    ++done;
                },
                i % 4); // the futures are dropped here
    }
    EXPECT_EQ (done.load(), 500);
}

TEST (TrainingThreadpool, ResultsAndErrorsComeBackThroughTheFuturesAndThePoolCarriesOn)
{
    ThreadLib::Threadpool pool (2);
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failing = pool.enqueue ([]() -> int { throw std::logic_error ("bad chunk"); }, 0);
    auto answer = pool.enqueue ([] { return 42; }, 1);

    try
    {
        failing.get();
        FAIL() << "the job's exception was not raised by get";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "bad chunk");
    }
    EXPECT_EQ (answer.get(), 42);
    EXPECT_EQ (pool.enqueue ([] { return 7; }, 0).get(), 7);
}

TEST (TrainingThreadpool, RefusesAPoolWithoutThreads)
{
    EXPECT_THROW (ThreadLib::Threadpool (0), std::invalid_argument);
}

TEST (TrainingThreadpool, APoolBeingDestroyedRefusesNewJobs)
{
    std::string refusal;
    {
        // The block ends right after the job is handed over, so the destructor stops the pool
        // while the job is still trying to enqueue.
        ThreadLib::Threadpool pool (1);
        pool.enqueue (
            [&] {
                // Jobs queue fine until the destructor has stopped the pool; from then on they are refused.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                // If no refusal ever came, the loop would end after 20 seconds and the empty text
                // would fail the test instead of hanging it.
                while (std::chrono::steady_clock::now() < deadline)
                {
                    try
                    {
                        pool.enqueue ([] {}, 0);
                    }
                    catch (const std::runtime_error& e)
                    {
                        refusal = e.what();
                        return;
                    }
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            },
            0);
    }
    EXPECT_EQ (refusal, "enqueue on stopped threadpool");
}
