// The analyses the user runs again: where each result goes, the undo steps they make, their
// running flags, the reference bar lane with its gauge and the imports of annotation files.
#include "ui/workspace/ReanalysisFlows.h"

#include "document/SongDocument.h"
#include "jobs/Analyzers.h"
#include "jobs/JobWithTaskMonitoring.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SectionLsdJob.h"
#include "jobs/commands/AnnotationFiles.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/RecordingSongServices.h"
#include "support/SectionTestTrees.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/workspace/AnnotationImport.h"
#include "ui/workspace/BarReferenceMarkerTrack.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/BeatTimesExport.h"
#include "ui/workspace/ChordReferenceMarkerTrack.h"
#include "ui/workspace/ExtraSectionMarkerTrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace
{
/** Jobs that only record what they were given and hand back `task` (none unless a test sets one);
    the test reports for them.
*/
struct FakeJobs
{
    // Each launcher keeps the completion that the flow hands in, and a test calls it later to play
    // the job's report. The launchers capture this object, so it must outlive the flows that hold
    // them. They read `task` at the launch, so a test can set it after the flows were built. One
    // completion is kept per kind: a second launch replaces the first.
    ReanalysisFlows::JobLaunchers launchers()
    {
        ReanalysisFlows::JobLaunchers l;
        l.beats = [this] (std::shared_ptr<const std::vector<double>>, int, const std::string& name,
                          BarDetectorJob::Completion done)
        {
            jobNames.push_back (name);
            beats = std::move (done);
            return task;
        };
        l.chords = [this] (const AlgoController::ChordJobInputs&, int, const std::string& name,
                           ChordEstimatorCompletion done)
        {
            jobNames.push_back (name);
            chords = std::move (done);
            return task;
        };
        l.sections = [this] (const ReanalysisFlows::SectionJobInputs& in, const std::string& name,
                             SectionLsdCompletion done)
        {
            jobNames.push_back (name);
            sectionInputs.push_back (in);
            sections = std::move (done);
            return task;
        };
        return l;
    }

    std::vector<std::string> jobNames;
    // Kept whole and in launch order, so that tests can count the section runs and see which
    // algorithm and parameters each one asked for.
    std::vector<ReanalysisFlows::SectionJobInputs> sectionInputs;
    // A completion owns what the flow bound into it, including a newly added lane. Such a lane
    // therefore lives at least as long as its completion is stored here, even after the host has
    // let go of it.
    BarDetectorJob::Completion beats;
    ChordEstimatorCompletion chords;
    SectionLsdCompletion sections;
    // Read by the launchers when a job starts. Through this task a flow can tell a run that the
    // user stopped from one that failed by itself.
    std::shared_ptr<ProgressMonitorTask> task;
};

/** The work area's part: keeps the lanes it is given, side by side in one component. */
struct RecordingTracks : ReferenceTrackHost
{
    RecordingTracks() { lanes.setSize (600, 40); }

    // Every lane gets the same full 600 by 40 bounds, so several lanes lie on top of one another.
    // The tests that compare or save pictures do so while a single lane is present.
    void addReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track, const juce::String& title) override
    {
        tracks.push_back (track);
        titles.add (title);
        lanes.addAndMakeVisible (track->getComponent());
        track->getComponent()->setBounds (lanes.getLocalBounds());
    }

    // The pointer is taken by value, so the lane stays alive to the end of this method even when
    // the list held its last other owner. A lane may have no component left, in which case only
    // the list entry goes.
    void removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track) override
    {
        if (auto* component = track->getComponent())
            lanes.removeChildComponent (component);
        tracks.erase (std::remove (tracks.begin(), tracks.end(), track), tracks.end());
    }

    juce::Component lanes;
    std::vector<std::shared_ptr<ExtraMarkerTrack>> tracks;
    juce::StringArray titles;
};

// Beats half a second apart from 0.3 s: 119 of them, the last at 59.3 s, just inside the
// one-minute song. In 4/4 that makes nearly thirty bars, which is why the tests can ask for more
// than 20.
std::shared_ptr<std::vector<double>> steadyBeats()
{
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.3; t < 59.5; t += 0.5)
        beats->push_back (t);
    return beats;
}

// Sixteen chords of two seconds each, from 0 to 32 s, which go through the labels in turn: with C,
// F and G the fourth chord is C again. The list of labels must not be empty, because its size is
// the divisor.
juce::ValueTree chordMarkers (const juce::StringArray& labels)
{
    juce::ValueTree chords (IDs::Chords);
    for (int k = 0; k < 16; ++k)
        chords.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 2.0 * k },
                                                            { IDs::endTime, 2.0 * k + 2.0 },
                                                            { IDs::markerText, labels[k % labels.size()] } }),
                            nullptr);
    return chords;
}

/** A shown one-minute song in 4/4 without analyses, its models in the application's store. */
struct ReanalysisFlowsTest : ::testing::Test
{
    // The song has to be the shown one before an analysis starts, since a result is accepted only
    // while its song is shown. The undo manager must be the same song's, or the steps would be
    // recorded in another history than the one the tests read.
    ReanalysisFlowsTest()
    {
        models.startOneMinuteSongIn44();
        context.shownSong = &song;
        context.shownSongUndoManager = &song.getUndoManager();
        flows.setReferenceTrackHost (&tracks);
        Analyzers::setStatusAndRefreshCommands (true);
    }

    // The running flags belong to Analyzers and not to this fixture, so one left up would carry
    // over into the next test. The context's pointers are cleared here because the context is
    // destroyed after the song and must not point at it by then.
    ~ReanalysisFlowsTest() override
    {
        for (const auto kind : { Analyzers::AnalysisKind::beats, Analyzers::AnalysisKind::sections,
                                 Analyzers::AnalysisKind::chords, Analyzers::AnalysisKind::key })
            Analyzers::setAnalysisRunning (kind, false);
        context.shownSong = nullptr;
        context.shownSongUndoManager = nullptr;
    }

    static bool running (Analyzers::AnalysisKind kind) { return Analyzers::isAnalysisRunning (kind); }
    juce::String lastStep() { return song.getUndoManager().getUndoDescription(); }

    // The order of these members matters, as they are destroyed from the last to the first. The
    // flows go before the jobs, whose launchers they hold, and before the tracks, which they know
    // as their host. The song goes before the models that own its audio, and the context goes
    // last.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    SongDocument song { models.audio };
    FakeJobs jobs;
    RecordingTracks tracks;
    ReanalysisFlows flows { jobs.launchers() };
};
} // namespace

TEST_F (ReanalysisFlowsTest, EachAnalysisIsOneNamedUndoStepAndItsFlagComesDownWhenItsJobReports)
{
    // Beats.
    flows.computeBeats (0, false, true);
    EXPECT_TRUE (running (Analyzers::AnalysisKind::beats));
    // Calling the stored completion plays the end of the job. With no drag in progress the result
    // is applied within the call, so the checks that follow need no wait for messages.
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::beats));
    EXPECT_GT (models.beats.getBeatTimings()->bars.size(), 20u);
    EXPECT_EQ (lastStep(), "Analyze Beats");

    // Chords: the key follows from them within the same step, which is named after the key.
    flows.computeChords (0, false, "Best", true);
    EXPECT_TRUE (running (Analyzers::AnalysisKind::chords));
    // Gives the chord result something to reset: the active transposition has to be 0 again
    // afterwards. Set without an undo manager, it adds no step to the history that is checked
    // below.
    models.chords.setPitchTranspose (3, nullptr);
    jobs.chords (chordMarkers ({ "C", "F", "G" }), ChordEstimatorTask::CallbackStatus::found);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::chords));
    EXPECT_EQ (models.chords.chords.getNumChildren(), 16);
    EXPECT_EQ (models.chords.getActivePitchTranspose(), 0);
    EXPECT_EQ (lastStep(), "Analyze Key");
    EXPECT_EQ (models.chords.realKey.get(), "C") << "the key follows the chords";

    song.getUndoManager().undo();
    EXPECT_EQ (models.chords.chords.getNumChildren(), 0) << "one undo takes the chords and the key back";
    EXPECT_EQ (lastStep(), "Analyze Beats");
    // Puts the chords back, because the key analysis at the end of this test works from them.
    song.getUndoManager().redo();

    // Sections of the hierarchy.
    flows.computeSections (true);
    auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::sections));
    EXPECT_GT (models.sections.getNumSections(), 1);
    EXPECT_EQ (lastStep(), "Analyze Sections");

    // The key alone, from the song's chords.
    models.chords.changeKey ("E", false, false, nullptr);
    // The key was just set to E outside the history, so a return to C shows that the analysis
    // really ran on the chords C, F and G. It needs no job: the key is in place when the call
    // returns.
    ReanalysisFlows::reanalyseKey();
    EXPECT_EQ (models.chords.realKey.get(), "C");
    EXPECT_FALSE (running (Analyzers::AnalysisKind::key));
    EXPECT_EQ (lastStep(), "Analyze Key");
}

