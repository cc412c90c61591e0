#include "ui/workspace/ReanalysisFlows.h"

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/chords/ChordSlivers.h"
#include "analysis/chords/ChordTimingAlignment.h"
#include "analysis/chords/ChordTrackSimplification.h"
#include "analysis/chords/VrdnKeyFromChords.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "jobs/Analyzers.h"
#include "jobs/InstallAnalysedBeats.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/SectionDetectJob.h"
#include "jobs/SongJobGuard.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "settings/AppSettings.h"
#include "ui/workspace/BarReferenceMarkerTrack.h"
#include "ui/workspace/ChordReferenceMarkerTrack.h"
#include "ui/workspace/ExtraSectionMarkerTrack.h"
#include "ui/workspace/ReferenceLaneFactory.h"

#include <tuple>

namespace ReanalysisFlowsDetail
{
constexpr int analysisRate = 11025;

/** The least distance the tidy-up keeps between two chords, in seconds. */
constexpr double chordTidySpacingSeconds = 0.1;

/** Sections that snap onto the one before them are put this far after it, in seconds. */
constexpr double sectionMinimumGap = 0.5;

DataModelStore& getStore()
{
    return AppContext::getInstance()->getDataModelStore();
}

/** The shown song's undo manager when the analysis is to be undoable, else none. */
juce::UndoManager* findUndoManager (bool undoable)
{
    auto* context = AppContext::getInstance();
    auto* song = undoable && context != nullptr ? context->getShownSongDocument() : nullptr;
    return song != nullptr ? &song->getUndoManager() : nullptr;
}

std::shared_ptr<const std::vector<double>> getAnalysisSamples()
{
    return getStore().get<AudioDataModel>().getAnalysisSignal (true);
}

void recolour (juce::ValueTree& markers, bool chords)
{
    if (auto* context = AppContext::getInstance())
        if (auto* labelSets = context->getMarkerLabelSets())
            if (auto labels = chords ? labelSets->getChordLabelSet() : labelSets->getSectionLabelSet())
                labels->recolourMarkers (markers, nullptr);
}

/** The chord completion and the LSD completion report 1 for a result and 2 or 3 otherwise. */
bool isResult (int status)
{
    return status == 1;
}

bool isFailure (int status)
{
    return status == 2 || status == 3;
}

/** The task a launcher returned, kept for the job's completion (which is made before it). */
using LaunchedTask = std::shared_ptr<std::shared_ptr<ProgressMonitorTask>>;

/** True when the job was stopped rather than failed: its gauge's "X", a song change or quitting. */
bool wasStopped (const LaunchedTask& launched)
{
    return launched != nullptr && *launched != nullptr && (*launched)->isAborted();
}

/** Lowers the analysis' running flag once its job has reported. While the job ran its gauge took the
    edits of the song's lane away; the song hands them back as its analyses now stand, also when the
    job changed nothing (failed, stopped, found nothing), which no model change tells it of.
*/
void endFlow (Analyzers::AnalysisKind kind, const SongJobGuard& guard)
{
    Analyzers::setAnalysisRunning (kind, false);

    if (guard.isSongStillShown())
        if (auto* context = AppContext::getInstance())
            if (auto* song = context->getShownSongDocument())
                song->refreshSongSheetState();
}

/** Tells the user why an analysis they asked for left the song as it was. */
void tellUser (const juce::String& message)
{
    juce::Logger::writeToLog ("Song analysis: " + message);
    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showNotice (TRANS (AlgoController::failureNoticeTitle), message, TRANS ("OK"));
}
} // namespace ReanalysisFlowsDetail

