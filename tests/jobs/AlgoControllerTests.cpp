// The automatic analysis of a song with jobs the test completes itself: the launch order, the
// retuning, the undo reset after a new song's run, failures, stops and late completions.
#include "jobs/AlgoController.h"
#include "jobs/Analyzers.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SectionLsdJob.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/SongDocument.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/BlockingJob.h"
#include "support/SectionTestTrees.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace algo_controller_tests
{
using lyrevale::test::ScriptedUserDialogs;

/** Jobs that only record that they were started; the test completes them. */
struct FakeJobs
{
    // Each launcher captures this object's address, so the FakeJobs must stay where it is and
    // outlive the controllers built from it. Resetting with "jobs = {}" assigns in place and keeps
    // the address, so launchers handed out earlier go on recording into the same object.
    AlgoController::JobLaunchers launchers()
    {
        AlgoController::JobLaunchers l;
        // The signal and its rate are ignored, since no analysis runs. The completion is moved
        // into the member before start() records the name, so as soon as a name shows up in the
        // launched list the test can call the matching completion.
        l.tuning = [this] (std::shared_ptr<const std::vector<double>>, double, TuningEstimatorJob::Completion done)
        {
            tuning = std::move (done);
            return start ("tuning");
        };
        l.beats = [this] (std::shared_ptr<const std::vector<double>>, BarDetectorJob::Completion done)
        {
            beats = std::move (done);
            return start ("beats");
        };
        l.chords = [this] (const AlgoController::ChordJobInputs& in, ChordEstimatorCompletion done)
        {
            // The inputs are copied, so a test can still look at them after the launcher has
            // returned and even after the controller is gone.
            chordInputs = in;
            chords = std::move (done);
            return start ("chords");
        };
        l.sections = [this] (const AlgoController::SectionJobInputs& in, SectionLsdCompletion done)
        {
            sectionInputs = in;
            sections = std::move (done);
            return start ("sections");
        };
        return l;
    }

    // Records the launch in order and makes a fresh task under that name, replacing an earlier one
    // of the same name. The controller and the map share the task: the test can ask it to abort as
    // a user would, or see that the controller has asked it to. The map's share keeps it readable
    // after the controller has let go of it.
    std::shared_ptr<ProgressMonitorTask> start (const juce::String& name)
    {
        launched.add (name);
        tasks[name] = std::make_shared<ProgressMonitorTask> (name.toStdString());
        return tasks[name];
    }

    juce::StringArray launched;
    std::map<juce::String, std::shared_ptr<ProgressMonitorTask>> tasks;
    // The four completions are empty until their job is launched, and calling an empty
    // std::function throws. A test must therefore complete the jobs in the order the controller
    // launches them: beats() after tuning(), chords() and sections() after beats().
    TuningEstimatorJob::Completion tuning;
    BarDetectorJob::Completion beats;
    ChordEstimatorCompletion chords;
    SectionLsdCompletion sections;
    AlgoController::ChordJobInputs chordInputs;
    AlgoController::SectionJobInputs sectionInputs;
};

/** Beats every half second from 0.3 s to the end of a one-minute song. */
std::shared_ptr<std::vector<double>> steadyBeats()
{
    auto beats = std::make_shared<std::vector<double>>();
    // The step of 0.5 gives 119 beats, 0.3 to 59.3 s, at 120 beats a minute. With four beats to
    // the bar the bar lines fall on 0.3, 2.3, 4.3 and so on, which the tests count on when they
    // name bar times.
    for (double t = 0.3; t < 59.5; t += 0.5)
        beats->push_back (t);
    return beats;
}

/** A chord track of four chords per eight seconds over the minute: C F G C. */
juce::ValueTree chordTrack (const juce::StringArray& labels = { "C", "F", "G", "C" })
{
    juce::ValueTree chords (IDs::Chords);
    // Thirty markers of two seconds follow each other without gaps, from 0.3 s to 60.3 s, so that
    // each starts on a bar line of the steadyBeats() grid. The labels repeat in turn: with four
    // labels, marker 5 gets label 1. The list must not be empty, because the index is taken modulo
    // its size.
    for (int k = 0; k < 30; ++k)
        chords.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 0.3 + 2.0 * k },
                                                            { IDs::endTime, 2.3 + 2.0 * k },
                                                            { IDs::markerText, labels[k % labels.size()] } }),
                            nullptr);
    return chords;
}

/** The application's models for a one-minute song in 4/4 without any analysis yet. */
struct AlgoControllerTest : ::testing::Test
{
    // The idle status belongs to no fixture object and so carries over from one test to the next.
    // It is set to idle here and again in the destructor, so that a run left unfinished by one
    // test cannot make the commands look busy in another.
    AlgoControllerTest()
    {
        models.startOneMinuteSongIn44();
        Analyzers::setStatusAndRefreshCommands (true);
    }

    ~AlgoControllerTest() override { Analyzers::setStatusAndRefreshCommands (true); }

    // A default request asks for every analysis. The undo manager tells the two kinds of run
    // apart: null stands for the automatic run of a new song, a pointer for a run the user asked
    // for, whose results go into that history.
    std::unique_ptr<AlgoController> makeController (const AnalysisRequest& request = {},
                                                    juce::UndoManager* undo = nullptr)
    {
        return std::make_unique<AlgoController> (request, undo, jobs.launchers());
    }

    // The flags are all switched off by hand first, because a default request has them on. The
    // pointer to member then turns on the one the test wants, as in only (&AnalysisRequest::key).
    static AnalysisRequest only (bool AnalysisRequest::*analysis)
    {
        AnalysisRequest request { false, false, false, false, false };
        request.*analysis = true;
        return request;
    }

    std::vector<ScriptedUserDialogs::Shown> notices() const
    {
        return context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    }

    // The order of these members matters: the models are built from the context, and members are
    // destroyed in reverse, so the jobs go first, then the models, then the context. Controllers
    // are locals of the tests or owned by a song there, and are gone before any of these.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    FakeJobs jobs;
};
} // namespace algo_controller_tests

using namespace algo_controller_tests;

