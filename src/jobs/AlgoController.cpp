#include "jobs/AlgoController.h"

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/chords/ChordSlivers.h"
#include "analysis/chords/ChordTimingAlignment.h"
#include "analysis/chords/ChordTrackSimplification.h"
#include "analysis/chords/VrdnKeyFromChords.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "jobs/AnalysisSignalJob.h"
#include "jobs/Analyzers.h"
#include "jobs/FreedMemory.h"
#include "jobs/InstallAnalysedBeats.h"
#include "jobs/ProgressMonitorTask.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "settings/AppSettings.h"

#include <cmath>
#include <iostream>

namespace algo_controller_detail
{
AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

/** The least distance the automatic tidy-up keeps between two chords, in seconds. */
constexpr double chordTidySpacingSeconds = 0.1;

constexpr int analysisRate = 11025;
} // namespace algo_controller_detail

//==============================================================================
void AlgoController::whenNoDrag (const juce::WeakReference<AlgoController>& controller,
                                 std::function<void (AlgoController&)> handle)
{
    if (auto* c = controller.get())
        c->dragWait.run ([controller, handle = std::move (handle)]
                         {
                             if (auto* held = controller.get())
                                 handle (*held);
                         });
}

//==============================================================================
AlgoController::JobLaunchers AlgoController::JobLaunchers::onJobPool()
{
    JobLaunchers launchers;

    launchers.tuning = [] (std::shared_ptr<const std::vector<double>> samples, double songLengthSeconds,
                           TuningEstimatorJob::Completion completion)
    {
        return RunTuningEstimatorJob (std::move (samples), algo_controller_detail::analysisRate, 0.0,
                                      juce::jmax (0.0, songLengthSeconds), 0, true, std::move (completion));
    };

    launchers.beats = [] (std::shared_ptr<const std::vector<double>> samples, BarDetectorJob::Completion completion)
    {
        return RunBarDetectorJob (std::move (samples), algo_controller_detail::analysisRate, 0.0, 0.0, 0, true, {},
                                  std::move (completion));
    };

    launchers.chords = [] (const ChordJobInputs& in, ChordEstimatorCompletion completion)
    {
        return RunChordEstimatorJob (in.samples, 0.0, 0.0, 0, in.modelText, in.referenceFrequencyHz,
                                     in.tuningOffsetSemitones, in.beatTimes, true, {}, std::move (completion));
    };

    launchers.sections = [] (const SectionJobInputs& in, SectionLsdCompletion completion)
    {
        return RunSectionLsdJob (in.samples, algo_controller_detail::analysisRate, in.beatTimes, in.tempo, 4, 0.0f,
                                 -1.0f, 2, 13, in.referenceFrequencyHz, in.tuningOffsetSemitones, &in.parameters,
                                 false, {}, {}, true, std::move (completion));
    };

    return launchers;
}

//==============================================================================
AlgoController::AlgoController (const AnalysisRequest& request, juce::UndoManager* undoManagerToUse,
                                JobLaunchers launchersToUse)
    : AlgoController (request.sections, request.chords, request.beats, request.key, request.tuning, undoManagerToUse,
                      std::move (launchersToUse))
{
}

