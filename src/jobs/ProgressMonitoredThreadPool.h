#pragma once

#include "jobs/ProgressMonitorTask.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

class JobWithTaskMonitoring;

/** Selects every job whose name differs from one kept name (exact, case-sensitive). */
class AllButJobSelector : public juce::ThreadPool::JobSelector
{
public:
    explicit AllButJobSelector (std::string nameToKeep);
    bool isJobSuitable (juce::ThreadPoolJob* job) override;

private:
    std::string keptName;
};

/** The application's job pool: every long task runs here, paired with a ProgressMonitorTask.

    Jobs run on 3 workers in the order they were added. Each added job gets a task named after it,
    which progress gauges show; listeners hear when a task is added and when a finished task is
    dropped (at the 100 ms tick after its progress reached 1.0). Change listeners of the broadcaster
    learn asynchronously that the task list changed.

    Everything here runs on the message thread; the task list and the listener list have no lock.
*/
class ProgressMonitoredThreadPool : public juce::ChangeBroadcaster
                                  , public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void taskAdded (std::shared_ptr<ProgressMonitorTask> task) = 0;
        virtual void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) = 0;
    };

    explicit ProgressMonitoredThreadPool (int numberOfWorkers = defaultNumberOfWorkers);
    ~ProgressMonitoredThreadPool() override;

    /** Pairs the job with a new task named after it, tells the listeners and queues the job.
        With deleteWhenFinished the pool owns the job from now on.
    */
    std::shared_ptr<ProgressMonitorTask> addJob (JobWithTaskMonitoring* job, bool deleteWhenFinished);

    /** A new task in the task list (for work that reports through the pool without being a job). */
    std::shared_ptr<ProgressMonitorTask> createTask (std::string taskName);

    /** Requests an abort of every unfinished task not named keepName, removes the queued jobs and
        interrupts the running ones except those named keepName, and waits for them up to
        stopTimeoutMs. Jobs still running then are left running. Blocks the message thread.
    */
    void StopAllJobs (const std::string& keepName);

    /** The listed tasks, in creation order. */
    std::vector<std::shared_ptr<ProgressMonitorTask>> getTasks() const { return tasks; }

    /** Mean of the tasks' progress, each capped at 1.0; -1 when any is negative or not a number;
        1.0 when there are no tasks.
    */
    double getOverallProgress() const;

    juce::ThreadPool& getThreadPool() noexcept { return threadPool; }

    /** Adds a listener (never twice); it must remove itself before it is deleted. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    static constexpr int defaultNumberOfWorkers = 3;
    static constexpr int tickIntervalMs = 100;
    static constexpr int stopTimeoutMs = 40000;

    /** The 100 ms tick: drops the finished tasks, telling the listeners, and stops when none is left. */
    void timerCallback() override;

private:
    std::vector<std::shared_ptr<ProgressMonitorTask>> tasks;
    juce::ThreadPool threadPool;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressMonitoredThreadPool)
};