TEST_F (AlgoControllerTest, RunsTuningThenBeatsThenChordsAndSectionsTogetherThenKeyAndFinishing)
{
    auto controller = makeController();
    // 0x3f is six set bits, one more than the five flags that only() clears. The sixth is the
    // finishing step, which no request names and the controller adds itself.
    EXPECT_EQ (controller->getRequestedAnalyses(), 0x3fu) << "the finishing step comes with beats, chords or sections";

    // The tuning job is launched inside this call, without any message being pumped, which is why
    // the list can be checked on the next lines.
    controller->Start();
    EXPECT_TRUE (controller->isStarted());
    EXPECT_FALSE (Analyzers::isAnalysisIdle()) << "the analysis commands wait for the run";
    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning"));

    controller->Start();
    EXPECT_EQ (jobs.launched.size(), 1) << "a second start does nothing";

    struct TuningListener : ChordsDataModel::Listener
    {
        void tuningChanged (float hz, float) override { heard = hz; }
        float heard = 0.0f;
    } tuningListener;
    // The listener is a local while the chord model belongs to the fixture and lives longer, so it
    // has to be removed again before the test ends. It is removed right after the one call whose
    // effect it should hear.
    models.chords.addListener (&tuningListener);

    // Ten cents above 440 Hz is about 442.55 Hz. The second argument of the completion is the same
    // offset in semitones, 0.1, and it turns up unchanged in estimatedCentsOff and in the chord
    // job's tuningOffsetSemitones.
    const double sharp = 440.0 * std::exp2 (10.0 / 1200.0);
    jobs.tuning (sharp, 0.1, TuningEstimator::CallbackStatus::finished);
    models.chords.removeListener (&tuningListener);
    EXPECT_FLOAT_EQ (tuningListener.heard, (float) sharp) << "the chord model's observers hear the estimate";
    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning", "beats"));
    EXPECT_FLOAT_EQ (models.chords.estimatedTuning.get(), (float) sharp);
    EXPECT_FLOAT_EQ (models.chords.estimatedCentsOff.get(), 0.1f);

    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning", "beats", "chords", "sections"))
        << "chords and sections start in the same pass";
    ASSERT_NE (models.beats.getBeatTimings(), nullptr);
    // 119 beats of four to the bar make nearly thirty bars. The bound of 25 leaves room for how
    // the grid is laid at the two ends of the song.
    EXPECT_GE (models.beats.getBeatTimings()->bars.size(), 25u) << "the beats became the song's grid";

    // The chord and section jobs work on the installed grid, at the measured tuning.
    ASSERT_NE (jobs.chordInputs.beatTimes, nullptr);
    EXPECT_GE (jobs.chordInputs.beatTimes->size(), 100u);
    // This compares pointers, not contents: both jobs are handed the same list of beats, so they
    // cannot work on different grids.
    EXPECT_EQ (jobs.sectionInputs.beatTimes, jobs.chordInputs.beatTimes);
    EXPECT_NEAR (jobs.sectionInputs.tempo, 120.0f, 1.0f);
    EXPECT_FLOAT_EQ (jobs.chordInputs.referenceFrequencyHz, (float) sharp);
    EXPECT_FLOAT_EQ (jobs.chordInputs.tuningOffsetSemitones, 0.1f);
    EXPECT_EQ (jobs.chordInputs.modelText, "Best");
    EXPECT_EQ (jobs.sectionInputs.parameters.expectedSectionSeconds, 30);

    EXPECT_TRUE (models.chords.realKey.get().isEmpty() || models.chords.realKey.get() == "-");
    jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
    // The count is taken while the sections are still out, which means before the finishing step
    // has had a chance to simplify and join chords.
    EXPECT_EQ (models.chords.chords.getNumChildren(), 30);
    EXPECT_EQ (models.chords.realKey.get(), "C") << "the key follows the chords";
    EXPECT_TRUE (controller->isStarted()) << "the sections are still out";
    // A requested bit is cleared when its analysis is done. Tuning, beats, chords and key are gone
    // by now, and the finishing step stays because it waits for the sections as well.
    EXPECT_EQ (controller->getRequestedAnalyses(), (std::uint32_t) (AlgoController::sectionsAnalysis |
                                                                     AlgoController::finishingStep));

    auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
    // The last job to report runs the finishing step within its own completion call. The run is
    // therefore over when this line returns, without waiting for a message.
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    EXPECT_FALSE (controller->isStarted()) << "the finishing step ended the run";
    EXPECT_EQ (controller->getRequestedAnalyses(), 0u);
    EXPECT_EQ (controller->getRunningAnalyses(), 0u);
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    EXPECT_GT (models.sections.getNumSections(), 1);
    EXPECT_TRUE (controller->getProblems().isEmpty());
    EXPECT_TRUE (notices().empty());
    EXPECT_EQ (jobs.launched.size(), 4);
}

TEST_F (AlgoControllerTest, TheFinishingStepPutsSectionsOnTheBarsItLaysNotOnTheFirstGrid)
{
    // The beats alone give bars from the first beat (0.3 s); the chords change a beat later, so the
    // finishing step lays the bars from 0.8 s. The analysis put every section on those bar lines.
    std::vector<SongSections_LSD::Level> levels (2);
    // Apart from the first, which begins with the song, the starts lie on bars counted from 0.8 s
    // in steps of two seconds: 8.8 is 0.8 + 4 * 2 and 54.8 is 0.8 + 27 * 2. None of these falls on
    // the first grid, whose lines are at 8.3, 16.3 and so on.
    const std::vector<float> mainStarts { 0.0f, 16.8f, 32.8f, 48.8f }, subStarts { 0.0f, 8.8f, 16.8f, 24.8f, 32.8f,
                                                                                     40.8f, 48.8f, 54.8f };
    // A section ends where the next one starts and the last one at 60 s, so each level covers the
    // whole song without gaps. That is the property the check at the end looks for again.
    for (size_t k = 0; k < mainStarts.size(); ++k)
        levels[0].push_back ({ mainStarts[k], k + 1 < mainStarts.size() ? mainStarts[k + 1] : 60.0f,
                               std::to_string (k % 2), (int) k % 2, 0 });
    for (size_t k = 0; k < subStarts.size(); ++k)
        levels[1].push_back ({ subStarts[k], k + 1 < subStarts.size() ? subStarts[k + 1] : 60.0f,
                               std::to_string (k % 3), (int) k % 3, 0 });
    auto hierarchy = SectionLsdJob::makeHierarchy (levels);

    juce::ValueTree lateChords (IDs::Chords);
    // The changes come at 0.8, 2.8, 4.8 s and on to 56.8 s, the second beat of each bar of the
    // first grid. They are what makes the finishing step choose another beat as the bar's first.
    for (int k = 0; k < 29; ++k)
        lateChords.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 0.8 + 2.0 * k },
                                                                { IDs::endTime, 2.8 + 2.0 * k },
                                                                { IDs::markerText, k % 2 == 0 ? "C" : "G" } }),
                                nullptr);

    auto controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    // The grid is fetched from the model at every call, because the finishing step installs a new
    // one: the same lambda must answer for the first grid and later for the second. Times within
    // 0.01 s count as equal, which absorbs rounding but not the half second between two beats.
    const auto hasBarLineAt = [this] (double time)
    {
        const auto& bars = models.beats.getBeatTimings()->bars;
        return std::any_of (bars.begin(), bars.end(), [time] (const BarBeat& b) { return std::abs (b.time - time) < 0.01; });
    };
    ASSERT_TRUE (hasBarLineAt (8.3) && !hasBarLineAt (8.8)) << "the first grid lays its bars from 0.3 s";
    // The sections report first on purpose. They arrive while the bars still lie at 8.3 s, and the
    // chords that move the bars come afterwards. Sections tied to the grid of their arrival would
    // end up half a second off, at 8.3 instead of 8.8.
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    jobs.chords (lateChords, ChordEstimatorTask::CallbackStatus::found);
    ASSERT_FALSE (controller->isStarted());

    ASSERT_TRUE (hasBarLineAt (8.8) && !hasBarLineAt (8.3)) << "the finishing step laid the bars from the chord changes";

    const auto expectOnBars = [] (const juce::ValueTree& list, const std::vector<float>& analysed, const char* what)
    {
        SCOPED_TRACE (what);
        // A failed ASSERT leaves the lambda only, not the test, so the second list is still
        // checked when the first has the wrong length. It also keeps the loop from reading beyond
        // the expected starts.
        ASSERT_EQ (list.getNumChildren(), (int) analysed.size());
        for (int i = 0; i < list.getNumChildren(); ++i)
        {
            EXPECT_NEAR ((float) list.getChild (i)[IDs::startTime], analysed[(size_t) i], 0.01f) << i;
            if (i + 1 < list.getNumChildren())
            {
                // The comparison is exact, without a tolerance: a section's end and the next one's
                // start have to be the same value, or a tiny gap or overlap would remain between
                // them.
                EXPECT_EQ ((float) list.getChild (i)[IDs::endTime], (float) list.getChild (i + 1)[IDs::startTime]);
            }
        }
    };
    // The model decides which level is shown as sections and which as sub-sections. The test
    // follows that choice by index, 0 being the level built from mainStarts, and does not demand a
    // particular one.
    const auto& mainList = models.sections.getMainIndex() == 0 ? mainStarts : subStarts;
    const auto& subList = models.sections.getSubIndex() == 0 ? mainStarts : subStarts;
    expectOnBars (models.sections.getSectionTimings(), mainList, "sections");
    expectOnBars (models.sections.getSubSectionTimings(), subList, "sub-sections");
}

