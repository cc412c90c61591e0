/*
 * Runs the section analysis on a worker or in place and turns its levels into a tree of comma and
 * bar separated text. RunSectionLsdJob packs its arguments into Inputs, wraps the completion with
 * a song guard and launches the job. computeResults then feeds the analyser, reads its levels back
 * and passes them to makeHierarchy, which thins them out. The status and the tree travel together:
 * aborted goes with a tree without levels, done with at least one level.
 */
#include "jobs/SectionLsdJob.h"

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "document/Identifiers.h"
#include "document/SectionLevelCodec.h"
#include "jobs/SongJobGuard.h"

#include <algorithm>

// The source separation job passes failed and cancelled in these two places; here both are
// aborted, because the enum has no other status for an unsuccessful end.
SectionLsdJob::SectionLsdJob (Inputs inputsToUse, const std::string& name, Completion completionToCall)
    : JobWithCompletion (name.empty() ? juce::String (defaultJobName) : juce::String (name),
                         std::move (completionToCall), SectionLsdDetectTask::CallbackStatus::aborted,
                         SectionLsdDetectTask::CallbackStatus::aborted)
    , inputs (std::move (inputsToUse))
{
}

juce::ValueTree SectionLsdJob::makeFallbackHierarchy()
{
    juce::ValueTree hierarchy (IDs::Hierarchy);
    hierarchy.appendChild (juce::ValueTree (IDs::Level, { { IDs::Id, 1 }, { IDs::Times, "0.0" }, { IDs::Labels, "A" } }),
                           nullptr);
    return hierarchy;
}

// Walks the levels once, comparing each with its predecessor, then drops equal neighbours in a
// second pass. An empty list, or one whose levels are all skipped, ends in the fallback, so the
// returned tree has at least one level.
juce::ValueTree SectionLsdJob::makeHierarchy (const std::vector<SongSections_LSD::Level>& levels)
{
    juce::ValueTree hierarchy (IDs::Hierarchy);
    int previousKinds = 0;
    size_t previousCount = 0;

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto& segments = levels[i];
        int kinds = 0;
        // The count is the highest id plus one, not the number of distinct ids: ids 0 and 2 alone
        // give 3. A level without segments stays at 0 and is skipped below.
        for (const auto& segment : segments)
            kinds = std::max (kinds, segment.id + 1);

        const bool skipped = kinds <= 1 || (i > 0 && (kinds < previousKinds ||
                                                      (kinds == previousKinds && segments.size() < previousCount)));
        // Updated before the skip, so a skipped level still sets the measure for the next one.
        // With 4, 3 and 3 kinds and equal section counts, the second level is skipped, but the
        // third is compared with the second and kept.
        previousKinds = kinds;
        previousCount = segments.size();
        if (skipped)
            continue;

        juce::StringArray times, labels;
        for (const auto& segment : segments)
        {
            times.add (SectionLevelCodec::formatTime (segment.start));
            // Id 0 gives "A" and id 2 gives "C"; 25 is the last id that gives a capital letter.
            labels.add (juce::String::charToString ((juce::juce_wchar) ('A' + segment.id)));
        }
        hierarchy.appendChild (juce::ValueTree (IDs::Level, { { IDs::Id, kinds },
                                                              { IDs::Times, times.joinIntoString (",") },
                                                              { IDs::Labels, labels.joinIntoString ("|") } }),
                               nullptr);
    }

    // Runs from the back so that a removal does not shift the indices still to be visited. In a
    // run of equal levels the first one stays.
    for (int i = hierarchy.getNumChildren() - 1; i > 0; --i)
        if (hierarchy.getChild (i).isEquivalentTo (hierarchy.getChild (i - 1)))
            hierarchy.removeChild (i, nullptr);

    return hierarchy.getNumChildren() > 0 ? hierarchy : makeFallbackHierarchy();
}

