#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

/** The shared progress and abort record of one piece of background work.

    Always held through std::shared_ptr: the worker, the job pool's task list and any number of
    progress gauges share it, and it dies with the last of them (often a gauge, after the work).

    The worker writes the progress and polls shouldAbort(); observers on the message thread read
    the progress and the time estimate and may request an abort. Every scalar is an atomic, so
    readers on another thread see a whole value, at worst one update old.
*/
class ProgressMonitorTask
{
public:
    /** Display modes of a gauge. */
    enum State
    {
        showFraction = 0,      // plain percentage
        showBusy = 1,          // busy bar without a fraction, whatever the progress
        showRemainingTime = 2, // percentage with a remaining-time estimate
    };

    explicit ProgressMonitorTask (std::string taskName);

    /** The task name, equal to the job name given to the pool; fixed for the task's life. */
    const std::string& getName() const noexcept { return name; }

    /** Stores min (fraction, 1.0); in showRemainingTime mode also updates the estimate.
        1.0 means finished; a negative value means indeterminate. Any thread (normally the worker).
    */
    void setProgress (double fraction);

    /** As setProgress, with the monotonic clock's reading given (milliseconds, see getMonotonicMs). */
    void setProgressAt (double fraction, juce::int64 nowMs);

    double getProgress() const noexcept { return progress.load(); }

    /** True once finished: progress 1.0 or more. */
    bool isFinished() const noexcept { return getProgress() >= 1.0; }

    int getState() const noexcept { return state.load(); }
    void setState (int newState) noexcept { state.store (newState); }

    /** True when an abort was requested, or the calling thread has been asked to exit, or the
        calling thread runs a pool job that has been asked to exit. Workers poll it between steps.
    */
    bool shouldAbort() const;

    /** True once an abort was requested; never cleared. */
    bool isAborted() const noexcept { return abortFlag.load(); }

    /** Sets the abort flag, then calls the abort hook when one is set. Any thread (normally the
        message thread: the pool's stop, a gauge's abort button).
    */
    void requestAbort();

    /** Replaces the abort hook; an empty function removes it.

        A hook runs under the task's own lock, and replacing or removing it waits for a hook call
        in progress to return. So once a job has removed its hook (as every job does when its work
        ends, and again when it is deleted), no hook call can reach into that job any more. A hook
        must therefore never wait for its own job to end.
    */
    void setOnAbort (std::function<void()> hook);

    bool hasOnAbort() const;

    /** Starts the remaining-time estimate again from now and the current progress, with no estimate
        until enough new history has been seen (a job that starts its real work over). Any thread.
    */
    void restartTimeEstimate();

    /** Monotonic milliseconds when estimate timing began, -1 before the first timed update. */
    juce::int64 getTimingStartMs() const noexcept { return timingStartMs.load(); }

    /** Progress when timing began (always 0.0 as set). */
    double getProgressAtTimingStart() const noexcept { return progressAtTimingStart.load(); }

    /** Estimated end on the monotonic clock in milliseconds, -1 when there is no estimate. */
    juce::int64 getEstimatedEndMs() const noexcept { return estimatedEndMs.load(); }

    /** Remaining milliseconds: -1 unless in showRemainingTime mode with an estimate, else at least 0. */
    juce::int64 getRemainingTimeMs() const;
    juce::int64 getRemainingTimeMsAt (juce::int64 nowMs) const;

    /** The task clock: a steady clock in whole milliseconds. It never goes back and cannot
        overflow in any realistic uptime (64-bit milliseconds).
    */
    static juce::int64 getMonotonicMs() noexcept;

    /** No estimate is published during this much history after the first timed update. */
    static constexpr juce::int64 minimumEstimateHistoryMs = 750;

private:
    const std::string name;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> abortFlag { false };
    std::atomic<int> state { showFraction };
    std::atomic<juce::int64> timingStartMs { -1 };
    std::atomic<double> progressAtTimingStart { 0.0 };
    std::atomic<juce::int64> estimatedEndMs { -1 };

    mutable std::recursive_mutex hookLock;
    std::function<void()> onAbort;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressMonitorTask)
};
