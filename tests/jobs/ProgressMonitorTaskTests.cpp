/*
 * Checks how a task turns progress updates into an estimated end time, and how its abort flag, its
 * abort hook and a stop request to the running thread act together. The estimate tests pass their
 * own clock readings to setProgressAt, so their results don't depend on how fast the machine is;
 * one test then ties that clock to the steady clock. The hook tests cover the order of flag and
 * hook, self-removal and removal from another thread. The last test runs one polling loop on a
 * thread and in a pool job.
 */
#include "jobs/ProgressMonitorTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
struct ProgressStep
{
    double fraction;
    juce::int64 atMs; // offset from the case's clock origin
};

// One row of the table: the steps go in order to a fresh task whose state is already set, and both
// expectations are checked once, after the last step.
struct EstimateCase
{
    const char* what;
    int state;
    std::vector<ProgressStep> steps;
    double expectedProgress;
    juce::int64 expectedEndOffsetMs; // -1: no estimate
};

// GoogleTest finds this overload through the type's namespace and prints the description of a
// failing row instead of its raw bytes.
void PrintTo (const EstimateCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProgressEstimate : public ::testing::TestWithParam<EstimateCase>
{
};
} // namespace

// The clock origin is large, so arithmetic that multiplies clock values would overflow.
constexpr juce::int64 clockOrigin = (juce::int64) 1 << 60;

TEST_P (ProgressEstimate, FollowsTheProgressHistory)
{
    const auto& c = GetParam();
    ProgressMonitorTask task ("Bars 1");
    task.setState (c.state);

    for (auto& step : c.steps)
        task.setProgressAt (step.fraction, clockOrigin + step.atMs);

    // NaN is unequal to everything, itself included, so EXPECT_EQ could not confirm that it was
    // stored.
    if (std::isnan (c.expectedProgress))
        EXPECT_TRUE (std::isnan (task.getProgress()));
    else
        EXPECT_EQ (task.getProgress(), c.expectedProgress);

    // The -1 sentinel must stay as it is; real offsets are moved to the origin, so 4000 becomes
    // clockOrigin + 4000.
    const auto expectedEnd = c.expectedEndOffsetMs < 0 ? -1 : clockOrigin + c.expectedEndOffsetMs;
    EXPECT_EQ (task.getEstimatedEndMs(), expectedEnd);
}

// The total is the elapsed time divided by the fraction: 0.25 after 1000 ms gives 4000 ms, of
// which 3000 remain, so the end is 1000 + 3000 = 4000. The 0.1 that started the clock doesn't
// enter the sum. The rows that clear an estimate first reach 0.5 at 1000 ms, past the 750 ms
// limit, which sets an end of 2000; their final -1 therefore shows a reset and not an estimate
// that was never made.
INSTANTIATE_TEST_SUITE_P (
    Cases, ProgressEstimate,
    ::testing::Values (EstimateCase { "above 1 stores 1 and clears the estimate",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.5, 1000 }, { 1.7, 1200 } },
                                      1.0,
                                      -1 },
                       EstimateCase { "no estimate within the first 750 ms",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.2, 500 }, { 0.3, 749 } },
                                      0.3,
                                      -1 },
                       EstimateCase { "after 1000 ms at 0.25 the end is 3000 ms away",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.25, 1000 } },
                                      0.25,
                                      4000 },
                       EstimateCase { "the remaining time is truncated to whole ms",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.3, 1000 } }, // 1000 / 0.3 * 0.7 = 2333.3
                                      0.3,
                                      1000 + 2333 },
                       EstimateCase { "indeterminate clears the estimate",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.5, 1000 }, { -1.0, 1100 } },
                                      -1.0,
                                      -1 },
                       EstimateCase { "not a number clears the estimate",
                                      ProgressMonitorTask::showRemainingTime,
                                      { { 0.1, 0 }, { 0.5, 1000 }, { std::numeric_limits<double>::quiet_NaN(), 1100 } },
                                      std::numeric_limits<double>::quiet_NaN(),
                                      -1 },
                       EstimateCase { "no estimate outside estimate mode",
                                      ProgressMonitorTask::showFraction,
                                      { { 0.1, 0 }, { 0.25, 1000 } },
                                      0.25,
                                      -1 }));