TEST_F (ReanalysisFlowsTest, AnalysedChordsAreSimplifiedToTheChosenLevelWithinTheirUndoStep)
{
    flows.computeBeats (0, false, true);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);

    // Chords of two seconds: C:maj9 C:maj7 G:9 F, four times.
    struct Case
    {
        // 0 reduces the labels to the plain chord, 2 keeps the sevenths, and 3 or more leaves them
        // as found.
        int level;
        bool toNewTrack;
        juce::StringArray firstLabels;
        int markers;
    };
    // Neighbours that end up with the same label are joined. At levels 0 and 2 the two C chords of
    // each round become one, so four rounds lose four markers, 16 - 4 = 12. At level 5 maj9 and
    // maj7 stay different and all 16 remain.
    const Case cases[] = {
        { 2, false, { "C:maj7", "G:7", "F" }, 12 },      // sevenths, the default: the two Cs become one
        { 5, false, { "C:maj9", "C:maj7", "G:9" }, 16 }, // above 3 counts as 3: as found
        { 0, false, { "C", "G", "F" }, 12 },
        { 0, true, { "C:maj9", "C:maj7", "G:9" }, 16 }, // a new lane shows the chords as found
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + (c.toNewTrack ? " to a new lane" : ""));
        context.settings->setSimplifyChords (c.level);
        // Each case starts from a song without chords and a host without lanes, so the counts
        // below are this case's own. The missing undo manager keeps the clearing out of the
        // history.
        models.chords.setChords (juce::ValueTree (IDs::Chords), nullptr);
        tracks.tracks.clear();

        flows.computeChords (0, c.toNewTrack, "Best", true);
        jobs.chords (chordMarkers ({ "C:maj9", "C:maj7", "G:9", "F" }), ChordEstimatorTask::CallbackStatus::found);

        // A ValueTree is a handle on shared data. Assigning the lane's chords to it below only
        // points the handle elsewhere and leaves the song's chords untouched.
        auto shown = models.chords.chords;
        if (c.toNewTrack)
        {
            ASSERT_EQ (tracks.tracks.size(), 1u);
            auto* lane = dynamic_cast<ChordReferenceMarkerTrack*> (tracks.tracks.front().get());
            ASSERT_NE (lane, nullptr);
            shown = lane->getChordsModel().chords;
        }

        ASSERT_EQ (shown.getNumChildren(), c.markers);
        for (int i = 0; i < c.firstLabels.size(); ++i)
            EXPECT_EQ (shown.getChild (i)[IDs::markerText].toString(), c.firstLabels[i]) << i;
    }

    // The simplification is part of the analysis' step.
    context.settings->setSimplifyChords (2);
    models.chords.setChords (juce::ValueTree (IDs::Chords), nullptr);
    flows.computeChords (0, false, "Best", true);
    jobs.chords (chordMarkers ({ "C:maj9", "C:maj7", "G:9", "F" }), ChordEstimatorTask::CallbackStatus::found);
    // Twelve markers show that the simplification has run. If it were a step of its own, the
    // single undo below would stop at the sixteen chords as found instead of reaching an empty
    // list.
    ASSERT_EQ (models.chords.chords.getNumChildren(), 12);
    song.getUndoManager().undo();
    EXPECT_EQ (models.chords.chords.getNumChildren(), 0);
}

TEST_F (ReanalysisFlowsTest, FailedStoppedOrUnknownReportsLeaveTheSongAsItWas)
{
    const auto gridBefore = models.beats.getBeatTimings();
    models.chords.setChords (chordMarkers ({ "D", "A" }), nullptr);

    struct Case
    {
        int status;
        bool flagDown;
    };

    // Statuses 2 and 3 end a run without a result and bring its flag down. 99 is none of the known
    // statuses: it is ignored altogether, so the flag stays up.
    for (const auto c : { Case { 2, true }, Case { 3, true }, Case { 99, false } })
    {
        flows.computeBeats (0, false, true);
        jobs.beats ({}, steadyBeats(), 0.0f, (BarDetectorTask::CallbackStatus) c.status);
        EXPECT_EQ (!running (Analyzers::AnalysisKind::beats), c.flagDown) << c.status;
        EXPECT_EQ (models.beats.getBeatTimings(), gridBefore) << c.status;

        flows.computeChords (0, false, "Best", true);
        jobs.chords ({}, (ChordEstimatorTask::CallbackStatus) c.status);
        EXPECT_EQ (!running (Analyzers::AnalysisKind::chords), c.flagDown) << c.status;
        EXPECT_EQ (models.chords.chords.getChild (0)[IDs::markerText].toString(), "D") << c.status;

        // The unknown status has left both flags up. They are lowered by hand so that each round,
        // and the checks after the loop, start with no analysis running.
        Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, false);
        Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::chords, false);
    }

    // A finished beat analysis with fewer than two beats changes nothing either.
    flows.computeBeats (0, false, true);
    // The vector holds a single beat at 0.5 s. The report itself is a successful one, so the flow
    // has to look at the number of beats and not only at the status.
    jobs.beats ({}, std::make_shared<std::vector<double>> (1, 0.5), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::beats));
    EXPECT_EQ (models.beats.getBeatTimings(), gridBefore);

    // The key needs two chords.
    juce::ValueTree one (IDs::Chords);
    one.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 0.0 }, { IDs::markerText, "E" } }), nullptr);
    models.chords.setChords (one, nullptr);
    const auto keyBefore = models.chords.realKey.get();
    // The unsuccessful reports above may have shown notices too. Emptying the record leaves only
    // the key analysis to account for the one counted below.
    context.dialogs.reset();
    ReanalysisFlows::reanalyseKey();
    EXPECT_EQ (models.chords.realKey.get(), keyBefore);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::key));

    // The user is told why nothing changed.
    const auto notices = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("fewer than two")) << notices[0].message;
}