TEST_F (AlgoControllerTest, TheFinishingStepSimplifiesTheChordsToTheLevelTheUserChose)
{
    // Bars of two seconds: C:maj9 C:maj7 G:9 F, seven times and a half.
    struct Case
    {
        int level;
        juce::StringArray firstLabels;
        int markers;
        double firstEnd;
    };
    // Thirty markers are seven groups of four and a half group of two, C:maj9 C:maj7. The pair of
    // Cs thus occurs eight times; where simplifying makes its labels equal, each pair becomes one
    // marker and 30 - 8 = 22 remain. The first then runs from 0.3 to 4.3 s, two bars, instead of
    // ending at 2.3 s.
    const Case cases[] = {
        { 2, { "C:maj7", "G:7", "F" }, 22, 4.3 },      // sevenths, the default: the two Cs become one
        { 0, { "C", "G", "F" }, 22, 4.3 },             // major or minor triads
        { 3, { "C:maj9", "C:maj7", "G:9" }, 30, 2.3 }, // as found
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        context.settings->setSimplifyChords (c.level);
        // The chords of the case before are taken out, so that the labels read below can come from
        // this run only.
        models.chords.setChords (juce::ValueTree (IDs::Chords), nullptr);

        auto controller = makeController();
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        // With the sections in already, the chord completion on the next line is the last one and
        // brings the finishing step with it, so the simplified labels can be read straight after.
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        jobs.chords (chordTrack ({ "C:maj9", "C:maj7", "G:9", "F" }), ChordEstimatorTask::CallbackStatus::found);
        ASSERT_FALSE (controller->isStarted());

        const auto& chords = models.chords.chords;
        ASSERT_EQ (chords.getNumChildren(), c.markers);
        for (int i = 0; i < c.firstLabels.size(); ++i)
            EXPECT_EQ (chords.getChild (i)[IDs::markerText].toString(), c.firstLabels[i]) << i;
        EXPECT_NEAR ((double) chords.getChild (0)[IDs::endTime], c.firstEnd, 0.01);
    }
}

TEST_F (AlgoControllerTest, WithoutBeatsToFindTheOtherAnalysesUseTheSongsGridAndTuning)
{
    // The song gets a grid of its own: seven bar lines two seconds apart, 0 to 12 s, in a song of
    // 60 s. The tree is built in a lambda called on the spot, so the helper variable stays out of
    // the test.
    models.beats.loadState (
        [] {
            juce::ValueTree tree (IDs::Beats);
            tree.setProperty (IDs::audioLength, 60.0, nullptr);
            tree.appendChild (lyrevale::test::makeBeatTimingsTree (
                                  lyrevale::test::makeBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0 })),
                              nullptr);
            return tree;
        }(),
        lyrevale::test::makeTimeSigsTree ({ TimeSignature {} }), nullptr);
    // 452 Hz is far enough from 440 that the check at the end can tell the stored tuning from a
    // default.
    models.chords.tree.setProperty (IDs::EstimatedTuning, 452.0f, nullptr);

    // Starting from the default request leaves chords, sections and key on. With neither tuning
    // nor beats to wait for, the chord and section jobs are both launched from Start() itself.
    AnalysisRequest request;
    request.beats = false;
    request.tuning = false;
    auto controller = makeController (request);
    controller->Start();

    EXPECT_EQ (jobs.launched, juce::StringArray ("chords", "sections"));
    ASSERT_NE (jobs.chordInputs.beatTimes, nullptr);
    const auto& times = *jobs.chordInputs.beatTimes;
    // Seven bar lines enclose six bars, and six times four beats is 24. More times than that are
    // allowed, because the grid goes on after the last given bar line.
    ASSERT_GE (times.size(), 24u) << "four beats in each of the six bars (the grid reaches the song's end)";
    EXPECT_DOUBLE_EQ (times.front(), 0.5) << "the first bar line itself is left out";
    // Only the first 24 times, 0.5 to 12.0 s, are compared, the part the given bar lines fix. What
    // the grid adds towards the end of the song is left open.
    for (size_t k = 1; k < 24; ++k)
        EXPECT_NEAR (times[k] - times[k - 1], 0.5, 1.0e-6) << k;
    EXPECT_FLOAT_EQ (jobs.chordInputs.referenceFrequencyHz, 452.0f);
}

TEST_F (AlgoControllerTest, ARunWithNothingToDoEndsInItsStart)
{
    // Without beats, chords or sections no finishing step is added either, so there is really
    // nothing to wait for. A run that stayed open here would keep the analysis commands blocked,
    // as no completion would ever come to end it.
    auto controller = makeController ({ false, false, false, false, false });
    controller->Start();
    EXPECT_FALSE (controller->isStarted());
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    EXPECT_TRUE (jobs.launched.isEmpty());
}

TEST_F (AlgoControllerTest, TheTuningEstimateRetunesPlaybackToConcertPitch)
{
    struct Case
    {
        double centsSharp;
        int expectedCents;
    };
    // The playback moves against the song's offset: 20 cents sharp gives -20. Up to 3 cents off it
    // is left at 0, while 4 cents are corrected in full. The offset counts from the nearest
    // semitone, so 45 still gives -45, but 100 cents sharp is exactly the next semitone and gives
    // 0.
    const Case cases[] = { { 0.0, 0 },  { 2.0, 0 },   { 3.0, 0 },   { -3.0, 0 },   { 4.0, -4 },
                           { 20.0, -20 }, { -20.0, 20 }, { 45.0, -45 }, { -49.0, 49 }, { 100.0, 0 } };

    for (const auto& c : cases)
    {
        // The cents start at 7, a value no case expects. An expected 0 therefore shows that the
        // run has written 0, not that it left the pitch alone.
        models.dsp.setPitch (0, 0, 7);
        auto controller = makeController (only (&AnalysisRequest::tuning));
        controller->Start();
        // The frequency and the offset in semitones describe the same estimate: 20 cents sharp is
        // about 445.11 Hz and 0.2. As tuning is the one analysis requested, this call also ends
        // the run.
        jobs.tuning (440.0 * std::exp2 (c.centsSharp / 1200.0), c.centsSharp / 100.0,
                     TuningEstimator::CallbackStatus::finished);
        EXPECT_EQ (models.dsp.tuningCents.get(), c.expectedCents) << c.centsSharp << " cents sharp";
        EXPECT_EQ (models.dsp.tuningSemitones.get(), 0) << c.centsSharp << " cents sharp";
        EXPECT_FALSE (controller->isStarted());
    }

    EXPECT_EQ (AlgoController::retuneCentsFor (466.16f), 0) << "a semitone sharp is in tune with itself";

    context.settings->appSettings.setProperty (IDs::AutoPitchNewSongs, false, nullptr);
    // Two semitones and 0 cents are a state the retuning would change: with the setting on, an
    // estimate of 20 cents sharp would move the cents to -20.
    models.dsp.setPitch (0, 2, 0);
    auto controller = makeController (only (&AnalysisRequest::tuning));
    controller->Start();
    jobs.tuning (440.0 * std::exp2 (20.0 / 1200.0), 0.2, TuningEstimator::CallbackStatus::finished);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), 2) << "\"AutoPitchNewSongs\" off leaves the playback alone";
    EXPECT_EQ (models.dsp.tuningCents.get(), 0);
}

TEST_F (AlgoControllerTest, TheRetuningKeepsTheTranspositionTheUserChose)
{
    // A song practised an octave and two semitones up and 7 cents off, analysed again ("Run All
    // Algorithms", with undo) or automatically: only the cents follow the song's tuning.
    juce::UndoManager undo;
    // The cast gives both entries of the list the same type, which the loop needs to deduce its
    // variable. The first pass is the user's run with undo, the second the automatic one.
    for (auto* undoManager : { &undo, (juce::UndoManager*) nullptr })
    {
        models.dsp.setPitch (1, 2, 7);
        auto controller = makeController (only (&AnalysisRequest::tuning), undoManager);
        controller->Start();
        jobs.tuning (440.0 * std::exp2 (20.0 / 1200.0), 0.2, TuningEstimator::CallbackStatus::finished);
        // The new cents replace the old ones and are not added to them: the result is -20, not 7 -
        // 20 = -13. Octave and semitones pass through unchanged.
        EXPECT_EQ (models.dsp.tuningOctaves.get(), 1);
        EXPECT_EQ (models.dsp.tuningSemitones.get(), 2);
        EXPECT_EQ (models.dsp.tuningCents.get(), -20);
    }
}

