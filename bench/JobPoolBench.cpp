// How long the message thread is blocked by stopping every job while 3 jobs run and poll their
// abort flag; the argument is the work in milliseconds between two polls (0: poll continuously).
#include "jobs/JobWithTaskMonitoring.h"
#include "jobs/ProgressMonitoredThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace bench::detail
{
class PollingJob : public JobWithTaskMonitoring
{
public:
    PollingJob (std::atomic<int>& runningCount, int pollIntervalMs)
        : JobWithTaskMonitoring ("Polling")
        , running (runningCount)
        , intervalMs (pollIntervalMs)
    {
    }

    JobStatus runJob() override
    {
        ++running;
        while (! shouldAbort())
        {
            if (intervalMs > 0)
                juce::Thread::sleep (intervalMs);
            else
                juce::Thread::yield();
        }
        finishTask();
        return jobHasFinished;
    }

private:
    std::atomic<int>& running;
    const int intervalMs;
};

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace bench::detail

static void BM_StopAllJobsWithThreePollingJobs (benchmark::State& state)
{
    bench::detail::SilentLogger silent;
    auto* previousLogger = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&silent);

    ProgressMonitoredThreadPool pool;
    const auto pollIntervalMs = (int) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        pool.timerCallback(); // drops the tasks of the previous round, as the tick would
        std::atomic<int> running { 0 };
        for (int i = 0; i < 3; ++i)
            pool.addJob (new bench::detail::PollingJob (running, pollIntervalMs), true);
        while (running.load() < 3)
            juce::Thread::yield();
        state.ResumeTiming();

        pool.StopAllJobs ({});
    }

    juce::Logger::setCurrentLogger (previousLogger);
}
BENCHMARK (BM_StopAllJobsWithThreePollingJobs)->Arg (0)->Arg (1)->Arg (10)->Unit (benchmark::kMicrosecond)->UseRealTime();