TEST_F (ReanalysisFlowsTest, AnAnalysisThatFailsSaysSoButOneTheUserStoppedOrWhoseSongWentDoesNot)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    const auto gridBefore = models.beats.getBeatTimings();
    models.chords.setChords (chordMarkers ({ "D", "A" }), nullptr);
    models.sections.setSections (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0.0, 30.0, "A" }, { 30.0, 60.0, "B" } }), nullptr);

    enum class How
    {
        asReported, // the job reports the status by itself
        stopped,    // the user pressed the gauge's "X" first
        songGone,   // another song is shown when the job reports
    };

    struct Case
    {
        const char* analysis;
        int status;
        How how;
        // True when exactly one notice is expected; otherwise there must be none at all.
        bool told;
    };

    // The same status can go either way: a section run that reports 2 by itself is told to the
    // user, but not after an abort request or for a song that is no longer shown. Status 1 is the
    // successful report, which a missing song turns into a silent drop and a single beat into a
    // failure.
    const Case cases[] = {
        { "beats", 3, How::asReported, true },  { "beats", 2, How::asReported, true },
        { "beats", 2, How::stopped, false },    { "beats", 3, How::songGone, false },
        { "beats", 1, How::asReported, true }, // finished with one beat: no grid
        { "chords", 2, How::asReported, true }, { "chords", 2, How::stopped, false },
        { "chords", 2, How::songGone, false },  { "chords", 1, How::songGone, false },
        { "sections", 2, How::asReported, true }, { "sections", 2, How::stopped, false },
        { "sections", 1, How::songGone, false },
    };

    for (const auto& c : cases)
    {
        const juce::String analysis (c.analysis);
        SCOPED_TRACE (analysis + " " + juce::String (c.status) + " " + juce::String ((int) c.how));
        context.dialogs.reset();
        // A new task for every case, so that the abort request of a stopped run cannot silence the
        // cases after it.
        jobs.task = std::make_shared<ProgressMonitorTask> ("job");

        // Takes the first song's place in the songGone cases. It lives for one round only, so the
        // context has to point back at `song` before the round ends.
        SongDocument other { models.audio };
        if (analysis == "beats")
            flows.computeBeats (0, false, true);
        else if (analysis == "chords")
            flows.computeChords (0, false, "Best", true);
        else
            flows.computeSections (true);

        // The request is made before the report, so the flow finds it on the task when the
        // completion runs. The status is the same as in the cases that are told.
        if (c.how == How::stopped)
            jobs.task->requestAbort();
        if (c.how == How::songGone)
        {
            context.shownSong = &other;
            context.shownSongUndoManager = &other.getUndoManager();
        }

        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        // Beats come as one beat for status 1 and as none otherwise. Chords and sections come with
        // a full result every time, so only the status or the change of song can keep it out of
        // the models.
        if (analysis == "beats")
            jobs.beats ({}, std::make_shared<std::vector<double>> (c.status == 1 ? 1 : 0, 0.5), 0.0f,
                        (BarDetectorTask::CallbackStatus) c.status);
        else if (analysis == "chords")
            jobs.chords (chordMarkers ({ "C", "F", "G" }), (ChordEstimatorTask::CallbackStatus) c.status);
        else
            jobs.sections (hierarchy, (SectionLsdDetectTask::CallbackStatus) c.status);

        context.shownSong = &song;
        context.shownSongUndoManager = &song.getUndoManager();

        const auto notices = context.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), c.told ? 1u : 0u);
        if (c.told)
        {
            EXPECT_TRUE (notices[0].message.contains ("left as they were")) << notices[0].message;
        }

        EXPECT_EQ (models.beats.getBeatTimings(), gridBefore);
        EXPECT_EQ (models.chords.chords.getChild (0)[IDs::markerText].toString(), "D");
        EXPECT_EQ (models.sections.getNumSections(), 2);
        // The flags come down for every outcome, including the song that is gone. The next round
        // depends on it, since a section analysis is not started while another one is marked as
        // running.
        EXPECT_FALSE (running (Analyzers::AnalysisKind::beats));
        EXPECT_FALSE (running (Analyzers::AnalysisKind::chords));
        EXPECT_FALSE (running (Analyzers::AnalysisKind::sections));
    }
}

TEST_F (ReanalysisFlowsTest, ASecondSectionAnalysisWaitsForTheFirstAndTheAlgorithmChoosesTheJob)
{
    flows.computeSections (true);
    // Does nothing while the first run is on: no second job is launched, and the request is not
    // recorded either.
    flows.computeSections (true);
    EXPECT_EQ (jobs.sectionInputs.size(), 1u);
    EXPECT_EQ (jobs.sectionInputs[0].lsd.parameters.mergeSegments, 1);
    auto aborted = juce::ValueTree (IDs::Hierarchy);
    // An aborted report installs nothing but ends the run, which is what allows the next call to
    // launch a job.
    jobs.sections (aborted, SectionLsdDetectTask::CallbackStatus::aborted);

    // The setting is read at each launch. Algorithm 1 changes mergeSegments from 1 to 0, while
    // algorithm 2, used further down, is recognised by the number handed on in the inputs.
    flows.options.sectionAlgorithm = 1;
    flows.computeSections (true);
    EXPECT_EQ (jobs.sectionInputs.back().lsd.parameters.mergeSegments, 0);
    jobs.sections (aborted, SectionLsdDetectTask::CallbackStatus::aborted);

    // The labelled section job: its starts are snapped to the bars and the list becomes the song's.
    flows.computeBeats (0, false, true);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    flows.options.sectionAlgorithm = 2;
    flows.computeSections (true);
    EXPECT_EQ (jobs.sectionInputs.back().algorithm, 2);

    juce::ValueTree labelled (IDs::SectionTimings);
    // 10.1 and 10.2 fall on the same bar line. Snapping both to it would leave a section without
    // length, so they end up one beat apart, which is 0.5 s with the steady beats. All four
    // sections are still there afterwards.
    for (const auto start : { 0.0, 10.1, 10.2, 31.0 })
        labelled.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, start }, { IDs::markerText, "A" } }),
                              nullptr);
    jobs.sections (labelled, SectionLsdDetectTask::CallbackStatus::done);
    ASSERT_EQ (models.sections.getNumSections(), 4);
    const auto starts = [this] (int i) { return (double) models.sections.getSectionTimings().getChild (i)[IDs::startTime]; };
    EXPECT_DOUBLE_EQ (starts (0), 0.0);
    EXPECT_NEAR (starts (2) - starts (1), 0.5, 1e-6) << "two sections on one bar line are kept apart";
    EXPECT_EQ (lastStep(), "Analyze Sections");
}

// The labelled section job names no section in a song too short for it (or without a chromagram):
// that is no result to install over the song's sections, in the song or in a lane.
TEST_F (ReanalysisFlowsTest, ALabelledSectionAnalysisThatNamesNoSectionSaysSoAndKeepsTheSongsSections)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    models.sections.setSections (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0.0, 30.0, "A" }, { 30.0, 60.0, "B" } }), nullptr);
    // A copy is needed because the model hands out a handle on its own data. Without it, the
    // comparison below would hold the sections against themselves and could not fail.
    const auto sectionsBefore = models.sections.getSectionTimings().createCopy();
    flows.options.sectionAlgorithm = 2;

    for (const bool toNewLane : { false, true })
    {
        SCOPED_TRACE (toNewLane ? "to a new lane" : "to the song");
        context.dialogs.reset();
        flows.options.sectionsToNewTrack = toNewLane;
        flows.computeSections (true);
        ASSERT_EQ (jobs.sectionInputs.back().algorithm, 2);
        // The lane is added at the launch, before anything is known about the result. That is why
        // an empty result has to take it away again.
        ASSERT_EQ (tracks.tracks.size(), toNewLane ? 1u : 0u);

        // An empty list reported as done. The status alone would count as a success, so the flow
        // must look into the list and treat it like a failed run, notice included.
        juce::ValueTree none (IDs::SectionTimings);
        jobs.sections (none, SectionLsdDetectTask::CallbackStatus::done);

        EXPECT_TRUE (models.sections.getSectionTimings().isEquivalentTo (sectionsBefore));
        EXPECT_NE (lastStep(), "Analyze Sections");
        EXPECT_TRUE (tracks.tracks.empty()) << "an empty lane would show nothing as the analysis' result";
        EXPECT_FALSE (running (Analyzers::AnalysisKind::sections));

        const auto notices = context.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_TRUE (notices[0].message.contains ("left as they were")) << notices[0].message;
    }
}