//==============================================================================
ReanalysisFlows::JobLaunchers ReanalysisFlows::JobLaunchers::onJobPool()
{
    using namespace ReanalysisFlowsDetail;
    JobLaunchers l;

    l.beats = [] (std::shared_ptr<const std::vector<double>> samples, int option, const std::string& jobName,
                  BarDetectorJob::Completion completion)
    { return RunBarDetectorJob (std::move (samples), analysisRate, 0.0, 0.0, option, true, jobName, std::move (completion)); };

    l.chords = [] (const AlgoController::ChordJobInputs& in, int option, const std::string& jobName,
                   ChordEstimatorCompletion completion)
    {
        return RunChordEstimatorJob (in.samples, 0.0, 0.0, option, in.modelText, in.referenceFrequencyHz,
                                     in.tuningOffsetSemitones, in.beatTimes, true, jobName, std::move (completion));
    };

    l.sections = [] (const SectionJobInputs& in, const std::string& jobName,
                     SectionLsdCompletion completion) -> std::shared_ptr<ProgressMonitorTask>
    {
        if (in.algorithm == 0 || in.algorithm == 1)
        {
            const auto& lsd = in.lsd;
            return RunSectionLsdJob (lsd.samples, analysisRate, lsd.beatTimes, lsd.tempo, in.beatsPerBar, 0.0f, -1.0f,
                                     2, 13, lsd.referenceFrequencyHz, lsd.tuningOffsetSemitones, &lsd.parameters, false,
                                     {}, jobName, true, std::move (completion));
        }

        return RunSectionDetectJob (0.0, 0.0, in.algorithm, in.lsd.referenceFrequencyHz, in.lsd.tuningOffsetSemitones,
                                    true, jobName, std::move (completion));
    };

    return l;
}

//==============================================================================
ReanalysisFlows::ReanalysisFlows (JobLaunchers launchersToUse)
    : launchers (std::move (launchersToUse))
{
}

ReanalysisFlows::~ReanalysisFlows() = default;

void ReanalysisFlows::removeReferenceTrack (const std::shared_ptr<ExtraMarkerTrack>& track)
{
    if (track != nullptr && referenceHost != nullptr)
        referenceHost->removeReferenceTrack (track);
}

std::shared_ptr<BarReferenceMarkerTrack> ReanalysisFlows::addBarReferenceTrack()
{
    if (referenceHost == nullptr)
        return nullptr;

    auto track = std::make_shared<BarReferenceMarkerTrack>();
    track->getBeatsModel().setSampleRate (44100.0f);
    track->getBeatsModel().setAudioLength (ReanalysisFlowsDetail::getStore().get<BeatsDataModel>().audioLength.get());
    track->setComponent (ReferenceLaneFactory::makeBarLane (*track));
    referenceHost->addReferenceTrack (track, "bars");
    return track;
}

// A kind whose lane the program lacks sends its result to the song, as without a new lane.
std::shared_ptr<ChordReferenceMarkerTrack> ReanalysisFlows::addChordReferenceTrack()
{
    if (referenceHost == nullptr)
        return nullptr;

    auto track = std::make_shared<ChordReferenceMarkerTrack>();
    auto lane = ReferenceLaneFactory::makeChordLane (*track);
    if (lane == nullptr)
        return nullptr;

    track->setComponent (std::move (lane));
    referenceHost->addReferenceTrack (track, "chords");
    return track;
}

std::shared_ptr<ExtraSectionMarkerTrack> ReanalysisFlows::addSectionReferenceTrack()
{
    if (referenceHost == nullptr)
        return nullptr;

    auto track = std::make_shared<ExtraSectionMarkerTrack> (ReanalysisFlowsDetail::getStore().get<BeatsDataModel>());
    auto lane = ReferenceLaneFactory::makeSectionLane (*track);
    if (lane == nullptr)
        return nullptr;

    track->setComponent (std::move (lane));
    referenceHost->addReferenceTrack (track, "sections");
    return track;
}

//==============================================================================
template <typename Completion>
auto ReanalysisFlows::afterDrags (juce::WeakReference<ReanalysisFlows> flows, Completion completion)
{
    return [flows, completion = std::move (completion)] (auto&&... answer)
    {
        auto call = [completion, kept = std::make_tuple (answer...)]() mutable { std::apply (completion, kept); };
        if (auto* f = flows.get())
            f->dragWait.run (std::move (call));
        else
            call();
    };
}

