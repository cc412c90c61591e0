#pragma once

#include "document/AlgoControllerInterface.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/LambdaTimer.h"
#include "jobs/SectionLsdJob.h"
#include "jobs/TuningEstimatorJob.h"
#include "jobs/UserDragWait.h"
#include "models/ExactBeatTimes.h"
#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioDataModel;
class BeatsDataModel;
class ChordsDataModel;
class ProgressMonitorTask;
class SectionsDataModel;

/** The automatic analyses of one song: runs them in a fixed order on the job pool and writes each
    result into the song's models.

    The tuning comes first, then the beats; once the beats are known the chord and the section jobs
    start together; the key is estimated (here, at once) once the chords are known, and a finishing
    step lays the bars again with the chord changes and section starts as hints once beats, chords
    and sections are done. Each job's completion reaches the controller on the message thread and
    schedules the next step; one that comes while the user drags something (a marker, a note, a
    bar line) waits until the drag has ended, so that the drag stays one undo step.

    A failed chord or section job leaves the song's chords or sections as they were and the other
    analyses go on with what the song has (the key from its chords, the finishing step with its
    sections); a failed beat job, or any job the user stops, ends the run: the analyses after it do
    not start and the song keeps what it had. Every failure is told to the user in words, and so is a
    run the user asked for whose beats give no grid. A tuning estimate that finds no pitches
    (silence, drums only) is no failure: the run goes on at A = 440 Hz. AbortProcessing (closing or
    switching the song) stops the running jobs, and every completion that arrives afterwards, or
    after the controller was deleted, does nothing.

    A run without undo manager (the first analysis of a new song) writes its results without undo
    and, 300 ms after its end, clears the shown song's changed flag unless the song's undo history
    holds edits (the user's, made meanwhile or before): its results neither can be undone nor mark
    the song as modified, and the user's edits keep their undo steps. A song asked whether to save
    before then (closed, switched) is cleaned up at once (settleChangedMark). Message thread only.
*/
class AlgoController : public AlgoControllerInterface
{
public:
    /** The analysis bits of the requested and running sets. */
    enum Analysis : std::uint32_t
    {
        tuningAnalysis = 0x01,
        beatsAnalysis = 0x02,
        chordsAnalysis = 0x04,
        finishingStep = 0x08,
        sectionsAnalysis = 0x10,
        keyAnalysis = 0x20,
    };

    /** What the chord job is given. */
    struct ChordJobInputs
    {
        std::shared_ptr<const std::vector<double>> samples;
        std::string modelText;
        float referenceFrequencyHz = 440.0f;
        float tuningOffsetSemitones = 0.0f;
        std::shared_ptr<const std::vector<double>> beatTimes;
    };

    /** What the section job is given. */
    struct SectionJobInputs
    {
        std::shared_ptr<const std::vector<double>> samples;
        std::shared_ptr<const std::vector<double>> beatTimes;
        float tempo = 120.0f;
        double referenceFrequencyHz = 440.0;
        float tuningOffsetSemitones = 0.0f;
        LsdParameters parameters;
    };

    /** Starts the jobs; each returns the job's task (or none). The application's launchers run them
        on its job pool; tests give their own.
    */
    struct JobLaunchers
    {
        std::function<std::shared_ptr<ProgressMonitorTask> (std::shared_ptr<const std::vector<double>> samples,
                                                            double songLengthSeconds,
                                                            TuningEstimatorJob::Completion completion)>
            tuning;
        std::function<std::shared_ptr<ProgressMonitorTask> (std::shared_ptr<const std::vector<double>> samples,
                                                            BarDetectorJob::Completion completion)>
            beats;
        std::function<std::shared_ptr<ProgressMonitorTask> (const ChordJobInputs& inputs,
                                                            ChordEstimatorCompletion completion)>
            chords;
        std::function<std::shared_ptr<ProgressMonitorTask> (const SectionJobInputs& inputs,
                                                            SectionLsdCompletion completion)>
            sections;

        /** The jobs of the application, on its job pool. */
        static JobLaunchers onJobPool();
    };

    /** Looks up the "Chords", "Sections", "Bars", "Audio", "Dsp" and "TimeSignatures" models (a
        missing one raises the store's error). undoManager: records every result written, in steps
        of their own named "Run All Algorithms" (null for the automatic analysis of a new song, whose
        results go in without undo unless they replace what the user edited meanwhile: from then on
        they are "Analyze Song" steps of the shown song's history).
    */
    AlgoController (bool computeSections, bool computeChords, bool computeBeats, bool computeKey, bool computeTuning,
                    juce::UndoManager* undoManager, JobLaunchers launchers = JobLaunchers::onJobPool());

    AlgoController (const AnalysisRequest& request, juce::UndoManager* undoManager,
                    JobLaunchers launchers = JobLaunchers::onJobPool());

    /** Stops the running jobs; their completions do nothing. */
    ~AlgoController() override;

    void Start() override;
    bool isStarted() const override { return started; }

    /** True from the end of a run without undo manager until its results are taken out of the
        song's changed mark (cleanUpDelayMs later).
    */
    bool isCleanUpPending() const { return finishTimer.isTimerRunning(); }

    /** Drops the analyses still to do and stops the running jobs; nothing that arrives later is used. */
    void AbortProcessing() override;
    void settleChangedMark() override;