AlgoController::AlgoController (bool computeSectionsToo, bool computeChordsToo, bool computeBeatsToo,
                                bool computeKeyToo, bool computeTuningToo, juce::UndoManager* undoManagerToUse,
                                JobLaunchers launchersToUse)
    : undoManager (undoManagerToUse)
    , finishTimer ([this] { cleanUpAfterRun(); })
    , launchers (std::move (launchersToUse))
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& store = getDataModelStore();
    chordsModel = &store.get<ChordsDataModel>();
    sectionsModel = &store.get<SectionsDataModel>();
    beatsModel = &store.get<BeatsDataModel>();
    audioModel = &store.get<AudioDataModel>();

    if (computeTuningToo)
        requestedAnalyses |= tuningAnalysis;
    if (computeBeatsToo)
        requestedAnalyses |= beatsAnalysis;
    if (computeChordsToo)
        requestedAnalyses |= chordsAnalysis;
    if (computeSectionsToo)
        requestedAnalyses |= sectionsAnalysis;
    if (computeKeyToo)
        requestedAnalyses |= keyAnalysis;
    if ((requestedAnalyses & (beatsAnalysis | chordsAnalysis | sectionsAnalysis)) != 0)
        requestedAnalyses |= finishingStep;

    if (!computeTuningToo)
    {
        tuningFrequency = chordsModel->estimatedTuning.get();
        tuningOffset = chordsModel->estimatedCentsOff.get();
    }

    if (!computeBeatsToo)
    {
        if (const auto timings = beatsModel->getBeatTimings(); timings != nullptr && timings->exactGrid != nullptr)
            exactBeatTimes = timings->exactGrid->beatTimes;
        loadBeatsFromModel();
    }

    if (!computeChordsToo)
        chordsTree = chordsModel->chords;
    if (!computeSectionsToo)
        sectionsTree = sectionsModel->getSectionTimings();
}

AlgoController::~AlgoController()
{
    abortRunningTasks();
}

//==============================================================================
void AlgoController::Start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (started)
        return;

    Analyzers::setStatusAndRefreshCommands (false);
    started = true;
    noteSongContent();
    processPendingAnalyses();
}

void AlgoController::AbortProcessing()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::cout << "AlgoController::AbortProcessing ()" << std::endl;
    requestedAnalyses = 0;
    aborted = true;
    finishTimer.stopTimer();
    abortRunningTasks();
    closeResultStep();
}

void AlgoController::settleChangedMark()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Once the clean-up is made, what marks the song changed is no result of this run.
    if (undoManager == nullptr && (started || finishTimer.isTimerRunning()))
        cleanUpAfterRun();
}

void AlgoController::abortRunningTasks()
{
    for (auto& [analysis, task] : runningTasks)
        if (task != nullptr)
            task->requestAbort();
    runningTasks.clear();
}

void AlgoController::forgetTask (std::uint32_t analysis)
{
    runningTasks.erase (std::remove_if (runningTasks.begin(), runningTasks.end(),
                                        [analysis] (const auto& entry) { return entry.first == analysis; }),
                        runningTasks.end());
}

bool AlgoController::wasTaskAborted (std::uint32_t analysis) const
{
    for (const auto& [kind, task] : runningTasks)
        if (kind == analysis && task != nullptr && task->isAborted())
            return true;
    return false;
}

bool AlgoController::isInert() const
{
    return !started || aborted || requestedAnalyses == 0;
}

std::shared_ptr<const std::vector<double>> AlgoController::getAnalysisSamples()
{
    return audioModel->getAnalysisSignal (true);
}

