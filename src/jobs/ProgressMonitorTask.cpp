#include "jobs/ProgressMonitorTask.h"

#include <algorithm>
#include <chrono>
#include <cmath>

ProgressMonitorTask::ProgressMonitorTask (std::string taskName)
    : name (std::move (taskName))
{
}

juce::int64 ProgressMonitorTask::getMonotonicMs() noexcept
{
    using namespace std::chrono;
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

void ProgressMonitorTask::setProgress (double fraction)
{
    // The clock is read only where an estimate can result, so plain progress reports stay one store.
    const bool needsClock =
        state.load() == showRemainingTime && std::isfinite (fraction) && fraction > 0.0 && fraction < 1.0;
    setProgressAt (fraction, needsClock ? getMonotonicMs() : 0);
}

void ProgressMonitorTask::setProgressAt (double fraction, juce::int64 nowMs)
{
    // A NaN passes through unchanged; readers treat it as indeterminate.
    const double p = fraction > 1.0 ? 1.0 : fraction;
    progress.store (p);

    if (state.load() != showRemainingTime)
        return;

    if (std::isfinite (p) && p > 0.0 && p < 1.0)
    {
        if (timingStartMs.load() < 0)
        {
            timingStartMs.store (nowMs);
            progressAtTimingStart.store (0.0);
        }

        const auto elapsed = nowMs - timingStartMs.load();
        const auto done = p - progressAtTimingStart.load();

        if (elapsed > 0 && done > 0.0 && elapsed >= minimumEstimateHistoryMs)
        {
            const double remaining = std::max (0.0, (double) elapsed / done * (1.0 - p));
            estimatedEndMs.store (nowMs + (juce::int64) remaining);
            return;
        }
    }

    estimatedEndMs.store (-1);
}

void ProgressMonitorTask::restartTimeEstimate()
{
    estimatedEndMs.store (-1);
    progressAtTimingStart.store (std::max (0.0, progress.load()));
    timingStartMs.store (getMonotonicMs());
}

bool ProgressMonitorTask::shouldAbort() const
{
    if (abortFlag.load())
        return true;

    if (juce::Thread::currentThreadShouldExit())
        return true;

    // The framework's pool interrupts a running job through the job, not its thread.
    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
        return job->shouldExit();

    return false;
}

void ProgressMonitorTask::requestAbort()
{
    abortFlag.store (true);

    const std::lock_guard<std::recursive_mutex> lock (hookLock);

    // A copy, so a hook that removes itself does not destroy the function it is running in.
    if (auto hook = onAbort)
        hook();
}

void ProgressMonitorTask::setOnAbort (std::function<void()> hook)
{
    std::function<void()> previous;
    {
        const std::lock_guard<std::recursive_mutex> lock (hookLock);
        std::swap (previous, onAbort);
        onAbort = std::move (hook);
    }
    // The previous hook (and whatever it captured) dies outside the lock.
}

bool ProgressMonitorTask::hasOnAbort() const
{
    const std::lock_guard<std::recursive_mutex> lock (hookLock);
    return static_cast<bool> (onAbort);
}

juce::int64 ProgressMonitorTask::getRemainingTimeMs() const
{
    return getRemainingTimeMsAt (getMonotonicMs());
}

juce::int64 ProgressMonitorTask::getRemainingTimeMsAt (juce::int64 nowMs) const
{
    const auto end = estimatedEndMs.load();
    if (state.load() != showRemainingTime || end < 0)
        return -1;

    return std::max<juce::int64> (0, end - nowMs);
}