// While a chord or section job runs, its gauge takes the edits of the song's lane away; a job that
// ends without changing the song must still hand the lanes back, or they stay greyed out.
TEST_F (ReanalysisFlowsTest, AChordOrSectionAnalysisThatChangesNothingGivesTheSongsLanesBack)
{
    // Records the flags sent to the work area. It is local to this test, so the context's pointer
    // to it is cleared at the end.
    lyrevale::test::RecordingSongServices services;
    services.numBeatEntries = 120;
    context.songDocumentServices = &services;
    // The song starts with all four of its analysis flags down. A computeChords or computeSections
    // that is still up in the last update would then not be left over from the song's own state.
    auto analyzers = song.getSongTree().getChildWithName (IDs::Analyzers);
    for (const auto& flag : { IDs::computeBeats, IDs::computeChords, IDs::computeSections, IDs::computeKey })
        analyzers.setProperty (flag, false, nullptr);

    struct Case
    {
        const char* what;
        int sectionAlgorithm; // -1: a chord analysis
        int status;
    };
    const Case cases[] = {
        { "chords failed", -1, 2 },
        { "sections failed", 0, 2 },
        { "no labelled section", 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only updates from this case count. An empty list after the report would mean that the
        // lanes were never handed back.
        services.trackFlags.clear();

        if (c.sectionAlgorithm < 0)
        {
            flows.computeChords (0, false, "Best", true);
            jobs.chords (juce::ValueTree (IDs::Chords), (ChordEstimatorTask::CallbackStatus) c.status);
        }
        else
        {
            flows.options.sectionAlgorithm = c.sectionAlgorithm;
            flows.computeSections (true);
            // The type of the tree follows the algorithm: the labelled job reports a flat list of
            // sections, the other one a hierarchy.
            juce::ValueTree none (c.sectionAlgorithm == 2 ? IDs::SectionTimings : IDs::Hierarchy);
            jobs.sections (none, (SectionLsdDetectTask::CallbackStatus) c.status);
        }

        ASSERT_FALSE (services.trackFlags.empty()) << "the work area is not told that the lanes take edits again";
        // An update sent at the launch may still show the lanes as taken, so the last one decides.
        const auto& flags = services.trackFlags.back();
        EXPECT_FALSE (flags.computeChords);
        EXPECT_FALSE (flags.computeSections);
        EXPECT_TRUE (flags.gridReady);
    }

    context.songDocumentServices = nullptr;
}

TEST_F (ReanalysisFlowsTest, ABeatAnalysisSentToANewLaneShowsItThereAndStillReplacesTheSongsGrid)
{
    // The second argument asks for a new lane. It is added at once and not with the result, so
    // that it can show the progress of the job.
    flows.computeBeats (0, true, true);
    ASSERT_EQ (tracks.tracks.size(), 1u);
    EXPECT_EQ (tracks.titles[0], "bars");
    auto lane = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks[0]);
    ASSERT_NE (lane, nullptr);
    EXPECT_NE (dynamic_cast<BarTrack*> (lane->getComponent()), nullptr);
    EXPECT_EQ (jobs.jobNames.back(), lane->getJobName()) << "the job reports to the lane's gauge";

    // A fresh lane starts from one 4/4 signature at 0 s.
    const auto signatures = lane->getTimeSignatureModel().getTimeSignatures();
    ASSERT_EQ (signatures.size(), 1u);
    EXPECT_EQ (signatures[0].numerator, 4);
    EXPECT_EQ (signatures[0].startTime, 0.0);

    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_GT (models.beats.getBeatTimings()->bars.size(), 20u);
    EXPECT_EQ (tracks.tracks.size(), 1u) << "a finished run keeps its lane";
    EXPECT_LE (lane->getBeatsModel().getBeatTimings()->bars.size(), 1u) << "the lane stays empty";

    // A failed run takes its lane away; the lane lives until its job has reported.
    flows.computeBeats (0, true, true);
    ASSERT_EQ (tracks.tracks.size(), 2u);
    std::weak_ptr<ExtraMarkerTrack> second = tracks.tracks[1];
    // Takes the host's reference away for a moment to show who else owns the lane. The stored
    // completion does, so the weak pointer can still be locked and the lane handed back for the
    // aborted report to remove.
    tracks.tracks.pop_back();
    EXPECT_FALSE (second.expired()) << "held by the job's completion";
    tracks.tracks.push_back (second.lock());
    jobs.beats ({}, nullptr, 0.0f, BarDetectorTask::CallbackStatus::aborted);
    EXPECT_EQ (tracks.tracks.size(), 1u);
    // The completion kept by the fake jobs was the last owner. Dropping it destroys the lane, so
    // neither the flows nor the host may hold on to it.
    jobs.beats = nullptr;
    EXPECT_TRUE (second.expired());
}

TEST_F (ReanalysisFlowsTest, ChordsSentToANewLaneLeaveTheSongsChordsKeyAndTranspositionAlone)
{
    // The song gets chords, a key and a transposition of its own, the three things that a chord
    // result meant for the song would replace or reset.
    models.chords.setChords (chordMarkers ({ "D", "A" }), nullptr);
    models.chords.changeKey ("E", false, false, nullptr);
    models.chords.setPitchTranspose (3, nullptr);
    const auto songChords = models.chords.chords.createCopy();

    flows.computeChords (0, true, "Best", true);
    ASSERT_EQ (tracks.tracks.size(), 1u);
    auto* lane = dynamic_cast<ChordReferenceMarkerTrack*> (tracks.tracks.front().get());
    ASSERT_NE (lane, nullptr);
    jobs.chords (chordMarkers ({ "C", "F", "G" }), ChordEstimatorTask::CallbackStatus::found);

    EXPECT_EQ (lane->getChordsModel().chords.getNumChildren(), 16) << "the lane shows the chords found";
    EXPECT_TRUE (models.chords.chords.isEquivalentTo (songChords));
    EXPECT_EQ (models.chords.realKey.get(), "E");
    EXPECT_EQ (models.chords.getActivePitchTranspose(), 3);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::chords));

    // One undo takes the lane's chords back.
    EXPECT_EQ (lastStep(), "Analyze Chords");
    // The lane's chords are recorded in the song's undo manager. The step is called "Analyze
    // Chords" and not "Analyze Key", because no key is derived from chords that go into a lane.
    song.getUndoManager().undo();
    EXPECT_EQ (lane->getChordsModel().chords.getNumChildren(), 0);
    EXPECT_EQ (models.chords.realKey.get(), "E");
}

TEST_F (ReanalysisFlowsTest, ASectionHierarchySentToANewLaneShowsItsMainLevelThereAndLeavesTheSongsSectionsAlone)
{
    models.sections.setSections (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0.0, 30.0, "A" }, { 30.0, 60.0, "B" } }), nullptr);
    const auto songSections = models.sections.getSectionTimings().createCopy();

    flows.options.sectionsToNewTrack = true;
    flows.computeSections (true);
    ASSERT_EQ (tracks.tracks.size(), 1u);
    EXPECT_EQ (tracks.titles[0], "sections");
    auto lane = std::dynamic_pointer_cast<ExtraSectionMarkerTrack> (tracks.tracks[0]);
    ASSERT_NE (lane, nullptr);
    EXPECT_EQ (jobs.jobNames.back(), lane->getJobName()) << "the job reports to the lane's gauge";

    auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    EXPECT_FALSE (running (Analyzers::AnalysisKind::sections));
    EXPECT_GT (lane->getSectionTimings().getNumChildren(), 1) << "the lane shows the sections found";
    EXPECT_TRUE (models.sections.getSectionTimings().isEquivalentTo (songSections));
    EXPECT_EQ (tracks.tracks.size(), 1u);
    // Differs from a chord analysis sent to a lane, which does make an undo step.
    EXPECT_FALSE (song.getUndoManager().canUndo()) << "the lane is no part of the song's history";
    flows.options.sectionsToNewTrack = false;

    // What the lane shows, in both themes.
    auto* shownLane = dynamic_cast<MarkerTrack*> (lane->getComponent());
    ASSERT_NE (shownLane, nullptr);
    EXPECT_EQ (shownLane->getNumMarkers(), lane->getSectionTimings().getNumChildren());
    // Brings the whole minute into view, so that the pictures show every section of the lane.
    models.viewArea.setVisibleRange ({ 0.0, 60.0 });
    AppLookAndFeel lookAndFeel;
    // Installed for all components while the pictures are taken. The object is local to this test,
    // so the default is set back to null before it goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            tracks.lanes.sendLookAndFeelChange();
            // Handles what the theme change has posted, so that the snapshot shows the lane in its
            // new colours.
            lyrevale::test::drainPostedMessages();
            const auto image = tracks.lanes.createComponentSnapshot (tracks.lanes.getLocalBounds());
            lyrevale::test::savePng (image, "Section Reference Lane - " + juce::String (themeName) + ".png");
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (ReanalysisFlowsTest, AKeyAnalysedAgainCountsAsDoneSoTheNextOpeningKeepsTheKey)
{
    lyrevale::test::TemporaryFolder folder;
    ASSERT_TRUE (song.createNewSong (folder.getFile().getChildFile ("song.wav")).wasOk());
    models.chords.setChords (chordMarkers ({ "C", "F", "G" }), nullptr);

    struct Case
    {
        const char* how;
        std::function<void()> analyse;
        bool done;
    };

    // computeKey stays up as long as the song's key is still to be analysed. Only an analysis that
    // sets the song's key takes it down: chords in a lane yield no key, and a key chosen by hand
    // is not an analysis.
    const Case cases[] = {
        { "Re-Analyze Key", [] { ReanalysisFlows::reanalyseKey(); }, true },
        { "chords analysed again",
          [this]
          {
              flows.computeChords (0, false, "Best", true);
              jobs.chords (chordMarkers ({ "D", "G", "A" }), ChordEstimatorTask::CallbackStatus::found);
          },
          true },
        { "chords sent to a new lane",
          [this]
          {
              flows.computeChords (0, true, "Best", true);
              jobs.chords (chordMarkers ({ "D", "G", "A" }), ChordEstimatorTask::CallbackStatus::found);
          },
          false },
        { "a key the user chose", [this] { models.chords.changeKey ("E", false, false, nullptr); }, false },
    };

    for (const auto& c : cases)
    {
        // Raised again for each case, because the first two take it down.
        song.computeKey = true;
        c.analyse();
        EXPECT_EQ (!(bool) song.computeKey.get(), c.done) << c.how;
    }
}

