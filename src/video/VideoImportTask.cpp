/*
 * Runs one soundtrack extraction on a pool worker and hands the outcome to the message thread.
 * runJob gives the extractor two callbacks built on the job's task, one to poll for an abort and
 * one to report progress, then finishes the task. Unless it was aborted, the result travels in a
 * ResultMessage, whose messageCallback moves it into the completion.
 */
#include "video/VideoImportTask.h"

#include "video/ExtractAudioToMemory.h"

#include <juce_events/juce_events.h>

namespace video
{
namespace import_task_detail
{
class ResultMessage final : public juce::MessageManager::MessageBase
{
public:
    ResultMessage (VideoImportTask::Completion fn, AudioMemoryExtractionResult value)
        : function (std::move (fn))
        , result (std::move (value))
    {
    }

    void messageCallback() override
    {
        if (function != nullptr)
            function (std::move (result));
    }

private:
    VideoImportTask::Completion function;
    AudioMemoryExtractionResult result;
};
} // namespace import_task_detail

VideoImportTask::VideoImportTask (juce::File videoToExtract, Completion onComplete)
    : JobWithTaskMonitoring ("Extracting Video Audio")
    , video (std::move (videoToExtract))
    , completion (std::move (onComplete))
{
}

VideoImportTask::~VideoImportTask()
{
    completion = nullptr;
}

juce::ThreadPoolJob::JobStatus VideoImportTask::runJob()
{
    // Kept alive for the whole run, whatever the pool does with its own reference.
    const auto progressTask = task;
    const auto shouldCancel = [progressTask] { return progressTask != nullptr && progressTask->shouldAbort(); };

    AudioExtractionLimits limits;
    limits.maxDurationSeconds = 1800.0;
    limits.maxMemoryBytes = 0x80000000u;

    auto result = extractAudioToMemory (
        video, shouldCancel,
        [progressTask] (double fraction)
        {
            if (progressTask != nullptr)
                progressTask->setProgress (fraction);
        },
        limits);

    const auto cancelled = shouldCancel();
    finishTask();

    // The flag was read after extraction returned, so an abort too late to stop the work still
    // suppresses the result. JUCE's queue holds the reference-counted message and releases it
    // after delivery.
    if (!cancelled)
        (new import_task_detail::ResultMessage (completion, std::move (result)))->post();

    return jobHasFinished;
}
} // namespace video
