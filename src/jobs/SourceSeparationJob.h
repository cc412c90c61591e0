#pragma once

#include "jobs/JobWithCompletion.h"
#include "stems/SourceSeparationBackend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <string>

class ProgressMonitoredThreadPool;
class ProgressableMemoryAudioSource;
class SourceSeparationProcessor;

/** Statuses that the separation job hands to its completion. */
struct SourceSeparationTask
{
    enum CallbackStatus
    {
        separated = 0,  // at least one stem in the map
        cancelled = 1,  // the abort hook fired, or the processor found the task aborted
        unreadable = 2, // the audio file could not be read
        failed = 3,     // the separation failed or gave no stem
        nothingToSeparate = 99,
    };
};

/** Separates a song into stems on the job pool, from the song's audio in memory or from an audio
    file, and hands the stems to its completion on the message thread together with the processor
    (which belongs to the stems model and must outlive the job).

    The user's abort reaches the separation backend at once through the task's abort hook, and a
    fired hook makes the status "cancelled" whatever the backend answered.
*/
class SourceSeparationJob : public JobWithCompletion<int, SourceSeparationProcessor*, StemBufferMap>
{
public:
    static constexpr const char* jobName = "Separate Tracks";

    /** The rate the separation models work at; song audio in memory must have it. */
    static constexpr int separationRate = 44100;

    SourceSeparationJob (std::shared_ptr<ProgressableMemoryAudioSource> memorySource,
                         std::unique_ptr<juce::AudioFormatReader> fileReader, int stemCount, std::string dataFolder,
                         bool useGpu, std::string modelText, SourceSeparationProcessor* processor,
                         Completion completion);

    /** Installs the abort hook (cancel flag, then the backend's cancel) and stores the task. */
    void setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask) override;

protected:
    int computeResults (SourceSeparationProcessor*& processorOut, StemBufferMap& stems) override;

private:
    std::shared_ptr<ProgressableMemoryAudioSource> memorySource;
    SourceSeparationProcessor* processor;
    std::unique_ptr<juce::AudioFormatReader> fileReader;
    juce::AudioFormatManager formatManager;
    int stemCount;
    std::string dataFolder, modelText;
    bool useGpu;
    std::atomic<bool> cancelRequested { false };
};

/** Queues the separation of the song's audio in memory (44,100 Hz) on the pool (the application's
    when none is given). The completion gets (processor, stems, status) on the message thread after
    "Stem separation completed..." has been logged. Message thread.
*/
void RunSourceSeparationJob (std::shared_ptr<ProgressableMemoryAudioSource> memorySource, int stemCount,
                             const std::string& dataFolder, bool useGpu, const std::string& modelText, int unused,
                             SourceSeparationProcessor* processor, SourceSeparationJob::Completion completion,
                             ProgressMonitoredThreadPool* pool = nullptr);

/** As RunSourceSeparationJob, for an audio file's reader (decoded to 44,100 Hz stereo by the job). */
void RunSourceSeparationJobForFile (std::unique_ptr<juce::AudioFormatReader> reader, int stemCount,
                                    const std::string& dataFolder, bool useGpu, const std::string& modelText,
                                    SourceSeparationProcessor* processor, SourceSeparationJob::Completion completion,
                                    ProgressMonitoredThreadPool* pool = nullptr);
