/*
 * Separates a song into stems from one of two inputs, a decoded buffer in memory or a file reader,
 * and reports the processor, the stems and a status. The two launch functions each fill one input,
 * leave the other null and queue the job on the pool. computeResults picks the input, with memory
 * going first, and lets the processor do the work. An abort reaches that work through the handler
 * installed with the task, and the flag it sets decides the final status.
 */
#include "jobs/SourceSeparationJob.h"

#include "audio/ProgressableMemoryAudioSource.h"
#include "stems/SourceSeparationProcessor.h"

#include <cmath>

namespace detail::separationjob
{
/** The completion, with the log line every finished separation writes first. */
SourceSeparationJob::Completion loggingCompletion (SourceSeparationJob::Completion completion)
{
    // The caller's completion may be empty: the log line is still written and nothing is called.
    return [completion = std::move (completion)] (SourceSeparationProcessor* processor, StemBufferMap stems, int status)
    {
        juce::Logger::writeToLog ("Stem separation completed...");
        if (completion)
            completion (processor, std::move (stems), status);
    };
}
} // namespace detail::separationjob

SourceSeparationJob::SourceSeparationJob (std::shared_ptr<ProgressableMemoryAudioSource> source,
                                          std::unique_ptr<juce::AudioFormatReader> reader, int count,
                                          std::string folder, bool gpu, std::string model,
                                          SourceSeparationProcessor* separationProcessor, Completion completion)
    : JobWithCompletion (jobName, detail::separationjob::loggingCompletion (std::move (completion)),
                         SourceSeparationTask::failed, SourceSeparationTask::cancelled)
    , memorySource (std::move (source))
    , processor (separationProcessor)
    , fileReader (std::move (reader))
    , stemCount (count)
    , dataFolder (std::move (folder))
    , modelText (std::move (model))
    , useGpu (gpu)
{
    formatManager.registerBasicFormats();
}

// The handler holds a bare pointer to this job and uses its processor, so both must outlive any
// abort of the task.
void SourceSeparationJob::setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask)
{
    if (newTask != nullptr)
        newTask->setOnAbort (
            [this]
            {
                // Set before the backend is told to stop, and also when there is no processor or
                // backend to tell, so the job still ends as cancelled.
                cancelRequested = true;
                if (processor != nullptr)
                    if (auto* backend = processor->getBackend())
                        backend->cancel();
            });
    // The move gives the task away, so the handler has to be installed before this call.
    JobWithCompletion::setTaskProgressMonitor (std::move (newTask));
}

int SourceSeparationJob::computeResults (SourceSeparationProcessor*& processorOut, StemBufferMap& stems)
{
    // Filled in before any outcome is known, so that a failure also tells the completion which
    // processor it concerns.
    processorOut = processor;
    int status = SourceSeparationTask::failed;

    if (processor == nullptr)
    {
        status = SourceSeparationTask::failed;
    }
    else if (memorySource != nullptr)
    {
        const auto& buffer = memorySource->getBuffer();
        // Rounding to a whole number keeps a tiny fraction in the stored rate from failing the
        // comparison: 44100.2 counts as 44100.
        const auto rate = std::lround (memorySource->getSampleRate());
        if (buffer == nullptr)
        {
            status = SourceSeparationTask::failed;
        }
        else if (rate != separationRate)
        {
            // Separating at another rate would give wrong stems; the song must be decoded anew.
            juce::Logger::writeToLog ("Expected " + juce::String (separationRate) + " Hz audio, got " +
                                      juce::String ((juce::int64) rate) + " Hz");
            status = SourceSeparationTask::failed;
        }
        else
        {
            status = processor->processBuffer (buffer->audio, stemCount, dataFolder, useGpu, modelText, formatManager,
                                               stems, task);
        }
    }
    else if (fileReader == nullptr)
    {
        // Reached when the job was given neither input, for example when a launch function
        // received a null pointer.
        status = SourceSeparationTask::nothingToSeparate;
    }
    else
    {
        // The reader is given up to the processor here, so a job can separate its file only once.
        status = processor->processFile (std::move (fileReader), stemCount, dataFolder, useGpu, modelText,
                                         formatManager, stems, task);
    }

    // A requested cancel overrides whatever the processor returned, even a finished separation.
    // Otherwise a reported success without any stems counts as a failure, so separated means that
    // at least one stem is there.
    if (cancelRequested)
        status = SourceSeparationTask::cancelled;
    else if (status == SourceSeparationTask::separated && stems.empty())
        status = SourceSeparationTask::failed;
    return status;
}

// The unnamed int is ignored. The null passed as reader makes the job depend on the memory source
// alone.
void RunSourceSeparationJob (std::shared_ptr<ProgressableMemoryAudioSource> memorySource, int stemCount,
                             const std::string& dataFolder, bool useGpu, const std::string& modelText, int,
                             SourceSeparationProcessor* processor, SourceSeparationJob::Completion completion,
                             ProgressMonitoredThreadPool* pool)
{
    launchJob (std::make_unique<SourceSeparationJob> (std::move (memorySource), nullptr, stemCount, dataFolder, useGpu,
                                                      modelText, processor, std::move (completion)),
               true, pool);
}

// Takes over the reader, and the null memory source steers computeResults to the file branch,
// where the rate check made for buffers does not apply.
void RunSourceSeparationJobForFile (std::unique_ptr<juce::AudioFormatReader> reader, int stemCount,
                                    const std::string& dataFolder, bool useGpu, const std::string& modelText,
                                    SourceSeparationProcessor* processor, SourceSeparationJob::Completion completion,
                                    ProgressMonitoredThreadPool* pool)
{
    launchJob (std::make_unique<SourceSeparationJob> (nullptr, std::move (reader), stemCount, dataFolder, useGpu,
                                                      modelText, processor, std::move (completion)),
               true, pool);
}
