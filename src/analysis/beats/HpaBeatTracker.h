#pragma once

#include "analysis/beats/HpaBeatEstimator.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class ProgressMonitorTask;

/** The progress function of the second beat tracker for a job's task: stores min (percent / 100, 1) as the
    task's progress and asks to stop when the task was aborted or the thread was asked to exit. Without a task
    it reports nothing and never stops. */
HpaProgressCallback makeHpaTaskProgressCallback (std::shared_ptr<ProgressMonitorTask> task);

/** Runs the second beat tracker on a job's worker and turns its beats into "BarBeat" children of the tree
    (counted in bars of three beats: "bar", "beat", "time"), appended without undo.

    beatTimes (may be null) receives the beat times in seconds. Returns false, leaving the tree unchanged, when
    the estimator finds no beats or is stopped through the task. Worker thread; the tree must not be shared
    with the message thread while this runs.
*/
bool RunHpaBeatTracker (const std::vector<double>& samples, int sampleRate, std::shared_ptr<ProgressMonitorTask> task,
                        juce::ValueTree& tree, std::shared_ptr<std::vector<double>> beatTimes);