TEST (ProgressMonitorTask, StartsIdleAndTimesFromTheFirstUpdateInEstimateMode)
{
    ProgressMonitorTask task ("Loading Stems");
    EXPECT_EQ (task.getName(), "Loading Stems");
    EXPECT_EQ (task.getProgress(), 0.0);
    EXPECT_EQ (task.getState(), ProgressMonitorTask::showFraction);
    EXPECT_FALSE (task.isAborted());
    EXPECT_FALSE (task.hasOnAbort());
    EXPECT_EQ (task.getTimingStartMs(), -1);
    EXPECT_EQ (task.getEstimatedEndMs(), -1);

    task.setProgressAt (0.2, clockOrigin);
    EXPECT_EQ (task.getTimingStartMs(), -1) << "only estimate mode times";

    task.setState (ProgressMonitorTask::showRemainingTime);
    // Switching to estimate mode while progress stands at 0.2 starts no clock; it takes a later
    // update above zero to do that.
    task.setProgressAt (0.0, clockOrigin);
    EXPECT_EQ (task.getTimingStartMs(), -1) << "zero progress does not start the clock";

    // The first update above zero in estimate mode fixes the start time. The start fraction is
    // then 0.0, which the update before it stored, and not the 0.3 that starts the clock.
    task.setProgressAt (0.3, clockOrigin + 10);
    EXPECT_EQ (task.getTimingStartMs(), clockOrigin + 10);
    EXPECT_EQ (task.getProgressAtTimingStart(), 0.0);

    task.setProgressAt (0.4, clockOrigin + 2000);
    EXPECT_EQ (task.getTimingStartMs(), clockOrigin + 10) << "timing begins once";
}

TEST (ProgressMonitorTask, RemainingTimeIsMinusOneWithoutAnEstimateAndNeverNegative)
{
    ProgressMonitorTask task ("Separate Tracks");
    task.setState (ProgressMonitorTask::showRemainingTime);
    EXPECT_EQ (task.getRemainingTimeMsAt (clockOrigin), -1);

    task.setProgressAt (0.1, clockOrigin);
    task.setProgressAt (0.25, clockOrigin + 1000); // ends at +4000
    // The end was fixed at 4000, so the remaining time is that end minus the time asked about:
    // 3000 at 1000 and 500 at 3500. At 9000 the difference would be -5000, but it is held at 0,
    // which keeps -1 free to mean that there is no estimate.
    EXPECT_EQ (task.getRemainingTimeMsAt (clockOrigin + 1000), 3000);
    EXPECT_EQ (task.getRemainingTimeMsAt (clockOrigin + 3500), 500);
    EXPECT_EQ (task.getRemainingTimeMsAt (clockOrigin + 9000), 0);

    // The same instant gave 3000 above, so the -1 here comes from the state alone.
    task.setState (ProgressMonitorTask::showBusy);
    EXPECT_EQ (task.getRemainingTimeMsAt (clockOrigin + 1000), -1) << "only estimate mode shows a time";
}

TEST (ProgressMonitorTask, TheClockIsTheSteadyClockInMilliseconds)
{
    using namespace std::chrono;
    // The reading is bracketed by two of the test's own. All three are cut to whole milliseconds
    // the same way, so the comparisons hold even when they fall within one millisecond.
    const auto before = duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    const auto reading = ProgressMonitorTask::getMonotonicMs();
    const auto after = duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    EXPECT_GE (reading, before);
    EXPECT_LE (reading, after);

    // setProgress itself times with that clock.
    ProgressMonitorTask task ("t");
    task.setState (ProgressMonitorTask::showRemainingTime);
    const auto start = ProgressMonitorTask::getMonotonicMs();
    // One update is enough, because 0.5 is above zero and the state is already set; the start time
    // must then lie between the reading before it and the one after.
    task.setProgress (0.5);
    EXPECT_GE (task.getTimingStartMs(), start);
    EXPECT_LE (task.getTimingStartMs(), ProgressMonitorTask::getMonotonicMs());
}

TEST (ProgressMonitorTask, AbortSetsTheFlagBeforeTheHookAndAnEmptyHookOnlySetsTheFlag)
{
    ProgressMonitorTask task ("Bars 1");
    int calls = 0;
    bool flagSeenByHook = false;
    // The hook runs inside requestAbort on the calling thread, so its effects can be read as soon
    // as that call returns.
    task.setOnAbort (
        [&]
        {
            ++calls;
            flagSeenByHook = task.isAborted();
        });
    EXPECT_TRUE (task.hasOnAbort());

    task.requestAbort();
    EXPECT_TRUE (task.isAborted());
    EXPECT_TRUE (task.shouldAbort());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (flagSeenByHook);

    // An empty function removes the hook. The next requestAbort leaves the count at 1 and the flag
    // raised.
    task.setOnAbort ({});
    EXPECT_FALSE (task.hasOnAbort());
    task.requestAbort();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (task.isAborted()) << "never cleared";
}

