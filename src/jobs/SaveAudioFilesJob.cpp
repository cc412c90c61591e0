/*
 * Writes a batch of in-memory stems to files on a pool worker and reports each outcome through
 * messages posted to the message thread. The run function queues the job, runJob walks sources and
 * file names in step, and post carries every report. The end of the batch is posted either by
 * runJob or, when that never got so far, by the destructor; batchEndPosted decides between them.
 */
#include "jobs/SaveAudioFilesJob.h"

#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/StemAudioFileWriter.h"

#include <juce_events/juce_events.h>

SaveAudioFilesJob::SaveAudioFilesJob (const std::string& jobName,
                                      std::vector<std::shared_ptr<juce::PositionableAudioSource>> sourcesToWrite,
                                      std::vector<std::string> names, int outputRate, Completion completionToCall,
                                      juce::AudioFormatManager* formatManager, const juce::StringPairArray& tags,
                                      int qualityOption)
    : JobWithTaskMonitoring (jobName)
    , sources (std::move (sourcesToWrite))
    , fileNames (std::move (names))
    , outputSampleRate (outputRate)
    , completion (std::move (completionToCall))
    , formats (formatManager)
    , metadata (tags)
    , qualityOptionIndex (qualityOption)
{
    // The fallback manager is a member, so the pointer stays valid for as long as the job exists.
    if (formats == nullptr)
    {
        ownFormats.registerBasicFormats();
        formats = &ownFormats;
    }
}

SaveAudioFilesJob::~SaveAudioFilesJob()
{
    // The flag is still false only when runJob did not reach its end, for example for a job taken
    // off the queue.
    if (!batchEndPosted)
    {
        finishTask();
        post ({}, SaveAudioFilesTask::batchEnded);
    }
}

void SaveAudioFilesJob::post (std::string fileName, SaveAudioFilesTask::CallbackStatus status) const
{
    // The message holds its own copies of the completion, name and status and never touches the
    // job, which may be deleted before the message is delivered.
    if (completion)
        juce::MessageManager::callAsync ([function = completion, name = std::move (fileName), status]
                                         { function (name, status); });
}

juce::ThreadPoolJob::JobStatus SaveAudioFilesJob::runJob()
{
    // Entry i of one list belongs to entry i of the other, and the shorter list ends the batch:
    // three sources with two names write two files.
    for (size_t i = 0; i < sources.size() && i < fileNames.size(); ++i)
    {
        // A null entry or a source of another type gives a null pointer here, hence no buffer, and
        // is handled as a failed file.
        const auto* memorySource = dynamic_cast<const ProgressableMemoryAudioSource*> (sources[i].get());
        const auto& buffer = memorySource != nullptr ? memorySource->getBuffer() : nullptr;
        const auto file = juce::File (juce::String (fileNames[i]));

        // Failure is the starting assumption; only a successful write below changes it.
        auto status = SaveAudioFilesTask::fileFailed;
        auto reported = fileNames[i];
        if (buffer == nullptr)
        {
            juce::Logger::writeToLog ("Could not save \"" + file.getFullPathName() + "\": the stem holds no audio");
        }
        else
        {
            const auto written = writeStemAudioFile (file, buffer->audio, (int) memorySource->getSampleRate(),
                                                     outputSampleRate, *formats, qualityOptionIndex, metadata);
            if (written.result.wasOk())
            {
                // A stem written as WAV in place of its format is reported by the name it has.
                status = SaveAudioFilesTask::fileWritten;
                reported = written.file.getFullPathName().toStdString();
            }
            else
            {
                juce::Logger::writeToLog ("Could not save \"" + file.getFullPathName() +
                                          "\": " + written.result.getErrorMessage());
            }
        }

        setProgress (-1.0);
        // Leaving the loop, not the method, lets an aborted batch still go through the closing
        // steps below.
        if (shouldAbort())
            break;
        post (reported, status);
    }

    finishTask();
    // Set so that the destructor does not post a second end.
    batchEndPosted = true;
    post ({}, SaveAudioFilesTask::batchEnded);
    return jobHasFinished;
}

void RunSaveAudioFilesJob (const std::string& jobName, std::vector<std::string> fileNames,
                           std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources,
                           SaveAudioFilesJob::Completion completion, int outputSampleRate,
                           juce::AudioFormatManager* formats, int qualityOptionIndex,
                           const juce::StringPairArray& metadata, ProgressMonitoredThreadPool* pool)
{
    // The constructor takes the sources before the names, the reverse of this function's order.
    launchJob (std::make_unique<SaveAudioFilesJob> (jobName, std::move (sources), std::move (fileNames),
                                                    outputSampleRate, std::move (completion), formats, metadata,
                                                    qualityOptionIndex),
               true, pool);
}
