#pragma once

#include "audio/ReferenceCountedBuffer.h"
#include "jobs/JobWithCompletion.h"
#include "transcription/AAudioToPitch.h"
#include "transcription/DrumProcessor.h"
#include "transcription/TranscriptionModels.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

/** Statuses the note job hands to its completion. */
struct OVF_Tasks
{
    enum CallbackStatus
    {
        found = 0,     ///< the results hold the notes
        cancelled = 1, ///< the task was aborted (or the job never ran)
        failed = 2,    ///< the processor could not transcribe
    };
};

/** Statuses the drum job hands to its completion. */
struct DrumTasks
{
    enum CallbackStatus
    {
        found = 0,
        cancelled = 1,
        failed = 2, ///< not 44.1 kHz, the model did not load, or the run failed
    };
};

using TranscriptionResultsPtr = std::shared_ptr<AAudioToPitch::OutputResults>;

/** Transcribes the notes of one note group on the job pool: the group's audio as mono at the
    processor's rate (with its latency in zeros in front), level-gated, scaled to a peak of 1/1.05
    and pitch-shifted when asked, through the processor. The results go to the completion on the
    message thread with the status.
*/
class OVF_Job : public JobWithCompletion<OVF_Tasks::CallbackStatus, TranscriptionResultsPtr>
{
public:
    OVF_Job (const std::string& groupName, std::optional<InstrumentProfile> noteSettings, std::wstring modelPath,
             float tempoBpm, ReferenceCountedBuffer::Ptr audio, std::shared_ptr<AAudioToPitch> processor,
             int pitchShiftCents, Completion completion);

    /** Installs the abort hook, which sets the cancel flag, then stores the task. */
    void setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask) override;

protected:
    OVF_Tasks::CallbackStatus computeResults (TranscriptionResultsPtr& results) override;

private:
    std::string groupName;
    std::optional<InstrumentProfile> noteSettings;
    std::wstring modelPath;
    float tempoBpm;
    int pitchShiftCents;
    ReferenceCountedBuffer::Ptr audio;
    std::shared_ptr<AAudioToPitch> processor;
    std::atomic<bool> cancelRequested { false };
};

/** Starts the note job on the application's pool (runInBackground) or runs it here. Message
    thread for background jobs.
*/
std::shared_ptr<ProgressMonitorTask> RunOvfJob (const std::string& groupName, std::optional<InstrumentProfile> noteSettings,
                                                const std::wstring& modelPath, float tempoBpm,
                                                ReferenceCountedBuffer::Ptr audio,
                                                std::shared_ptr<AAudioToPitch> processor, int pitchShiftCents,
                                                bool runInBackground, OVF_Job::Completion completion);

/** Transcribes the drums of a drum group on the job pool: the buffer (44.1 kHz only) mixed to mono,
    the drum model from a file (whose digest must match) or from the given bytes, and the drum
    decoder. The abort hook stops a running inference at once.
*/
class DrumTranscriptionJob : public JobWithCompletion<DrumTasks::CallbackStatus, TranscriptionResultsPtr>
{
public:
    DrumTranscriptionJob (const std::string& groupName, ReferenceCountedBuffer::Ptr audio, juce::File modelFile,
                          ModelBytes embeddedModel, const DrumTranscriptionSettings& settings, Completion completion);

    /** Installs the abort hook (cancel flag, then the processor's abort), then stores the task. */
    void setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask) override;

protected:
    DrumTasks::CallbackStatus computeResults (TranscriptionResultsPtr& results) override;

private:
    ReferenceCountedBuffer::Ptr audio;
    juce::File modelFile;
    ModelBytes embeddedModel;
    DrumTranscriptionSettings settings;
    std::shared_ptr<DrumProcessor> processor;
    std::atomic<bool> cancelRequested { false };
};

/** Starts the drum job on the application's pool (runInBackground) or runs it here. An empty model
    file takes the embedded bytes. Message thread for background jobs.
*/
std::shared_ptr<ProgressMonitorTask> RunDrumTranscriptionJob (const std::string& groupName,
                                                              ReferenceCountedBuffer::Ptr audio,
                                                              const juce::File& modelFile, ModelBytes embeddedModel,
                                                              const DrumTranscriptionSettings& settings,
                                                              bool runInBackground,
                                                              DrumTranscriptionJob::Completion completion);
