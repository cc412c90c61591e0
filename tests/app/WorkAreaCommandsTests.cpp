/*
 * Checks the commands that act on the waveform work area and its marker lanes: which ones are
 * handled, when they can act, what they change and how they appear in the undo history. A command
 * can be asked about with no work area at all, and those that need a lane are refused until that
 * lane is installed. Some tests install an empty lane that records its calls, to see just what the
 * command passes on; others install the real marker lanes and look at the models and the undo
 * manager.
 */
#include "app/WorkAreaCommands.h"

#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/SectionTestTrees.h"
#include "support/TimelineRig.h"
#include "ui/markers/MarkerLanes.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/TrackBaseComponent.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Holds a work area with no chord or lyric lane to begin with; each test installs what it needs.
// Member order matters: the area is built from the context and the models, so it comes after them
// and is destroyed before them.
struct WorkAreaCommandsTest : ::testing::Test
{
    WorkAreaCommandsTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        area.setBounds (0, 0, 800, 400);
    }

    // JUCE keeps only a pointer to the default look and feel. It is cleared here, before the
    // member it points to is destroyed.
    ~WorkAreaCommandsTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    juce::UndoManager songUndo; ///< the shown song's, for the tests that give the lanes one
    WaveformWorkArea area { context.getAppSettings()->layout, models.viewArea, models.dsp, models.transport,
                            models.audioThumbnails, models.beats, models.audio, models.stems };
};
/** A marker lane with nothing in it: what the work area needs to give a kind its row. */
struct BlankLane : WorkAreaLane
{
    // Fills in the command target functions with nothing: it offers no commands, performs none and
    // names no next target, so a command that reaches it stops here.
    struct Component : TrackBaseComponent
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    };

    TrackBaseComponent& getComponent() override { return component; }
    void setMarkersTree (juce::ValueTree, juce::UndoManager*) override {}
    void attachBarTrack (BarTrack&) override {}
    void deselectAllMarkers() override {}
    void deleteAllMarkers() override {}
    void setAllMarkersSelected (bool) override {}
    int getSnapResolution() const override { return snapResolution; }
    // Records the arguments instead of moving anything, so a test can see how often the lane was
    // called and with what.
    void tidyUpTimings (int resolution, bool ownTransaction) override
    {
        tidied.push_back ({ resolution, ownTransaction });
    }

    Component component;
    int snapResolution = 0;
    // One entry per call, in order: the resolution, then whether the lane was told to make its own
    // undo transaction.
    std::vector<std::pair<int, bool>> tidied;
};
} // namespace

// Three things can refuse a command here: no work area, a missing lane, or a command that does not
// belong to the work area, such as showWaveform.
TEST_F (WorkAreaCommandsTest, ALaneToggleCanActOnlyOnceItsLaneIsInstalled)
{
    using ID = CommandIDs;

    // Before the lane is there, toggling it would tick the menu entry and show nothing.
    EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, ID::chordTrack));
    EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, ID::lyricTrack));
    EXPECT_TRUE (WorkAreaCommands::canCarryOut (&area, ID::zoomIn)) << "the other work-area commands need no lane";
    EXPECT_FALSE (WorkAreaCommands::canCarryOut (nullptr, ID::zoomIn));
    EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, ID::showWaveform));

    // The area takes ownership of the lane. Only the chord lane goes in, so the lyric toggle must
    // still be refused.
    area.installLane (WorkAreaLayout::chordLane, std::make_unique<BlankLane>());
    EXPECT_TRUE (WorkAreaCommands::canCarryOut (&area, ID::chordTrack));
    EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, ID::lyricTrack)) << "each toggle asks for its own lane";
}

