/*
 * Checks which of the main content's commands are offered, which are refused and what they do to
 * the models. The fixture stands in for the owning component and hands itself and a TestAppContext
 * to MainComponentCommands; tests then change the context, the transport or the owner's answers,
 * send a command through perform() and read the result from the models. Deferred commands and
 * count-ins are recorded instead of carried out. The last test uses a real workspace, because
 * zooming to a section depends on which lane has the focus.
 */
#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "app/MainComponentCommands.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "models/MetronomeDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/ScriptedAudioModel.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"
#include "support/TimelineRig.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/TrackBaseComponent.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLane.h"
#include "ui/workspace/WorkAreaLayout.h"
#include "ui/workspace/WorkspaceComponent.h"

#include <gtest/gtest.h>

namespace
{
using ID = CommandIDs;
using Invocation = juce::ApplicationCommandTarget::InvocationInfo;

// The main content's commands over a paused 100 s song with a 2 s bar grid, a main window and a
// shown song document; the test plays the owning component.
struct MainComponentCommandsFixture : ::testing::Test, MainComponentCommands::Owner
{
    // Models are filled and added to the store first, and the commands are created last, when
    // everything they are handed is in place.
    MainComponentCommandsFixture()
    {
        grid.beats.setAudioLength (100.0);
        // Beats 0.5 s apart with 4 to the bar make 2 s bars, and 50 bars fill the 100 s of audio.
        grid.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 50)), false,
                                     true, false, false, nullptr, nullptr, false);
        transport.beatsModel = &grid.beats;
        context.store.add (transport);
        context.store.add (grid.beats);
        context.store.add (metronome);

        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);
        // Stopped, as opposed to noAudio, means that a song is loaded, which commands such as
        // exportAudio depend on.
        transport.setPlayState ((int) PlayState::stopped);

        context.mainWindow = &mainWindow;
        context.shownSong = &song;
        commands.emplace (*this, context);
    }

    bool doAsdKeysControlNotes() override { return asdKeysControlNotes; }
    // Records the id without running it, so a test can see which command a combined one was turned
    // into.
    void invokeLater (juce::CommandID id) override { invoked.push_back (id); }
    bool canShowCountIn() override { return overlay; }

    // What the overlay finds when it starts: it remembers whether the metronome was on.
    void showCountIn (const CountInRequest&) override
    {
        // The value has to be noted at this moment, because the play command leaves the metronome
        // off by the time it returns.
        metronomeOnAtCountIn.push_back (metronome.metronomeEnabled.get());
    }

    // Asks for the command's info afresh on each call, so the answer follows the present state of
    // the models. A new info starts with no flags, and an id for which getCommandInfo() sets
    // nothing would therefore count as active.
    bool isActive (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        commands->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::BeatGridModels grid;
    TransportModel transport;
    MetronomeDataModel metronome;
    juce::Component mainWindow;
    lyrevale::test::ScriptedAudioModel audio;
    // Declared after the audio model it is built on, so it is also destroyed before it.
    SongDocument song { audio, juce::File(), SongDocument::startNothing };
    bool asdKeysControlNotes = true;
    // Off by default, so playback starts directly unless a test asks for the count-in overlay.
    bool overlay = false;
    std::vector<bool> metronomeOnAtCountIn;
    std::vector<juce::CommandID> invoked;
    // Optional so that the constructor body can create it after the setup. Being the last member,
    // it is destroyed before the context and models it works on.
    std::optional<MainComponentCommands> commands;
};
} // namespace

