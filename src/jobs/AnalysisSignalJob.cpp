#include "jobs/AnalysisSignalJob.h"

#include "document/AnalysisSignalBuilder.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"

AnalysisSignalJob::AnalysisSignalJob (ReferenceCountedBuffer::Ptr audio, double sampleRate, Completion completionToCall)
    : JobWithCompletion (jobName, std::move (completionToCall), false, false)
    , buffer (std::move (audio))
    , rate (sampleRate)
{
}

bool AnalysisSignalJob::computeResults (std::shared_ptr<std::vector<double>>& signal)
{
    if (buffer == nullptr)
        return false;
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
    if (audio.analysisSignal != nullptr || pool == nullptr || buffer == nullptr)
    {
        audio.getAnalysisSignal (true);
        whenReady();
        return;
    }

    auto done = [model = juce::WeakReference<AudioDataModel> (&audio), generation = audio.loadGeneration,
                 whenReady = std::move (whenReady)] (std::shared_ptr<std::vector<double>> signal, bool)
    {
        if (model == nullptr || model->loadGeneration != generation)
            return;
        if (model->analysisSignal == nullptr)
            model->analysisSignal = std::move (signal);
        whenReady();
    };
    launchJob (std::make_unique<AnalysisSignalJob> (buffer, audio.sampleRate.get(), std::move (done)), true, pool);
}