// No lane is installed here, yet perform still changes the visibility. The lane check is in
// canCarryOut alone, so callers have to ask it first.
TEST_F (WorkAreaCommandsTest, LaneTogglesFollowTheirLanesAndTheirExplicitState)
{
    using ID = CommandIDs;

    struct Case
    {
        juce::CommandID id;
        int kind;
    };

    // The numbers are the lane kinds, used both for isTrackVisible and as the index into
    // lanesShown.
    const Case cases[] = {
        { ID::timeSignatureTrack, 0 }, { ID::sectionTrack, 1 },    { ID::chordTrack, 2 }, { ID::noteTrack, 3 },
        { ID::extControlTrack, 4 },    { ID::subSectionTrack, 5 }, { ID::lyricTrack, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        ASSERT_TRUE (WorkAreaCommands::handles (c.id));
        // Lanes differ in their starting visibility, so each check is relative to it. A lane that
        // starts hidden goes to shown, stays shown when asked for shown, and ends hidden again.
        const auto before = area.isTrackVisible (c.kind);

        ASSERT_TRUE (WorkAreaCommands::perform (area, c.id, std::nullopt));
        EXPECT_EQ (area.isTrackVisible (c.kind), !before) << "a plain invocation toggles";

        WorkAreaCommands::perform (area, c.id, !before);
        EXPECT_EQ (area.isTrackVisible (c.kind), !before) << "asked for the state it has: unchanged";

        WorkAreaCommands::perform (area, c.id, before);
        EXPECT_EQ (area.isTrackVisible (c.kind), before);

        CommandState state;
        WorkAreaCommands::describe (&area, state);
        // The last step put the visibility back, so the description must report the starting
        // value.
        EXPECT_EQ (state.lanesShown[(size_t) c.kind], before);
    }

    EXPECT_FALSE (WorkAreaCommands::handles (ID::showWaveform));
    EXPECT_FALSE (WorkAreaCommands::perform (area, ID::showWaveform, std::nullopt));
}

TEST_F (WorkAreaCommandsTest, DescribingTheWorkAreaLetsItsCommandsAct)
{
    // Describing a missing work area is allowed and leaves the work-area commands disabled.
    CommandState none;
    WorkAreaCommands::describe (nullptr, none);
    EXPECT_FALSE (none.workAreaExists);
    EXPECT_FALSE (none.isEnabled (CommandEnable::workArea));

    CommandState state;
    state.playState = (int) PlayState::stopped;
    WorkAreaCommands::describe (&area, state);
    EXPECT_TRUE (state.workAreaExists);
    EXPECT_TRUE (state.isEnabled (CommandEnable::workArea)) << "the view-scrolling modes act";
    EXPECT_TRUE (state.isEnabled (CommandEnable::speedChange)) << "the speed commands act";
    EXPECT_EQ (state.mainViewer, area.getViewMode());
    // By default the section lane (1) is shown and the time signature lane (0) is not.
    EXPECT_TRUE (state.lanesShown[1]);
    EXPECT_FALSE (state.lanesShown[0]);
}

TEST_F (WorkAreaCommandsTest, TidyCommandsTidyTheirOwnLaneAtItsResolutionAsOneStep)
{
    using ID = CommandIDs;

    struct Case
    {
        juce::CommandID id;
        int kind;
        int resolution;
    };

    // The three resolutions differ, so a command that took its value from another lane would be
    // caught.
    const Case cases[] = {
        { ID::tidySectionMarkers, WorkAreaLayout::sectionLane, 8 },
        { ID::tidySubSectionMarkers, WorkAreaLayout::subSectionLane, 9 },
        { ID::tidyChordMarkers, WorkAreaLayout::chordLane, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        ASSERT_TRUE (WorkAreaCommands::handles (c.id));
        // Lanes from earlier rounds stay installed, so from the second round on this also shows
        // that another kind's lane is not enough.
        EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, c.id)) << "nothing to tidy without the lane";

        auto lane = std::make_unique<BlankLane>();
        lane->snapResolution = c.resolution;
        // Taken before the move below, which leaves the unique_ptr empty. It stays valid because
        // the area owns the lane and each kind is installed only once.
        auto* installed = lane.get();
        area.installLane (c.kind, std::move (lane));

        ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, c.id));
        ASSERT_TRUE (WorkAreaCommands::perform (area, c.id, std::nullopt));
        // Exactly one call: a second would tidy the lane twice.
        ASSERT_EQ (installed->tidied.size(), 1u);
        EXPECT_EQ (installed->tidied[0].first, c.resolution);
        EXPECT_TRUE (installed->tidied[0].second) << "one undo step of its own";
    }
}