TEST_F (AlgoControllerTest, ATuningEstimateWithoutPitchesDoesNotEndTheRun)
{
    // 445 Hz and 12 cents are marks the failed job must leave in place. Both differ from the 440
    // Hz and 0.0 handed to the completion, so a result stored in spite of the failure would show.
    models.chords.tree.setProperty (IDs::EstimatedTuning, 445.0f, nullptr);
    models.dsp.setPitch (0, 0, 12);

    auto controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::failed);

    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning", "beats")) << "the beats are analysed all the same";
    EXPECT_TRUE (controller->isStarted());
    EXPECT_FLOAT_EQ (models.chords.estimatedTuning.get(), 445.0f) << "no estimate is stored";
    EXPECT_EQ (models.dsp.tuningCents.get(), 12) << "nor is the playback retuned";

    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    // The stored 445 Hz is not used either. When a tuning was asked for and could not be found,
    // the chord job gets 440 Hz and not the older estimate.
    EXPECT_FLOAT_EQ (jobs.chordInputs.referenceFrequencyHz, 440.0f) << "the chords are read at concert pitch";
    EXPECT_TRUE (notices().empty());
}

TEST_F (AlgoControllerTest, AFailedBeatJobEndsTheRunAndLeavesTheSongAsItWas)
{
    models.chords.setChords (chordTrack ({ "Am" }), nullptr);
    // A ValueTree is a handle on shared data, so createCopy() is needed here. A plain assignment
    // would follow the model's changes and compare equal whatever the run did.
    const auto chordsBefore = models.chords.chords.createCopy();
    const auto sectionsBefore = models.sections.getSectionsTree().createCopy();
    const auto barsBefore = models.beats.getBeatTimings();

    auto controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    // A failed beat job delivers no list at all, so the pointer is null. The controller has to
    // look at the status before it reads the beats.
    jobs.beats ({}, nullptr, 0.0f, BarDetectorTask::CallbackStatus::failed);

    EXPECT_FALSE (controller->isStarted()) << "chords and sections need the beats";
    EXPECT_TRUE (Analyzers::isAnalysisIdle()) << "and the analysis commands can be used again";
    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning", "beats"));
    EXPECT_TRUE (models.chords.chords.isEquivalentTo (chordsBefore));
    EXPECT_TRUE (models.sections.getSectionsTree().isEquivalentTo (sectionsBefore));
    // The pointers are compared: the model must hold the very same grid object as before, not a
    // new one with equal bars.
    EXPECT_EQ (models.beats.getBeatTimings(), barsBefore);

    const auto shown = notices();
    // Exactly one notice is asserted before shown[0] is read, as the list would be empty if the
    // failure had gone unreported. A failed tuning estimate, in contrast, leads to no notice,
    // since the run can go on without it.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Song Analysis");
    EXPECT_TRUE (shown[0].message.contains ("beat analysis")) << shown[0].message;
    EXPECT_TRUE (shown[0].message.contains ("left as they were")) << shown[0].message;
}

TEST_F (AlgoControllerTest, AFailedChordOrSectionJobIsToldAndTheOtherAnalysesStillFinish)
{
    struct Case
    {
        bool chordsFail, sectionsFail;
        bool sectionsFirst; ///< which of the two jobs reports first
    };
    // One failing job is tried in both orders of arrival, because the finishing step runs in
    // whichever completion comes last and must work after a success as well as after a failure.
    const Case cases[] = { { true, false, false }, { true, false, true }, { false, true, false },
                           { false, true, true },  { true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("chords fail ") + (c.chordsFail ? "1" : "0") + ", sections fail " +
                      (c.sectionsFail ? "1" : "0") + ", sections first " + (c.sectionsFirst ? "1" : "0"));
        context.dialogs.shown.clear();
        jobs = {};
        // The song's own chords are in A minor and the new ones in G major, so the key found tells
        // which chords it was taken from. Setting the key to "-" first makes sure that "Am" is a
        // result of this run and not left from before.
        models.chords.setChords (chordTrack ({ "A:m", "D:m", "E:7", "A:m" }), nullptr);
        models.chords.changeKey ("-", false, false, nullptr);
        const auto chordsBefore = models.chords.chords.createCopy();
        models.sections.replaceHierarchy (juce::ValueTree (IDs::Hierarchy), nullptr);
        const auto sectionsBefore = models.sections.getSectionsTree().createCopy();

        auto controller = makeController();
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        // Taken after the beats and before the other two jobs report, this is the grid that the
        // finishing step should replace.
        const auto gridAfterBeats = models.beats.getBeatTimings();

        // A failed chord job hands over an empty tree. The controller must not install it, or the
        // song would lose the chords it had.
        const auto reportChords = [&]
        {
            if (c.chordsFail)
                jobs.chords (juce::ValueTree (IDs::Chords), ChordEstimatorTask::CallbackStatus::failed);
            else
                jobs.chords (chordTrack ({ "G", "C", "D:7", "G" }), ChordEstimatorTask::CallbackStatus::found);
        };
        const auto reportSections = [&]
        {
            auto hierarchy = c.sectionsFail ? juce::ValueTree (IDs::Hierarchy)
                                            : lyrevale::test::makeTwoLevelSectionHierarchy();
            // The status "aborted" counts as a failure here, because nobody has asked the task to
            // stop. A stop by the user is known by the task's own abort request and passes without
            // a notice, whatever the status says.
            jobs.sections (hierarchy, c.sectionsFail ? SectionLsdDetectTask::CallbackStatus::aborted
                                                     : SectionLsdDetectTask::CallbackStatus::done);
        };

        if (c.sectionsFirst)
            reportSections();
        else
            reportChords();
        EXPECT_TRUE (controller->isStarted()) << "the other job is still out";
        // One failure must not stop the other job: its result does not depend on the failed one
        // and is still installed.
        EXPECT_FALSE (jobs.tasks["chords"]->isAborted());
        EXPECT_FALSE (jobs.tasks["sections"]->isAborted());
        if (c.sectionsFirst)
            reportChords();
        else
            reportSections();

        EXPECT_FALSE (controller->isStarted());
        EXPECT_TRUE (Analyzers::isAnalysisIdle());

        if (c.chordsFail)
        {
            EXPECT_TRUE (models.chords.chords.isEquivalentTo (chordsBefore));
            EXPECT_EQ (models.chords.realKey.get(), "Am") << "the key comes from the song's own chords";
        }
        else
        {
            EXPECT_EQ (models.chords.realKey.get(), "G") << "the key follows the new chords";
        }

        if (c.sectionsFail)
            EXPECT_TRUE (models.sections.getSectionsTree().isEquivalentTo (sectionsBefore)) << "nothing installed";
        else
            EXPECT_GT (models.sections.getNumSections(), 1);

        EXPECT_NE (models.beats.getBeatTimings(), gridAfterBeats) << "the finishing step laid the bars again";

        const auto shown = notices();
        // Two failures share a single notice, whose text names both, while getProblems() holds an
        // entry for each. The notice waits for the end of the run, so it does not come up while
        // the other job is still working.
        ASSERT_EQ (shown.size(), 1u) << "one notice at the end of the run";
        EXPECT_EQ (shown[0].title, "Song Analysis");
        EXPECT_EQ (shown[0].message.contains ("chord analysis failed"), c.chordsFail) << shown[0].message;
        EXPECT_EQ (shown[0].message.contains ("section analysis failed"), c.sectionsFail) << shown[0].message;
        EXPECT_EQ (controller->getProblems().size(), (c.chordsFail ? 1 : 0) + (c.sectionsFail ? 1 : 0));
    }
}

TEST_F (AlgoControllerTest, ASongWithoutChordsGetsNoKey)
{
    // The two cases are a chord job that finds no markers at all and one that finds nothing but
    // "N", a marker without a chord. Both report success, so the controller has to recognise from
    // the content that there is no key to be had.
    for (const auto& labels : { juce::StringArray(), juce::StringArray ({ "N" }) })
    {
        SCOPED_TRACE (labels.joinIntoString (" "));
        jobs = {};
        // The key starts as "E", so that the "-" expected below has to be written by the run.
        models.chords.changeKey ("E", false, false, nullptr);
        auto controller = makeController();
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        // The empty list gets a tree of its own, because chordTrack() needs at least one label to
        // take its index from.
        jobs.chords (labels.isEmpty() ? juce::ValueTree (IDs::Chords) : chordTrack (labels),
                     ChordEstimatorTask::CallbackStatus::found);
        EXPECT_EQ (models.chords.realKey.get(), "-") << "not C minor";
    }
}

