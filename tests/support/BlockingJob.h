#pragma once

#include "jobs/JobWithTaskMonitoring.h"

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A pool job named "Blocker" that holds its worker until the event is signalled (20 s at most),
    so that jobs queued behind it on a one-worker pool wait.
*/
class BlockingJob : public JobWithTaskMonitoring
{
public:
    explicit BlockingJob (juce::WaitableEvent& releaseToUse)
        : JobWithTaskMonitoring ("Blocker")
        , release (releaseToUse)
    {
    }

    JobStatus runJob() override
    {
        release.wait (20000);
        finishTask();
        return jobHasFinished;
    }

private:
    juce::WaitableEvent& release;
};
} // namespace lyrevale::test