TEST_F (MainComponentCommandsFixture, ListsTheTableAndOffersOnlyWhatItCanCarryOut)
{
    juce::Array<juce::CommandID> ids;
    commands->getAllCommands (ids);
    // Compares the order as well as the contents of the two lists.
    EXPECT_EQ (std::vector<juce::CommandID> (ids.begin(), ids.end()), CommandTable::getMainComponentCommands());

    juce::ApplicationCommandInfo info (ID::gotoNextBar);
    commands->getCommandInfo (ID::gotoNextBar, info);
    EXPECT_EQ (info.shortName, "Goto next bar");
    EXPECT_TRUE (isActive (ID::gotoNextBar));
    EXPECT_TRUE (isActive (ID::playResume));

    EXPECT_TRUE (isActive (ID::scrollLeft)) << "the view area scrolls without a workspace";

    // The work area's zoom, the tools panel and the note lane are not part of the window; the chord
    // options act through the workspace and "Simplify Chords..." needs the chord model.
    for (const auto id : { ID::zoomIn, ID::showToolsPanel, ID::insertNoteMarker, ID::autoPlayChords, ID::simplifyChords })
        EXPECT_FALSE (isActive (id)) << "nothing carries out 0x" << juce::String::toHexString (id);

    EXPECT_TRUE (isActive (ID::exportAudio)) << "a loaded song can be exported";
    transport.setPlayState ((int) PlayState::noAudio);
    EXPECT_FALSE (isActive (ID::exportAudio)) << "nothing to export without song audio";
    // Put back so that the refusal below can come only from the running count-in and not from
    // missing audio.
    transport.setPlayState ((int) PlayState::stopped);

    metronome.setCountInRunning (true);
    EXPECT_FALSE (isActive (ID::playResume)) << "a count-in on screen locks every command";
}

// A command that looks available must have something that carries it out: a menu entry or key
// that ticks, flips or opens nothing is worse than a greyed one. Over the whole list, with a song
// shown, playing and looping (the state in which the most commands are available).
TEST_F (MainComponentCommandsFixture, NoCommandIsAvailableWithoutSomethingThatCarriesItOut)
{
    // A loop from 4 to 8 s, with both regions set before looping is switched on.
    transport.setLoopRegion ({ 4.0f, 8.0f }, nullptr);
    transport.setLoopInnerRegion ({ 4.0f, 8.0f }, nullptr);
    transport.setLooping (true, nullptr);

    for (const auto playState : { PlayState::stopped, PlayState::playing })
    {
        transport.setPlayState ((int) playState);

        for (const auto id : CommandTable::getMainComponentCommands())
            if (isActive (id))
            {
                // Nothing is performed here, only asked about, so one command cannot change the
                // state in which the next is judged.
                EXPECT_TRUE (MainComponentCommands::handles (id))
                    << "0x" << juce::String::toHexString (id) << " " << CommandTable::findRow (id)->name;
            }
    }
}

TEST_F (MainComponentCommandsFixture, CommandsThatNeedASongAreRefusedWithoutOne)
{
    const Invocation nextBar (ID::gotoNextBar);

    // Song, window and the shutdown flag are taken away one at a time with the others in order, so
    // each refusal has a single cause.
    context.shownSong = nullptr;
    EXPECT_FALSE (commands->perform (nextBar));
    context.shownSong = &song;
    context.mainWindow = nullptr;
    EXPECT_FALSE (commands->perform (nextBar));
    context.mainWindow = &mainWindow;
    context.shuttingDown = true;
    EXPECT_FALSE (commands->perform (nextBar));
    // None of the three refused calls may have moved the playhead. Starting from 0.0, the accepted
    // call below then lands on the next bar line at 2.0.
    EXPECT_EQ (transport.playheadTime.get(), 0.0);

    context.shuttingDown = false;
    EXPECT_TRUE (commands->perform (nextBar));
    EXPECT_EQ (transport.playheadTime.get(), 2.0);

    EXPECT_FALSE (commands->perform (Invocation (0x300099))) << "ids outside the table are not handled";

    // Similar names can fall on different sides: sidePanel runs without a song, while
    // dockSidePanel in the next list does not.
    for (const auto id :
         { ID::sidePanel, ID::bottomPanel, ID::extControlTrack, ID::subSectionTrack, ID::showAnalyzersPanel,
           ID::lyricTrack, ID::mainWindowToFront, ID::playPreviousSong, ID::toggleAutoAdvance })
        EXPECT_TRUE (MainComponentCommands::runsWithoutSong (id)) << "0x" << juce::String::toHexString (id);

    for (const auto id : { ID::dockSidePanel, ID::songInfo, ID::playResume, ID::toggleGrid, ID::zoomIn })
        EXPECT_FALSE (MainComponentCommands::runsWithoutSong (id)) << "0x" << juce::String::toHexString (id);
}