//==============================================================================
void AlgoController::processPendingAnalyses()
{
    const auto requested = [this] (std::uint32_t bit) { return (requestedAnalyses & bit) != 0; };
    const auto running = [this] (std::uint32_t bit) { return (runningAnalyses & bit) != 0; };

    if (requestedAnalyses == 0)
    {
        // A stopped run is never ended here: its song has gone (or is going), and what the run's
        // end does (the commands let go, the changed mark cleaned up) belongs to the next song.
        if (!started || aborted || Analyzers::isAnalysisIdle())
            return;
        analysesDone();
        return;
    }

    // Made once here, before any job starts, so that the jobs share one signal: on the job pool, so
    // the message thread goes on meanwhile.
    if (requested (tuningAnalysis | beatsAnalysis | chordsAnalysis | sectionsAnalysis) && !signalReady)
    {
        if (!signalRequested)
        {
            signalRequested = true;
            requestingSignal = true;
            requestAnalysisSignal (
                *audioModel,
                [self = juce::WeakReference<AlgoController> (this)]
                {
                    if (self == nullptr)
                        return;
                    self->signalReady = true;
                    if (!self->requestingSignal) // an answer given at once carries on below
                        whenNoDrag (self, [] (AlgoController& c) { c.processPendingAnalyses(); });
                });
            requestingSignal = false;
        }
        if (!signalReady)
            return;
    }

    if (requested (tuningAnalysis) && !running (tuningAnalysis))
    {
        computeTuning();
        return;
    }

    if (requested (beatsAnalysis) && !running (beatsAnalysis))
    {
        computeBeats();
        return;
    }

    if (requested (chordsAnalysis) && !running (chordsAnalysis) && !requested (beatsAnalysis))
        computeChords();

    if (requested (keyAnalysis) && !running (keyAnalysis) && !requested (chordsAnalysis))
        computeKey (chordsModel->chords);

    if (requested (sectionsAnalysis) && !running (sectionsAnalysis) && !requested (beatsAnalysis))
        computeSections();

    if (requested (finishingStep) && !running (finishingStep) &&
        !requested (beatsAnalysis | chordsAnalysis | sectionsAnalysis))
    {
        beginResultStep();
        finishAnalyses();
        finishLanes();
        endResultStep();
    }

    if (requestedAnalyses != 0 || runningAnalyses != 0)
        return;

    // Said in the log so that whoever watches a run (a user, the start-up test) sees it end.
    juce::Logger::writeToLog ("Song analysis finished.");
    analysesDone();
}

void AlgoController::analysesDone()
{
    started = false;
    closeResultStep();
    Analyzers::setStatusAndRefreshCommands (true);

    // The analyses' working memory is freed by now; the allocator would keep it for the process.
    returnFreedMemoryInBackground();

    auto* context = AppContext::getInstance();
    if (context != nullptr && !context->isShuttingDown())
    {
        if (auto* song = context->getShownSongDocument())
            song->refreshSongSheetState();

        if (!problems.isEmpty())
        {
            juce::Logger::writeToLog ("Song analysis: " + problems.joinIntoString (" "));
            context->getUserDialogs().showNotice (TRANS (failureNoticeTitle), problems.joinIntoString ("\n"),
                                                  TRANS ("OK"));
        }
    }

    if (undoManager == nullptr)
        finishTimer.startTimer (cleanUpDelayMs);
}

void AlgoController::cleanUpAfterRun()
{
    finishTimer.stopTimer();
    if (undoManager != nullptr)
        return;

    auto* context = AppContext::getInstance();
    if (context == nullptr || context->isShuttingDown())
        return;

    // The results went in without undo. What the user edited meanwhile keeps its undo steps, and
    // with them the song stays changed; otherwise the results alone do not count as a change.
    if (auto* song = context->getShownSongDocument())
        if (!song->getUndoManager().canUndo())
            song->setChangedFlag (false);
}

//==============================================================================
juce::UndoManager* AlgoController::beginResultStep()
{
    if (resultStepDepth++ > 0)
        return stepUndoManager;

    // A result that would replace what the user changed while the jobs ran goes into the song's
    // history, so that undoing it gives the user's work back; so does every result after it, or
    // undoing the user's edit would act on content it never saw. A step the user undid meanwhile
    // could not be redone on the results either: they are a new edit, which ends its redo.
    if (undoManager == nullptr && songHistory == nullptr)
        if (auto* context = AppContext::getInstance())
            if (auto* shown = context->getShownSongUndoManager();
                shown != nullptr && (shown->canRedo() || songEditedSinceNoted()))
                songHistory = shown;

    stepUndoManager = undoManager != nullptr ? undoManager : songHistory;
    if (stepUndoManager == nullptr)
        return nullptr;

    // The results of one run are one step while nothing else was recorded between them.
    const juce::String name (undoManager != nullptr ? resultsStepName : automaticResultsStepName);
    juce::Array<const juce::UndoableAction*> current;
    stepUndoManager->getActionsInCurrentTransaction (current);
    if (lastResultAction == nullptr || current.isEmpty() || current.getLast() != lastResultAction ||
        stepUndoManager->getCurrentTransactionName() != name)
        stepUndoManager->beginNewTransaction (name);
    return stepUndoManager;
}