TEST_F (ReanalysisFlowsTest, AResultForASongThatWasClosedMeanwhileIsDropped)
{
    const auto gridBefore = models.beats.getBeatTimings();
    flows.computeBeats (0, true, true);

    SongDocument other { models.audio };
    context.shownSong = &other;
    context.shownSongUndoManager = &other.getUndoManager();
    // The result is a good one, so the change of song is the only reason to drop it. The lane that
    // was added at the launch goes with it, and the flag still comes down.
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_EQ (models.beats.getBeatTimings(), gridBefore);
    EXPECT_TRUE (tracks.tracks.empty());
    EXPECT_FALSE (running (Analyzers::AnalysisKind::beats));
    // `other` ends with this test, so the context must stop pointing at it first.
    context.shownSong = &song;
    context.shownSongUndoManager = &song.getUndoManager();
}

//==============================================================================
namespace
{
/** A beat job that works until it is told to stop or to finish, then reports like the real one. */
class FakeBeatJob : public JobWithTaskMonitoring
{
public:
    FakeBeatJob (const std::string& name, BarDetectorJob::Completion doneToUse, std::atomic<bool>& finishFlag)
        : JobWithTaskMonitoring (name), done (std::move (doneToUse)), finish (finishFlag)
    {
    }

    // Runs on the pool's thread and looks at both flags every 2 ms. The completion changes models
    // and lanes, so it is posted to the message thread, after the task has been ended. The message
    // carries its own copy of it, because the job may be deleted before the message is handled.
    JobStatus runJob() override
    {
        setProgress (0.25);
        while (!shouldAbort() && !finish.load())
            juce::Thread::sleep (2);

        // shouldAbort is asked once more after the loop, so an abort wins when both requests have
        // arrived.
        const auto status = shouldAbort() ? BarDetectorTask::CallbackStatus::aborted
                                          : BarDetectorTask::CallbackStatus::finished;
        finishTask();
        juce::MessageManager::callAsync ([status, done = done]
                                         { done ({}, std::make_shared<std::vector<double>>(), 0.0f, status); });
        return jobHasFinished;
    }

private:
    BarDetectorJob::Completion done;
    // Only a reference, polled from the pool's thread: the flag must outlive the job. It is atomic
    // because the test changes it from the message thread.
    std::atomic<bool>& finish;
};

/** Pixels of two images of the same size that differ, in an area. */
int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}
} // namespace

TEST_F (ReanalysisFlowsTest, TheLanesGaugeShowsWhileTheJobRunsAndItsXStopsIt)
{
    // Declared ahead of the flows, so that it outlives them. With its single thread the jobs run
    // one after the other.
    ProgressMonitoredThreadPool pool (1);
    context.jobPool = &pool;
    std::atomic<bool> finish { false };

    ReanalysisFlows::JobLaunchers onPool;
    // Only beats can be launched here; the two other launchers stay empty, so these flows must not
    // be asked for chords or sections. The job works until `finish` is set or its task is aborted.
    onPool.beats = [&pool, &finish] (std::shared_ptr<const std::vector<double>>, int, const std::string& name,
                                     BarDetectorJob::Completion done)
    { return pool.addJob (new FakeBeatJob (name, std::move (done), finish), true); };
    ReanalysisFlows poolFlows (onPool);
    poolFlows.setReferenceTrackHost (&tracks);

    // The gauge's place on the lane, 250 by 25 pixels at (1, 2), and the right half of the
    // 600-pixel lane, which it must leave alone.
    const auto gaugeArea = juce::Rectangle<int> (1, 2, 250, 25);
    const auto restArea = juce::Rectangle<int> (300, 0, 300, 40);

    // A run that finishes: the gauge sits on the lane while the job works and goes when it ends.
    poolFlows.computeBeats (0, true, true);
    ASSERT_EQ (tracks.tracks.size(), 1u);
    auto lane = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks[0]);
    ASSERT_NE (lane->getGauge(), nullptr);
    EXPECT_EQ (lane->getGauge()->getParentComponent(), lane->getComponent());
    EXPECT_TRUE (lane->getGauge()->getAbortButton().isVisible());

    // Taken while `finish` is still false, so the job cannot have ended and the gauge is sure to
    // be in the picture.
    const auto during = tracks.lanes.createComponentSnapshot (tracks.lanes.getLocalBounds());
    finish = true;
    // Two waits, because the gauge and the flag go separately: the job ends its task first and
    // then posts its report as a message of its own.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return lane->getGauge() == nullptr; }, 10000));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([] { return !running (Analyzers::AnalysisKind::beats); }, 10000));
    const auto after = tracks.lanes.createComponentSnapshot (tracks.lanes.getLocalBounds());
    lyrevale::test::savePng (during, "ReferenceLaneGauge-During.png");
    lyrevale::test::savePng (after, "ReferenceLaneGauge-After.png");
    // At least a quarter of the area has to change: 250 x 25 / 4 gives 1562 pixels in whole
    // numbers. This shows that something of the gauge's size was painted without fixing its exact
    // look.
    EXPECT_GT (countDifferences (during, after, gaugeArea), gaugeArea.getWidth() * gaugeArea.getHeight() / 4);
    EXPECT_EQ (countDifferences (during, after, restArea), 0) << "the rest of the lane is unchanged";
    EXPECT_EQ (tracks.tracks.size(), 1u);

    // A run stopped with the gauge's "X": the job ends, its lane goes and the flag comes down.
    finish = false;
    // `finish` had to be lowered before this launch, or the job would end by itself and not
    // through the button.
    poolFlows.computeBeats (0, true, true);
    ASSERT_EQ (tracks.tracks.size(), 2u);
    auto stopped = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks[1]);
    ASSERT_NE (stopped->getGauge(), nullptr);
    // Kept apart from the gauge, which may be gone by the time the task is checked.
    const auto task = stopped->getGauge()->getTask();
    // triggerClick only posts the click, so the messages have to be handled before the task can
    // show the abort.
    stopped->getGauge()->getAbortButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (task->isAborted());
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([] { return !running (Analyzers::AnalysisKind::beats); }, 10000));
    EXPECT_EQ (tracks.tracks.size(), 1u);
    EXPECT_EQ (tracks.tracks[0], lane);

    stopped.reset();
    // A job that is still running would read `finish`, which is destroyed before the pool. The
    // test therefore waits until the pool has no task left.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&pool] { return pool.getTasks().empty(); }, 10000));

    // The lanes listen to the pool, so they go first.
    lane.reset();
    tracks.tracks.clear();
    context.jobPool = nullptr;
}

