/*
 * Turns a song's mono samples into beat times by narrowing them to float and running them through
 * the shared beat network. The beats leave through a shared pointer, while the downbeat strengths
 * travel inside the value tree as a binary property that computeResults() writes and
 * getDownbeatStrengths() reads back. Both functions depend on the same property name and on the
 * same raw float layout, so a change to one needs the other changed too.
 */
#include "jobs/BarDetectorJob.h"

#include "analysis/beats/BeatActivationModel.h"
#include "document/Identifiers.h"

namespace
{
const juce::Identifier downbeatStrengthsProperty { "downbeatStrengths" };
}

BarDetectorJob::BarDetectorJob (std::shared_ptr<const std::vector<double>> samplesToUse, int sampleRateToUse,
                                const std::string& name, Completion completionToCall)
    : JobWithCompletion (name.empty() ? juce::String (defaultJobName) : juce::String (name),
                         std::move (completionToCall), BarDetectorTask::CallbackStatus::failed,
                         BarDetectorTask::CallbackStatus::aborted)
    , samples (std::move (samplesToUse))
    , sampleRate (sampleRateToUse)
{
}

BarDetectorTask::CallbackStatus
BarDetectorJob::computeResults (juce::ValueTree& tree, std::shared_ptr<std::vector<double>>& beats, float& value)
{
    // Set before the first return, so an aborted or failed run still hands over a valid, empty
    // tree.
    tree = juce::ValueTree (IDs::BeatTimings);
    value = 0.0f;
    setProgress (-1.0);

    const auto aborted = [this] { return shouldAbort(); };
    std::vector<float> floatSamples;

    if (samples != nullptr)
        floatSamples.assign (samples->begin(), samples->end());

    if (aborted())
        return BarDetectorTask::CallbackStatus::aborted;

    auto outcome = BeatActivationModel::getInstance().detectBeats (floatSamples, (double) sampleRate, aborted);

    if (outcome.result.failed())
    {
        juce::Logger::writeToLog (getJobName() + ": " + outcome.result.getErrorMessage());
        return BarDetectorTask::CallbackStatus::failed;
    }

    beats = std::move (outcome.beats);

    // Stored only when there is exactly one strength per beat, because readers pair the two lists
    // by index. The block is the plain float array: 200 beats give 800 bytes.
    if (beats != nullptr && outcome.downbeatStrengths != nullptr && outcome.downbeatStrengths->size() == beats->size())
        tree.setProperty (downbeatStrengthsProperty,
                          juce::var (juce::MemoryBlock (outcome.downbeatStrengths->data(),
                                                        outcome.downbeatStrengths->size() * sizeof (float))),
                          nullptr);

    // The shift of about 0.0116 s moves a beat found at 1.0 s to about 1.0116 s. It keeps the
    // count and order, so the strengths stored above still match.
    if (beats != nullptr)
        for (auto& t : *beats)
            t += beatTimeOffsetSeconds;

    return aborted() ? BarDetectorTask::CallbackStatus::aborted : BarDetectorTask::CallbackStatus::finished;
}

std::shared_ptr<std::vector<float>> getDownbeatStrengths (const juce::ValueTree& tree)
{
    // A tree without the property gives a void var and so a null block, which keeps "no strengths"
    // distinct from an empty list.
    const auto* block = tree[downbeatStrengthsProperty].getBinaryData();

    if (block == nullptr)
        return {};

    auto strengths = std::make_shared<std::vector<float>> (block->getSize() / sizeof (float));
    block->copyTo (strengths->data(), 0, strengths->size() * sizeof (float));
    return strengths;
}

std::shared_ptr<ProgressMonitorTask> RunBarDetectorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, double startTime,
                        double endTime, int option, bool runInBackground, const std::string& jobName,
                        BarDetectorJob::Completion completion)
{
    juce::ignoreUnused (startTime, endTime, option);
    return launchJob (std::make_unique<BarDetectorJob> (std::move (samples), sampleRate, jobName, std::move (completion)),
               runInBackground);
}