TEST_F (AlgoControllerTest, AJobTheUserStopsEndsTheRunWithoutComplaint)
{
    auto controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);

    // The abort is asked for on the task the controller shares, as a user's stop would do. The
    // completion then reports "failed" just as a broken job would, and the request on the task is
    // what keeps the run from telling a problem.
    jobs.tasks["chords"]->requestAbort();
    jobs.chords (juce::ValueTree (IDs::Chords), ChordEstimatorTask::CallbackStatus::failed);

    EXPECT_FALSE (controller->isStarted());
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    // The sections alone could still have finished, as they do after a chord failure. After a stop
    // they are aborted too, because the user's wish holds for the whole run.
    EXPECT_TRUE (jobs.tasks["sections"]->isAborted()) << "the rest of the run stops with it";
    EXPECT_TRUE (controller->getProblems().isEmpty());
    EXPECT_TRUE (notices().empty());
}

TEST_F (AlgoControllerTest, ARunTheUserAskedForThatFindsNoGridSaysSo)
{
    // "Run All Algorithms" (with undo) tells why nothing came; the automatic pass of a new song,
    // which a song without beats makes at every opening, does not.
    juce::UndoManager undo;
    for (auto* undoManager : { &undo, (juce::UndoManager*) nullptr })
    {
        context.dialogs.reset();
        jobs = {};
        auto controller = makeController ({}, undoManager);
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        // The list holds one beat, at 0.5 s, which is too little to lay bars from. The job itself
        // reports success, so this is the case of a finished analysis without a grid, not that of
        // a failed job.
        jobs.beats ({}, std::make_shared<std::vector<double>> (1, 0.5), 0.0f, BarDetectorTask::CallbackStatus::finished);
        EXPECT_FALSE (controller->isStarted());

        const auto shown = notices();
        // The same outcome is told or kept quiet depending on the undo manager alone, which is how
        // the controller knows whether somebody is waiting for an answer.
        ASSERT_EQ (shown.size(), undoManager != nullptr ? 1u : 0u);
        if (!shown.empty())
        {
            EXPECT_TRUE (shown[0].message.contains ("left as they were")) << shown[0].message;
        }
    }
}

TEST_F (AlgoControllerTest, AfterAnAbortOrDeletionLateCompletionsChangeNothing)
{
    auto controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    // Taken before the abort and compared by pointer after both halves of the test, so any grid
    // installed by a late completion would be noticed.
    const auto gridBefore = models.beats.getBeatTimings();

    controller->AbortProcessing();
    EXPECT_TRUE (jobs.tasks["beats"]->isAborted()) << "the running job is asked to stop";
    EXPECT_EQ (controller->getRequestedAnalyses(), 0u);

    // The stored completion is called after the abort, as by a job that was already past its last
    // check for a stop. The controller still exists here and has to ignore the result by its own
    // state.
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_EQ (models.beats.getBeatTimings(), gridBefore);
    EXPECT_EQ (jobs.launched, juce::StringArray ("tuning", "beats")) << "nothing more starts";

    // A controller deleted while its jobs run: their completions find nobody.
    jobs = {};
    // The new controller is built before the old one is destroyed by the assignment. The old run
    // has been aborted already, so its end has nothing left to do to the new one.
    controller = makeController();
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    auto beatsTask = jobs.tasks["beats"];
    controller.reset();
    EXPECT_TRUE (beatsTask->isAborted()) << "deleting the controller stops its jobs";
    // The completion outlives the controller, since the test holds it in jobs. It must find out
    // that its controller is gone before it touches any member, otherwise this call would reach
    // into freed memory.
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    EXPECT_EQ (models.beats.getBeatTimings(), gridBefore);
    EXPECT_TRUE (notices().empty());
}

// A song switched away from while its analysis signal is still being made on the pool stops the
// run; the signal that comes after must not end that run as if it had finished: the commands are
// left to the next song, and the song shown by then keeps its changed mark.
TEST_F (AlgoControllerTest, ARunStoppedBeforeItsSignalIsReadyIsNotEndedByTheSignal)
{
    // With a single worker thread, the blocking job keeps everything queued behind it from
    // starting. The test thereby decides when the signal can be made, and the abort is certain to
    // come first.
    ProgressMonitoredThreadPool pool { 1 };
    context.jobPool = &pool;
    juce::WaitableEvent release;
    pool.addJob (new lyrevale::test::BlockingJob (release), true); // the signal's job waits behind it

    const double rate = 44100.0;
    juce::AudioBuffer<float> samples (1, (int) rate * 2);
    // Two seconds of a 220 Hz tone at half of full scale give the pool real samples to make the
    // analysis signal from.
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
    models.audio.sampleRate = rate;
    // With a memory source to read, Start() first has the analysis signal made on the pool and
    // launches no job until it is there. That waiting time is what this test stops the run in.
    models.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
        new ReferenceCountedBuffer ("song", rate, std::move (samples)), rate);

    auto controller = makeController();
    controller->Start();
    ASSERT_TRUE (jobs.launched.isEmpty()) << "the analyses wait for the signal";
    controller->AbortProcessing();

    // The next song is shown, changed, with nothing of the user's to undo.
    lyrevale::test::TemporaryFolder folder;
    SongDocument next (models.audio);
    ASSERT_TRUE (next.createNewSong (folder.getFile().getChildFile ("next.wav")).wasOk());
    // A changed song without an undo step is just what a clean-up after an automatic run would
    // mark as unchanged. If the stopped run's clean-up still took place, the flag checked at the
    // end would be gone.
    next.getUndoManager().clearUndoHistory();
    next.setChangedFlag (true);
    context.shownSong = &next;
    context.shownSongUndoManager = &next.getUndoManager();
    // This marks an analysis as going on for the next song. Should the stopped run end when its
    // signal comes, it would set the status back to idle and the check below would see it.
    Analyzers::setStatusAndRefreshCommands (false);

    release.signal();
    // The signal is still delivered to the audio model after the stop, which shows that the late
    // arrival really took place. Messages have to be pumped for it. Waiting for the clean-up
    // afterwards makes sure that nothing of the old run is outstanding when the flags are checked.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return models.audio.analysisSignal != nullptr; }, 60000));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !controller->isCleanUpPending(); }, 10000));

    EXPECT_TRUE (jobs.launched.isEmpty());
    EXPECT_FALSE (Analyzers::isAnalysisIdle()) << "the stopped run ended and let the commands go";
    EXPECT_TRUE (next.hasChangedSinceSaved()) << "the stopped run's clean-up took the next song's changed mark";

    // The pool and the event the blocking job waits on are locals of this test. The pool has to be
    // empty before they go, and the context must not keep pointers to them or to the song, because
    // it outlives the test body.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&pool] { return pool.getThreadPool().getNumJobs() == 0; }, 10000));
    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
    context.jobPool = nullptr;
}