void AlgoController::endResultStep()
{
    if (--resultStepDepth > 0)
        return;

    if (stepUndoManager != nullptr)
    {
        juce::Array<const juce::UndoableAction*> current;
        stepUndoManager->getActionsInCurrentTransaction (current);
        if (!current.isEmpty())
        {
            // The grid names the steps it records itself; the run's step keeps the run's name.
            stepUndoManager->setCurrentTransactionName (undoManager != nullptr ? resultsStepName
                                                                               : automaticResultsStepName);
            lastResultAction = current.getLast();
        }
    }

    stepUndoManager = nullptr;
    noteSongContent();
}

void AlgoController::closeResultStep()
{
    // The step stays open between the results so that they make one; once the run is over or was
    // stopped it ends, or the user's next edit that records into the open step (a key picked on the
    // control bar, a typed tempo) would be undone together with the whole run.
    auto* history = undoManager != nullptr ? undoManager : songHistory;
    if (history == nullptr || lastResultAction == nullptr)
        return;

    juce::Array<const juce::UndoableAction*> current;
    history->getActionsInCurrentTransaction (current);
    if (!current.isEmpty() && current.getLast() == lastResultAction)
        history->beginNewTransaction();
}

void AlgoController::noteSongContent()
{
    chordsSeen = chordsModel->chords.createCopy();
    sectionsSeen = sectionsModel->getSectionTimings().createCopy();
    subSectionsSeen = sectionsModel->getSubSectionTimings().createCopy();
    keySeen = chordsModel->realKey.get();
    gridSeen = beatsModel->getBeatTimings();
}

bool AlgoController::songEditedSinceNoted() const
{
    return !chordsModel->chords.isEquivalentTo (chordsSeen) ||
           !sectionsModel->getSectionTimings().isEquivalentTo (sectionsSeen) ||
           !sectionsModel->getSubSectionTimings().isEquivalentTo (subSectionsSeen) ||
           chordsModel->realKey.get() != keySeen || beatsModel->getBeatTimings() != gridSeen;
}

void AlgoController::skipAfterFailure (std::uint32_t analysis, const juce::String& failure)
{
    // The other analyses do not depend on this one's result: they go on with what the song has.
    problems.add (failure);
    runningAnalyses &= ~analysis;
    requestedAnalyses &= ~analysis;
    forgetTask (analysis);
    processPendingAnalyses();
}

void AlgoController::endAfterJob (std::uint32_t analysis, bool failed, const juce::String& failure)
{
    runningAnalyses &= ~analysis;
    forgetTask (analysis);

    if (failed)
        problems.add (failure);
    else
        juce::Logger::writeToLog ("Song analysis stopped: the remaining analyses do not run.");

    // What is still to do is dropped, and the run ends once no other job is out.
    requestedAnalyses = 0;
    abortRunningTasks();
    runningAnalyses = 0;
    analysesDone();
}

//==============================================================================
void AlgoController::computeTuning()
{
    runningAnalyses |= tuningAnalysis;
    const auto length = juce::jmax (0.0, audioModel->getAudioLength());
    auto task = launchers.tuning (getAnalysisSamples(), length,
                                  [controller = juce::WeakReference<AlgoController> (this)] (
                                      double frequency, double offset, TuningEstimator::CallbackStatus status)
                                  {
                                      whenNoDrag (controller, [=] (AlgoController& c)
                                                  { c.onTuningEstimated (frequency, offset, status); });
                                  });
    runningTasks.emplace_back (tuningAnalysis, std::move (task));
}