SectionLsdDetectTask::CallbackStatus SectionLsdJob::computeResults (juce::ValueTree& hierarchy)
{
    juce::Logger::writeToLog ("Analyzing Sections...");
    // Set before any work, so that the early returns below hand over a valid tree without levels.
    hierarchy = juce::ValueTree (IDs::Hierarchy);

    // The analyser takes floats, so the signal is copied. Missing samples become an empty vector,
    // which lets the code below ask for the size without a null check.
    const auto samples = inputs.samples != nullptr
                             ? std::make_shared<const std::vector<float>> (inputs.samples->begin(), inputs.samples->end())
                             : std::make_shared<const std::vector<float>>();

    // Percent becomes a fraction, 50 giving 0.5, and the return value tells the analysis whether
    // to stop.
    const SongSections_LSD::Progress progress = [this] (int percent)
    {
        setProgress (percent * 0.01);
        return shouldAbort();
    };

    SongSections_LSD analyser;
    const bool analysed = analyser.analyze (samples, sampleRate, inputs.beatTimes, inputs.tempo, inputs.beatsPerBar,
                                            inputs.minClusters, inputs.maxClusters, &inputs.parameters, progress,
                                            inputs.debugFolder, inputs.debugEnabled);

    // A stopped job hands over no sections at all, not even the fallback, so nothing is installed.
    if (shouldAbort())
        return SectionLsdDetectTask::CallbackStatus::aborted;

    if (!analysed)
    {
        // Beats that end before the analysis can say anything make a song of one section; any
        // other failure, a song without audio among them, hands over nothing, so that nothing is
        // installed in its name.
        const auto beats = inputs.beatTimes != nullptr
                               ? beatsWithinSong (*inputs.beatTimes, samples->size(), sampleRate)
                               : std::vector<double>();
        // The empty test must come first, since back() needs an element. Beats ending at 8 s fall
        // short of the 10 s limit and give the fallback; the negated comparison also sends a last
        // beat that is not a number there.
        if (!samples->empty() && (beats.empty() || !(beats.back() >= SongSections_LSD::shortestAnalysedSeconds)))
        {
            hierarchy = makeFallbackHierarchy();
            return SectionLsdDetectTask::CallbackStatus::done;
        }

        juce::Logger::writeToLog ("The section analysis failed.");
        return SectionLsdDetectTask::CallbackStatus::aborted;
    }

    std::vector<SongSections_LSD::Level> levels ((size_t) analyser.getNumLevels());
    for (int level = 0; level < analyser.getNumLevels(); ++level)
    {
        // Any nonzero setting takes the merged segments; zero takes the level's segments as the
        // analyser holds them.
        if (inputs.parameters.mergeSegments != 0)
            levels[(size_t) level] = analyser.getMergedLevel (level);
        else
            analyser.getLevelSegments (level, levels[(size_t) level]);
    }

    hierarchy = makeHierarchy (levels);
    return SectionLsdDetectTask::CallbackStatus::done;
}

std::shared_ptr<ProgressMonitorTask> RunSectionLsdJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate,
                       std::shared_ptr<const std::vector<double>> beatTimes, float tempo, int beatsPerBar,
                       float startTime, float endTime, int minClusters, int maxClusters, double referenceFrequencyHz,
                       float tuningOffsetSemitones, const LsdParameters* parameters, bool debugEnabled,
                       const std::string& debugFolder, const std::string& jobName, bool runInBackground,
                       SectionLsdCompletion completion)
{
    // The analysis signal is always at the analysis rate; the tuning does not enter the analysis.
    juce::ignoreUnused (sampleRate, startTime, endTime, referenceFrequencyHz, tuningOffsetSemitones);
    // The wrapper below calls the completion without testing it, so callers must pass one.
    jassert (completion != nullptr);

    SectionLsdJob::Inputs inputs;
    inputs.samples = std::move (samples);
    inputs.beatTimes = std::move (beatTimes);
    inputs.tempo = tempo;
    inputs.beatsPerBar = beatsPerBar;
    inputs.minClusters = minClusters;
    inputs.maxClusters = maxClusters;
    if (parameters != nullptr)
        inputs.parameters = *parameters;
    inputs.debugEnabled = debugEnabled;
    inputs.debugFolder = debugFolder;

    // The guard is made in the capture, that is, here at launch and not when the job finishes, so
    // it remembers the song the job was started for.
    auto deliver = [guard = SongJobGuard(), completion = std::move (completion)] (
                       juce::ValueTree hierarchy, SectionLsdDetectTask::CallbackStatus status)
    {
        if (!guard.isSongStillShown())
        {
            // A named tree is needed because the completion takes its tree by non-const reference.
            juce::ValueTree none (IDs::Hierarchy);
            completion (none, SectionLsdDetectTask::CallbackStatus::aborted);
            return;
        }

        // A default-constructed tree is invalid and has no type; the completion gets an empty
        // "Hierarchy" instead.
        if (!hierarchy.isValid())
            hierarchy = juce::ValueTree (IDs::Hierarchy);
        completion (hierarchy, status);
    };

    return launchJob (std::make_unique<SectionLsdJob> (std::move (inputs), jobName, std::move (deliver)), runInBackground);
}