TEST_F (AlgoControllerTest, AKeyOrTuningTheRunFindsCountsAsDoneAlsoWhenItIsWhatTheSongHad)
{
    lyrevale::test::TemporaryFolder folder;
    SongDocument song (models.audio);
    ASSERT_TRUE (song.createNewSong (folder.getFile().getChildFile ("song.wav")).wasOk());
    context.shownSong = &song;
    context.shownSongUndoManager = &song.getUndoManager();

    // The song holds chords in C and the key C, but its key still counts as to be analysed (its
    // beats were missing, say): the run finds C again, which changes nothing in the chords model.
    models.chords.setChords (chordTrack ({ "C", "F", "G", "C" }), nullptr);
    models.chords.changeKey ("C", false, false, nullptr);
    // The other analyses are marked as done, which leaves the key as what needsAnalysis() can
    // still report. Its answer below then depends on the key run alone.
    song.computeBeats = false;
    song.computeChords = false;
    song.computeSections = false;
    song.computeKey = true;

    auto controller = makeController (only (&AnalysisRequest::key));
    // The key is worked out from the chords in the model without a job, so the run begins and ends
    // within this call.
    controller->Start();
    EXPECT_FALSE (controller->isStarted());
    ASSERT_EQ (models.chords.realKey.get(), "C");
    // The flag has to be cleared because the run found a key, not because the model reported a
    // change. Setting C over C changes no value, so code that waits for a change notification
    // would leave the flag on.
    EXPECT_FALSE ((bool) song.computeKey.get()) << "not estimated again at every opening";
    EXPECT_FALSE (song.needsAnalysis());

    // The same for a tuning estimate equal to the stored one.
    models.chords.tree.setProperty (IDs::EstimatedTuning, 440.0f, nullptr);
    models.chords.tree.setProperty (IDs::EstimatedCentsOff, 0.0f, nullptr);
    song.computeTuning = true;
    controller = makeController (only (&AnalysisRequest::tuning));
    controller->Start();
    // The estimate equals the stored 440 Hz and 0.0 exactly, so here too no property changes and
    // the run itself must mark the tuning as done.
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    EXPECT_FALSE (controller->isStarted());
    EXPECT_FALSE ((bool) song.computeTuning.get()) << "not estimated again by the next run";

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

TEST_F (AlgoControllerTest, ANewSongsResultsAreNoUndoStepAndNoChangeWhileTheUsersEditsKeepBoth)
{
    SongDocument song (models.audio);
    context.shownSong = &song;
    context.shownSongUndoManager = &song.getUndoManager();
    juce::ValueTree edited ("Edited");
    // The edited tree belongs to no model. It is changed through the song's undo manager, which is
    // enough to make an undo step, and its counter shows whether that step was done or undone.
    const auto editSong = [&song, &edited]
    {
        song.beginNewTransaction ("Edit");
        edited.setProperty ("count", (int) edited["count"] + 1, &song.getUndoManager());
        song.setChangedFlag (true);
    };
    // The callback is run after the beats and before the chords, when part of the results is in
    // and part still to come. The pumping at the end gives the delayed clean-up time to happen
    // while the controller, a local of this lambda, still exists.
    const auto runWithoutUndo = [this] (const std::function<void()>& meanwhile)
    {
        jobs = {};
        auto controller = makeController();
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        meanwhile();
        // No two neighbours in this row are alike, not even where it starts over from A:m to C.
        // The simplifying therefore joins nothing and all 30 markers can be counted after the run.
        jobs.chords (chordTrack ({ "C", "F", "G", "A:m" }), ChordEstimatorTask::CallbackStatus::found);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        EXPECT_FALSE (controller->isStarted());
        lyrevale::test::pumpMessages (3 * AlgoController::cleanUpDelayMs);
    };

    // Nothing edited: the results can be neither undone nor count as a change.
    song.setChangedFlag (true);
    runWithoutUndo ([] {});
    EXPECT_FALSE (song.getUndoManager().canUndo());
    EXPECT_FALSE (song.hasChangedSinceSaved());
    EXPECT_EQ (models.chords.chords.getNumChildren(), 30);

    // An edit made while the analysis ran keeps its undo step, and the song stays changed.
    runWithoutUndo (editSong);
    EXPECT_EQ ((int) edited["count"], 1);
    EXPECT_TRUE (song.hasChangedSinceSaved());
    ASSERT_TRUE (song.getUndoManager().canUndo());
    EXPECT_EQ (song.getUndoManager().getUndoDescription(), "Edit");
    // Copies taken before the undo, to show that undoing the edit leaves the analysis results
    // alone. They went in without undo and so have no part in the step.
    const auto chords = models.chords.chords.createCopy();
    const auto grid = models.beats.getBeatTimings();
    ASSERT_TRUE (song.getUndoManager().undo());
    EXPECT_EQ ((int) edited["count"], 0) << "the user's edit is undone";
    EXPECT_TRUE (models.chords.chords.isEquivalentTo (chords)) << "and only that";
    EXPECT_EQ (models.beats.getBeatTimings(), grid);
    EXPECT_FALSE (song.getUndoManager().canUndo()) << "the analysis left no step of its own";

    // A run the user asked for is an undoable step and stays one.
    editSong();
    // The request is empty, so the test looks at nothing but the end of a run with undo: its
    // clean-up must neither clear the history nor take back the changed mark, as the one after an
    // automatic run may.
    auto withUndo = makeController ({ false, false, false, false, false }, &song.getUndoManager());
    withUndo->Start();
    lyrevale::test::pumpMessages (3 * AlgoController::cleanUpDelayMs);
    EXPECT_TRUE (song.getUndoManager().canUndo());
    EXPECT_TRUE (song.hasChangedSinceSaved());
    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

namespace algo_controller_tests
{
/** Song services whose analysis runs are this fixture's controllers, on the jobs the test completes. */
struct ControllerServices : SongDocumentServices
{
    explicit ControllerServices (FakeJobs& jobsToUse)
        : jobs (jobsToUse)
    {
    }

    std::unique_ptr<AlgoControllerInterface> createAlgoController (const AnalysisRequest& request,
                                                                   juce::UndoManager* undoManager) override
    {
        auto controller = std::make_unique<AlgoController> (request, undoManager, jobs.launchers());
        // The song owns the controller and this is a plain pointer to it. It is valid until the
        // song drops or replaces that controller, so after another run has been started it must be
        // read anew, as the lambdas of the test do.
        last = controller.get();
        return controller;
    }

    FakeJobs& jobs;
    AlgoController* last = nullptr;
};
} // namespace algo_controller_tests

// Closing a song asks about the user's edits only: the automatic analysis's results, which count as
// no change, are never asked about, however soon after the run the song is closed.
TEST_F (AlgoControllerTest, ClosingASongDuringOrRightAfterItsAutomaticAnalysisAsksOnlyAboutTheUsersEdits)
{
    // Declared before the song, so that it is destroyed after it: the song gets its controllers
    // from here, and those hold launchers into the jobs.
    ControllerServices services (jobs);
    context.songDocumentServices = &services;
    SongDocument song (models.audio);
    context.shownSong = &song;
    context.shownSongUndoManager = &song.getUndoManager();
    juce::ValueTree edited ("Edited");

    // The results land in the song's own trees, which marks it changed (this song is bound to no
    // models, so the mark is made by hand).
    const auto startRun = [this, &song, &services]
    {
        // Leaves the run waiting for its chords and sections, with the song marked as changed. The
        // argument false makes it the automatic run, whose results are no step for the user to
        // undo.
        jobs = {};
        song.runAllAlgorithms (false);
        ASSERT_NE (services.last, nullptr);
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        song.setChangedFlag (true);
    };
    const auto endRun = [this, &services]
    {
        jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        ASSERT_FALSE (services.last->isStarted());
        // The blocks below depend on this state: the run is over, but the delayed clean-up has not
        // yet taken the changed mark away. A song closed at this moment must still not ask.
        ASSERT_TRUE (services.last->isCleanUpPending());
    };
    const auto editSong = [&song, &edited]
    {
        song.beginNewTransaction ("Edit");
        edited.setProperty ("count", (int) edited["count"] + 1, &song.getUndoManager());
        song.setChangedFlag (true);
    };
    // The dialogs are not cleared between the blocks, so this is a running total: 0, 0, 1 and then
    // 2.
    const auto questionsAsked = [this] { return context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question).size(); };

    {
        SCOPED_TRACE ("closed as soon as the run has ended");
        startRun();
        endRun();
        // The song still carries its changed mark from startRun() when it is asked. Closing has to
        // settle the pending clean-up first, and the flag is off afterwards without a message
        // having been pumped.
        EXPECT_EQ (song.saveIfNeededAndUserAgrees(), juce::FileBasedDocument::savedOk);
        EXPECT_EQ (questionsAsked(), 0u);
        EXPECT_FALSE (song.hasChangedSinceSaved());
    }
    {
        SCOPED_TRACE ("closed while the run goes on");
        startRun();
        EXPECT_EQ (song.saveIfNeededAndUserAgrees(), juce::FileBasedDocument::savedOk);
        EXPECT_EQ (questionsAsked(), 0u);
        // Closing did not stop the run, so its jobs are completed here. Otherwise the next block
        // would begin with this one still going on.
        endRun();
    }
    {
        SCOPED_TRACE ("an edit made right after the run, asked about then and kept by the clean-up");
        startRun();
        endRun();
        editSong();
        // Queues the answer to the question before it is asked. Choice 0 comes back as a cancelled
        // save, so the song stays open and changed and the clean-up that follows can be watched.
        context.dialogs.choices.push_back (0);
        EXPECT_EQ (song.saveIfNeededAndUserAgrees(), juce::FileBasedDocument::userCancelledSave);
        EXPECT_EQ (questionsAsked(), 1u);
        // The pointer is read inside the predicate at each turn. Once the clean-up has passed, the
        // edit must have kept both the changed mark and its undo step.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&services] { return !services.last->isCleanUpPending(); }, 5000));
        EXPECT_TRUE (song.hasChangedSinceSaved());
        EXPECT_EQ (song.getUndoManager().getUndoDescription(), "Edit");
    }
    {
        SCOPED_TRACE ("a change after the clean-up is the song's own");
        song.setChangedFlag (true);
        // With an empty history the song looks just as it does after an automatic run: changed,
        // with nothing to undo. The question must come all the same, because no run or clean-up is
        // left that could account for the change.
        song.getUndoManager().clearUndoHistory();
        context.dialogs.choices.push_back (0);
        EXPECT_EQ (song.saveIfNeededAndUserAgrees(), juce::FileBasedDocument::userCancelledSave);
        EXPECT_EQ (questionsAsked(), 2u);
    }

    // Ends whatever the song still has going while the context and the services it may use are
    // still in place.
    song.abortLoadingAndAnalysis();
    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
    context.songDocumentServices = nullptr;
}

namespace algo_controller_tests
{
using lyrevale::test::ApplicationModels;

/** An edit of the user's, made in the song's history while a run waits for its chords and sections. */
struct EditMeanwhile
{
    const char* what;
    std::function<void (ApplicationModels&, juce::UndoManager&)> edit;
};

// Gives the start of each bar of the current grid, or an empty list when there is no grid, so that
// two states can be compared by value although the grid object is replaced.
std::vector<float> barTimes (const ApplicationModels& models)
{
    std::vector<float> times;
    if (const auto grid = models.beats.getBeatTimings())
        for (const auto& bar : grid->bars)
            times.push_back (bar.time);
    return times;
}

// A snapshot of chords, sections, key and bar times, the parts the undo tests follow. Everything
// is copied, so later changes to the models do not reach it, and isEquivalentTo() compares the
// copies by value and in order. Sub-sections and tuning are not part of it.
juce::ValueTree songContent (ApplicationModels& models)
{
    juce::ValueTree content ("Content");
    content.appendChild (models.chords.chords.createCopy(), nullptr);
    content.appendChild (models.sections.getSectionTimings().createCopy(), nullptr);
    content.setProperty ("key", models.chords.realKey.get(), nullptr);
    for (const auto time : barTimes (models))
        content.appendChild (juce::ValueTree ("Bar", { { "time", time } }), nullptr);
    return content;
}
} // namespace algo_controller_tests

TEST_F (AlgoControllerTest, ResultsThatReplaceAnEditMadeWhileTheJobsRanAreAStepThatGivesTheEditBack)
{
    SongDocument song (models.audio);
    auto& undo = song.getUndoManager();
    context.shownSong = &song;
    context.shownSongUndoManager = &undo;

    // What a new song shows before its results: one "no chord" over the song and one section.
    const EditMeanwhile edits[] = {
        { "a chord typed on the chord lane",
          [] (ApplicationModels& m, juce::UndoManager& u)
          {
              u.beginNewTransaction ("Replace text");
              m.chords.chords.getChild (0).setProperty (IDs::markerText, "E:7", &u);
          } },
        { "a section renamed",
          [] (ApplicationModels& m, juce::UndoManager& u)
          {
              u.beginNewTransaction ("Replace text");
              m.sections.getSectionTimings().getChild (0).setProperty (IDs::markerText, "Intro", &u);
          } },
        { "the tempo halved", [] (ApplicationModels& m, juce::UndoManager& u)
          {
              u.beginNewTransaction ("Halve BPM");
              m.beats.halveBpm (&u);
          } },
        { "a chord typed and undone", [] (ApplicationModels& m, juce::UndoManager& u)
          {
              u.beginNewTransaction ("Replace text");
              m.chords.chords.getChild (0).setProperty (IDs::markerText, "E:7", &u);
              // This leaves a step that could be redone. The results are still recorded as a step
              // of their own, and recording it must drop the typed chord, which would otherwise be
              // redone onto chords it was never made for.
              u.undo();
          } },
    };

    for (const auto& meanwhile : edits)
    {
        SCOPED_TRACE (meanwhile.what);
        // Every edit starts from the same state: a fresh grid, no chords, one section and an empty
        // history. The preparation is done without undo and the history cleared last, so the steps
        // found later come from the edit and the run.
        models.startOneMinuteSongIn44();
        models.chords.deleteAllChords (nullptr);
        models.sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
        models.sections.resetSections (true, nullptr);
        undo.clearUndoHistory();
        song.setChangedFlag (false);
        jobs = {};

        auto controller = makeController();
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        // The edit comes after the beats are in and before the other results. The snapshot taken
        // below therefore holds the run's first grid together with the edit, and this is what
        // undoing the results has to restore.
        meanwhile.edit (models, undo);
        song.setChangedFlag (true);
        const auto edited = songContent (models);

        jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        ASSERT_FALSE (controller->isStarted());
        lyrevale::test::pumpMessages (3 * AlgoController::cleanUpDelayMs);
        const auto analysed = songContent (models);
        EXPECT_FALSE (analysed.isEquivalentTo (edited)) << "the results went in";
        EXPECT_TRUE (song.hasChangedSinceSaved());

        // An automatic run usually leaves no step. Here its late results overwrite what the user
        // has just done, so they get a named step, and the edit below it remains within reach.
        ASSERT_EQ (undo.getUndoDescription(), AlgoController::automaticResultsStepName);
        EXPECT_FALSE (undo.canRedo()) << "what was undone before the results cannot be redone on them";
        // The second pass shows that undo and redo restore the full state both ways: a value
        // changed outside the history would make the second round differ from the first.
        for (int pass = 0; pass < 2; ++pass)
        {
            ASSERT_TRUE (undo.undo());
            EXPECT_TRUE (songContent (models).isEquivalentTo (edited)) << "undoing the results gives the edit back";
            ASSERT_TRUE (undo.redo());
            EXPECT_TRUE (songContent (models).isEquivalentTo (analysed)) << "and redoing them gives them again";
        }
        EXPECT_FALSE (undo.canRedo());
    }

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

TEST_F (AlgoControllerTest, ARunTheUserAskedForNeverJoinsItsResultsToAnEditMadeWhileItRan)
{
    SongDocument song (models.audio);
    auto& undo = song.getUndoManager();
    context.shownSong = &song;
    context.shownSongUndoManager = &undo;
    juce::ValueTree notes ("Notes");

    // The step is opened before the run, and the tuning and beat results are recorded into it. The
    // late results have to open another one, because by then the user's edit has closed this step.
    undo.beginNewTransaction (AlgoController::resultsStepName);
    auto controller = makeController ({}, &undo);
    controller->Start();
    jobs.tuning (442.0, 0.1, TuningEstimator::CallbackStatus::finished);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    // The grid laid from the beats alone, before the finishing step lays its own. It belongs to
    // the first step and must survive two undos.
    const auto gridOfTheRun = barTimes (models);

    // The user types a note while the chords and sections are still out, and leaves the edit open.
    undo.beginNewTransaction ("Replace text");
    notes.setProperty (IDs::markerText, "watch the bridge", &undo);

    jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
    auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
    jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
    ASSERT_FALSE (controller->isStarted());
    const auto analysed = songContent (models);

    // The history holds the early results, then the note, then the late results. Had the late ones
    // joined the open step of the note, there would be two entries and one undo would take back
    // both.
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "),
               juce::String (AlgoController::resultsStepName) + " | Replace text | " + AlgoController::resultsStepName)
        << "latest first";

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (notes[IDs::markerText].toString(), "watch the bridge") << "undoing the late results keeps the note";
    // Chords and the second grid go back together in this one step, which leaves the state after
    // the beats: no chords and the bars of the first grid.
    EXPECT_EQ (models.chords.chords.getNumChildren(), 0);
    EXPECT_EQ (barTimes (models), gridOfTheRun);

    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (notes.hasProperty (IDs::markerText)) << "the note is a step of its own";
    EXPECT_EQ (barTimes (models), gridOfTheRun);

    // Redoing takes the steps in their old order, first the note and then the late results, and
    // has to arrive at the finished analysis again.
    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (songContent (models).isEquivalentTo (analysed));
    EXPECT_EQ (notes[IDs::markerText].toString(), "watch the bridge");

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

// A drag records its moves into one undo step that stays open until the mouse is released. Results
// that come meanwhile wait for the release: one undo then takes back the results, the next the
// whole drag, never half of it.
TEST_F (AlgoControllerTest, ResultsThatComeDuringADragWaitForItsEndSoTheDragStaysOneStep)
{
    SongDocument song (models.audio);
    auto& undo = song.getUndoManager();
    context.shownSong = &song;
    context.shownSongUndoManager = &undo;

    for (const bool userAsked : { true, false })
    {
        SCOPED_TRACE (userAsked ? "a run the user asked for" : "a new song's run, dragged in");
        models.startOneMinuteSongIn44();
        models.chords.deleteAllChords (nullptr);
        models.sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
        // Two sections give an edge at 30 s that can be dragged. A single one, as in other tests
        // here, would have nothing to move.
        models.sections.setSections (lyrevale::test::makeSectionList (IDs::SectionTimings,
                                                                      { { 0.0, 30.0, "A" }, { 30.0, 60.0, "B" } }),
                                     nullptr);
        undo.clearUndoHistory();
        jobs = {};

        // A user's run begins with a step of its own for the early results. The automatic run gets
        // none, and its results still have to become a separate step, because the drag has
        // recorded into the history meanwhile.
        if (userAsked)
            undo.beginNewTransaction (AlgoController::resultsStepName);
        auto controller = makeController ({}, userAsked ? &undo : nullptr);
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        const auto beforeDrag = songContent (models);

        // The edge between the two sections pressed and moved: the press opens the drag's step.
        auto first = models.sections.getSectionTimings().getChild (0);
        auto second = models.sections.getSectionTimings().getChild (1);
        ASSERT_TRUE (second.isValid());
        // A move sets the end of the first section and the start of the second to the same time.
        // Both go into the step that is open, so a step begun between two moves would split the
        // drag.
        const auto moveEdge = [&] (double time)
        {
            first.setProperty (IDs::endTime, time, &undo);
            second.setProperty (IDs::startTime, time, &undo);
        };
        // This flag is what tells the controller to hold its results back. It is set before the
        // first move, as the press comes before it, and is dropped only after the drag's step has
        // been closed.
        context.userDragging = true;
        undo.beginNewTransaction();
        moveEdge (26.0);
        const auto firstMove = songContent (models);

        jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        // Both jobs have reported, yet nothing in the song has moved. Results put in now would be
        // recorded between the moves to 26 and to 22 s, and one undo could no longer take back the
        // drag as a whole.
        EXPECT_TRUE (songContent (models).isEquivalentTo (firstMove)) << "nothing goes in while the drag goes on";

        // The drag goes on, then the mouse is released.
        moveEdge (22.0);
        const auto dragged = songContent (models);
        // Closing the step before the flag is dropped makes sure that the waiting results cannot
        // be recorded into the drag's step.
        undo.beginNewTransaction();
        context.userDragging = false;

        // The held results go in from the message loop after the release and not from the
        // completion calls, so the test pumps messages until the run has ended.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !controller->isStarted(); }, 10000));
        const auto analysed = songContent (models);
        EXPECT_FALSE (analysed.isEquivalentTo (dragged)) << "the results went in after the drag";

        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (dragged))
            << "the first undo takes back the late results and leaves the whole drag";
        // This undo covers both moves, from 22 s straight back to 30 s. Stopping at 26 s would
        // mean the drag had been cut in two.
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (beforeDrag)) << "the second takes back the whole drag";

        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (analysed));
    }

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