//==============================================================================
TEST_F (ReanalysisFlowsTest, ABeatsFileBecomesABarLaneBesideTheSongsGrid)
{
    lyrevale::test::TemporaryFolder folder;
    // Each line holds a time and the beat's number within its bar. The number returns to 1 at 0.5,
    // 2.5 and 4.0 s, so the first bar has four beats and the second three.
    const auto file = folder.write ("song.beats", "0.5 1\n1.0 2\n1.5 3\n2.0 4\n2.5 1\n3.0 2\n3.5 3\n4.0 1\n");
    const auto gridBefore = models.beats.getBeatTimings();

    ASSERT_TRUE (AnnotationImport::importBeatsFile (file, tracks).wasOk());
    ASSERT_EQ (tracks.tracks.size(), 1u);
    EXPECT_EQ (tracks.titles[0], "bars");
    auto lane = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks[0]);
    ASSERT_NE (lane, nullptr);

    std::vector<float> downbeats;
    for (const auto& entry : lane->getBeatsModel().getBeatTimings()->bars)
        downbeats.push_back (entry.time);
    // These times are exact as floats, so they can be looked up by equality. The lane may hold
    // further bar lines beside them.
    for (const auto t : { 0.5f, 2.5f, 4.0f })
        EXPECT_NE (std::find (downbeats.begin(), downbeats.end(), t), downbeats.end()) << t;
    EXPECT_EQ (lane->getBeatsModel().getStateForSaving()[IDs::BeatsFilename].toString(),
               file.getFullPathName());
    EXPECT_EQ (models.beats.getBeatTimings(), gridBefore) << "the song's grid is not touched";

    // The numbered beats bring their own signatures: 4/4, then 3/4 from the downbeat at 2.5 s.
    const auto signatures = lane->getTimeSignatureModel().getTimeSignatures();
    ASSERT_EQ (signatures.size(), 2u);
    EXPECT_EQ (signatures[0].numerator, 4);
    EXPECT_EQ (signatures[1].numerator, 3);
    EXPECT_NEAR (signatures[1].startTime, 2.5, 1e-6);

    // Files that give no lane: no beats, a bad line.
    EXPECT_TRUE (AnnotationImport::importBeatsFile (folder.write ("empty.beats", "\n\n"), tracks).failed());
    const auto bad = AnnotationImport::importBeatsFile (folder.write ("bad.beats", "0.5\n0.4\n"), tracks);
    EXPECT_EQ (bad.getErrorMessage(), "bad.beats, Line 2: the beat is not later than the beat on the line above.");
    EXPECT_EQ (tracks.tracks.size(), 1u);

    // Beats that all lie after the one-minute song would give a lane without a bar line in the song.
    for (const auto* text : { "60 1\n60.5 2\n61 1\n61.5 2\n62 1\n", "70\n71\n72\n73\n74\n75\n76\n77\n78\n" })
        EXPECT_EQ (AnnotationImport::importBeatsFile (folder.write ("after.beats", text), tracks).getErrorMessage(),
                   juce::String ("after.beats: the file holds no beats before the end of the song."))
            << text;
    // A beat at exactly 60 s already counts as after the song. The refusal is the same for
    // numbered and for bare beats, and it comes without leaving a lane behind.
    EXPECT_EQ (tracks.tracks.size(), 1u);
}

// The song's own beats, exported as the bar ruler's menu does, come back as a lane with the song's bar
// lines: the export starts with the beats before the song (at negative times, numbered 0).
TEST_F (ReanalysisFlowsTest, TheSongsOwnBeatsExportImportsAsALaneOfItsBars)
{
    flows.computeBeats (0, false, true);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([] { return !running (Analyzers::AnalysisKind::beats); }, 10000));

    const auto lines = models.beats.getBarGridLines();
    ASSERT_NE (lines.times, nullptr);
    // Makes sure that the export really contains beats before 0 s. Without them, the test would
    // pass without trying the case it is meant for.
    ASSERT_LT (lines.times->front(), 0.0);
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder.write ("song.beats", BeatTimesExport::formatBeatTimes (*lines.times, lines.beatNumbers.get()));

    const auto result = AnnotationImport::importBeatsFile (file, tracks);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    auto lane = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks.at (0));
    ASSERT_NE (lane, nullptr);

    std::vector<float> songBars, laneBars;
    for (const auto& bar : models.beats.getBeatTimings()->bars)
        songBars.push_back (bar.time);
    for (const auto& bar : lane->getBeatsModel().getBeatTimings()->bars)
        laneBars.push_back (bar.time);
    // The counts have to match before one index can run through both lists. The tolerance of a
    // millisecond allows for times that were written out as text and read back.
    ASSERT_EQ (laneBars.size(), songBars.size());
    for (size_t i = 0; i < songBars.size(); ++i)
        EXPECT_NEAR (laneBars[i], songBars[i], 1.0e-3) << "bar line " << i;
}

// The bar lane of a beats file edits through the song's undo manager; once the lane is removed, its
// steps in the song's history change nothing and the user's own steps stay undoable around them.
TEST_F (ReanalysisFlowsTest, UndoingEditsOfARemovedBarLaneChangesNothing)
{
    lyrevale::test::TemporaryFolder folder;
    auto& undo = song.getUndoManager();
    // From here on the history holds only the steps made by this test, so they can be counted.
    undo.clearUndoHistory();

    undo.beginNewTransaction ("Rename Song");
    auto songTree = song.getSongTree();
    songTree.setProperty (IDs::songName, "Edited", &undo);

    ASSERT_TRUE (
        AnnotationImport::importBeatsFile (folder.write ("song.beats", "0.5 1\n1 2\n1.5 1\n2 2\n2.5 1\n3 2\n3.5 1\n"),
                                           tracks)
            .wasOk());
    auto lane = std::dynamic_pointer_cast<BarReferenceMarkerTrack> (tracks.tracks.at (0));
    ASSERT_NE (lane, nullptr);
    // A reference into the lane, which must not be used once the lane is released below. The
    // checks after that point look only at the song and its history.
    auto& laneBeats = lane->getBeatsModel();
    const auto barsBefore = laneBeats.getBeatTimings()->bars.size();

    // A bar line put in, then a block of bar lines moved, as the lane's menu and mouse do.
    undo.beginNewTransaction ("Insert bar");
    ASSERT_GT (laneBeats.insertBarLineAt (1.2f, &undo, true), 0);
    undo.beginNewTransaction ("Move bars");
    // The selection names bar lines by index. The checks below follow the one at index 3 and
    // compare its time before and after the move.
    BeatsDataModel::BarSelection selection { 3, 4 };
    const auto movedFrom = laneBeats.getBeatTimings()->bars.at (3).time;
    laneBeats.repositionSelectedBars (selection, 1.6, false, &undo, true);
    undo.beginNewTransaction();
    ASSERT_EQ (laneBeats.getBeatTimings()->bars.size(), barsBefore + 1);
    ASSERT_NE (laneBeats.getBeatTimings()->bars.at (3).time, movedFrom);
    ASSERT_EQ (undo.getUndoDescriptions().size(), 3) << "the song's step and the lane's two";

    const auto songGrid = models.beats.getBeatTimings();
    // The host and this test both let go of the lane here, while its two steps remain in the
    // song's undo history.
    tracks.removeReferenceTrack (lane);
    lane.reset();

    // The two steps must still report success although there is nothing left to change. JUCE's
    // UndoManager clears its whole history when an action fails to undo, and the user's rename
    // would be lost with it.
    for (int step = 0; step < 2; ++step)
        ASSERT_TRUE (undo.undo());
    EXPECT_EQ (models.beats.getBeatTimings(), songGrid) << "the song's grid is not touched";
    ASSERT_EQ (lastStep(), "Rename Song") << "the history is kept";
    ASSERT_TRUE (undo.undo());
    EXPECT_NE (song.getSongTree()[IDs::songName].toString(), "Edited");
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE (undo.redo());
    EXPECT_EQ (song.getSongTree()[IDs::songName].toString(), "Edited");
}

