#pragma once

#include "jobs/JobWithTaskMonitoring.h"
#include "video/AudioMemoryExtractionResult.h"

#include <functional>

namespace video
{
/** The job that extracts a video's soundtrack for the application (a new song from a video, or the
    soundtrack of a video song made again), on a worker of the job pool.

    It extracts with the limits of 30 minutes and 2 GiB, reports its progress into its task and stops
    at the task's abort. The result (also a failed one) reaches the completion on the message thread
    through a posted message that owns its own copy of the completion; an aborted extraction posts
    nothing. The completion must check that whatever it uses still exists.
*/
class VideoImportTask : public JobWithTaskMonitoring
{
public:
    using Completion = std::function<void (AudioMemoryExtractionResult)>;

    VideoImportTask (juce::File video, Completion onComplete);
    ~VideoImportTask() override;

    JobStatus runJob() override;

private:
    juce::File video;
    Completion completion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoImportTask)
};
} // namespace video