// The control bar's key choice and its tempo field record into the step that is open. The results of
// a run close their step when the run ends, so that the user's next change is a step of its own and
// undoing it never takes the whole analysis back with it.
TEST_F (AlgoControllerTest, AChangeOfKeyOrTempoAfterARunIsUndoneWithoutTheRunsResults)
{
    SongDocument song (models.audio);
    auto& undo = song.getUndoManager();
    context.shownSong = &song;
    context.shownSongUndoManager = &undo;

    struct Edit
    {
        const char* name;
        std::function<void (ApplicationModels&, juce::UndoManager&)> make;
    };
    const Edit edits[] = {
        { "the key chosen on the control bar",
          [] (ApplicationModels& m, juce::UndoManager& u) { m.chords.changeKey ("E", true, false, &u); } },
        { "a tempo typed in the tempo field",
          [] (ApplicationModels& m, juce::UndoManager& u) { m.beats.changeBpm (97.0f, &u, false); } },
    };

    // As a lambda, a fatal assertion ends this edit alone and the other one is still tried.
    const auto editAfterARun = [&] (const Edit& edit)
    {
        SCOPED_TRACE (edit.name);
        models.startOneMinuteSongIn44();
        models.chords.deleteAllChords (nullptr);
        models.sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
        undo.clearUndoHistory();
        jobs = {};
        // Taken before the run's step is opened, so it is the state the second undo has to reach,
        // with the old grid and no chords.
        const auto before = songContent (models);

        undo.beginNewTransaction (AlgoController::resultsStepName);
        auto controller = makeController ({}, &undo);
        controller->Start();
        jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
        jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
        jobs.chords (chordTrack(), ChordEstimatorTask::CallbackStatus::found);
        auto hierarchy = lyrevale::test::makeTwoLevelSectionHierarchy();
        jobs.sections (hierarchy, SectionLsdDetectTask::CallbackStatus::done);
        ASSERT_FALSE (controller->isStarted());
        const auto analysed = songContent (models);

        // The edit opens no step of its own, unlike most edits in these tests. If the run had left
        // its step open, the change would be added to it, and the first undo would take away the
        // analysis too. No message is pumped in between, so the step must be closed by the end of
        // the run itself and not by the delayed clean-up.
        edit.make (models, undo);
        const auto edited = songContent (models);
        ASSERT_FALSE (edited.isEquivalentTo (analysed));

        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (analysed)) << "the first undo takes back the change only";
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (before)) << "the second the run's results";
        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (songContent (models).isEquivalentTo (edited));
    };

    for (const auto& edit : edits)
        editAfterARun (edit);

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}

