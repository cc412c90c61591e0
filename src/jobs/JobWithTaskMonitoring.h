#pragma once

#include "jobs/ProgressMonitorTask.h"

#include <juce_core/juce_core.h>

#include <memory>

class ProgressMonitoredThreadPool;

/** Base of every job of the application's pool: a framework pool job whose name is its task name,
    holding the ProgressMonitorTask that the pool attaches (none when the job runs inline).

    A job gets an immutable copy of its inputs from its launcher, never touches models or trees on
    its worker, polls shouldAbort() in every loop and hands its results back through a completion
    on the message thread. Most jobs derive from JobWithCompletion, which adds that frame.
*/
class JobWithTaskMonitoring : public juce::ThreadPoolJob
{
public:
    explicit JobWithTaskMonitoring (const juce::String& jobName);

    /** Ends the task if the job never ended it (a job removed from the queue before it ran, or one
        that ended abnormally): removes its abort hook and sets its progress to 1.0, so the pool
        drops it and no later abort request reaches into this deleted job.
    */
    ~JobWithTaskMonitoring() override;

    /** Stores the task; jobs that must interrupt a blocking computation override it to install the
        task's abort hook as well. Called by the pool on the message thread.
    */
    virtual void setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask);

    /** The attached task, or nullptr for a job run inline. */
    const std::shared_ptr<ProgressMonitorTask>& getTask() const noexcept { return task; }

protected:
    /** Reports progress into the task; does nothing without one. Worker thread. */
    void setProgress (double fraction);

    /** True when the task asks for an abort or, without a task, when this job or its thread has
        been asked to exit. Worker thread.
    */
    bool shouldAbort() const;

    /** True when an abort was requested through the task. */
    bool wasAborted() const;

    /** The common end of every job, also after an abort or a failure: removes the task's abort
        hook (waiting for a hook call in progress) and sets the progress to exactly 1.0, which
        clears the time estimate.
    */
    void finishTask();

    /** Writes the log line of a job that ended with an exception. */
    void logFailure (const char* what) const;

    std::shared_ptr<ProgressMonitorTask> task;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobWithTaskMonitoring)
};

/** Starts a job the way every launcher does.

    With runInBackground the job is queued on the pool (the application's when none is given; the
    pool deletes it when it is finished) and its task is returned. Otherwise it runs here, on the
    calling thread, without a task, and is deleted before this returns; the result is empty then.
    Without a pool to queue it on, the job is deleted unrun (its completion, if it has one, reports
    that it was dropped) and the result is empty. Message thread for background jobs.
*/
std::shared_ptr<ProgressMonitorTask> launchJob (std::unique_ptr<JobWithTaskMonitoring> job, bool runInBackground,
                                                ProgressMonitoredThreadPool* pool = nullptr);
