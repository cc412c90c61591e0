#pragma once

#include "analysis/chords/Chromagram.h"
#include "jobs/JobWithCompletion.h"
#include "jobs/SectionLsdJob.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Statuses that the labelled section job hands to its completion: 1 done, 2 aborted. */
using SectionDetectTask = SectionLsdDetectTask;

/** The beat-synchronous chroma of the section analyses: one chromagram per sub-band (frame chroma
    when no beats are given), from the chord recogniser's features at 12 bands per octave from C1 to
    C8 on the song's tuning, each beat's chroma scaled to its largest value. numSubBands -1 means 3.
    Null when the progress callback stopped the work. Any thread.
*/
ChromagramBands computeChromagramBands (const std::vector<double>& samples, int sampleRate,
                                        std::shared_ptr<const std::vector<double>> beatTimes,
                                        double referenceFrequencyHz, float tuningOffsetSemitones, int numSubBands,
                                        const std::function<bool (int)>& progress);

/** Finds one level of named sections ("Intro", "Verse", "Chorus" ...) with the labelled
    segmentation over the beat-synchronous chroma of a song, and hands them to its completion on the
    message thread as a "SectionTimings" tree: one "Marker" per section in time order with
    "startTime", "endTime" (seconds) and "markerText". A song too short for the segmentation gives
    no sections. The job reads no model.
*/
class SectionDetectJob : public JobWithCompletion<SectionDetectTask::CallbackStatus, juce::ValueTree>
{
public:
    struct Inputs
    {
        std::shared_ptr<const std::vector<double>> samples; // the analysis signal, mono at 11025 Hz
        std::shared_ptr<const std::vector<double>> beatTimes;
        double songLengthSeconds = 0.0;
        double referenceFrequencyHz = 440.0;
        float tuningOffsetSemitones = 0.0f;
    };

    /** An empty name gives the job, and so its task, the name "Section 1". */
    SectionDetectJob (Inputs inputs, const std::string& name, Completion completion);

    static constexpr int sampleRate = 11025;

protected:
    SectionDetectTask::CallbackStatus computeResults (juce::ValueTree& sectionTimings) override;

private:
    const Inputs inputs;
};

/** Starts the labelled section job on the song's analysis signal, its length and its beat times, all
    taken now from the application's "Audio" and "Bars" models (throws the store's DataModelNotFound
    when either is missing), on the application's pool (runInBackground) or here. The range and the
    number are accepted for the callers' sake. An empty job name gives "Section 1". When the song
    shown now has been closed or replaced by the time the job reports, the completion gets an empty
    "SectionTimings" tree and the aborted status. Returns the job's task (none when it ran here).
    Message thread.
*/
std::shared_ptr<ProgressMonitorTask> RunSectionDetectJob (double startTime, double endTime, int option,
                                                          double referenceFrequencyHz, float tuningOffsetSemitones,
                                                          bool runInBackground, const std::string& jobName,
                                                          SectionLsdCompletion completion);

/** Starts the labelled section job on given inputs, as RunSectionDetectJob does. */
std::shared_ptr<ProgressMonitorTask> RunSectionDetectJobOn (SectionDetectJob::Inputs inputs, bool runInBackground,
                                                            const std::string& jobName, SectionLsdCompletion completion);
