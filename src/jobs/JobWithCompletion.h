#pragma once

#include "jobs/JobWithTaskMonitoring.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <functional>
#include <tuple>
#include <utility>

/** A job that hands its results and a job-specific status to a completion function on the
    message thread: the common frame of every job of the application.

    A derived job computes its results in computeResults() on the worker (from inputs it was given
    at construction, never from models) and returns its status. The frame then ends the task
    (progress exactly 1.0, abort hook removed) and posts the results, the status and a copy of the
    completion function to the message thread, so a completion always runs after the task has
    reached 1.0. An exception thrown by computeResults() is logged and reported through the
    failure status with default results; a job deleted before it ran (removed from the queue by a
    stop, or dropped by its launcher) reports the dropped status with default results, so whoever
    waits for its completion (a running flag, a controller) always hears of it. The completion is
    handed over with its message, so what it holds is released on the message thread.

    A completion function that uses an object which may have gone meanwhile must check that it
    still exists (capture a juce::WeakReference or a Component::SafePointer).
*/
template<typename StatusType, typename... ResultTypes>
class JobWithCompletion : public JobWithTaskMonitoring
{
public:
    using CallbackStatus = StatusType;
    using Completion = std::function<void (ResultTypes..., StatusType)>;

    JobWithCompletion (const juce::String& jobName, Completion completionToCall, StatusType statusOnFailure,
                       StatusType statusWhenDropped)
        : JobWithTaskMonitoring (jobName)
        , completion (std::move (completionToCall))
        , failureStatus (statusOnFailure)
        , droppedStatus (statusWhenDropped)
    {
        // A job without a completion can never report; every launcher must give one.
        jassert (completion != nullptr);
    }

    ~JobWithCompletion() override
    {
        if (!completionPosted)
        {
            finishTask();
            postCompletion ({}, droppedStatus);
        }
    }

    JobStatus runJob() final
    {
        std::tuple<ResultTypes...> results;
        auto status = failureStatus;

        try
        {
            status = std::apply ([this] (ResultTypes&... r) { return computeResults (r...); }, results);
        }
        catch (const std::exception& e)
        {
            logFailure (e.what());
            results = {};
        }
        catch (...)
        {
            logFailure (nullptr);
            results = {};
        }

        finishTask();
        postCompletion (std::move (results), status);
        return jobHasFinished;
    }

protected:
    /** The job's work, on a worker thread (or the launcher's thread when run inline): fills the
        results and returns the status. Poll shouldAbort() between steps.
    */
    virtual StatusType computeResults (ResultTypes&... results) = 0;

private:
    class CompletionMessage : public juce::MessageManager::MessageBase
    {
    public:
        CompletionMessage (Completion fn, std::tuple<ResultTypes...> values, StatusType s)
            : function (std::move (fn))
            , results (std::move (values))
            , status (s)
        {
        }

        void messageCallback() override
        {
            std::apply ([this] (ResultTypes&... r) { function (std::move (r)..., status); }, results);
        }

    private:
        Completion function;
        std::tuple<ResultTypes...> results;
        StatusType status;
    };

    void postCompletion (std::tuple<ResultTypes...> results, StatusType status)
    {
        completionPosted = true;

        // The completion goes with its message rather than as a copy: what it holds (a lane of the
        // work area, say) then never dies with the job on this worker, after the message thread has
        // run it. Without a message loop (the application has quit) the message is dropped by post().
        if (completion != nullptr)
            (new CompletionMessage (std::move (completion), std::move (results), status))->post();
    }

    Completion completion;
    const StatusType failureStatus;
    const StatusType droppedStatus;
    bool completionPosted = false;
};
