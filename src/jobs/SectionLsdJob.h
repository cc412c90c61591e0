#pragma once

#include "analysis/sections/SongSections_LSD.h"
#include "jobs/JobWithCompletion.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The settings of the section hierarchy analysis that its callers fill. */
using LsdParameters = SongSections_LSD::Settings;

/** Statuses that the section jobs hand to their completions. */
struct SectionLsdDetectTask
{
    enum class CallbackStatus
    {
        done = 1,    // the sections were found (or the song gave only its one-section fallback)
        aborted = 2, // the job was stopped, failed or never ran, or its song was closed or replaced
                     // meanwhile; the tree holds no sections
    };
};

/** Finds a song's sections as a hierarchy of levels with the Laplacian section analysis and hands
    them to its completion on the message thread as a "Hierarchy" tree: one "Level" per kept level,
    from the fewest kinds of section to the most, with "Id" (the number of section kinds), "Times"
    (the section starts in seconds, six significant digits, joined by ",") and "Labels" (one capital
    letter per section, 'A' for cluster 0, joined by "|").

    A song the analysis cannot take (its last beat within the song before 10 s) is one section: the
    level {1, "0.0", "A"}; a song without audio is a failure. The job reads no model; its progress
    follows the analysis.
*/
class SectionLsdJob : public JobWithCompletion<SectionLsdDetectTask::CallbackStatus, juce::ValueTree>
{
public:
    /** What the job is given; the times are in seconds. */
    struct Inputs
    {
        std::shared_ptr<const std::vector<double>> samples; // the analysis signal, mono at 11025 Hz
        std::shared_ptr<const std::vector<double>> beatTimes;
        float tempo = 120.0f;    // beats per minute, for the shortest merged segments
        int beatsPerBar = 4;
        int minClusters = 2;
        int maxClusters = 13;
        LsdParameters parameters;
        bool debugEnabled = false;
        std::string debugFolder; // debug files are written only with debugEnabled and a folder
    };

    /** An empty name gives the job, and so its task, the name "Section 1". */
    SectionLsdJob (Inputs inputs, const std::string& name, Completion completion);

    static constexpr const char* defaultJobName = "Section 1";
    static constexpr int sampleRate = 11025;

    /** The hierarchy of the analysis' levels (each a segment list; the cluster number is the
        segment's id): a level is left out when it has at most one kind of section, fewer kinds than
        the level before it, or as many kinds and fewer sections; the level before is the one before
        in the list, kept or not. A level equal to the kept one before it is dropped. Without any
        level left, the fallback level.
    */
    static juce::ValueTree makeHierarchy (const std::vector<SongSections_LSD::Level>& levels);

    /** A "Hierarchy" tree holding only the one-section level {"Id" 1, "Times" "0.0", "Labels" "A"}. */
    static juce::ValueTree makeFallbackHierarchy();

protected:
    SectionLsdDetectTask::CallbackStatus computeResults (juce::ValueTree& hierarchy) override;

private:
    const Inputs inputs;
};

/** What the caller of a section job receives on the message thread. */
using SectionLsdCompletion = std::function<void (juce::ValueTree&, SectionLsdDetectTask::CallbackStatus)>;

/** Starts the section hierarchy job on the application's pool (runInBackground) or runs it here.
    Returns the job's task (none when it ran here or found no pool to queue on).

    samples: the song's analysis signal (11025 Hz, whatever sampleRate says); beatTimes: its analysed
    beats. The ignored range and the tuning are accepted for the callers' sake; the reference
    frequency only labels debug files. parameters: null for the defaults. An empty job name gives
    "Section 1". The result belongs to the song shown now: when that song has been closed or
    replaced by the time the job reports, the completion gets an empty "Hierarchy" tree and the
    aborted status. Message thread.
*/
std::shared_ptr<ProgressMonitorTask> RunSectionLsdJob (std::shared_ptr<const std::vector<double>> samples, int sampleRate,
                       std::shared_ptr<const std::vector<double>> beatTimes, float tempo, int beatsPerBar,
                       float startTime, float endTime, int minClusters, int maxClusters, double referenceFrequencyHz,
                       float tuningOffsetSemitones, const LsdParameters* parameters, bool debugEnabled,
                       const std::string& debugFolder, const std::string& jobName, bool runInBackground,
                       SectionLsdCompletion completion);
