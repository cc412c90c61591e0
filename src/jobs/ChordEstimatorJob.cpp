/*
 * Labels the chords in a song's samples and delivers them as a tree of markers with start, end and
 * label. computeResults() settles the tuning and calls computeChords(), which runs the recogniser
 * and parks it in finishedRecognizer; from there it is moved out only on success.
 * RunChordEstimatorJob() wraps the caller's completion, so that results for a song no longer shown
 * are dropped and the recogniser reaches the chords data model before the caller is told.
 */
#include "jobs/ChordEstimatorJob.h"

#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/ValueText.h"
#include "jobs/SongJobGuard.h"
#include "models/ChordsDataModel.h"

#include <cmath>

// The base class gets the same status for failure and for abort, so a completion cannot tell a
// stopped job from one that failed.
ChordEstimatorJob::ChordEstimatorJob (std::shared_ptr<const std::vector<double>> samplesToUse,
                                      float referenceFrequencyHz, float tuningOffsetSemitones,
                                      std::shared_ptr<const std::vector<double>> beats, const std::string& name,
                                      std::shared_ptr<ChordRecognitionModelData> models, Completion completionToCall)
    : JobWithCompletion (name.empty() ? juce::String (defaultJobName) : juce::String (name),
                         std::move (completionToCall), ChordEstimatorTask::CallbackStatus::failed,
                         ChordEstimatorTask::CallbackStatus::failed)
    , samples (std::move (samplesToUse))
    , referenceFrequency (referenceFrequencyHz)
    , tuningOffset (tuningOffsetSemitones)
    , beatTimes (std::move (beats))
    , modelData (std::move (models))
{
}

// The limit is inclusive and works in both directions. An offset beyond it is returned whole, not
// reduced by the limit.
float ChordEstimatorJob::snapTuningOffset (float offsetSemitones) noexcept
{
    return std::abs (offsetSemitones) <= tuningSnapSemitones ? 0.0f : offsetSemitones;
}

// Markers keep the order of the segments, and an empty list gives a tree without children. The
// null arguments keep these edits out of any undo history.
juce::ValueTree ChordEstimatorJob::makeChordsTree (const std::vector<ChordClassifier::LabeledSegment>& segments)
{
    juce::ValueTree chords (IDs::Chords);
    for (const auto& segment : segments)
    {
        juce::ValueTree marker (IDs::Marker);
        // Times as text that reads back to the same double: a longer song keeps its chords to the sample.
        marker.setProperty (IDs::startTime, ValueText::formatShortest (segment.start), nullptr);
        marker.setProperty (IDs::markerText, juce::String (segment.label), nullptr);
        marker.setProperty (IDs::endTime, ValueText::formatShortest (segment.end), nullptr);
        chords.appendChild (marker, nullptr);
    }
    return chords;
}

ChordEstimatorTask::CallbackStatus ChordEstimatorJob::computeResults (juce::ValueTree& chords,
                                                                      std::shared_ptr<ChordRecognizer>& recognizer)
{
    juce::Logger::writeToLog ("Analyzing Chords...");
    chords = juce::ValueTree (IDs::Chords);

    if (samples == nullptr)
        return ChordEstimatorTask::CallbackStatus::failed;

    // Zero or NaN means that the tuning is unknown. The estimate then replaces both values, so an
    // offset passed along with 0 Hz is discarded; with a reference such as 440 Hz both are used as
    // given.
    if (referenceFrequency == 0.0f || std::isnan (referenceFrequency))
    {
        const auto [hz, offset] = estimateReferencePitch (*samples, sampleRate);
        referenceFrequency = (float) hz;
        tuningOffset = (float) offset;
    }

    std::vector<ChordClassifier::LabeledSegment> segments;
    const bool found = computeChords (segments, referenceFrequency, tuningOffset);
    setProgress (0.99);

    if (!found)
        return ChordEstimatorTask::CallbackStatus::failed;

    // Success means that the recognition ran to its end: a run that yields no segments still
    // reports found, with an empty tree.
    chords = makeChordsTree (segments);
    recognizer = std::move (finishedRecognizer);
    return ChordEstimatorTask::CallbackStatus::found;
}