void ReanalysisFlows::computeBeats (int beatAnalysisOption, bool toNewTrack, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace ReanalysisFlowsDetail;

    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, true);

    auto samples = getAnalysisSamples();
    auto* undo = findUndoManager (undoable);
    auto track = toNewTrack ? addBarReferenceTrack() : nullptr;
    const auto jobName = track != nullptr ? track->getJobName() : std::string();
    const auto launched = std::make_shared<std::shared_ptr<ProgressMonitorTask>>();

    *launched = launchers.beats (
        std::move (samples), beatAnalysisOption, jobName,
        afterDrags (this, [flows = juce::WeakReference<ReanalysisFlows> (this), track, undo, launched,
                           guard = SongJobGuard()] (juce::ValueTree, std::shared_ptr<std::vector<double>> beatTimes,
                                                    float, BarDetectorTask::CallbackStatus status)
        {
            const auto code = (int) status;
            if (!isResult (code) && !isFailure (code))
                return;

            if (!guard.isSongStillShown())
            {
                // The song went away: its successor keeps what it has, and the lane goes with it.
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);
            }
            else if (isResult (code) && (beatTimes == nullptr || beatTimes->size() < 2))
            {
                tellUser (TRANS ("No beats were found in the song; its beats and bars were left as they were."));
            }
            else if (isResult (code))
            {
                if (undo != nullptr)
                    undo->beginNewTransaction ("Analyze Beats");

                auto& store = getStore();
                auto& beats = store.get<BeatsDataModel>();
                const auto chordMarkers = store.get<ChordsDataModel>().chords;
                const auto sectionMarkers = store.get<SectionsDataModel>().getSectionTimings();
                const auto signatures = store.get<TimeSignatureDataModel>().getTimeSignatures();

                auto exact = extendBeatTimes (*beatTimes, beats.audioLength.get());
                const auto installed = exact != nullptr
                                       && installAnalysedBeats (beatTimes,
                                                                { signatures.empty() ? 4 : signatures.front().numerator },
                                                                chordMarkers, sectionMarkers, std::move (exact));
                if (installed && undo != nullptr)
                    undo->setCurrentTransactionName ("Analyze Beats"); // the grid names its own step

                // The step ends with the result, or the user's next edit that records into the open
                // step (a key picked on the control bar, a typed tempo) would be undone with it.
                if (undo != nullptr)
                    undo->beginNewTransaction();

                if (!installed)
                    tellUser (TRANS ("The beats found give no bars; the song's beats and bars were left as they were."));
            }
            else if (isFailure (code))
            {
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);

                if (!wasStopped (launched))
                    tellUser (TRANS ("The beat analysis could not run; the song's beats and bars were left as they were."));
            }

            endFlow (Analyzers::AnalysisKind::beats, guard);
        }));
}