TEST_F (AlgoControllerTest, AKeyChangedAfterTheUserStoppedARunIsUndoneWithoutItsResults)
{
    SongDocument song (models.audio);
    auto& undo = song.getUndoManager();
    context.shownSong = &song;
    context.shownSongUndoManager = &undo;
    models.chords.changeKey ("C", false, false, nullptr);
    const auto before = songContent (models);

    undo.beginNewTransaction (AlgoController::resultsStepName);
    auto controller = makeController ({}, &undo);
    controller->Start();
    jobs.tuning (440.0, 0.0, TuningEstimator::CallbackStatus::finished);
    jobs.beats ({}, steadyBeats(), 0.0f, BarDetectorTask::CallbackStatus::finished);
    // The stop comes after the beats, so the run's step holds a grid already. An abort has to
    // close that step just as a normal end does, or the key chosen next would be recorded into it.
    controller->AbortProcessing();
    const auto analysed = songContent (models);
    ASSERT_FALSE (analysed.isEquivalentTo (before)) << "the grid of the run is in";

    // Recorded without a new step, like the control bar's choice. C is changed to E, so the first
    // undo has to bring back C and keep the run's grid, and the second has to bring back the old
    // grid.
    models.chords.changeKey ("E", true, false, &undo);
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (songContent (models).isEquivalentTo (analysed)) << "the first undo takes back the key only";
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (songContent (models).isEquivalentTo (before));

    context.shownSong = nullptr;
    context.shownSongUndoManager = nullptr;
}
