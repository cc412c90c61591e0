#include "jobs/ProgressMonitoredThreadPool.h"

#include "jobs/JobWithTaskMonitoring.h"

#include <algorithm>
#include <cmath>

AllButJobSelector::AllButJobSelector (std::string nameToKeep)
    : keptName (std::move (nameToKeep))
{
}

bool AllButJobSelector::isJobSuitable (juce::ThreadPoolJob* job)
{
    return job->getJobName().toStdString() != keptName;
}

ProgressMonitoredThreadPool::ProgressMonitoredThreadPool (int numberOfWorkers)
    : threadPool (numberOfWorkers)
{
}

ProgressMonitoredThreadPool::~ProgressMonitoredThreadPool()
{
    stopTimer();
}

std::shared_ptr<ProgressMonitorTask> ProgressMonitoredThreadPool::addJob (JobWithTaskMonitoring* job,
                                                                          bool deleteWhenFinished)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (job != nullptr);

    auto task = createTask (job->getJobName().toStdString());
    job->setTaskProgressMonitor (task);
    listeners.call ([&task] (Listener& l) { l.taskAdded (task); });
    threadPool.addJob (job, deleteWhenFinished);
    return task;
}

std::shared_ptr<ProgressMonitorTask> ProgressMonitoredThreadPool::createTask (std::string taskName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto task = std::make_shared<ProgressMonitorTask> (std::move (taskName));
    tasks.push_back (task);

    // Restarting a running timer would postpone its tick, so tasks added more often than the tick
    // could keep finished ones listed for ever.
    if (!isTimerRunning())
        startTimer (tickIntervalMs);

    sendChangeMessage();
    return task;
}

void ProgressMonitoredThreadPool::StopAllJobs (const std::string& keepName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A copy: an abort hook may add tasks of its own.
    for (auto& task : getTasks())
        if (task->getProgress() != 1.0 && task->getName() != keepName)
            task->requestAbort();

    juce::Logger::writeToLog ("v--ProgressMonitoredThreadPool.StopAllJobs: num=" +
                              juce::String (threadPool.getNumJobs()));

    if (threadPool.getNumJobs() > 0)
        for (auto& name : threadPool.getNamesOfAllJobs (true))
            juce::Logger::writeToLog ("Job: " + name);

    AllButJobSelector selector (keepName);
    threadPool.removeAllJobs (true, stopTimeoutMs, &selector);

    juce::Logger::writeToLog ("^--ProgressMonitoredThreadPool.StopAllJobs: num=" +
                              juce::String (threadPool.getNumJobs()));
}

double ProgressMonitoredThreadPool::getOverallProgress() const
{
    if (tasks.empty())
        return 1.0;

    double sum = 0.0;
    for (auto& task : tasks)
    {
        const auto p = task->getProgress();
        if (std::isnan (p) || p < 0.0)
            return -1.0;
        sum += std::min (p, 1.0);
    }
    return sum / (double) tasks.size();
}

void ProgressMonitoredThreadPool::timerCallback()
{
    std::vector<std::shared_ptr<ProgressMonitorTask>> finished;
    for (auto& task : tasks)
        if (task->isFinished())
            finished.push_back (task);

    // The list is settled before the listeners hear of it, so a listener may add tasks.
    if (!finished.empty())
    {
        // Exactly the tasks collected above: a worker may finish another one meanwhile, which then
        // waits for the next tick so that its listeners hear of it.
        tasks.erase (std::remove_if (tasks.begin(), tasks.end(),
                                     [&finished] (auto& t)
                                     { return std::find (finished.begin(), finished.end(), t) != finished.end(); }),
                     tasks.end());

        for (auto& task : finished)
            listeners.call ([&task] (Listener& l) { l.taskRemoved (task); });

        sendChangeMessage();
    }

    if (tasks.empty())
        stopTimer();
}
