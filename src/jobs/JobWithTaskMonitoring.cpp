/*
 * Connects a job with the progress task its pool attaches, and starts jobs on a pool or on the
 * calling thread. Without a task, progress reports go nowhere and abort requests come from the
 * thread's exit flags. The destructor calls finishTask() again as a fallback, so that method has
 * to stand being run twice.
 */
#include "jobs/JobWithTaskMonitoring.h"

#include "document/AppContext.h"
#include "jobs/ProgressMonitoredThreadPool.h"

JobWithTaskMonitoring::JobWithTaskMonitoring (const juce::String& jobName)
    : juce::ThreadPoolJob (jobName)
{
}

JobWithTaskMonitoring::~JobWithTaskMonitoring()
{
    finishTask();
}

void JobWithTaskMonitoring::setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask)
{
    task = std::move (newTask);
}

void JobWithTaskMonitoring::setProgress (double fraction)
{
    if (task != nullptr)
        task->setProgress (fraction);
}

bool JobWithTaskMonitoring::shouldAbort() const
{
    // With a task its answer is final; the exit flags below count only for a job run inline.
    if (task != nullptr)
        return task->shouldAbort();

    return shouldExit() || juce::Thread::currentThreadShouldExit();
}

bool JobWithTaskMonitoring::wasAborted() const
{
    return task != nullptr && task->isAborted();
}

void JobWithTaskMonitoring::finishTask()
{
    if (task == nullptr)
        return;

    // The hook goes first, so no abort can reach into the job once its task reads as complete.
    task->setOnAbort ({});
    task->setProgress (1.0);
}

void JobWithTaskMonitoring::logFailure (const char* what) const
{
    juce::String line ("Job \"" + getJobName() + "\" failed with an exception");
    if (what != nullptr)
        line << ": " << juce::String::fromUTF8 (what);
    juce::Logger::writeToLog (line);
}

std::shared_ptr<ProgressMonitorTask> launchJob (std::unique_ptr<JobWithTaskMonitoring> job, bool runInBackground,
                                                ProgressMonitoredThreadPool* pool)
{
    jassert (job != nullptr);
    if (job == nullptr)
        return {};

    if (!runInBackground)
    {
        // The returned job status is ignored, so an inline job runs exactly once.
        job->runJob();
        return {};
    }

    if (pool == nullptr)
        if (auto* context = AppContext::getInstance())
            pool = context->getJobPool();

    if (pool == nullptr)
    {
        juce::Logger::writeToLog ("No job pool to run \"" + job->getJobName() + "\"; the job was dropped.");
        return {};
    }

    // Ownership passes to the pool, which may run and delete the job at once; nothing may touch it
    // after this.
    return pool->addJob (job.release(), true);
}
