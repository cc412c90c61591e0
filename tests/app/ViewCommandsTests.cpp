/*
 * Checks the commands that change how the timeline is viewed: zooming to a section, the notes or
 * the loop, choosing a scrolling mode, and toggling the grid or section expansion. The fixture
 * registers its models in a context, the command object is given only that context, and the tests
 * read the effect back from the models, the settings or the recorded dialogs. The optional last
 * argument of perform carries an explicit on or off state; std::nullopt asks for the plain
 * command.
 */
#include "app/CommandIDs.h"
#include "app/ViewCommands.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

namespace
{
using ID = CommandIDs;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

// A 100 s song with sections starting at 0, 10 and 30 s, note markers at 5 and 20 s and a loop
// from 40 to 60 s.
struct ViewCommandsTest : ::testing::Test
{
    ViewCommandsTest()
    {
        viewArea.totalRange = juce::Range<double> (0.0, 100.0);
        // The command object has already been constructed by now, since members are built before
        // this body runs. It can therefore only find these models when a command is carried out.
        context.store.add (viewArea);
        context.store.add (transport);
        context.store.add (sections);
        context.store.add (notes);
        context.store.add (beats);

        using lyrevale::test::makeSectionList;
        sections.setSections (
            makeSectionList (IDs::SectionTimings, { { 0, 10, "A" }, { 10, 30, "B" }, { 30, 100, "C" } }), nullptr);
        // The extra boundary at 12 s makes the two lanes differ: at 15 s the section is 10 to 30
        // and the sub-section 12 to 30.
        sections.setSubSections (
            makeSectionList (IDs::SubSectionTimings,
                             { { 0, 10, "a" }, { 10, 12, "b" }, { 12, 30, "c" }, { 30, 100, "d" } }),
            nullptr);
        notesTree = makeSectionList (IDs::Markers, { { 5, 5, "verse" }, { 20, 20, "solo" } });
        notes.setSongData (notesTree, nullptr);
        transport.loopRegion = juce::Range<float> (40.0f, 60.0f);
    }

    juce::Range<double> visible() const { return viewArea.visibleRange.get(); }

    lyrevale::test::TestAppContext context;
    ViewAreaDataModel viewArea;
    TransportModel transport;
    SectionsDataModel sections;
    NotesDataModel notes;
    BeatsDataModel beats;
    // A reference-counted handle to the note markers, held for as long as the fixture lives.
    juce::ValueTree notesTree;
    ViewCommands commands { context };
};
} // namespace

// The margin is 2.5% of the range on each side. A range that then runs past the song is moved back
// inside at its full length, not cut: the notes from 20 to 100 s become 18 to 102, which shifts to
// 16 to 100.
TEST_F (ViewCommandsTest, ZoomToFitShowsTheSectionNotesOrLoopWithAMargin)
{
    struct Case
    {
        juce::CommandID id;
        double time;
        bool subSectionLane;
        juce::Range<double> expected;
    };

    const Case cases[] {
        { ID::zoomToFitSection, 15.0, false, { 9.5, 30.5 } },   // section 10..30, 0.5 s each side
        { ID::zoomToFitSection, 15.0, true, { 11.55, 30.45 } }, // the sub-section 12..30 when that lane is current
        { ID::zoomToFitNotes, 12.0, false, { 4.625, 20.375 } }, // between the notes at 5 and 20
        { ID::zoomToFitNotes, 2.0, false, { 0.0, 5.25 } },      // before the first note: from 0, kept inside the song
        { ID::zoomToFitNotes, 50.0, false, { 16.0, 100.0 } },   // after the last note: to the end, kept inside
        { ID::zoomToFitLoop, 80.0, false, { 39.5, 60.5 } },     // the loop, wherever the time is
        { ID::zoomToFitSection, 95.0, false, { 26.5, 100.0 } }, // the last section reaches the song's end
    };

    for (const auto& c : cases)
    {
        // No case expects 0 to 1, so a command that did nothing would fail instead of passing on
        // the previous case's range.
        viewArea.visibleRange = juce::Range<double> (0.0, 1.0);
        commands.applyViewScrolling (c.id, c.time, c.subSectionLane);
        EXPECT_NEAR (visible().getStart(), c.expected.getStart(), 1e-4)
            << std::hex << c.id << std::dec << " at " << c.time;
        EXPECT_NEAR (visible().getEnd(), c.expected.getEnd(), 1e-4) << std::hex << c.id << std::dec << " at " << c.time;
    }

    // An empty range changes nothing; the command uses the playhead's time.
    transport.loopRegion = juce::Range<float> (50.0f, 50.0f);
    viewArea.visibleRange = juce::Range<double> (0.0, 1.0);
    commands.applyViewScrolling (ID::zoomToFitLoop, 0.0);
    EXPECT_EQ (visible(), juce::Range<double> (0.0, 1.0));

    // From 25 s the range is again 20 to 100, so the result matches the case at 50 s above. Here
    // the time comes from the transport, not from an argument.
    transport.playheadTime = 25.0;
    EXPECT_TRUE (commands.perform (ID::zoomToFitNotes, std::nullopt));
    EXPECT_NEAR (visible().getStart(), 16.0, 1e-4) << "the notes around the playhead, 20 s to the end";
    EXPECT_NEAR (visible().getEnd(), 100.0, 1e-4);
}

