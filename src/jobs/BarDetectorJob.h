#pragma once

#include "jobs/JobWithCompletion.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>
#include <vector>

/** Statuses that the beat detection job hands to its completion. */
struct BarDetectorTask
{
    enum class CallbackStatus
    {
        finished = 1, // the beats were detected (the list may be empty for audio without beats)
        aborted = 2,  // the task was aborted or stopped, or the job never ran; the beats are partial or none
        failed = 3,   // the network could not run; there are no beats
    };
};

/** Finds the beat times of a song with the shared beat activation network and its tracker, and hands
    them to its completion on the message thread as (a "BeatTimings" tree, the beat times in
    seconds, 0.0f, status). The tree holds the network's downbeat strength at each beat when the
    network gives downbeats (see getDownbeatStrengths()).

    The job works on the samples it was given and never reads a model. The shared network is used
    under its computation lock, and the job asks its task while it waits for the network and between
    and inside the analysis steps, so a stopped job ends promptly and never overlaps the next song's
    detection. While it works its progress is indeterminate.
*/
class BarDetectorJob : public JobWithCompletion<BarDetectorTask::CallbackStatus, juce::ValueTree,
                                                std::shared_ptr<std::vector<double>>, float>
{
public:
    /** samples: the song's mono analysis signal at sampleRate (11025, 22050 or 44100 Hz).
        An empty name gives the job, and so its task, the name "Bars 1".
    */
    BarDetectorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, const std::string& name,
                    Completion completion);

    static constexpr const char* defaultJobName = "Bars 1";

    /** The network's activations lead the onsets by one spectrogram hop (128 samples at 11025 Hz);
        every detected beat is moved this much later.
    */
    static constexpr double beatTimeOffsetSeconds = 128.0 / 11025.0;

protected:
    BarDetectorTask::CallbackStatus computeResults (juce::ValueTree& tree, std::shared_ptr<std::vector<double>>& beats,
                                                    float& value) override;

private:
    const std::shared_ptr<const std::vector<double>> samples;
    const int sampleRate;
};

/** The downbeat strength at each detected beat that the job put in its tree (a network with a
    "downbeats" output), or null.
*/
std::shared_ptr<std::vector<float>> getDownbeatStrengths (const juce::ValueTree& beatTimingsTree);

/** Starts the beat detection job on the application's pool (runInBackground) or runs it here.
    Returns the job's task (none when it ran here or found no pool to queue on).

    samples: the song's mono analysis signal at sampleRate. The time range and option are accepted
    for the callers' sake and do not change the detection. An empty job name gives "Bars 1", the
    name the bar track's gauges watch for. Message thread.
*/
std::shared_ptr<ProgressMonitorTask> RunBarDetectorJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate, double startTime,
                        double endTime, int option, bool runInBackground, const std::string& jobName,
                        BarDetectorJob::Completion completion);
