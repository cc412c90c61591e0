/*
 * Runs note and drum transcriptions as jobs that fill a shared results object and answer with a
 * status. A launch function puts its arguments into a job and gives it to launchJob; the job's
 * computeResults then prepares mono samples, runs the processor and picks the status. The abort
 * hook and computeResults share an atomic flag: the hook sets it before it aborts the processor,
 * and computeResults reads it after the run. An aborted job therefore answers cancelled even when
 * the processor got to its end.
 */
#include "jobs/TranscriptionJobs.h"

#include "transcription/TranscriptionAudio.h"

namespace
{
// Both kinds of job are named this way: a group "Bass" gives "Extracting notes Bass".
juce::String jobNameFor (const std::string& groupName)
{
    return juce::String ("Extracting notes") + " " + juce::String (groupName);
}
} // namespace

// The base class is a template over the status type, so it has to be told here which values stand
// for failed and cancelled.
OVF_Job::OVF_Job (const std::string& group, std::optional<InstrumentProfile> settings, std::wstring path, float tempo,
                  ReferenceCountedBuffer::Ptr audioToUse, std::shared_ptr<AAudioToPitch> processorToUse, int cents,
                  Completion completionToCall)
    : JobWithCompletion (jobNameFor (group), std::move (completionToCall), OVF_Tasks::failed, OVF_Tasks::cancelled)
    , groupName (group)
    , noteSettings (std::move (settings))
    , modelPath (std::move (path))
    , tempoBpm (tempo)
    , pitchShiftCents (cents)
    , audio (std::move (audioToUse))
    , processor (std::move (processorToUse))
{
}

void OVF_Job::setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask)
{
    // A null task has nothing to hook into but is still passed on to the base. The hook goes in
    // before the base stores the task, so the stored task already has it.
    if (newTask != nullptr)
        newTask->setOnAbort ([this] {
            // The flag comes before the abort: a run that returns early because of the abort then
            // finds the flag set and is reported as cancelled, not failed.
            cancelRequested = true;
            if (processor != nullptr)
                processor->abort();
        });
    JobWithCompletion::setTaskProgressMonitor (std::move (newTask));
}

OVF_Tasks::CallbackStatus OVF_Job::computeResults (TranscriptionResultsPtr& results)
{
    // Made before the first return, so that the results pointer is not null even when the job
    // fails or is cancelled.
    results = std::make_shared<AAudioToPitch::OutputResults>();
    if (processor == nullptr || audio == nullptr)
        return OVF_Tasks::failed;

    // The processor dictates the rate, and the same value goes to the rendering, the preparation
    // and the run, which must agree on it.
    const auto rate = processor->getSampleRate();
    auto samples = renderMonoForTranscription (*audio, rate, processor->getLatencySamples());
    prepareNoteSamples (samples, processor->getHopSize(), pitchShiftCents, rate);

    // The transcribers make their network only when they run, so a stop that came before finds
    // nothing to stop there and the whole song would be transcribed for nothing.
    if (cancelRequested || shouldAbort())
        return OVF_Tasks::cancelled;

    // Without an instrument profile the processor gets a null pointer; otherwise the pointer leads
    // to the job's own member, which outlives the call.
    const auto ran = processor->run (samples.data(), (int32_t) samples.size(), rate, tempoBpm,
                                     noteSettings ? &*noteSettings : nullptr, modelPath, *results);

    // Tested before the processor's answer, since an aborted run may report success or failure.
    if (cancelRequested)
        return OVF_Tasks::cancelled;
    return ran ? OVF_Tasks::found : OVF_Tasks::failed;
}

std::shared_ptr<ProgressMonitorTask> RunOvfJob (const std::string& groupName, std::optional<InstrumentProfile> noteSettings,
                                                const std::wstring& modelPath, float tempoBpm,
                                                ReferenceCountedBuffer::Ptr audio,
                                                std::shared_ptr<AAudioToPitch> processor, int pitchShiftCents,
                                                bool runInBackground, OVF_Job::Completion completion)
{
    return launchJob (std::make_unique<OVF_Job> (groupName, std::move (noteSettings), modelPath, tempoBpm,
                                                 std::move (audio), std::move (processor), pitchShiftCents,
                                                 std::move (completion)),
                      runInBackground);
}

DrumTranscriptionJob::DrumTranscriptionJob (const std::string& groupName, ReferenceCountedBuffer::Ptr audioToUse,
                                            juce::File file, ModelBytes embedded,
                                            const DrumTranscriptionSettings& settingsToUse, Completion completionToCall)
    : JobWithCompletion (jobNameFor (groupName), std::move (completionToCall), DrumTasks::failed, DrumTasks::cancelled)
    , audio (std::move (audioToUse))
    , modelFile (std::move (file))
    , embeddedModel (embedded)
    , settings (settingsToUse)
{
    try
    {
        // Stays null when the constructor throws; the abort hook and computeResults both test for
        // that.
        processor = std::make_shared<DrumProcessor>();
    }
    catch (const std::exception& e)
    {
        // Without a runtime there is nothing to run: the job reports its failure when it runs.
        juce::Logger::writeToLog ("Failed loading drum ONNX model: " + juce::String (e.what()));
    }
}

void DrumTranscriptionJob::setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask)
{
    if (newTask != nullptr)
        newTask->setOnAbort ([this] {
            // Set before the processor is told to stop, so that computeResults sees the flag once
            // the interrupted step returns.
            cancelRequested.exchange (true);
            if (processor != nullptr)
                processor->abort();
        });
    JobWithCompletion::setTaskProgressMonitor (std::move (newTask));
}

DrumTasks::CallbackStatus DrumTranscriptionJob::computeResults (TranscriptionResultsPtr& results)
{
    results = std::make_shared<AAudioToPitch::OutputResults>();

    // There is no resampling on this path: a buffer at 48,000 Hz is refused, and so is a null one.
    if (audio == nullptr || audio->sampleRate != DrumProcessor::requiredRate)
    {
        juce::Logger::writeToLog ("Drum transcription source is not 44.1 kHz");
        return cancelRequested ? DrumTasks::cancelled : DrumTasks::failed;
    }

    auto samples = mixDrumSource (*audio);
    // From here ok carries the outcome from step to step. Each step runs only if the one before
    // succeeded, so a null processor is not called and nothing is transcribed without a loaded
    // model.
    bool ok = processor != nullptr;
    // A model file that is named but fails to load fails the job; the embedded bytes are used only
    // when the path is empty.
    if (ok)
        ok = modelFile.getFullPathName().isNotEmpty() ? processor->loadFromFile (modelFile)
                                                      : processor->loadFromMemory (embeddedModel.data, embeddedModel.size);
    if (ok)
        ok = processor->transcribe (samples, audio->sampleRate, settings, *results);

    if (cancelRequested)
        return DrumTasks::cancelled;
    return ok ? DrumTasks::found : DrumTasks::failed;
}

std::shared_ptr<ProgressMonitorTask> RunDrumTranscriptionJob (const std::string& groupName,
                                                              ReferenceCountedBuffer::Ptr audio,
                                                              const juce::File& modelFile, ModelBytes embeddedModel,
                                                              const DrumTranscriptionSettings& settings,
                                                              bool runInBackground,
                                                              DrumTranscriptionJob::Completion completion)
{
    return launchJob (std::make_unique<DrumTranscriptionJob> (groupName, std::move (audio), modelFile, embeddedModel,
                                                              settings, std::move (completion)),
                      runInBackground);
}