TEST_F (ViewCommandsTest, ContinuousScrollingTipIsShownOnceAndNeverWithOpenGL)
{
    auto& settings = *context.getAppSettings();
    // Counts the tips shown so far, so a total that stays at 1 means that no second one appeared.
    const auto tips = [this] { return context.dialogs.shownOfKind (Kind::information); };

    commands.perform (ID::continuousViewScrolling, std::nullopt);
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::continuous);
    // The modes are stored as numbers: 0 for none, 1 for minimum and 2 for continuous.
    EXPECT_EQ (settings.getAutoScroll(), 2);
    ASSERT_EQ (tips().size(), 1u);
    EXPECT_EQ (tips()[0].title, "Continous Scrolling Performance");

    // Leaving the mode first makes the next command a real switch back to continuous scrolling,
    // the moment when a second tip could appear.
    commands.perform (ID::minimumViewScrolling, std::nullopt);
    EXPECT_EQ (settings.getAutoScroll(), 1);
    commands.perform (ID::continuousViewScrolling, std::nullopt);
    EXPECT_EQ (tips().size(), 1u) << "once only, also after a restart";
    context.reopenSettings();
    commands.perform (ID::continuousViewScrolling, std::nullopt);
    EXPECT_EQ (tips().size(), 1u);

    commands.perform (ID::noViewScrolling, std::nullopt);
    EXPECT_EQ (viewArea.autoScrollType.get(), AutoScrollType::none);
    // Asked for again, because the settings reference above was taken before reopenSettings.
    EXPECT_EQ (context.getAppSettings()->getAutoScroll(), 0);

    // A fresh settings file with OpenGL on never shows the tip.
    lyrevale::test::TestAppContext other;
    other.store.add (viewArea);
    // Must be set before the command runs. This context has its own settings and dialogs, so the
    // tip already shown in the first one cannot explain the empty list.
    other.getAppSettings()->appSettings.setProperty (IDs::UseOpenGL, true, nullptr);
    ViewCommands (other).perform (ID::continuousViewScrolling, std::nullopt);
    EXPECT_TRUE (other.dialogs.shownOfKind (Kind::information).empty());
}

TEST_F (ViewCommandsTest, TogglesFlipTheirModels)
{
    EXPECT_EQ (sections.autoExpand.get(), 1) << "on by default";
    commands.perform (ID::autoExpandSections, std::nullopt);
    EXPECT_EQ (sections.autoExpand.get(), 0);
    commands.perform (ID::autoExpandSections, std::nullopt);
    EXPECT_EQ (sections.autoExpand.get(), 1);

    // The starting state is read, not assumed, so the check holds whatever the default is.
    const auto grid = beats.getShowGrid();
    commands.perform (ID::toggleGrid, std::nullopt);
    EXPECT_NE (beats.getShowGrid(), grid);

    // The view starts in the middle of the song, with room to scroll either way. At an edge one of
    // the two commands could have nowhere to go.
    viewArea.visibleRange = juce::Range<double> (20.0, 30.0);
    commands.perform (ID::scrollRight, std::nullopt);
    const auto scrolled = visible().getStart();
    EXPECT_GT (scrolled, 20.0);
    commands.perform (ID::scrollLeft, std::nullopt);
    EXPECT_LT (visible().getStart(), scrolled);

    // The false result tells the caller that the command was not handled here.
    EXPECT_FALSE (commands.perform (ID::zoomIn, std::nullopt)) << "the work area's zoom is not carried out here";
}

// A controller that says "on" or "off" (an OSC toggle with its state) sets the grid to that state.
TEST_F (ViewCommandsTest, AnExplicitStateShowsOrHidesTheGridInsteadOfFlippingIt)
{
    // The repeated values tell setting from flipping. If the command flipped, a grid that starts
    // hidden would pass the first true and fail the second, and one that starts shown would fail
    // at once.
    for (const auto state : { true, true, false, false, true })
    {
        commands.perform (ID::toggleGrid, state);
        EXPECT_EQ (beats.getShowGrid(), state);
    }
}