void AlgoController::computeBeats()
{
    runningAnalyses |= beatsAnalysis;
    auto task = launchers.beats (getAnalysisSamples(),
                                 [controller = juce::WeakReference<AlgoController> (this)] (
                                     juce::ValueTree tree, std::shared_ptr<std::vector<double>> beats, float value,
                                     BarDetectorTask::CallbackStatus status)
                                 {
                                     whenNoDrag (controller, [=] (AlgoController& c)
                                                 { c.onBeatsDetected (tree, beats, value, status); });
                                 });
    runningTasks.emplace_back (beatsAnalysis, std::move (task));
}

void AlgoController::computeChords()
{
    runningAnalyses |= chordsAnalysis;

    ChordJobInputs inputs;
    inputs.samples = getAnalysisSamples();
    const auto* settings = algo_controller_detail::findSettings();
    inputs.modelText =
        (settings != nullptr ? settings->appSettings.getProperty (IDs::ChordModel, "Best").toString() : "Best")
            .toStdString();
    inputs.referenceFrequencyHz = (float) tuningFrequency;
    inputs.tuningOffsetSemitones = tuningOffset;
    inputs.beatTimes = beatTimes;

    auto task = launchers.chords (inputs, [controller = juce::WeakReference<AlgoController> (this)] (
                                              const juce::ValueTree& chords, ChordEstimatorTask::CallbackStatus status)
                                  {
                                      whenNoDrag (controller, [chords, status] (AlgoController& c)
                                                  { c.onChordsDetected (chords, status); });
                                  });
    runningTasks.emplace_back (chordsAnalysis, std::move (task));
}

void AlgoController::computeSections()
{
    runningAnalyses |= sectionsAnalysis;

    SectionJobInputs inputs;
    inputs.samples = getAnalysisSamples();
    inputs.beatTimes = beatTimes;
    // A grid without a measurable tempo is taken as 120 BPM, the section analysis' own default.
    inputs.tempo = averageBpm > 0.0f && std::isfinite (averageBpm) ? averageBpm : 120.0f;
    inputs.referenceFrequencyHz = tuningFrequency;
    inputs.tuningOffsetSemitones = tuningOffset;
    inputs.parameters = makeLsdParameters();

    auto task = launchers.sections (inputs, [controller = juce::WeakReference<AlgoController> (this)] (
                                                juce::ValueTree& sections, SectionLsdDetectTask::CallbackStatus status)
                                    {
                                        whenNoDrag (controller, [sections, status] (AlgoController& c) mutable
                                                    { c.onSectionsDetected (sections, status); });
                                    });
    runningTasks.emplace_back (sectionsAnalysis, std::move (task));
}

void AlgoController::computeKey (const juce::ValueTree& chordTree)
{
    const VrdnKeyFromChords estimator;
    const auto key = VrdnKeyFromChords::keyName (estimator.estimateKey (chordTree));
    auto* undo = beginResultStep();
    if (undo == nullptr)
        chordsModel->changeKey (juce::String (key), false, false, nullptr);
    else
        chordsModel->realKey.setValue (juce::String (key), undo); // the shown key follows; the step stays open
    endResultStep();

    // Found, also when it is the key the song had, which the song never hears of as a change: it is
    // not estimated again at the song's next opening.
    if (auto* context = AppContext::getInstance())
        if (auto* song = context->getShownSongDocument())
            song->noteKeyAnalysed();

    runningAnalyses &= ~(std::uint32_t) keyAnalysis;
    requestedAnalyses &= ~(std::uint32_t) keyAnalysis;
}

LsdParameters AlgoController::makeLsdParameters()
{
    LsdParameters p;
    p.timeLagMedianWidth = 7;
    p.diagonalWidth = 1;
    p.eigenvectorMedianWidth = 13;
    p.stackedFrames = 1;
    p.melBands = 128;
    p.mfccCount = 13;
    p.useCosineDistance = 1;
    p.pathWeight = -1.0f;
    p.meanAggregation = 0;
    p.spareA = 5;
    p.mergeSegments = 1;
    p.downsample = 1;
    p.neighbourRule = -1;
    p.spareB = 10;
    p.expectedSectionSeconds = 30;
    return p;
}