//==============================================================================
TEST_F (ReanalysisFlowsTest, ALabelFileBecomesOneUndoStepOfItsOwnOrIsRefusedLeavingTheSongAsItWas)
{
    lyrevale::test::TemporaryFolder folder;
    auto& undo = song.getUndoManager();

    // The user's own last edit, which no import may join or take away.
    undo.beginNewTransaction ("Rename Song");
    auto songTree = song.getSongTree();
    songTree.setProperty (IDs::songName, "Edited", &undo);
    // Remembered instead of assumed, since the rename may already count as a change. The imports,
    // refused or accepted, have to leave the answer as it is.
    const auto changedBefore = song.hasChangedSinceSaved();

    // Writes the bytes as they are, which the two files that are not valid UTF-8 need.
    const auto bytesFile = [&folder] (const char* name, const void* data, size_t size)
    {
        const auto file = folder.getFile().getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };
    // Neither array is valid UTF-8: the first starts with a lone 0x89, and the second has a 0xe9
    // without the bytes that would have to follow it. The second is a string literal, so its
    // closing zero byte is left out when it is written.
    const unsigned char png[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    const char latin1[] = "0 1 Caf\xe9\n";

    struct Refused
    {
        juce::File file;
        juce::String message;
    };
    // The extension chooses the kind of list: the message speaks of chords for .lab and of
    // sections for .sec. Lines with two times but no label count as holding nothing. A bad line is
    // reported with its number, counted from 1.
    const Refused refused[] = {
        { folder.write ("empty.lab", ""), "empty.lab: the file holds no chords." },
        { folder.write ("blank.lab", "\r\n \r\n\r\n"), "blank.lab: the file holds no chords." },
        { folder.write ("unlabelled.lab", "0 1\n1 2\n"), "unlabelled.lab: the file holds no chords." },
        { folder.write ("empty.sec", "\n"), "empty.sec: the file holds no sections." },
        { bytesFile ("picture.lab", png, sizeof (png)), "picture.lab, Line 1: the text is not UTF-8." },
        { bytesFile ("latin.lab", latin1, sizeof (latin1) - 1), "latin.lab, Line 1: the text is not UTF-8." },
        { folder.write ("backwards.lab", "0 1 C\n2 1 G\n"),
          "backwards.lab, Line 2: the marker ends before it starts." },
        { folder.write ("words.lab", "start end label\n"),
          "words.lab, Line 1: the start time \"start\" is not a number." },
        { folder.write ("negative.lab", "-1 1 C\n"),
          "negative.lab, Line 1: the start time \"-1\" is not a time in the song." },
    };
    for (const auto& c : refused)
    {
        const auto result = AnnotationImport::importChordLabFile (c.file, tracks);
        EXPECT_TRUE (result.failed()) << c.file.getFileName();
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_TRUE (tracks.tracks.empty()) << c.file.getFileName() << ": no lane";
        EXPECT_EQ (lastStep(), "Rename Song") << c.file.getFileName();
        // Nothing to redo means that the refusal did not record something first and then take it
        // back. The song's history has not been touched at all.
        EXPECT_FALSE (undo.canRedo());
    }
    EXPECT_EQ (song.hasChangedSinceSaved(), changedBefore);

    // A byte-order mark, Windows line ends and trailing blank lines are read; the lane is one step.
    const auto good =
        folder.write ("song.lab", juce::String::fromUTF8 ("\xef\xbb\xbf") + "0 2 C:maj\r\n2 4 G\r\n4 6 G\r\n\r\n\r\n");
    ASSERT_TRUE (AnnotationImport::importChordLabFile (good, tracks).wasOk());
    ASSERT_EQ (tracks.tracks.size(), 1u);
    EXPECT_EQ (tracks.titles[0], "chords");
    auto chordLane = std::dynamic_pointer_cast<ChordReferenceMarkerTrack> (tracks.tracks[0]);
    ASSERT_NE (chordLane, nullptr);
    const auto imported = chordLane->getChordsModel().chords.createCopy();
    // Three lines give two chords, because the second G follows directly on the first and is
    // joined to it.
    EXPECT_EQ (imported.getNumChildren(), 2);
    EXPECT_EQ (imported.getChild (1)[IDs::markerText].toString(), "G");
    EXPECT_EQ (lastStep(), "Import Chords");
    EXPECT_EQ (song.hasChangedSinceSaved(), changedBefore) << "the lane is not part of the song";

    undo.undo();
    EXPECT_EQ (song.getSongTree()[IDs::songName].toString(), "Edited") << "undoing the import keeps the user's edit";
    EXPECT_EQ (lastStep(), "Rename Song");
    undo.redo();
    EXPECT_TRUE (chordLane->getChordsModel().chords.isEquivalentTo (imported));

    const auto sections = folder.write ("song.sec", "0\t10\tIntro\r\n10\t20\tVerse\r\n");
    // The same call takes section files too, going by the .sec extension. An imported section lane
    // is an undo step, unlike one that comes from an analysis.
    ASSERT_TRUE (AnnotationImport::importChordLabFile (sections, tracks).wasOk());
    ASSERT_EQ (tracks.tracks.size(), 2u);
    EXPECT_EQ (tracks.titles[1], "sections");
    EXPECT_EQ (lastStep(), "Import Sections");
    undo.undo();
    EXPECT_EQ (lastStep(), "Import Chords");
    EXPECT_TRUE (chordLane->getChordsModel().chords.isEquivalentTo (imported)) << "the steps stay apart";
}

// Label files made for a longer cut of the song (or another song) run past the song's end: the lane
// shows what lies within the song, and a file with nothing there is refused.
TEST_F (ReanalysisFlowsTest, ALabelFileIsCutAtTheSongsEnd)
{
    lyrevale::test::TemporaryFolder folder;
    const auto spans = [] (const juce::ValueTree& list)
    {
        std::vector<std::tuple<double, double, juce::String>> found;
        for (const auto& marker : list)
            found.emplace_back ((double) marker[IDs::startTime], (double) marker[IDs::endTime],
                                marker[IDs::markerText].toString());
        return found;
    };
    using Spans = std::vector<std::tuple<double, double, juce::String>>;

    // The song ends at 60 s: D, from 50 to 70, is cut to end at 60, and E, which starts at 70, is
    // left out.
    ASSERT_TRUE (
        AnnotationImport::importChordLabFile (folder.write ("long.lab", "0 30 C\n30 50 G\n50 70 D\n70 90 E\n"), tracks)
            .wasOk());
    auto chords = std::dynamic_pointer_cast<ChordReferenceMarkerTrack> (tracks.tracks.back());
    ASSERT_NE (chords, nullptr);
    EXPECT_EQ (spans (chords->getChordsModel().chords), (Spans { { 0, 30, "C" }, { 30, 50, "G" }, { 50, 60, "D" } }));

    // Sections are cut in the same way: Verse ends at 60 instead of 70, and Outro, from 75, is
    // left out.
    ASSERT_TRUE (AnnotationImport::importChordLabFile (
                     folder.write ("long.sec", "0\t40\tIntro\n40\t70\tVerse\n75\t90\tOutro\n"), tracks)
                     .wasOk());
    auto sections = std::dynamic_pointer_cast<ExtraSectionMarkerTrack> (tracks.tracks.back());
    ASSERT_NE (sections, nullptr);
    EXPECT_EQ (spans (sections->getSectionTimings()), (Spans { { 0, 40, "Intro" }, { 40, 60, "Verse" } }));

    const auto lanes = tracks.tracks.size();
    // Both files get the same text below, whose first marker starts at exactly 60 s. That is
    // already outside the song, so nothing is left to show, and only the wording differs with the
    // extension.
    const std::pair<const char*, const char*> refused[] {
        { "after.lab", "after.lab: the file holds no chords before the end of the song." },
        { "after.sec", "after.sec: the file holds no sections before the end of the song." },
    };
    for (const auto& [name, message] : refused)
        EXPECT_EQ (AnnotationImport::importChordLabFile (folder.write (name, "60 80 A\n80 90 B\n"), tracks)
                       .getErrorMessage(),
                   juce::String (message));
    EXPECT_EQ (tracks.tracks.size(), lanes);
}

// A drag records its moves into one undo step that stays open until the mouse is released: results
// that come meanwhile wait for the release and then make their own steps after the drag's.
TEST_F (ReanalysisFlowsTest, ResultsThatComeDuringADragWaitForItsEndSoTheDragStaysOneStep)
{
    auto& undo = song.getUndoManager();
    models.sections.setSections (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0.0, 30.0, "A" }, { 30.0, 60.0, "B" } }), nullptr);
    // Leaves an empty history, so that the list of descriptions compared below holds this test's
    // steps and no others.
    undo.clearUndoHistory();
    const auto edgeTime = [this] { return (double) models.sections.getSectionTimings().getChild (1)[IDs::startTime]; };
    // The edge is stored twice, as the end of the first section and the start of the second, so
    // both are written. Neither opens a step: they go into the one that is already open.
    const auto moveEdge = [this, &undo] (double time)
    {
        models.sections.getSectionTimings().getChild (0).setProperty (IDs::endTime, time, &undo);
        models.sections.getSectionTimings().getChild (1).setProperty (IDs::startTime, time, &undo);
    };

    flows.computeBeats (0, false, true);
    flows.computeChords (0, false, "Best", true);
    flows.computeSections (true);

    // The edge between the sections pressed and moved; the jobs report while the mouse is down.
    context.userDragging = true;
    // Opened without a name, which is why the joined descriptions below end in an empty entry.
    undo.beginNewTransaction();
    moveEdge (26.0);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    jobs.chords (chordMarkers ({ "C", "F", "G" }), ChordEstimatorTask::CallbackStatus::found);
    auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    EXPECT_EQ (models.chords.chords.getNumChildren(), 0) << "nothing goes in while the drag goes on";
    EXPECT_EQ (models.sections.getNumSections(), 2);

    // A second move after the reports. Had one of the results opened a step in the meantime, this
    // move would be recorded there, and one undo could no longer take back the whole drag.
    moveEdge (22.0);
    // Closes the drag's step before the drag is declared over, so that the waiting results cannot
    // add to it.
    undo.beginNewTransaction();
    context.userDragging = false;

    // Clearing userDragging does not apply the results by itself; they go in while messages are
    // handled. A flag comes down only with its result, so all three being down means that nothing
    // is still waiting.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [] { return !running (Analyzers::AnalysisKind::beats) && !running (Analyzers::AnalysisKind::chords) &&
                    !running (Analyzers::AnalysisKind::sections); },
        10000));
    EXPECT_EQ (models.chords.chords.getNumChildren(), 16);
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "), "Analyze Sections | Analyze Key | Analyze Beats | ")
        << "latest first, the drag's step last";

    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE (undo.undo());
    EXPECT_EQ (models.sections.getNumSections(), 2);
    EXPECT_DOUBLE_EQ (edgeTime(), 22.0) << "undoing the results leaves the whole drag";
    ASSERT_TRUE (undo.undo());
    EXPECT_DOUBLE_EQ (edgeTime(), 30.0) << "one undo takes back the whole drag";
}

