#pragma once

#include "analysis/chords/ChordClassifier.h"
#include "jobs/JobWithCompletion.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChordRecognitionModelData;
class ChordRecognizer;

/** Statuses that the chord estimation job hands to its completion. */
struct ChordEstimatorTask
{
    enum class CallbackStatus
    {
        found = 1,  // the chord segments were found
        failed = 2, // the models did not load, the recogniser failed, the job was stopped or never ran,
                    // or its song was closed or replaced meanwhile; the "Chords" tree is empty
    };
};

/** Turns a song's analysis signal (mono, 11025 Hz) and its beat times into chord segments with the
    chord recogniser and the chord models, and hands them to its completion on the message thread as
    a "Chords" tree: one "Marker" per segment in time order, with "startTime", "markerText" and
    "endTime" (times as the shortest text that reads back to the same double).

    A reference frequency of 0 (or not a number) asks the job to measure the tuning itself; an
    offset within 0.05 semitone of 440 Hz tuning counts as none. The job's recogniser, with its
    models and features, comes back with a successful result; the launcher hands it to the song's
    chord model. The job reads no model; its progress runs from 0 to 1 as the recogniser reports.
*/
class ChordEstimatorJob : public JobWithCompletion<ChordEstimatorTask::CallbackStatus, juce::ValueTree,
                                                   std::shared_ptr<ChordRecognizer>>
{
public:
    /** models: the chord models to use, or null for the program's own (embedded) models. An empty
        name gives the job, and so its task, the name "Chord 1".
    */
    ChordEstimatorJob (std::shared_ptr<const std::vector<double>> samples, float referenceFrequencyHz,
                       float tuningOffsetSemitones, std::shared_ptr<const std::vector<double>> beatTimes,
                       const std::string& name, std::shared_ptr<ChordRecognitionModelData> models,
                       Completion completion);

    static constexpr const char* defaultJobName = "Chord 1";

    /** The analysis rate of the samples. */
    static constexpr int sampleRate = 11025;

    /** An offset of no more than this many semitones is taken as none: the recogniser then works on
        440 Hz tuning.
    */
    static constexpr float tuningSnapSemitones = 0.05f;

    /** The offset the recogniser is given: 0 within tuningSnapSemitones of 0, else the offset. */
    static float snapTuningOffset (float offsetSemitones) noexcept;

    /** The "Chords" tree of a segment list (children in list order, no undo). */
    static juce::ValueTree makeChordsTree (const std::vector<ChordClassifier::LabeledSegment>& segments);

    /** Runs the recogniser with the models and fills the segments; false when the models do not load,
        the recogniser fails or the job was stopped. On success the recogniser is kept for the result.
    */
    bool computeChords (std::vector<ChordClassifier::LabeledSegment>& segments, float referenceFrequencyHz,
                        float tuningOffsetSemitones);

protected:
    ChordEstimatorTask::CallbackStatus computeResults (juce::ValueTree& chords,
                                                       std::shared_ptr<ChordRecognizer>& recognizer) override;

private:
    const std::shared_ptr<const std::vector<double>> samples;
    float referenceFrequency;
    float tuningOffset;
    const std::shared_ptr<const std::vector<double>> beatTimes;
    std::shared_ptr<ChordRecognitionModelData> modelData;
    std::shared_ptr<ChordRecognizer> finishedRecognizer;
};

/** What the caller of the chord job receives on the message thread: the "Chords" tree (no children
    unless the status is found) and the status.
*/
using ChordEstimatorCompletion = std::function<void (const juce::ValueTree&, ChordEstimatorTask::CallbackStatus)>;

/** Starts the chord estimation job on the application's pool (runInBackground) or runs it here.
    Returns the job's task (none when it ran here or found no pool to queue on).

    samples: the song's analysis signal at 11025 Hz; beatTimes: its analysed beats in seconds (may be
    null). A reference frequency of 0 has the job measure the tuning. The time range, the number and
    the model text are accepted for the callers' sake and change nothing. An empty job name gives
    "Chord 1". models: other chord models than the program's own (null: the embedded ones).

    The result belongs to the song shown now: when that song has been closed or replaced by the time
    the job reports, the completion gets an empty tree and the failed status. Otherwise a successful
    job's recogniser replaces the one the application's chord model holds. Message thread.
*/
std::shared_ptr<ProgressMonitorTask> RunChordEstimatorJob (std::shared_ptr<const std::vector<double>> samples, double startTime, double endTime,
                           int option, const std::string& modelText, float referenceFrequencyHz,
                           float tuningOffsetSemitones, std::shared_ptr<const std::vector<double>> beatTimes,
                           bool runInBackground, const std::string& jobName, ChordEstimatorCompletion completion,
                           std::shared_ptr<ChordRecognitionModelData> models = nullptr);
