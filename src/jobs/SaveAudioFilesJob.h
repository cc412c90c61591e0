#pragma once

#include "jobs/JobWithTaskMonitoring.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProgressMonitoredThreadPool;

/** Statuses of the stem-saving job's messages. */
struct SaveAudioFilesTask
{
    enum CallbackStatus
    {
        batchEnded = 0,  // the batch has ended (the name is empty)
        fileWritten = 1, // the named file has been written (a WAV written in place of its format named so)
        fileFailed = 2,  // the named file could not be written; what was on disk is unchanged
    };
};

/** Writes stem audio sources to files on the job pool, one after the other, and reports every file
    and then the end of the batch to its completion on the message thread, in that order.

    Each file is written through a temporary file that replaces the destination only once it is
    complete, so a failed write leaves the disk as it was and is reported as failed. An abort stops
    after the file being written; the end of the batch is reported all the same.
*/
class SaveAudioFilesJob : public JobWithTaskMonitoring
{
public:
    using Completion = std::function<void (std::string fileName, SaveAudioFilesTask::CallbackStatus status)>;

    /** formats may be nullptr: the job then uses its own with the basic formats. */
    SaveAudioFilesJob (const std::string& jobName, std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources,
                       std::vector<std::string> fileNames, int outputSampleRate, Completion completion,
                       juce::AudioFormatManager* formats, const juce::StringPairArray& metadata,
                       int qualityOptionIndex);

    /** A job removed from the queue before it ran still reports the end of its batch. */
    ~SaveAudioFilesJob() override;

    JobStatus runJob() override;

private:
    void post (std::string fileName, SaveAudioFilesTask::CallbackStatus status) const;

    std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources;
    std::vector<std::string> fileNames;
    int outputSampleRate;
    Completion completion;
    juce::AudioFormatManager* formats;
    juce::AudioFormatManager ownFormats;
    juce::StringPairArray metadata;
    int qualityOptionIndex;
    bool batchEndPosted = false;
};

/** Queues the saving job on the pool (the application's when none is given). Each source must be a
    ProgressableMemoryAudioSource; the stems model passes 44,100 as the output rate. Message thread.
*/
void RunSaveAudioFilesJob (const std::string& jobName, std::vector<std::string> fileNames,
                           std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources,
                           SaveAudioFilesJob::Completion completion, int outputSampleRate,
                           juce::AudioFormatManager* formats, int qualityOptionIndex,
                           const juce::StringPairArray& metadata, ProgressMonitoredThreadPool* pool = nullptr);