// Uses the real marker lanes, since the results are read from the chord and note models and from
// the song's undo history.
TEST_F (WorkAreaCommandsTest, SimplifyAllChordsAndInsertNoteMarkerEditTheirLanes)
{
    using ID = CommandIDs;
    models.viewArea.totalRange = juce::Range<double> (0.0, 12.0);
    models.viewArea.visibleRange = juce::Range<double> (0.0, 12.0);

    for (const auto id : { ID::simplifyAllChords, ID::insertNoteMarker })
    {
        ASSERT_TRUE (WorkAreaCommands::handles (id));
        EXPECT_FALSE (WorkAreaCommands::canCarryOut (&area, id)) << "no lane to edit yet";
    }

    // This is the undo manager whose last step is checked and undone at the end of the test.
    context.shownSongUndoManager = &songUndo;
    MarkerLanes::install (area);
    // C:maj7 and C:maj9 both become C and, being neighbours, merge into one; A:min7 becomes A:m.
    // Three chords thus end as the two labels "C A:m".
    models.chords.setChords (
        lyrevale::test::makeSectionList (IDs::Chords, { { 0, 4, "C:maj7" }, { 4, 8, "C:maj9" }, { 8, 12, "A:min7" } }),
        nullptr);
    // Both settings are fixed here because the simplified labels depend on them.
    context.getAppSettings()->setSimplifyChords (0);
    context.getAppSettings()->setSimplifyChordsShowBass (false);

    // Every chord is simplified, and equal neighbours merge.
    ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, ID::simplifyAllChords));
    ASSERT_TRUE (WorkAreaCommands::perform (area, ID::simplifyAllChords, std::nullopt));
    juce::StringArray labels;
    for (const auto& chord : models.chords.chords)
        labels.add (chord[IDs::markerText].toString());
    EXPECT_EQ (labels.joinIntoString (" "), "C A:m");

    // A note marker goes in at the playhead.
    models.transport.setPlayheadTime (5.0, nullptr, false);
    ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, ID::insertNoteMarker));
    ASSERT_TRUE (WorkAreaCommands::perform (area, ID::insertNoteMarker, std::nullopt));
    const auto& notes = models.notes.getState();
    // The model started with no notes, so a count of one shows that the command added a single
    // marker.
    ASSERT_EQ (notes.getNumChildren(), 1);
    EXPECT_FLOAT_EQ ((float) notes.getChild (0)[IDs::startTime], 5.0f);

    // The Edit menu offers it back as one step of its own name.
    EXPECT_EQ (songUndo.getUndoDescription(), "added note");
    ASSERT_TRUE (songUndo.undo());
    // The tree handle still refers to the live notes, so it shows the marker gone after the undo.
    EXPECT_EQ (notes.getNumChildren(), 0);
}

// Works on a timeline rig with a beat grid instead of the fixture, because the real lanes must
// have something to tidy against before they leave a named undo step.
TEST (WorkAreaCommandsTidy, TheSectionTidyCommandsNameTheirUndoStep)
{
    using ID = CommandIDs;

    lyrevale::test::TimelineRig rig;
    // 0.5 x 4 x 30 gives 60, so the grid spans the whole 60 s of audio.
    rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
    rig.models.audio.audioLength = 60.0;
    rig.models.sections.setBeatsModel (&rig.models.beats);

    auto& m = rig.models;
    WaveformWorkArea area (rig.context.getAppSettings()->layout, m.viewArea, m.dsp, m.transport, m.audioThumbnails,
                           m.beats, m.audio, m.stems);
    MarkerLanes::install (area);
    area.setBounds (0, 0, 1100, 400);
    rig.show (0.0, 60.0);

    struct Case
    {
        juce::CommandID id;
        const char* undoName;
    };

    // The Edit menu's Undo item names what the command did.
    const Case cases[] = {
        { ID::tidySectionMarkers, "tidy section markers" },
        { ID::tidySubSectionMarkers, "tidy sub-section markers" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        // The boundaries at 3.2 and 5.2 s lie off the half-second grid, so tidying has something
        // to move. They are set again in each round because the previous command has changed them.
        m.sections.setSections (
            lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0, 3.2f, "A" }, { 3.2f, 60, "B" } }), nullptr);
        m.sections.setSubSections (
            lyrevale::test::makeSectionList (IDs::SubSectionTimings, { { 0, 5.2f, "a" }, { 5.2f, 60, "b" } }), nullptr);
        // Cleared after the markers are set, so the history counted below holds only what the
        // command adds.
        rig.undo.clearUndoHistory();

        ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, c.id));
        ASSERT_TRUE (WorkAreaCommands::perform (area, c.id, std::nullopt));

        // The count covers the whole history, so a command that split its work into two steps
        // would fail here even if the last one had the right name.
        ASSERT_EQ (rig.undo.getUndoDescriptions().size(), 1) << "one undo step";
        EXPECT_EQ (rig.undo.getUndoDescription(), juce::String (c.undoName));
    }
}
