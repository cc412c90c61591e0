/*
 * Computes one constant-Q layer as a job: the samples are level-gated in place, then analysed into
 * a new layer that goes to the completion with a status. RunSpectrogramJob builds the job and
 * gives it to launchJob, which runs it in the background or at once.
 */
#include "ui/pitchviewer/SpectrogramJob.h"

#include "transcription/LevelGate.h"
#include "ui/pitchviewer/SpectrogramGaborator.h"

SpectrogramJob::SpectrogramJob (std::shared_ptr<std::vector<float>> samplesToUse, int rate, int bands, int hopSize,
                                double reference, float offset, juce::Colour layerColour, std::string name,
                                Completion completionToCall)
    : JobWithCompletion (makeJobName (name), std::move (completionToCall), PitchTasks::CallbackStatus::failed,
                         PitchTasks::CallbackStatus::cancelled)
    , samples (std::move (samplesToUse))
    , sampleRate (rate)
    , bandsPerOctave (bands)
    , hop (hopSize)
    , referenceFrequency (reference)
    , offsetValue (offset)
    , colour (layerColour)
    , layerName (std::move (name))
{
}

PitchTasks::CallbackStatus SpectrogramJob::computeResults (std::shared_ptr<SpectrogramGaborator>& layer)
{
    // A missing buffer becomes a null pointer with a count of 0, for which the analysis returns
    // true without a picture, so the status can be finished although the layer is empty.
    auto* data = samples != nullptr ? samples->data() : nullptr;
    const auto count = samples != nullptr ? (int64_t) samples->size() : 0;
    applyBlockLevelGate (data, count, hop, 0.0032f, LevelGateSettings {});

    layer = std::make_shared<SpectrogramGaborator> (juce::String (layerName), colour);
    // No stop callback is passed, so an abort does not cut the analysis short. The bands 0 to -1
    // mean the whole range, and the count is capped because the parameter is an int.
    const auto computed = layer->computeFromBuffer (data, (int) juce::jmin<int64_t> (count, INT32_MAX),
                                                    (double) sampleRate, bandsPerOctave, hop, referenceFrequency,
                                                    offsetValue, colour, 0, -1);
    setProgress (1.0);

    // Asked only now, after the layer has been set: a cancelled job still hands over its layer.
    if (wasAborted())
        return PitchTasks::CallbackStatus::cancelled;
    return computed ? PitchTasks::CallbackStatus::finished : PitchTasks::CallbackStatus::failed;
}

std::shared_ptr<ProgressMonitorTask> RunSpectrogramJob (std::shared_ptr<std::vector<float>> samples, double sampleRate,
                                                        int bandsPerOctave, int hop, double referenceFrequency,
                                                        float offsetValue, juce::Colour colour, std::string layerName,
                                                        SpectrogramJob::Completion completion, bool runInBackground)
{
    return launchJob (std::make_unique<SpectrogramJob> (std::move (samples), (int) sampleRate, bandsPerOctave, hop,
                                                        referenceFrequency, offsetValue, colour, std::move (layerName),
                                                        std::move (completion)),
                      runInBackground);
}