    bool isAborted() const noexcept { return aborted; }
    std::uint32_t getRequestedAnalyses() const noexcept { return requestedAnalyses; }
    std::uint32_t getRunningAnalyses() const noexcept { return runningAnalyses; }

    /** What went wrong in this run, one sentence each; empty while nothing has. */
    const juce::StringArray& getProblems() const noexcept { return problems; }

    //==============================================================================
    // The jobs' completions (message thread)

    void onTuningEstimated (double referenceFrequencyHz, double tuningOffsetSemitones,
                            TuningEstimator::CallbackStatus status);
    void onBeatsDetected (juce::ValueTree tree, std::shared_ptr<std::vector<double>> beatTimes, float value,
                          BarDetectorTask::CallbackStatus status);
    void onChordsDetected (const juce::ValueTree& chordTree, ChordEstimatorTask::CallbackStatus status);
    void onSectionsDetected (juce::ValueTree& sectionTree, SectionLsdDetectTask::CallbackStatus status);

    //==============================================================================
    /** The cents to set the playback tuning to for an estimated concert A (Hz): the opposite of the
        song's deviation from the nearest equal-tempered pitch, or 0 for a deviation of 3 cents or less.
    */
    static int retuneCentsFor (float estimatedTuningHz);

    /** The section analysis settings of the automatic pass. */
    static LsdParameters makeLsdParameters();

    /** How long after a run without undo manager its results are taken out of the undo history. */
    static constexpr int cleanUpDelayMs = 300;

    /** The names of the undo steps the results make, with an undo manager given and without. */
    static constexpr const char* resultsStepName = "Run All Algorithms";
    static constexpr const char* automaticResultsStepName = "Analyze Song";

    /** The title of the notice that tells the user about a failed analysis. */
    static constexpr const char* failureNoticeTitle = "Song Analysis";

private:
    void processPendingAnalyses();
    void analysesDone();
    void cleanUpAfterRun();

    void computeTuning();
    void computeBeats();
    void computeChords();
    void computeSections();
    void computeKey (const juce::ValueTree& chordTree);
    void finishAnalyses();
    void finishLanes();
    void loadBeatsFromModel();
    std::vector<TimeSignature> getTimeSignatureList() const;
    void retunePlayback();

    /** True when a completion must be ignored: the run is over, was aborted or has nothing left to do. */
    bool isInert() const;

    /** Hands a job's answer to the controller, if it still exists, once no drag of the user's is
        under way: the drag's undo step stays whole, and the results make a step of their own after it.
    */
    static void whenNoDrag (const juce::WeakReference<AlgoController>& controller,
                            std::function<void (AlgoController&)> handle);

    /** Ends the run after a job that was stopped (by the user, through its task) or that failed. */
    void endAfterJob (std::uint32_t analysis, bool failed, const juce::String& failure);

    /** Notes a failed job that the other analyses do not need and goes on with them. */
    void skipAfterFailure (std::uint32_t analysis, const juce::String& failure);

    void forgetTask (std::uint32_t analysis);
    bool wasTaskAborted (std::uint32_t analysis) const;
    void abortRunningTasks();

    std::shared_ptr<const std::vector<double>> getAnalysisSamples();

    /** Every result is written between these two. The first gives the undo manager to write it with
        and makes sure that what it records is a step of the results' own, never one the user began
        while the jobs ran; the second keeps the step's name and notes what the song holds now, so
        that an edit of the user's before the next result is seen. Calls may nest.
    */
    juce::UndoManager* beginResultStep();
    void endResultStep();
    /** Ends the results' step when the run is over, unless something else was recorded after them. */
    void closeResultStep();
    void noteSongContent();
    bool songEditedSinceNoted() const;

    juce::UndoManager* undoManager = nullptr;
    juce::UndoManager* songHistory = nullptr; // the shown song's, once a result replaced an edit of the user's
    juce::UndoManager* stepUndoManager = nullptr;
    int resultStepDepth = 0;
    const juce::UndoableAction* lastResultAction = nullptr;
    juce::ValueTree chordsSeen, sectionsSeen, subSectionsSeen;
    juce::String keySeen;
    std::shared_ptr<const void> gridSeen;
    bool started = false;
    bool aborted = false;
    // The analysis signal is made on the job pool before the first job; the analyses wait for it.
    bool signalReady = false;
    bool signalRequested = false;
    bool requestingSignal = false;
    std::uint32_t requestedAnalyses = 0;
    std::uint32_t runningAnalyses = 0;
    double tuningFrequency = 440.0;
    float tuningOffset = 0.0f;
    std::shared_ptr<std::vector<double>> beatTimes;
    ExactBeatTimes::Ptr exactBeatTimes;
    std::shared_ptr<std::vector<float>> downbeatStrengths; // the network's, one per detected beat
    float averageBpm = 0.0f;
    juce::ValueTree chordsTree;
    juce::ValueTree sectionsTree;
    bool sectionsFromThisRun = false; // the shown sections came from this run's section analysis
    bool chordsFromThisRun = false;   // the shown chords came from this run's chord analysis

    ChordsDataModel* chordsModel = nullptr;
    SectionsDataModel* sectionsModel = nullptr;
    BeatsDataModel* beatsModel = nullptr;
    AudioDataModel* audioModel = nullptr;

    LambdaTimer finishTimer;
    UserDragWait dragWait;
    JobLaunchers launchers;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<ProgressMonitorTask>>> runningTasks;
    juce::StringArray problems;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AlgoController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgoController)
};