//==============================================================================
void AlgoController::onTuningEstimated (double frequency, double offset, TuningEstimator::CallbackStatus status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (status == TuningEstimator::CallbackStatus::aborted || isInert())
    {
        std::cout << "AlgoController: TuningEsitmator callback detected an abort..." << std::endl;
        if (!isInert())
            endAfterJob (tuningAnalysis, false, {});
        return;
    }

    runningAnalyses &= ~(std::uint32_t) tuningAnalysis;
    requestedAnalyses &= ~(std::uint32_t) tuningAnalysis;
    forgetTask (tuningAnalysis);

    if (status == TuningEstimator::CallbackStatus::finished)
    {
        tuningFrequency = frequency;
        tuningOffset = (float) offset;

        auto& tonal = chordsModel->tree;
        auto* undo = beginResultStep();
        const auto writeIfChanged = [&tonal, undo] (juce::CachedValue<float>& cached, float value)
        {
            if (!tonal.hasProperty (cached.getPropertyID()) || cached.get() != value)
                tonal.setProperty (cached.getPropertyID(), value, undo);
        };
        writeIfChanged (chordsModel->estimatedTuning, (float) frequency);
        writeIfChanged (chordsModel->estimatedCentsOff, tuningOffset);
        endResultStep();

        // Estimated, also when the estimate is the stored one: a later run for what the song still
        // lacks does not estimate it again and retune the playback over the user's cents.
        if (auto* context = AppContext::getInstance())
            if (auto* song = context->getShownSongDocument())
                song->noteTuningAnalysed();

        retunePlayback();
    }
    else
    {
        // No pitches to measure (silence, drums only): the song is taken as tuned to A = 440 Hz and
        // its stored estimate and playback tuning stay as they are.
        tuningFrequency = 440.0;
        tuningOffset = 0.0f;
        juce::Logger::writeToLog ("Song analysis: no tuning could be measured; A = 440 Hz is assumed.");
    }

    processPendingAnalyses();
}

int AlgoController::retuneCentsFor (float estimatedTuningHz)
{
    if (!(estimatedTuningHz > 0.0f) || !std::isfinite (estimatedTuningHz))
        return 0;

    const auto m = (float) (12.0 * std::log2 ((double) estimatedTuningHz / 220.0) + 57.0);
    auto c = (m - std::trunc (m + 0.00001f)) * 100.0f;
    if (c >= 50.0f)
        c -= 100.0f;

    const auto cents = (int) std::nearbyint (c);
    return std::abs (cents) > 3 ? -cents : 0;
}

void AlgoController::retunePlayback()
{
    const auto* settings = algo_controller_detail::findSettings();
    if (settings != nullptr && !(bool) settings->appSettings.getProperty (IDs::AutoPitchNewSongs, true))
        return;

    // Only the cents make up for the song's tuning: the octaves and semitones the user transposed
    // the playback by (saved with the song, or chosen while the analysis ran) stay.
    if (auto* dsp = getDataModelStore().tryGet<DspDataModel>())
        dsp->setPitch (dsp->tuningOctaves.get(), dsp->tuningSemitones.get(),
                       retuneCentsFor (chordsModel->estimatedTuning.get()));
}