void ReanalysisFlows::computeChords (int chordAnalysisOption, bool toNewTrack, const std::string& chordModel,
                                     bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace ReanalysisFlowsDetail;

    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::chords, true);

    auto track = toNewTrack ? addChordReferenceTrack() : nullptr;
    const auto jobName = track != nullptr ? track->getJobName() : std::string();

    auto& store = getStore();
    const auto& chords = store.get<ChordsDataModel>();
    AlgoController::ChordJobInputs inputs;
    inputs.samples = getAnalysisSamples();
    inputs.modelText = chordModel;
    inputs.referenceFrequencyHz = chords.estimatedTuning.get();
    inputs.tuningOffsetSemitones = chords.estimatedCentsOff.get();
    inputs.beatTimes = store.get<BeatsDataModel>().getBeatTimes();
    auto* undo = findUndoManager (undoable);
    const auto launched = std::make_shared<std::shared_ptr<ProgressMonitorTask>>();

    *launched = launchers.chords (
        inputs, chordAnalysisOption, jobName,
        afterDrags (this, [flows = juce::WeakReference<ReanalysisFlows> (this), track, undo, launched,
                           guard = SongJobGuard()] (const juce::ValueTree& result,
                                                    ChordEstimatorTask::CallbackStatus status)
        {
            const auto code = (int) status;
            if ((isResult (code) || isFailure (code)) && !guard.isSongStillShown())
            {
                // The song went away: its successor keeps what it has, and the lane goes with it.
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);
            }
            else if (isResult (code))
            {
                auto copy = result.createCopy();
                recolour (copy, true);

                if (track != nullptr)
                {
                    // The lane is there to compare with: the song's chords, key and transposition stay.
                    if (undo != nullptr)
                        undo->beginNewTransaction ("Analyze Chords");

                    track->getChordsModel().setChords (copy, undo);

                    if (undo != nullptr)
                        undo->beginNewTransaction();
                }
                else
                {
                    // "Analyze Key" follows "Analyze Chords" at once, so one undo step of that name
                    // holds the new chords and the key estimated from them.
                    if (undo != nullptr)
                    {
                        undo->beginNewTransaction ("Analyze Chords");
                        undo->beginNewTransaction ("Analyze Key");
                    }

                    getStore().get<ChordsDataModel>().setChords (copy, undo);
                    tidyChordsToBeats (undo);

                    // The key change closes the step, so it comes last.
                    applyKey (estimateKey (result), undo);
                }
            }
            else if (isFailure (code))
            {
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);

                if (!wasStopped (launched))
                    tellUser (TRANS ("The chord analysis failed; the song's chords and key were left as they were."));
            }
            else
            {
                return;
            }

            endFlow (Analyzers::AnalysisKind::chords, guard);
        }));
}

void ReanalysisFlows::computeSections (bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace ReanalysisFlowsDetail;

    if (Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::sections))
        return;

    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::sections, true);

    auto& store = getStore();
    const auto& chords = store.get<ChordsDataModel>();
    auto& beats = store.get<BeatsDataModel>();
    auto* undo = findUndoManager (undoable);
    auto track = options.sectionsToNewTrack ? addSectionReferenceTrack() : nullptr;
    const auto jobName = track != nullptr ? track->getJobName() : std::string();

    SectionJobInputs inputs;
    inputs.algorithm = options.sectionAlgorithm;
    inputs.beatsPerBar = store.get<TimeSignatureDataModel>().getNumeratorAt (1.0);
    inputs.lsd.referenceFrequencyHz = (double) chords.estimatedTuning.get();
    inputs.lsd.tuningOffsetSemitones = chords.estimatedCentsOff.get();

    const bool hierarchy = inputs.algorithm == 0 || inputs.algorithm == 1;
    if (hierarchy)
    {
        inputs.lsd.samples = getAnalysisSamples();
        inputs.lsd.beatTimes = beats.getBeatTimes();
        inputs.lsd.tempo = beats.avgBpm.get();
        inputs.lsd.parameters = AlgoController::makeLsdParameters();
        inputs.lsd.parameters.mergeSegments = inputs.algorithm == 0 ? 1 : 0;
    }

    const auto launched = std::make_shared<std::shared_ptr<ProgressMonitorTask>>();

    *launched = launchers.sections (
        inputs, jobName,
        afterDrags (this, [flows = juce::WeakReference<ReanalysisFlows> (this), track, undo, hierarchy, launched,
                           guard = SongJobGuard()] (juce::ValueTree& result,
                                                              SectionLsdDetectTask::CallbackStatus status)
        {
            const auto code = (int) status;
            if ((isResult (code) || isFailure (code)) && !guard.isSongStillShown())
            {
                // The song went away: its successor keeps what it has, and the lane goes with it.
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);
            }
            else if (isFailure (code))
            {
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);

                if (!wasStopped (launched))
                    tellUser (TRANS ("The section analysis failed; the song's sections were left as they were."));
            }
            else if (!isResult (code))
            {
                return;
            }
            else if (hierarchy)
            {
                // A hierarchy sent to a new lane shows its main level there, outside the song's
                // history (the lane is no part of the song); the song's sections stay.
                auto* songUndo = track != nullptr ? nullptr : undo;
                if (songUndo != nullptr)
                    songUndo->beginNewTransaction ("Analyze Sections");

                auto& sections = track != nullptr ? track->getSectionsModel() : getStore().get<SectionsDataModel>();
                sections.replaceHierarchy (result, songUndo);
                sections.setMainIndex (sections.getDefaultMainLevel(), songUndo);
                sections.setSubIndex (sections.getDefaultSubLevel(), songUndo);

                // The step ends with the result, as the beats' does.
                if (songUndo != nullptr)
                    songUndo->beginNewTransaction();
            }
            else if (result.getNumChildren() == 0)
            {
                // The labelled job names no section in a song too short for it: nothing to replace
                // the song's sections with, nor to show in a lane.
                if (auto* f = flows.get())
                    f->removeReferenceTrack (track);

                tellUser (TRANS ("The section analysis found no sections in the song; its sections were left as "
                                 "they were."));
            }
            else
            {
                getStore().get<BeatsDataModel>().snapMarkerTimes (result, SnappingValue::Bar, sectionMinimumGap, nullptr);

                if (undo != nullptr)
                    undo->beginNewTransaction ("Analyze Sections");

                recolour (result, false);
                if (track != nullptr)
                    track->getSectionsModel().setSections (result, undo);
                else
                    getStore().get<SectionsDataModel>().setSections (result, undo);

                if (undo != nullptr)
                    undo->beginNewTransaction();
            }

            endFlow (Analyzers::AnalysisKind::sections, guard);
        }));
}