// Returns true only when the segments are filled and no abort was seen up to the end. Missing
// models, a recogniser that stops early and an abort all return false, which computeResults()
// reports as failed.
bool ChordEstimatorJob::computeChords (std::vector<ChordClassifier::LabeledSegment>& segments,
                                       float referenceFrequencyHz, float tuningOffsetSemitones)
{
    // Cleared first, so a run that fails early cannot leave an older recogniser behind.
    finishedRecognizer.reset();

    // Models given by the caller are used as they are. The embedded set is loaded only when there
    // are none, and it goes into the local pointer, so modelData stays null.
    auto models = modelData;
    if (models == nullptr)
    {
        models = std::make_shared<ChordRecognitionModelData>();
        if (!models->loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()))
            return false;
    }

    // The models' own feature settings, with every debug output off: the job writes no files.
    auto features = models->params;
    // The settings are a copy, so switching these off leaves the params of the possibly shared
    // models unchanged.
    features.verbose = false;
    features.showPlots = false;
    features.writeFeatures = false;
    features.featureOutputDirectory.clear();

    ChordRecognizerParams classifierParams;
    classifierParams.normalizeScores = ScoreNormalization::L1;
    classifierParams.useHmm = true;
    classifierParams.transitionMatrixFilename.clear();
    // The choice follows the models' own beatsync setting, not whether beat times were given: with
    // beatsync on, the value is 0.045 even if beatTimes is null.
    classifierParams.uniFormTransitionDiagonal = models->params.beatsync ? 0.045 : 0.96;
    classifierParams.verbose = false;
    classifierParams.writeLabFiles = false;
    classifierParams.writeResultFiles = false;
    classifierParams.resultsOutputDirectory.clear();
    classifierParams.labFileDirectory.clear();
    classifierParams.m_gmm_models_filename.clear();
    classifierParams.analyzeBassRootWithChord = false;

    // Snapped once, so that the recogniser's constructor and run() work with the same offset.
    const auto offset = snapTuningOffset (tuningOffsetSemitones);

    auto recognizer = std::make_shared<ChordRecognizer> (features, (double) referenceFrequencyHz, offset);
    // The classifier is built from the recogniser's params, so the recogniser has to exist first,
    // and the models have to be set before run().
    recognizer->classifier = std::make_unique<ChordClassifier> (classifierParams, recognizer->params);
    if (!recognizer->classifier->setModels (models))
        return false;

    // Does two things per call: percent becomes a fraction, 50 giving 0.5, and the return value
    // passes the task's abort state back to the recogniser.
    const ChordRecognizer::ProgressCallback progress = [this] (int percent)
    {
        setProgress (percent * 0.01);
        return shouldAbort();
    };

    if (recognizer->run (*samples, sampleRate, "RefName", beatTimes, referenceFrequencyHz, offset, progress) !=
        ChordRecognizer::classified)
        return false;

    if (shouldAbort())
        return false;

    recognizer->classifier->toLabeledSegments (segments);

    // The chord model keeps the recogniser for its tuning and models; the features and scores it
    // held are read by nothing once the segments are out.
    recognizer->releaseWorkingData();
    finishedRecognizer = std::move (recognizer);
    // An abort this late still returns false. The recogniser then stays in the job and
    // computeResults() leaves its output tree empty.
    return !shouldAbort();
}

std::shared_ptr<ProgressMonitorTask> RunChordEstimatorJob (std::shared_ptr<const std::vector<double>> samples, double startTime, double endTime,
                           int option, const std::string& modelText, float referenceFrequencyHz,
                           float tuningOffsetSemitones, std::shared_ptr<const std::vector<double>> beatTimes,
                           bool runInBackground, const std::string& jobName, ChordEstimatorCompletion completion,
                           std::shared_ptr<ChordRecognitionModelData> models)
{
    // The model text is ignored as well: the models come only from the last parameter, or from the
    // embedded set when that is null.
    juce::ignoreUnused (startTime, endTime, option, modelText);
    jassert (completion != nullptr);

    // The guard is created here, at launch, and not when the job ends, so the later check refers
    // to the song this job was started for. The wrapper also takes the job's three results and
    // passes on two, keeping the recogniser from the caller.
    auto deliver = [guard = SongJobGuard(), completion = std::move (completion)] (
                       juce::ValueTree chords, std::shared_ptr<ChordRecognizer> recognizer,
                       ChordEstimatorTask::CallbackStatus status)
    {
        // The caller is still called, with an empty tree and failed, so it can finish its own
        // bookkeeping, while the data model keeps the recogniser it has.
        if (!guard.isSongStillShown())
        {
            completion (juce::ValueTree (IDs::Chords), ChordEstimatorTask::CallbackStatus::failed);
            return;
        }

        // Stored before the completion runs, so code called from there already finds the new
        // recogniser in the model. Without a context or a chords model this is skipped and the
        // chords are delivered all the same.
        if (status == ChordEstimatorTask::CallbackStatus::found && recognizer != nullptr)
            if (auto* context = AppContext::getInstance())
                if (auto* chordsModel = context->getDataModelStore().tryGet<ChordsDataModel>())
                    chordsModel->recognizer = std::move (recognizer);

        completion (chords, status);
    };

    return launchJob (std::make_unique<ChordEstimatorJob> (std::move (samples), referenceFrequencyHz, tuningOffsetSemitones,
                                                    std::move (beatTimes), jobName, std::move (models),
                                                    std::move (deliver)),
               runInBackground);
}