TEST_F (MainComponentCommandsFixture, RemoteControlNamesTheStateOfAToggle)
{
    Invocation remote (ID::toggleLoop);
    // The application's own marker in JUCE's invocation field. With it, isKeyDown carries the
    // wanted state, true for on and false for off, instead of telling whether a key is held.
    remote.invocationMethod = (Invocation::InvocationMethod) ID::explicitStateInvocation;
    remote.isKeyDown = false;

    // Looping is off at the start, so a plain flip would switch it on here.
    EXPECT_TRUE (commands->perform (remote));
    EXPECT_FALSE (transport.isLooping.get()) << "off stays off";

    remote.isKeyDown = true;
    commands->perform (remote);
    commands->perform (remote);
    EXPECT_TRUE (transport.isLooping.get()) << "on twice stays on";

    // An invocation built from the id alone also has isKeyDown set to false; only the invocation
    // method separates this flip from a request for off.
    commands->perform (Invocation (ID::toggleLoop));
    EXPECT_FALSE (transport.isLooping.get()) << "a key press flips it";
}

TEST_F (MainComponentCommandsFixture, CombinedCommandsFollowTheASDChoice)
{
    // The owner is asked each time the command runs: with the choice on it becomes
    // loopBetweenNotes, and with it off loopSubSection. Both go through invokeLater().
    commands->perform (Invocation (ID::loopNoteOrSubSection));
    asdKeysControlNotes = false;
    commands->perform (Invocation (ID::loopNoteOrSubSection));
    EXPECT_EQ (invoked, (std::vector<juce::CommandID> { ID::loopBetweenNotes, ID::loopSubSection }));
}

TEST_F (MainComponentCommandsFixture, PlayNeedsAPlayerWithSomethingLeftToPlay)
{
    context.audioDevice = &device;
    context.hasAudioEngine = true;
    commands->perform (Invocation (ID::playResume));
    EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "no player, nothing to play";

    // Engine and device are set again exactly as before, which leaves songPlayerAtEnd as the one
    // difference between the refused attempt and the one that plays.
    context.songPlayerAtEnd = false;
    context.hasAudioEngine = true;
    context.audioDevice = &device;
    commands->perform (Invocation (ID::playResume));
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
}

TEST_F (MainComponentCommandsFixture, ACountInFindsTheMetronomeAsTheUserLeftItAndSwitchesItOffForItsOwnClicks)
{
    // The overlay puts the metronome back as it was at the count-in's end; the count-in's own
    // clicks start afresh from a metronome that is off.
    context.store.add (grid.timeSignatures);
    // Meets the conditions for playback seen in the previous test, so that what follows is decided
    // by the count-in alone.
    context.songPlayerAtEnd = false;
    context.hasAudioEngine = true;
    context.audioDevice = &device;
    metronome.setCountInEnabled (true);
    overlay = true;
    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on ? "metronome on" : "metronome off");
        metronome.setEnabled (on);
        EXPECT_TRUE (commands->perform (Invocation (ID::playResume)));
        // An assertion, since front() on an empty vector is undefined.
        ASSERT_EQ (metronomeOnAtCountIn.size(), 1u);
        EXPECT_EQ (metronomeOnAtCountIn.front(), on);
        EXPECT_FALSE (metronome.metronomeEnabled.get());
        EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "the overlay starts playback";
        // Emptied so that the next round again finds exactly one entry, and the last part can
        // expect none.
        metronomeOnAtCountIn.clear();
    }

    // Without the overlay the song plays at once, the metronome switched off as before.
    overlay = false;
    metronome.setEnabled (true);
    EXPECT_TRUE (commands->perform (Invocation (ID::playResume)));
    EXPECT_TRUE (metronomeOnAtCountIn.empty());
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
}