//==============================================================================
juce::String ReanalysisFlows::estimateKey (const juce::ValueTree& chordMarkers)
{
    const VrdnKeyFromChords estimator;
    return juce::String (VrdnKeyFromChords::keyName (estimator.estimateKey (chordMarkers)));
}

void ReanalysisFlows::applyKey (const juce::String& key, juce::UndoManager* undo)
{
    auto& chords = ReanalysisFlowsDetail::getStore().get<ChordsDataModel>();
    chords.setPitchTranspose (0, undo);
    chords.changeKey (key, false, false, undo);

    // Analysed, as a key that the song's analysis run finds is: it is not estimated again when the
    // song is next opened, over a key the user may choose meanwhile.
    if (auto* context = AppContext::getInstance())
        if (auto* song = context->getShownSongDocument())
            song->noteKeyAnalysed();
}

void ReanalysisFlows::computeKey (const juce::ValueTree& chordMarkers)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* undo = ReanalysisFlowsDetail::findUndoManager (true);
    if (undo != nullptr)
        undo->beginNewTransaction ("Analyze Key");

    applyKey (estimateKey (chordMarkers), undo);
}

void ReanalysisFlows::reanalyseKey()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::key))
        return;

    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::key, true);

    const auto chordMarkers = ReanalysisFlowsDetail::getStore().get<ChordsDataModel>().chords;
    if (chordMarkers.getNumChildren() > 1)
        computeKey (chordMarkers);
    else
        ReanalysisFlowsDetail::tellUser (TRANS ("The key is found from the song's chords, and the song has fewer than "
                                                "two; its key was left as it was."));

    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::key, false);
}

void ReanalysisFlows::tidyChordsToBeats (juce::UndoManager* undo)
{
    auto* context = AppContext::getInstance();
    const auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    auto& store = ReanalysisFlowsDetail::getStore();
    const auto& chords = store.get<ChordsDataModel>().chords;

    // Level 3 keeps the chords as they were found.
    const auto level = juce::jlimit (0, 3, settings != nullptr ? settings->getSimplifyChords() : 2);
    if (level != 3)
        simplifyChordsInTrack (chords, level, settings == nullptr || settings->getSimplifyChordsShowBass(), undo);

    if ((settings == nullptr || settings->getAutoTidyChords()) && chords.getNumChildren() > 0)
    {
        auto entries = makeChordTimingEntries (chords);
        alignChordsToBeats (entries, ReanalysisFlowsDetail::chordTidySpacingSeconds, undo,
                            store.get<BeatsDataModel>());
        mergeChordSliversOnGrid (chords, store.get<BeatsDataModel>(), undo);
    }
}