// The control bar's key choice records into the step that is open: a result's step ends with the
// result, so that undoing the key never takes the analysis back with it.
TEST_F (ReanalysisFlowsTest, AKeyChosenAfterAResultIsUndoneWithoutTheResult)
{
    auto& undo = song.getUndoManager();
    // Collects what the analyses and the key choice can change: the sections, the key and the bar
    // times. Everything is copied, so a later undo cannot alter a snapshot that was taken before
    // it.
    const auto content = [this]
    {
        juce::ValueTree shown ("Content");
        shown.appendChild (models.sections.getSectionTimings().createCopy(), nullptr);
        shown.setProperty ("key", models.chords.realKey.get(), nullptr);
        for (const auto& bar : models.beats.getBeatTimings()->bars)
            shown.appendChild (juce::ValueTree ("Bar", { { "time", bar.time } }), nullptr);
        return shown;
    };

    struct Analysis
    {
        const char* stepName;
        std::function<void()> runAndReport;
    };
    const Analysis analyses[] = {
        { "Analyze Beats",
          [this]
          {
              flows.computeBeats (0, false, true);
              jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
          } },
        { "Analyze Sections",
          [this]
          {
              flows.computeSections (true);
              auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
              jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
          } },
    };

    // A failed ASSERT leaves only this function, so the loop below still goes on to the next
    // analysis.
    const auto chooseKeyAfter = [&] (const Analysis& analysis)
    {
        SCOPED_TRACE (analysis.stepName);
        // Brings the models back to the same start for each analysis: a fresh song, no sections
        // and the key C. The history is cleared last, so none of this can be undone.
        models.startOneMinuteSongIn44();
        models.sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
        models.chords.changeKey ("C", false, false, nullptr);
        undo.clearUndoHistory();
        const auto before = content();

        analysis.runAndReport();
        ASSERT_EQ (lastStep(), analysis.stepName);
        const auto analysed = content();
        ASSERT_FALSE (analysed.isEquivalentTo (before));

        // No new transaction is opened first, so the key goes into whatever step is open. If the
        // analysis had left its own step open, the first undo would take the result back together
        // with the key.
        models.chords.changeKey ("E", true, false, &undo);
        const auto edited = content();
        ASSERT_FALSE (edited.isEquivalentTo (analysed));

        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (content().isEquivalentTo (analysed)) << "the first undo takes back the key only";
        EXPECT_EQ (lastStep(), analysis.stepName);
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (content().isEquivalentTo (before));
        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (content().isEquivalentTo (edited));
    };

    for (const auto& analysis : analyses)
        chooseKeyAfter (analysis);
}

// An imported label file is a step of its own in both directions: the key chosen on the control bar
// right after it is undone alone.
TEST_F (ReanalysisFlowsTest, AKeyChosenAfterAnImportIsUndoneWithoutTheImport)
{
    lyrevale::test::TemporaryFolder folder;
    auto& undo = song.getUndoManager();

    struct Import
    {
        const char* fileName;
        const char* text;
        const char* stepName;
    };
    const Import imports[] = {
        { "song.lab", "0 2 C\n2 4 G\n", "Import Chords" },
        { "song.sec", "0\t10\tIntro\n10\t20\tVerse\n", "Import Sections" },
    };

    // Looks the lane up by index, since the lanes of earlier imports stay in the list. A lane of
    // any other kind gives an empty tree, which fails the check for more than one child.
    const auto laneContent = [this] (size_t index)
    {
        const auto& track = tracks.tracks[index];
        if (auto chords = std::dynamic_pointer_cast<ChordReferenceMarkerTrack> (track))
            return chords->getChordsModel().chords.createCopy();
        auto sections = std::dynamic_pointer_cast<ExtraSectionMarkerTrack> (track);
        return sections != nullptr ? sections->getSectionsModel().getSectionTimings().createCopy() : juce::ValueTree();
    };

    const auto chooseKeyAfter = [&] (const Import& import, size_t index)
    {
        SCOPED_TRACE (import.stepName);
        models.chords.changeKey ("C", false, false, nullptr);
        undo.clearUndoHistory();

        ASSERT_TRUE (AnnotationImport::importChordLabFile (folder.write (import.fileName, import.text), tracks).wasOk());
        // The lanes add up over the two imports: the chord lane is at index 0 and the section lane
        // at index 1.
        ASSERT_EQ (tracks.tracks.size(), index + 1);
        const auto imported = laneContent (index);
        ASSERT_GT (imported.getNumChildren(), 1);

        // Recorded into the open step, as the control bar does it, so the test depends on the
        // import having closed its own step behind it.
        models.chords.changeKey ("E", true, false, &undo);
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (models.chords.realKey.get(), "C");
        EXPECT_TRUE (laneContent (index).isEquivalentTo (imported)) << "the first undo takes back the key only";
        EXPECT_EQ (lastStep(), import.stepName);
        ASSERT_TRUE (undo.redo());
        EXPECT_EQ (models.chords.realKey.get(), "E");
    };

    for (size_t i = 0; i < std::size (imports); ++i)
        chooseKeyAfter (imports[i], i);
}
