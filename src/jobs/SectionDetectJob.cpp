/*
 * Splits a song into named sections from its chroma features and delivers them as a tree of
 * markers. RunSectionDetectJob gathers the inputs from the data models on the message thread and
 * passes them to RunSectionDetectJobOn, which wraps the completion in a song check and launches
 * the job. The job keeps the beats that lie within the song, has computeChromagramBands turn the
 * samples into a chromagram, segments it and writes one marker per section. The tree stays valid
 * but empty when the work is aborted or there is nothing to segment.
 */
#include "jobs/SectionDetectJob.h"

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/sections/VrdnSegment.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "jobs/SectionTimingVT.h"
#include "jobs/SongJobGuard.h"
#include "models/BeatsDataModel.h"

#include <algorithm>

// Configures a ChordRecognizer for chroma features only and returns copies of its bands. The
// result is null when the feature computation does not complete, and can be an empty list when no
// band was produced, so callers must check for both.
ChromagramBands computeChromagramBands (const std::vector<double>& samples, int sampleRate,
                                        std::shared_ptr<const std::vector<double>> beatTimes,
                                        double referenceFrequencyHz, float tuningOffsetSemitones, int numSubBands,
                                        const std::function<bool (int)>& progress)
{
    ChordFeatureParams params;
    params.adjustTuning = true;
    params.sampleRate = 11025;
    params.cq_nhop = 1024;
    // Notes 24 to 108 span 84 semitones, which is seven octaves; with cq_bpo at 12 that makes one
    // bin per semitone.
    params.cq_minFreq = ChordFeatureParams::noteFrequency (24);  // C1
    params.cq_maxFreq = ChordFeatureParams::noteFrequency (108); // C8
    params.cq_bpo = 12;
    params.cq_gamma = 1;
    // -1 stands for the default of three bands; other values are taken as given.
    params.numSubBands = numSubBands == -1 ? 3 : numSubBands;
    // The second bound keeps the writes inside the weight array, whatever number of bands was
    // asked for. With the default, weights 0, 1 and 2 become 1.0.
    for (int band = 0; band < params.numSubBands && band < ChordFeatureParams::maxSubBands; ++band)
        params.bandScoreWeights[(size_t) band] = 1.0;
    params.chromaNormalize = ScoreNormalization::Max;
    params.applyGaussianFilterChroma = true;
    params.beatsync = true;
    params.beatsyncUseAverage = true;
    params.beatsync_neighborhood = 0.6f;
    params.beatsyncDoubleBpmIfLessThan = 0;
    params.hppssAlgo = 0;
    params.subMeanStdDevFromBG = false;
    params.subtractBG = true;
    params.numOutsideBinsToIgnore = 1;
    params.subtractBgMinThreshold = 0.0005f;
    params.useBassBand = false;
    params.useBPConstQ = false;
    params.useDnnConstQ = false;
    params.verbose = false;
    params.showPlots = false;
    params.writeFeatures = false;
    params.featureOutputDirectory.clear();

    ChordRecognizer recognizer (params, referenceFrequencyHz, tuningOffsetSemitones);
    if (!recognizer.computeFeatures (samples, sampleRate, "sectionAlgo", std::move (beatTimes),
                                     (float) referenceFrequencyHz, tuningOffsetSemitones, progress))
        return nullptr;

    // Beat-synchronous chroma is preferred; the per-frame chroma serves when the recognizer ended
    // up without any, for instance without usable beats.
    const auto& source = recognizer.params.beatsync && !recognizer.beatChroma.empty() ? recognizer.beatChroma
                                                                                       : recognizer.frameChroma;
    // The bands are copied because the recognizer that holds the originals is a local of this
    // function. Null bands are skipped, so positions in the result can differ from the band
    // numbers.
    auto bands = std::make_shared<std::vector<Chromagram>>();
    for (const auto& band : source)
        if (band != nullptr)
            bands->push_back (*band);
    return bands;
}

SectionDetectJob::SectionDetectJob (Inputs inputsToUse, const std::string& name, Completion completionToCall)
    : JobWithCompletion (name.empty() ? juce::String (SectionLsdJob::defaultJobName) : juce::String (name),
                         std::move (completionToCall), SectionDetectTask::CallbackStatus::aborted,
                         SectionDetectTask::CallbackStatus::aborted)
    , inputs (std::move (inputsToUse))
{
}

