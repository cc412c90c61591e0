#pragma once

#include "jobs/JobWithCompletion.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

class SpectrogramGaborator;

/** Statuses the spectrogram job hands to its completion. */
struct PitchTasks
{
    enum class CallbackStatus
    {
        finished = 0,  // the layer was computed
        cancelled = 1, // the task was aborted (the computed layer is delivered all the same) or dropped
        failed = 2     // the computation failed
    };
};

/** Computes a "spec" layer of the pitch viewer on the job pool: the level gate over the samples
    (blocks of hop samples, threshold 0.0032), then the layer's constant-Q analysis. The finished
    layer goes to the completion on the message thread; an abort lets the analysis finish and only
    changes the status.
*/
class SpectrogramJob : public JobWithCompletion<PitchTasks::CallbackStatus, std::shared_ptr<SpectrogramGaborator>>
{
public:
    SpectrogramJob (std::shared_ptr<std::vector<float>> samples, int sampleRate, int bandsPerOctave, int hop,
                    double referenceFrequency, float offsetValue, juce::Colour colour, std::string layerName,
                    Completion completion);

    static juce::String makeJobName (const juce::String& layerName) { return "Computing Spectrogram " + layerName; }

protected:
    PitchTasks::CallbackStatus computeResults (std::shared_ptr<SpectrogramGaborator>& layer) override;

private:
    std::shared_ptr<std::vector<float>> samples;
    const int sampleRate, bandsPerOctave, hop;
    const double referenceFrequency;
    const float offsetValue;
    const juce::Colour colour;
    const std::string layerName;
};

/** Queues the job on the application's pool (runInBackground) or runs it here. The samples are
    gated in place: give the job a buffer of its own.
*/
std::shared_ptr<ProgressMonitorTask> RunSpectrogramJob (std::shared_ptr<std::vector<float>> samples, double sampleRate,
                                                        int bandsPerOctave, int hop, double referenceFrequency,
                                                        float offsetValue, juce::Colour colour, std::string layerName,
                                                        SpectrogramJob::Completion completion,
                                                        bool runInBackground = true);