TEST (ProgressMonitorTask, AHookMayRemoveItselfWhileItRuns)
{
    ProgressMonitorTask task ("t");
    int calls = 0;
    // The shared int is owned by the closure itself. If setOnAbort destroyed the stored function
    // while it was running, the line after it would read freed memory. The removal must also not
    // wait for the call in progress, as a removal from another thread does, because here it would
    // be waiting for itself.
    task.setOnAbort (
        [&task, &calls, keepAlive = std::make_shared<int> (7)]
        {
            task.setOnAbort ({});
            calls += *keepAlive; // still valid after the hook removed itself
        });

    task.requestAbort();
    EXPECT_EQ (calls, 7);
    EXPECT_FALSE (task.hasOnAbort());
}

TEST (ProgressMonitorTask, RemovingTheHookWaitsForAHookCallInProgress)
{
    ProgressMonitorTask task ("t");
    juce::WaitableEvent hookEntered, releaseHook;
    std::atomic<bool> hookReturned { false };
    // The hook holds requestAbort open on one thread while a second thread tries to remove it. The
    // remover copies hookReturned straight after setOnAbort returns, so the copy is true only if
    // the removal waited for the hook to finish. The 10000 ms limit keeps a failed run from
    // hanging.
    task.setOnAbort (
        [&]
        {
            hookEntered.signal();
            releaseHook.wait (10000);
            hookReturned = true;
        });

    std::thread aborter ([&] { task.requestAbort(); });
    ASSERT_TRUE (hookEntered.wait (10000));

    std::atomic<bool> removerStarted { false }, hookDoneWhenRemoved { false };
    std::thread remover (
        [&]
        {
            // Raised before the removal because setOnAbort is expected to block until the hook is
            // released, which the test does only after seeing this flag.
            removerStarted = true;
            task.setOnAbort ({});
            hookDoneWhenRemoved = hookReturned.load();
        });

    while (!removerStarted)
        std::this_thread::yield();
    juce::Thread::sleep (50); // gives the remover time to reach the lock; correct either way
    releaseHook.signal();

    aborter.join();
    remover.join();
    EXPECT_TRUE (hookDoneWhenRemoved) << "a job may be deleted right after removing its hook";
}

namespace
{
/** Polls a task until the task asks it to stop, on whichever thread calls poll(). */
struct Poller
{
    explicit Poller (ProgressMonitorTask& t)
        : task (t)
    {
    }

    // shouldAbort takes no thread as an argument and judges by the thread that calls it, so poll
    // has to run on the thread or job being stopped. The event is signalled before the first
    // check, which lets the test issue its stop knowing that the loop has been reached.
    void poll()
    {
        started.signal();
        while (!task.shouldAbort())
            juce::Thread::sleep (1);
        sawAbort = true;
    }

    ProgressMonitorTask& task;
    juce::WaitableEvent started;
    std::atomic<bool> sawAbort { false };
};

// Gives the poller a thread whose exit flag stopThread raises; nothing calls requestAbort on the
// task.
struct PollingThread : juce::Thread
{
    explicit PollingThread (Poller& p)
        : juce::Thread ("poller")
        , poller (p)
    {
    }

    void run() override { poller.poll(); }
    Poller& poller;
};

// Gives the poller a pool job, which is stopped through the job's own exit flag and not through
// the thread's.
struct PollingJob : juce::ThreadPoolJob
{
    explicit PollingJob (Poller& p)
        : juce::ThreadPoolJob ("poller")
        , poller (p)
    {
    }

    JobStatus runJob() override
    {
        poller.poll();
        return jobHasFinished;
    }

    Poller& poller;
};
} // namespace

TEST (ProgressMonitorTask, ShouldAbortOnAThreadOrPoolJobThatIsBeingStopped)
{
    ProgressMonitorTask task ("t");
    EXPECT_FALSE (task.shouldAbort()) << "the message thread is never asked to exit";

    {
        Poller poller (task);
        PollingThread thread (poller);
        thread.startThread();
        ASSERT_TRUE (poller.started.wait (10000));
        // True means that run returned by itself within the limit, so poll did leave its loop.
        EXPECT_TRUE (thread.stopThread (10000));
        EXPECT_TRUE (poller.sawAbort);
    }
    {
        Poller poller (task);
        juce::ThreadPool pool (1);
        PollingJob job (poller);
        // With false the pool does not delete the job, which lives on the stack. The job is
        // destroyed before the pool, so removeJob has to wait for it to end before this scope
        // closes.
        pool.addJob (&job, false);
        ASSERT_TRUE (poller.started.wait (10000));
        EXPECT_TRUE (pool.removeJob (&job, true, 10000));
        EXPECT_TRUE (poller.sawAbort);
    }
    EXPECT_FALSE (task.isAborted()) << "stopping a thread leaves the flag alone";
}
