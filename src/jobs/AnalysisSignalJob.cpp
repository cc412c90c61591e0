/*
 * Gets a song's analysis signal without blocking the message thread. requestAnalysisSignal decides
 * there whether a job is needed; the job then waits for the load's follower or builds the signal
 * from the buffer. Back on the message thread, the completion stores the signal in the model,
 * drops the follower and calls whenReady.
 */
#include "jobs/AnalysisSignalJob.h"

#include "document/AnalysisSignalBuilder.h"
#include "document/AnalysisSignalFollower.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"

AnalysisSignalJob::AnalysisSignalJob (ReferenceCountedBuffer::Ptr audio, double sampleRate, Completion completionToCall,
                                      std::shared_ptr<AnalysisSignalFollower> followerOfTheLoad)
    : JobWithCompletion (jobName, std::move (completionToCall), false, false)
    , buffer (std::move (audio))
    , rate (sampleRate)
    , follower (std::move (followerOfTheLoad))
{
}

bool AnalysisSignalJob::computeResults (std::shared_ptr<std::vector<double>>& signal)
{
    if (buffer == nullptr)
        return false;
    if (follower != nullptr)
        signal = follower->waitForSignal();
    // Reached without a follower and also when the follower's wait gave no signal, so the buffer
    // is the fallback for both.
    if (signal == nullptr)
        signal = AnalysisSignalBuilder::fromBuffer (*buffer, rate);
    setProgress (1.0);
    return signal != nullptr;
}

void requestAnalysisSignal (AudioDataModel& audio, std::function<void()> whenReady)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* context = AppContext::getInstance();
    auto* pool = context != nullptr ? context->getJobPool() : nullptr;
    const auto buffer = audio.getInMemoryAudio();
    auto follower = audio.analysisSignalFollower;
    // A follower counts only if its load has ended and it followed this very buffer; otherwise a
    // job has to build from the buffer.
    if (follower != nullptr && (!follower->hasLoadEnded() || follower->getBuffer() != buffer.get()))
        follower.reset();

    if (audio.analysisSignal != nullptr || pool == nullptr || buffer == nullptr
        || (follower != nullptr && follower->isDone()))
    {
        audio.getAnalysisSignal (true);
        whenReady();
        return;
    }

    auto done = [model = juce::WeakReference<AudioDataModel> (&audio), generation = audio.loadGeneration,
                 whenReady = std::move (whenReady)] (std::shared_ptr<std::vector<double>> signal, bool)
    {
        // The generation was captured with the request, so a signal that arrives after another
        // load is dropped instead of landing in the wrong song.
        if (model == nullptr || model->loadGeneration != generation)
            return;
        if (model->analysisSignal == nullptr)
            model->analysisSignal = std::move (signal);
        model->analysisSignalFollower.reset();
        whenReady();
    };
    launchJob (std::make_unique<AnalysisSignalJob> (buffer, audio.sampleRate.get(), std::move (done), std::move (follower)),
               true, pool);
}