void AlgoController::onBeatsDetected (juce::ValueTree tree, std::shared_ptr<std::vector<double>> beats, float,
                                      BarDetectorTask::CallbackStatus status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isInert())
        return;

    if (status == BarDetectorTask::CallbackStatus::aborted)
    {
        endAfterJob (beatsAnalysis, !wasTaskAborted (beatsAnalysis),
                     TRANS ("The beat analysis ended early; the song's beats and bars were left as they were."));
        return;
    }

    if (status == BarDetectorTask::CallbackStatus::failed)
    {
        endAfterJob (beatsAnalysis, true,
                     TRANS ("The beat analysis could not run; the song's beats and bars were left as they were."));
        return;
    }

    if (status != BarDetectorTask::CallbackStatus::finished)
        return;

    // Too few beats is an answer, not a failure: the song keeps its grid and the run ends. The user
    // who asked for the run hears why nothing came; a new song's automatic pass, which a song
    // without beats makes at every opening, stays quiet.
    const auto endWithoutGrid = [this] (const char* why)
    {
        juce::Logger::writeToLog (juce::String ("Song analysis: ") + why);
        if (undoManager != nullptr)
            problems.add (TRANS ("No beat grid could be made from the song's audio, so its beats, chords, key and "
                                 "sections were left as they were."));
        runningAnalyses = 0;
        requestedAnalyses = 0;
        forgetTask (beatsAnalysis);
        abortRunningTasks();
        analysesDone();
    };

    if (beats == nullptr || beats->size() < 2)
        return endWithoutGrid ("no beats were found, so chords, key and sections are not analysed.");

    exactBeatTimes = extendBeatTimes (*beats, beatsModel->audioLength.get());
    downbeatStrengths = getDownbeatStrengths (tree);
    if (exactBeatTimes == nullptr)
        return endWithoutGrid ("the beats found give no beat grid.");

    auto* undo = beginResultStep();
    const auto installed = installAnalysedBeats (beats, { 4 }, {}, {}, exactBeatTimes, undo);
    endResultStep();
    if (!installed)
        return endWithoutGrid ("the beats found hold no bars.");

    loadBeatsFromModel();
    runningAnalyses &= ~(std::uint32_t) beatsAnalysis;
    requestedAnalyses &= ~(std::uint32_t) beatsAnalysis;
    forgetTask (beatsAnalysis);
    processPendingAnalyses();
}

void AlgoController::onChordsDetected (const juce::ValueTree& chordTree, ChordEstimatorTask::CallbackStatus status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isInert())
        return;

    if (status != ChordEstimatorTask::CallbackStatus::found)
    {
        if (wasTaskAborted (chordsAnalysis))
        {
            endAfterJob (chordsAnalysis, false, {});
            return;
        }

        // The key and the finishing step go on with the song's own chords.
        chordsTree = chordsModel->chords;
        skipAfterFailure (chordsAnalysis, TRANS ("The chord analysis failed; the song's chords were left as they were."));
        return;
    }

    chordsTree = chordTree;
    if (auto* context = AppContext::getInstance())
        if (auto* labelSets = context->getMarkerLabelSets())
            if (auto chordLabels = labelSets->getChordLabelSet())
                chordLabels->recolourMarkers (chordsTree, nullptr);

    auto* undo = beginResultStep();
    chordsModel->setChords (chordsTree, undo);
    chordsFromThisRun = true;

    if ((requestedAnalyses & keyAnalysis) == 0)
        computeKey (chordsModel->chords);
    endResultStep();

    runningAnalyses &= ~(std::uint32_t) chordsAnalysis;
    requestedAnalyses &= ~(std::uint32_t) chordsAnalysis;
    forgetTask (chordsAnalysis);
    processPendingAnalyses();
}