// Runs features first, then segmentation, and polls for an abort after each, so that a stopped run
// never delivers partial sections. A song without a chromagram counts as done, with no markers.
SectionDetectTask::CallbackStatus SectionDetectJob::computeResults (juce::ValueTree& sectionTimings)
{
    juce::Logger::writeToLog ("Analyzing Sections...");
    // Set before any return, because the delivery function treats an invalid tree as no result.
    sectionTimings = juce::ValueTree (IDs::SectionTimings);

    const std::function<bool (int)> progress = [this] (int percent)
    {
        // Percent becomes the fraction the task expects: 45 is stored as 0.45. The return value
        // passes the abort state back to the segmenter.
        setProgress (percent * 0.01);
        return shouldAbort();
    };

    // A song's exact grid runs on before 0 s and past the song's end; beats there hold no audio and
    // would only make short sections of nothing at either end.
    auto beatsInSong = std::make_shared<std::vector<double>>();
    // Without beats or samples the list stays empty rather than null.
    if (inputs.beatTimes != nullptr && inputs.samples != nullptr)
        *beatsInSong = beatsWithinSong (*inputs.beatTimes, inputs.samples->size(), sampleRate);

    // One sub-band is requested, so the front band used below is the whole result. The progress
    // function is left empty: this step reports nothing, and an abort requested during it is
    // noticed only at the check that follows.
    const auto bands = computeChromagramBands (inputs.samples != nullptr ? *inputs.samples : std::vector<double>(),
                                               sampleRate, std::move (beatsInSong), inputs.referenceFrequencyHz,
                                               inputs.tuningOffsetSemitones, 1, {});
    if (shouldAbort())
        return SectionDetectTask::CallbackStatus::aborted;

    // Without a chromagram (no audio) the song has no sections to name.
    if (bands == nullptr || bands->empty())
        return SectionDetectTask::CallbackStatus::done;

    VrdnSegment segmenter;
    segmenter.segmentSong (bands->front(), inputs.songLengthSeconds, progress);

    if (shouldAbort())
    {
        sectionTimings = juce::ValueTree (IDs::SectionTimings);
        return SectionDetectTask::CallbackStatus::aborted;
    }

    // Section i runs from boundary i to boundary i + 1, so n names need n + 1 boundaries.
    // Boundaries 0, 12.5 and 30 with two names give 0 to 12.5 and 12.5 to 30; a name without an
    // end boundary is dropped.
    for (size_t i = 0; i < segmenter.names.size() && i + 1 < segmenter.boundaryTimes.size(); ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        SectionTimingVT section (marker, nullptr);
        section.startTime = segmenter.boundaryTimes[i];
        section.endTime = segmenter.boundaryTimes[i + 1];
        section.markerText = juce::String (segmenter.names[i]);
        // The null undo manager keeps these edits out of any undo history.
        sectionTimings.appendChild (marker, nullptr);
    }
    return SectionDetectTask::CallbackStatus::done;
}

std::shared_ptr<ProgressMonitorTask> RunSectionDetectJobOn (SectionDetectJob::Inputs inputs, bool runInBackground,
                                                            const std::string& jobName, SectionLsdCompletion completion)
{
    jassert (completion != nullptr);

    // The guard is created here, when the job is started, and travels with the completion, so the
    // check at delivery refers to the song of the start.
    auto deliver = [guard = SongJobGuard(), completion = std::move (completion)] (
                       juce::ValueTree sectionTimings, SectionDetectTask::CallbackStatus status)
    {
        // Sections of a song that is no longer shown must not reach the caller, who gets an empty
        // tree and the aborted status instead. If only the tree is invalid, the job's own status
        // is kept.
        if (!guard.isSongStillShown() || !sectionTimings.isValid())
        {
            juce::ValueTree none (IDs::SectionTimings);
            completion (none, guard.isSongStillShown() ? status : SectionDetectTask::CallbackStatus::aborted);
            return;
        }
        completion (sectionTimings, status);
    };

    return launchJob (std::make_unique<SectionDetectJob> (std::move (inputs), jobName, std::move (deliver)),
                      runInBackground);
}

// The time range and option are ignored: the job works on the entire analysis signal.
std::shared_ptr<ProgressMonitorTask> RunSectionDetectJob (double startTime, double endTime, int option,
                                                          double referenceFrequencyHz, float tuningOffsetSemitones,
                                                          bool runInBackground, const std::string& jobName,
                                                          SectionLsdCompletion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ignoreUnused (startTime, endTime, option);

    // The models are read here, on the message thread; the job gets what it needs as its own copy.
    auto& store = getDataModelStore();
    auto& audio = store.get<AudioDataModel>();
    const auto& beats = store.get<BeatsDataModel>();

    // Filled completely before the launch, so the worker does not need to query the model store.
    SectionDetectJob::Inputs inputs;
    inputs.samples = audio.getAnalysisSignal (true);
    inputs.songLengthSeconds = audio.getAudioLength();
    inputs.beatTimes = beats.getBeatTimes();
    inputs.referenceFrequencyHz = referenceFrequencyHz;
    inputs.tuningOffsetSemitones = tuningOffsetSemitones;
    return RunSectionDetectJobOn (std::move (inputs), runInBackground, jobName, std::move (completion));
}