TEST (MainComponentCommandsWorkspace, ZoomToFitSectionFitsTheSubSectionWhileTheSubSectionLaneHasTheFocus)
{
    // Only getWorkspace() matters here: it gives the commands the workspace whose focused lane
    // decides what is fitted. The pointer is set once the workspace exists.
    struct Owner : MainComponentCommands::Owner
    {
        bool doAsdKeysControlNotes() override { return true; }
        void invokeLater (juce::CommandID) override {}
        WorkspaceComponent* getWorkspace() override { return workspace; }
        WorkspaceComponent* workspace = nullptr;
    };

    // A 1000 s song with the section 100..300 s and, inside it, the sub-section 120..300 s.
    lyrevale::test::TimelineRig rig;
    auto& m = rig.models;
    // 500 bars of 2 s each match the 1000 s length.
    rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 500), 1000.0);
    m.audio.audioLength = 1000.0; // the view takes the song's length from its audio
    // Lies inside both section B (100 to 300 s) and sub-section c (120 to 300 s), so the focus
    // alone decides which of them is fitted.
    m.transport.playheadTime = 150.0;

    WorkspaceComponent workspace (rig.context.getAppSettings()->layout, m.audio, m.dsp, &m.transport, {});
    workspace.setBounds (0, 0, 1000, 700);
    auto& area = workspace.getMainPanels().getWorkArea();
    // The lane is made visible before the test fetches it and clicks on it.
    area.setTrackVisible (WorkAreaLayout::subSectionLane, true);
    auto* subSections = area.getLane (WorkAreaLayout::subSectionLane);
    auto* sections = area.getLane (WorkAreaLayout::sectionLane);
    ASSERT_NE (subSections, nullptr);
    ASSERT_NE (sections, nullptr);
    using lyrevale::test::makeSectionList;
    m.sections.setSections (
        makeSectionList (IDs::SectionTimings, { { 0, 100, "A" }, { 100, 300, "B" }, { 300, 1000, "C" } }), nullptr);
    m.sections.setSubSections (
        makeSectionList (IDs::SubSectionTimings,
                         { { 0, 100, "a" }, { 100, 120, "b" }, { 120, 300, "c" }, { 300, 1000, "d" } }),
        nullptr);
    // The ranges checked below rely on all four sub-sections having been accepted as given.
    ASSERT_EQ (m.sections.getNumSubSections(), 4);

    Owner owner;
    owner.workspace = &workspace;
    juce::Component mainWindow;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument song { audio, juce::File(), SongDocument::startNothing };
    rig.context.mainWindow = &mainWindow;
    rig.context.shownSong = &song;
    MainComponentCommands commands (owner, rig.context);

    // A click without movement, down and up at the same point of the lane, sent through the work
    // area because that is where the focus is kept.
    const auto press = [&area] (WorkAreaLane& lane)
    {
        const juce::Point<float> at (50.0f, 5.0f);
        constexpr int left = juce::ModifierKeys::leftButtonModifier;
        area.handleMouseDown (lyrevale::test::mouseEvent (lane.getComponent(), at, left, at, false));
        area.handleMouseUp (lyrevale::test::mouseEvent (lane.getComponent(), at, left, at, false));
    };
    const auto visible = [&m] { return m.viewArea.visibleRange.get(); };
    // Resets the view to 0 to 30 s before each command; otherwise a command that did nothing would
    // pass on the range left by the one before.
    const auto narrowView = [&m] { m.viewArea.visibleRange = juce::Range<double> (0.0, 30.0); };

    // Pressed on the sub-section lane: the command and the lane's own menu item fit the sub-section.
    press (*subSections);
    ASSERT_EQ (area.getFocusedTrack(), &subSections->getComponent());
    narrowView();
    EXPECT_TRUE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::zoomToFitSection)));
    // The sub-section is 180 s long and gets 2.5 % of that, 4.5 s, on either side: 120 - 4.5 =
    // 115.5 and 300 + 4.5 = 304.5.
    EXPECT_NEAR (visible().getStart(), 115.5, 1e-3);
    EXPECT_NEAR (visible().getEnd(), 304.5, 1e-3);
    narrowView();
    // Position 200.0 lies in the same sub-section as the playhead, so both routes must arrive at
    // the same range.
    commands.applyViewScrolling (CommandIDs::zoomToFitSection, 200.0);
    EXPECT_NEAR (visible().getStart(), 115.5, 1e-3);
    EXPECT_NEAR (visible().getEnd(), 304.5, 1e-3);

    // Pressed on the section lane: the main section.
    press (*sections);
    narrowView();
    EXPECT_TRUE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::zoomToFitSection)));
    // The section is 200 s long, so the same 2.5 % margin is 5 s: 100 - 5 = 95 and 300 + 5 = 305.
    EXPECT_NEAR (visible().getStart(), 95.0, 1e-3);
    EXPECT_NEAR (visible().getEnd(), 305.0, 1e-3);

    // The rig is declared before the song and the window and so outlives them; its context must
    // not keep pointers to either.
    rig.context.shownSong = nullptr;
    rig.context.mainWindow = nullptr;
}
