#pragma once

#include "jobs/AlgoController.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/SectionLsdJob.h"
#include "jobs/UserDragWait.h"
#include "ui/workspace/ReferenceTrackHost.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>

class BarReferenceMarkerTrack;
class ChordReferenceMarkerTrack;
class ExtraSectionMarkerTrack;
class ProgressMonitorTask;

/** The analyses the user runs again on the open song: the beats, the chords (with the key), the
    sections and the key alone. Each job-based analysis runs on the application's job pool and puts
    its result into the song's models when it reports, as one undoable step ("Analyze Beats",
    "Analyze Key" for chords and key together, "Analyze Sections"); or, when sent to a new lane, into
    a reference lane beside the song's own, whose gauge (with its "X") shows the job's progress.

    While an analysis runs its running flag is up (Analyzers), which greys out its commands; the flag
    comes down when the job reports, whatever the outcome. A failed or stopped job leaves the song as
    it was and takes away the reference lane made for it; a failure, a beat analysis that finds no
    grid or a section analysis that names no section is told to the user in words (one the user
    stopped is not). Whatever the outcome, the song's lanes, whose edits the job's gauge took away,
    take edits again as the song's analyses stand. A job whose song was closed or replaced before it
    reported changes nothing. A job that reports while the user drags something waits until the drag
    has ended, so that the drag stays one undo step. Message thread only.
*/
class ReanalysisFlows
{
public:
    /** What the section job is given. */
    struct SectionJobInputs
    {
        AlgoController::SectionJobInputs lsd;
        int beatsPerBar = 4;
        int algorithm = 0;
    };

    /** Start the jobs; a job name names the job's task (empty: the job's own default name). */
    struct JobLaunchers
    {
        std::function<std::shared_ptr<ProgressMonitorTask> (std::shared_ptr<const std::vector<double>> samples,
                                                            int option, const std::string& jobName,
                                                            BarDetectorJob::Completion completion)>
            beats;
        std::function<std::shared_ptr<ProgressMonitorTask> (const AlgoController::ChordJobInputs& inputs, int option,
                                                            const std::string& jobName,
                                                            ChordEstimatorCompletion completion)>
            chords;

        /** The hierarchy job for algorithms 0 and 1, the labelled section job for any other; the
            first reports a "Hierarchy" tree, the second a "SectionTimings" tree.
        */
        std::function<std::shared_ptr<ProgressMonitorTask> (const SectionJobInputs& inputs, const std::string& jobName,
                                                            SectionLsdCompletion completion)>
            sections;

        /** The jobs of the application, on its job pool. */
        static JobLaunchers onJobPool();
    };

    /** The analysis choices the commands pass on; the application keeps them while it runs. */
    struct Options
    {
        int beatAnalysisOption = 0;
        int chordAnalysisOption = 0;

        /** 0 or 1: the section hierarchy (1 without merging short segments); other: labelled sections. */
        int sectionAlgorithm = 0;

        /** Beats and sections go to a new reference lane (the chords' choice is the chord model's). */
        bool beatsToNewTrack = false;
        bool sectionsToNewTrack = false;

        /** The developer mode's key algorithm; kept for the Analyzers panel only (no analysis reads it). */
        int keyAlgorithm = 0;
    };

    explicit ReanalysisFlows (JobLaunchers launchers = JobLaunchers::onJobPool());
    ~ReanalysisFlows();

    /** The host of reference lanes (none: analyses sent to a new lane go to the song instead). */
    void setReferenceTrackHost (ReferenceTrackHost* host) noexcept { referenceHost = host; }

    Options options;

    //==============================================================================
    /** Runs the beat analysis; its grid always replaces the song's, also when a (then empty)
        reference bar lane is made to show the job's progress.
    */
    void computeBeats (int beatAnalysisOption, bool toNewTrack, bool undoable);

    /** Runs the chord analysis; the song's key is estimated from its chords, unless they go to a new
        reference lane, which leaves the song's chords, key and transposition as they are.
    */
    void computeChords (int chordAnalysisOption, bool toNewTrack, const std::string& chordModel, bool undoable);

    /** Runs the section analysis of options.sectionAlgorithm; nothing while one runs. Sections sent
        to a new lane (a hierarchy: its main level) are shown there, and the song's stay as they are.
    */
    void computeSections (bool undoable);

    /** Estimates the key from chord markers and makes it the song's key (transposition back to 0),
        as the undoable step "Analyze Key" of the shown song.
    */
    static void computeKey (const juce::ValueTree& chordMarkers);

    /** "Re-Analyze Key": the key from the song's chords when it has more than one (otherwise the
        user is told why the key stays), with the key's running flag up meanwhile.
    */
    static void reanalyseKey();

    /** Simplifies the song's chords to the level of the setting "SimplifyChords" (default 2; 3 leaves
        them as found), then tidies them onto its beats and merges those the grid does not support
        into their neighbours (the setting "AutoTidyChords", default on). */
    static void tidyChordsToBeats (juce::UndoManager* undo);

private:
    static juce::String estimateKey (const juce::ValueTree& chordMarkers);

    /** The song's key becomes the given one, with the transposition back to 0; the key change
        closes the undo step.
    */
    static void applyKey (const juce::String& key, juce::UndoManager* undo);

    std::shared_ptr<BarReferenceMarkerTrack> addBarReferenceTrack();
    std::shared_ptr<ChordReferenceMarkerTrack> addChordReferenceTrack();
    std::shared_ptr<ExtraSectionMarkerTrack> addSectionReferenceTrack();
    void removeReferenceTrack (const std::shared_ptr<ExtraMarkerTrack>& track);

    /** The job's completion made to run once no drag of the user's is under way (UserDragWait),
        with the job's answer kept meanwhile; at once otherwise, or when these flows are gone.
    */
    template <typename Completion>
    static auto afterDrags (juce::WeakReference<ReanalysisFlows> flows, Completion completion);

    JobLaunchers launchers;
    ReferenceTrackHost* referenceHost = nullptr;
    UserDragWait dragWait;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReanalysisFlows)
    JUCE_DECLARE_NON_COPYABLE (ReanalysisFlows)
};