void AlgoController::onSectionsDetected (juce::ValueTree& sectionTree, SectionLsdDetectTask::CallbackStatus status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isInert())
        return;

    if (status != SectionLsdDetectTask::CallbackStatus::done)
    {
        if (wasTaskAborted (sectionsAnalysis))
        {
            endAfterJob (sectionsAnalysis, false, {});
            return;
        }

        // Nothing is installed; the finishing step goes on with the song's own sections.
        sectionsTree = sectionsModel->getSectionTimings();
        skipAfterFailure (sectionsAnalysis,
                          TRANS ("The section analysis failed; the song's sections were left as they were."));
        return;
    }

    auto* undo = beginResultStep();
    sectionsModel->replaceHierarchy (sectionTree, undo);
    sectionsModel->setMainIndex (sectionsModel->getDefaultMainLevel(), undo);
    sectionsModel->setSubIndex (sectionsModel->getDefaultSubLevel(), undo);
    endResultStep();

    sectionsTree = sectionsModel->getSectionTimings();
    sectionsFromThisRun = true;
    runningAnalyses &= ~(std::uint32_t) sectionsAnalysis;
    requestedAnalyses &= ~(std::uint32_t) sectionsAnalysis;
    forgetTask (sectionsAnalysis);
    processPendingAnalyses();
}

//==============================================================================
void AlgoController::finishAnalyses()
{
    runningAnalyses |= finishingStep;

    if (chordsTree.getNumChildren() > 0 && !getTimeSignatureList().empty() && beatTimes != nullptr &&
        beatTimes->size() >= 2)
    {
        // Four beats to the bar where neither the network's downbeats nor the chord changes can tell.
        installAnalysedBeats (beatTimes, { 4, 3 }, chordsTree, sectionsTree, exactBeatTimes, stepUndoManager,
                              downbeatStrengths.get());
    }

    runningAnalyses &= ~(std::uint32_t) finishingStep;
    requestedAnalyses &= ~(std::uint32_t) finishingStep;
}

void AlgoController::finishLanes()
{
    // The finishing step may have laid the bars with another phase than the grid the sections were
    // first snapped to: both section lists go onto the final bar lines.
    sectionsModel->snapToBars (sectionsFromThisRun, stepUndoManager);

    // Chords found in this run are reduced to the level the user chose for the chord track; the
    // song's own chords stay as they are.
    const auto* settings = algo_controller_detail::findSettings();
    if (chordsFromThisRun)
        simplifyChordsInTrack (chordsModel->chords, settings != nullptr ? settings->getSimplifyChords() : 2,
                               settings == nullptr || settings->getSimplifyChordsShowBass(), stepUndoManager);

    // Chords found between beats are moved onto the grid that the finishing step laid.
    if ((settings == nullptr || settings->getAutoTidyChords()) && chordsModel->chords.getNumChildren() > 0)
    {
        auto entries = makeChordTimingEntries (chordsModel->chords);
        alignChordsToBeats (entries, algo_controller_detail::chordTidySpacingSeconds, stepUndoManager, *beatsModel);

        // Chords the grid does not support (a beat in 4/4) are slivers of the recognition.
        mergeChordSliversOnGrid (chordsModel->chords, *beatsModel, stepUndoManager);
    }
}

void AlgoController::loadBeatsFromModel()
{
    averageBpm = beatsModel->getAvgBpm();

    if (exactBeatTimes == nullptr)
    {
        const auto times = beatsModel->getBeatTimes();
        beatTimes = times != nullptr ? std::make_shared<std::vector<double>> (*times)
                                     : std::make_shared<std::vector<double>>();
        return;
    }

    beatTimes = std::make_shared<std::vector<double>>();
    std::vector<int> signatureBars;
    if (const auto timings = beatsModel->getBeatTimings())
        expandBarsToBeats (timings->bars, getTimeSignatureList(), *beatTimes, signatureBars, nullptr);
}

std::vector<TimeSignature> AlgoController::getTimeSignatureList() const
{
    // The time signatures the song's grid follows: those of the model bound to the beats model.
    auto* timeSignatures = beatsModel->getTimeSignatureModel();
    if (timeSignatures == nullptr)
        timeSignatures = getDataModelStore().tryGet<TimeSignatureDataModel>();
    return timeSignatures != nullptr ? timeSignatures->getTimeSignatures() : std::vector<TimeSignature>();
}
