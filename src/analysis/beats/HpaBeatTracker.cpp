/*
 * Feeds samples to the beat estimator, with a callback that carries percentages to the task and
 * its abort request back, and on success adds the beats to the tree in bars of three.
 */
#include "analysis/beats/HpaBeatTracker.h"

#include "document/Identifiers.h"
#include "jobs/ProgressMonitorTask.h"

#include <cmath>

HpaProgressCallback makeHpaTaskProgressCallback (std::shared_ptr<ProgressMonitorTask> task)
{
    return [task = std::move (task)] (int percentage)
    {
        if (task == nullptr)
            return false;

        task->setProgress (std::min (percentage * 0.01, 1.0));
        return task->shouldAbort();
    };
}

bool RunHpaBeatTracker (const std::vector<double>& samples, int sampleRate, std::shared_ptr<ProgressMonitorTask> task,
                        juce::ValueTree& tree, std::shared_ptr<std::vector<double>> beatTimes)
{
    juce::Logger::writeToLog ("Analyzing Beats...");

    HpaFrameParams params;
    // The last argument scales 1024 samples at 44100 Hz to the given rate, rounded up: 256 at
    // 11025 Hz, 1115 at 48000 Hz.
    setHpaFrameParams (params, sampleRate, (int) std::ceil (sampleRate * 1024.0 / 44100.0));

    std::vector<double> localBeats;
    auto& beats = beatTimes != nullptr ? *beatTimes : localBeats;
    const auto ok = runHpaBeatEstimate (params, samples, beats, makeHpaTaskProgressCallback (std::move (task)));

    if (ok)
    {
        for (size_t i = 0; i < beats.size(); ++i)
        {
            juce::ValueTree barBeat (IDs::BarBeat);
            // Both numbers count from one: index 3 gives bar 2, beat 1 and index 5 gives bar 2,
            // beat 3.
            barBeat.setProperty (IDs::bar, 1 + (int) (i / 3), nullptr);
            barBeat.setProperty (IDs::beat, 1 + (int) (i % 3), nullptr);
            barBeat.setProperty (IDs::time, beats[i], nullptr);
            tree.appendChild (barBeat, nullptr);
        }
    }

    return ok;
}
