/*
 * Runs transport commands against document models and checks the playhead, loop, play state, speed
 * or host requests that result. A fixture builds a 100 s song on a regular beat grid and passes
 * its models to one TransportCommands object, with a scripted host standing in for the
 * application. A test sets a starting state, calls perform with a command ID, then reads the
 * outcome from the models or from what the host recorded. A second fixture adds sections and
 * sub-sections to the same song. Some case tables reset the state for each row, while others are
 * cumulative and start from the loop the row before left, so their order matters.
 */
#include "app/CommandIDs.h"
#include "app/TransportCommands.h"
#include "audio/DspDataModel.h"
#include "document/AudioDataModel.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/LogCapture.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ID = CommandIDs;
using FloatRange = juce::Range<float>;

// Answers the commands' questions from plain fields that a test sets beforehand, and records
// requests instead of carrying them out. Nothing here starts playback or runs a command, so any
// change in the models comes from the command under test.
struct FakeTransportHost : TransportCommands::Host
{
    bool hasAudioDevice() override { return device; }
    bool isPlayerAtEnd() override { return atEnd; }

    // Counts the attempt whether or not it succeeds. Success does not change `device`, so
    // hasAudioDevice keeps giving the answer the test chose.
    bool restoreAudioDevice() override
    {
        ++restoreAttempts;
        return restoreSucceeds;
    }

    void showAudioSettings (const juce::String& title) override { settingsTitles.add (title); }
    std::optional<CountInSettings> getCountInSettings() override { return countIn; }
    void startCountIn (const CountInRequest& request) override { countIns.push_back (request); }
    bool doesSongNeedAnalysis() override { return needsAnalysis; }
    double getPixelDuration() override { return pixel; }
    bool doAsdKeysControlNotes() override { return asdKeysControlNotes; }
    // The ID is noted and not executed. A test can therefore tell a command that defers its work
    // from one that moves the playhead itself.
    void invokeLater (juce::CommandID id) override { invoked.push_back (id); }

    // The defaults describe an application ready to play: a device is present, the player is not
    // at its end and no analysis is pending. A restore fails unless a test says otherwise.
    bool device = true, atEnd = false, restoreSucceeds = false, needsAnalysis = false, asdKeysControlNotes = true;
    // Left empty, this means no count-in, and play commands start playback at once. Tests of the
    // count-in must fill it before they perform a command.
    std::optional<CountInSettings> countIn;
    // Seconds per pixel, the step of the nudge and "bit" commands. Zero stands for having no
    // waveform view.
    double pixel = 0.01;
    int restoreAttempts = 0;
    juce::StringArray settingsTitles;
    std::vector<CountInRequest> countIns;
    std::vector<juce::CommandID> invoked;
};

// A 100 s song with an exact 4/4 grid (2 s bars of 0.5 s beats from 0 s, 120 BPM), a device and a
// player ready, paused with the playhead at 0; the commands act on it through a scripted host.
struct TransportCommandsFixture : ::testing::Test
{
    // The body runs after all members exist, so `commands` already refers to the models filled in
    // here. The time signature is set before the grid is built, and every test starts from a grid
    // of fifty 2 s bars.
    TransportCommandsFixture()
    {
        grid.beats.setAudioLength (songLength);
        grid.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }), nullptr, false);
        useRegularGrid (0.5);
        // Snapping is off because the tests place the playhead between beats, at 4.3 s for
        // example, and expect such times to be taken as given.
        grid.beats.setSnapping (SnappingValue::None, nullptr);

        audioModelTree.setProperty (IDs::audioLength, songLength, nullptr);
        // The cached value follows the audioLength property of the tree and would read 0.0 if that
        // were missing. The transport is given its address, so it is declared before the transport
        // and is destroyed after it.
        audioLength.referTo (audioModelTree, IDs::audioLength, nullptr, 0.0);
        transport.setSongLengthSource (&audioLength);
        transport.beatsModel = &grid.beats;
        transport.notesModel = &notes;

        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);
        // The play state is set last, after the player is marked prepared and the device
        // announced, so that each test begins paused whatever those steps did to it.
        transport.setPlayState ((int) PlayState::stopped);
    }

    // Bars of four beats of the given length over the whole song, the first from `firstBarTime`.
    void useRegularGrid (double beatPeriod, double firstBarTime = 0.0)
    {
        // Rounding up makes the bars reach the song end, so the last one may run past it. Beats of
        // 0.5 s give 100 / 2 = 50 bars exactly, but beats of 0.4871 s give 51.3, hence 52 bars,
        // the last ending at about 101.3 s.
        const auto numBars = (int) std::ceil ((songLength - firstBarTime) / (4.0 * beatPeriod));
        grid.beats.applyBeatTimings (
            makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (firstBarTime, beatPeriod, 4, numBars)), false,
            true, false, false, nullptr, nullptr, false);
    }

    // Replaces the whole note list with markers of no length, their end equal to their start. The
    // callers pass the start times in ascending order.
    void setNotes (std::initializer_list<double> starts)
    {
        juce::ValueTree tree (IDs::Markers);
        for (const auto start : starts)
        {
            juce::ValueTree note (IDs::Marker);
            note.setProperty (IDs::startTime, start, nullptr);
            note.setProperty (IDs::endTime, start, nullptr);
            tree.appendChild (note, nullptr);
        }
        notes.setSongData (tree, nullptr);
    }

    void setPlayhead (double time) { transport.setPlayheadTime (time, nullptr, false); }
    double playhead() const { return transport.playheadTime.get(); }
    PlayState playState() const { return transport.playState.get(); }

    // Sets the loop directly on the transport, without going through a command. The inner and the
    // outer region become the same range and looping is switched on, so a test that needs it off
    // must switch it off afterwards.
    void setInnerLoop (FloatRange range)
    {
        transport.setLoopInnerRegion (range, nullptr);
        transport.setLoopRegion (range, nullptr);
        transport.setLooping (true, nullptr);
    }

    FloatRange inner() const { return transport.loopInnerRegion.get(); }

    static constexpr double songLength = 100.0;

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::BeatGridModels grid;
    juce::ValueTree audioModelTree { "AudioData" };
    juce::CachedValue<double> audioLength;
    TransportModel transport;
    NotesDataModel notes;
    DspDataModel dsp;
    FakeTransportHost host;
    SectionsDataModel sections;
    // Declared last because it is built from references and pointers to the members above. They
    // are constructed before it and destroyed after it.
    TransportCommands commands { { transport, grid.beats, &notes, &sections, &dsp }, host };
};

// Loop times are single-precision floats. Near 100 s neighbouring floats lie about 0.000008 s
// apart, so a tolerance of 0.0001 s absorbs the rounding and still catches a loop that landed on
// the wrong beat.
void expectRange (const FloatRange& actual, float start, float end, const juce::String& what)
{
    EXPECT_NEAR (actual.getStart(), start, 1.0e-4f) << what;
    EXPECT_NEAR (actual.getEnd(), end, 1.0e-4f) << what;
}
} // namespace

//==============================================================================
TEST_F (TransportCommandsFixture, NavigationMovesThePlayheadByBarsBeatsAndNotes)
{
    setNotes ({ 10.0, 20.0, 30.0 });

    struct Case
    {
        juce::CommandID id;
        bool playing;
        double from, to;
        const char* what;
    };

    // While playing, the backward jumps search from 0.4 s before the playhead: from 4.3 s they
    // look from 3.9 s, which gives bar 2.0 s and beat 3.5 s. Paused, the same 4.3 s gives bar 4.0
    // s. The nudges rest on the host's pixel of 0.01 s, so 5.0 s becomes 4.98 s after two pixels.
    const Case cases[] {
        { ID::gotoNextBar, false, 3.0, 4.0, "next bar" },
        { ID::gotoNextBar, false, 4.0, 6.0, "next bar from a bar line" },
        { ID::gotoNextBar, true, 4.3, 6.0, "next bar looks from the playhead itself" },
        { ID::gotoPreviousBar, false, 5.0, 4.0, "start of the bar" },
        { ID::gotoPreviousBar, false, 4.0, 2.0, "from a bar line to the bar before" },
        { ID::gotoPreviousBar, false, 4.3, 4.0, "paused just after a bar line" },
        { ID::gotoPreviousBar, true, 4.3, 2.0, "playing, the bar line just passed counts as heard" },
        { ID::gotoPreviousBeat, false, 4.0, 3.5, "previous beat" },
        { ID::gotoPreviousBeat, true, 4.3, 3.5, "previous beat from 0.4 s earlier" },
        { ID::gotoNextBeat, false, 4.0, 4.5, "next beat" },
        { ID::gotoPreviousNote, false, 25.0, 20.0, "previous note" },
        { ID::gotoPreviousNote, false, 20.0, 10.0, "from a note to the one before" },
        { ID::gotoPreviousNote, false, 5.0, 0.0, "before the first note: the song start" },
        { ID::gotoPreviousNote, true, 20.3, 10.0, "playing, looks from 0.4 s earlier" },
        { ID::gotoNextNote, false, 25.0, 30.0, "next note" },
        { ID::gotoNextNote, false, 35.0, 35.0, "after the last note it stays" },
        { ID::gotoStart, false, 35.0, 0.0, "song start" },
        { ID::gotoEnd, false, 35.0, 100.0, "song end" },
        { ID::nudgeBackward, false, 5.0, 4.99, "one pixel back" },
        { ID::nudgeBackward, true, 5.0, 4.98, "two pixels back while playing" },
        { ID::nudgeForward, true, 5.0, 5.01, "one pixel forward" },
    };

    for (const auto& c : cases)
    {
        // The playhead is placed while paused and the row's own state is applied afterwards, so
        // that a state left by the row before cannot affect this one.
        transport.setPlayState ((int) PlayState::stopped);
        setPlayhead (c.from);
        transport.setPlayState ((int) (c.playing ? PlayState::playing : PlayState::stopped));

        EXPECT_TRUE (commands.perform (c.id));
        EXPECT_NEAR (playhead(), c.to, 1.0e-6) << c.what;
    }

    // The mark is set to 1.0 s, a value the jump cannot produce, so reading 8.0 s shows that the
    // command moved it together with the playhead.
    setPlayhead (7.0);
    transport.lastPlayheadStartTime = 1.0;
    commands.perform (ID::gotoNextBar);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 8.0) << "a jump is where playback starts next";
}

// Looking back 0.4 s is right for finding the previous beat but can find a "next" beat that has
// already passed. The command must then go on to the first beat after the playhead.
TEST_F (TransportCommandsFixture, GotoNextBeatWhilePlayingNeverMovesBackwards)
{
    struct Case
    {
        double beatPeriod, from, to;
    };

    // Row by row: 10.1 - 0.4 = 9.7, whose next beat 9.75 is behind the playhead, so 10.25 is due.
    // 4.1 - 0.4 = 3.7 finds 4.0, also behind, so 4.5 is due. 4.6 - 0.4 = 4.2 finds 5.0, which is
    // ahead and is taken.
    const Case cases[] {
        { 0.25, 10.1, 10.25 }, // 240 BPM: the beat after 0.4 s before the playhead is already behind it
        { 0.5, 4.1, 4.5 },     // 120 BPM: the same within a beat of the look-back
        { 1.0, 4.6, 5.0 },     // 60 BPM: the beat just ahead, the one heard coming
    };

    for (const auto& c : cases)
    {
        useRegularGrid (c.beatPeriod);
        transport.setPlayState ((int) PlayState::stopped);
        setPlayhead (c.from);
        transport.setPlayState ((int) PlayState::playing);

        commands.perform (ID::gotoNextBeat);
        EXPECT_NEAR (playhead(), c.to, 1.0e-6) << c.beatPeriod << " s beats";
    }
}

// Before the first bar line there is no earlier beat or bar to go to, and taking the grid's first
// line at 10 s would jump forwards. From 3 s the beat command stays put and the bar command goes
// to the song start.
TEST_F (TransportCommandsFixture, BackwardCommandsBeforeTheFirstBarLineNeverMoveForwards)
{
    // The grid starts at 10 s, after an intro without beats.
    useRegularGrid (0.5, 10.0);

    const std::tuple<juce::CommandID, double, double> cases[] {
        { ID::gotoPreviousBeat, 3.0, 3.0 },
        { ID::gotoPreviousBar, 3.0, 0.0 },
        { ID::gotoPreviousBeat, 11.0, 10.5 },
    };

    for (const auto& [id, from, to] : cases)
    {
        setPlayhead (from);
        commands.perform (id);
        EXPECT_NEAR (playhead(), to, 1.0e-6) << "0x" << juce::String::toHexString (id) << " from " << from;
    }
}

// perform still returns true for these commands: they count as handled although they have nothing
// to act on.
TEST_F (TransportCommandsFixture, CommandsThatNeedBeatsOrNotesDoNothingWithoutThem)
{
    // Empties the bar list that the fixture built. No test code has set notes either, so the note
    // commands in the list below have nothing to find.
    grid.beats.setBarList ({}, false, nullptr, false);
    ASSERT_TRUE (grid.beats.getBeatTimings()->bars.empty());
    setPlayhead (5.0);

    for (const auto id : { ID::gotoNextBar, ID::gotoPreviousBar, ID::gotoNextBeat, ID::gotoPreviousBeat,
                           ID::nudgeForward, ID::gotoNextNote, ID::gotoPreviousNote })
    {
        EXPECT_TRUE (commands.perform (id));
        EXPECT_EQ (playhead(), 5.0) << "0x" << juce::String::toHexString (id);
    }

    // With the grid back in place the zero pixel length is the one remaining reason for the nudge
    // to do nothing, so this checks that case separately from the missing beats.
    host.pixel = 0.0;
    useRegularGrid (0.5);
    commands.perform (ID::nudgeForward);
    EXPECT_EQ (playhead(), 5.0) << "no waveform view, no pixel to move by";
}

// The first press goes from inside the loop to its start. Pressed again with the playhead already
// there, the command would have no effect if it stopped at the loop, so it goes on to 0 s.
TEST_F (TransportCommandsFixture, GotoBeginningGoesToTheLoopStartThenToTheSongStart)
{
    setInnerLoop ({ 10.0f, 20.0f });
    setPlayhead (15.0);

    commands.perform (ID::gotoStart);
    EXPECT_EQ (playhead(), 10.0);
    commands.perform (ID::gotoStart);
    EXPECT_EQ (playhead(), 0.0);
}

TEST_F (TransportCommandsFixture, CombinedCommandsRunTheNoteOrSubSectionFormLater)
{
    // Each row holds the combined command, the command expected when the keys control notes, and
    // the one expected when they control sub-sections.
    const std::tuple<juce::CommandID, juce::CommandID, juce::CommandID> cases[] {
        { ID::gotoPreviousNoteOrSubSection, ID::gotoPreviousNote, ID::gotoPreviousSubSection },
        { ID::gotoNextNoteOrSubSection, ID::gotoNextNote, ID::gotoNextSubSection },
        { ID::loopNoteOrSubSection, ID::loopBetweenNotes, ID::loopSubSection },
        { ID::expandLoopStartToPreviousNoteOrSubSection, ID::expandLoopStartToPreviousNote,
          ID::expandLoopStartToPreviousSubSection },
        { ID::expandLoopEndToNextNoteOrSubSection, ID::expandLoopEndToNextNote, ID::expandLoopEndToNextSubSection },
        { ID::reduceLoopStartToNextNoteOrSubSection, ID::reduceLoopStartToNextNote,
          ID::reduceLoopStartToNextSubSection },
        { ID::reduceLoopEndToPreviousNoteOrSubSection, ID::reduceLoopEndToPreviousNote,
          ID::reduceLoopEndToPreviousSubSection },
    };

    // The record is cleared once per row and the command performed under both settings, so the
    // comparison covers the choice, its order and that exactly one command is requested each time.
    for (const auto& [id, onNotes, onSubSections] : cases)
    {
        host.invoked.clear();
        host.asdKeysControlNotes = true;
        commands.perform (id);
        host.asdKeysControlNotes = false;
        commands.perform (id);
        EXPECT_EQ (host.invoked, (std::vector<juce::CommandID> { onNotes, onSubSections }))
            << "0x" << juce::String::toHexString (id);
    }

    EXPECT_EQ (playhead(), 0.0) << "nothing moves until the re-invoked command runs";
}

// Sections A 0-30, B 30-60, C 60-100 and sub-sections at 0, 10, 30, 45, 60 and 80 s.
struct TransportSectionsFixture : TransportCommandsFixture
{
    // Runs after the base constructor, so the grid, the song length and the paused transport are
    // already in place when the sections are added.
    TransportSectionsFixture()
    {
        context.store.add (viewArea);
        context.store.add (audio);
        viewArea.totalRange = juce::Range<double> (0.0, songLength);
        audio.audioLength = songLength;

        using lyrevale::test::makeSectionList;
        juce::ValueTree tree (IDs::Sections);
        // Both lists cover 0 to 100 s without gaps, and each section border is also a sub-section
        // border. That is why a loop can change from section steps to sub-section steps at 30 or
        // 60 s in the tests below.
        tree.appendChild (makeSectionList (IDs::SectionTimings, { { 0, 30, "A" }, { 30, 60, "B" }, { 60, 100, "C" } }),
                          nullptr);
        tree.appendChild (makeSectionList (IDs::SubSectionTimings, { { 0, 10, "a" },
                                                                     { 10, 30, "b" },
                                                                     { 30, 45, "c" },
                                                                     { 45, 60, "d" },
                                                                     { 60, 80, "e" },
                                                                     { 80, 100, "f" } }),
                          nullptr);
        juce::ValueTree hierarchy (IDs::Hierarchy); // two levels: the lists are the song's own
        hierarchy.appendChild (lyrevale::test::makeSectionLevel (3, "0", "A"), nullptr);
        hierarchy.appendChild (lyrevale::test::makeSectionLevel (5, "0", "a"), nullptr);
        tree.appendChild (hierarchy, nullptr);
        // The two indices are positions in the hierarchy built just above: 0 for the first level
        // added and 1 for the second. The tree is handed to the model only once it is complete.
        tree.setProperty (IDs::MainIndex, 0, nullptr);
        tree.setProperty (IDs::SubIndex, 1, nullptr);
        sections.setTree (tree, nullptr);
    }

    ViewAreaDataModel viewArea;
    AudioDataModel audio;
};

TEST_F (TransportSectionsFixture, NavigationBySectionAndSubSection)
{
    // The expected times below assume this layout, so the test stops here if the model did not
    // take the lists as given.
    ASSERT_EQ (sections.getNumSections(), 3);
    ASSERT_EQ (sections.getNumSubSections(), 6);

    // Past the last start the two kinds differ: the next section from 60 s is the song end, while
    // the next sub-section from 85 s leaves the playhead alone. While playing, 30.3 - 0.4 = 29.9 s
    // lies in section A, so going back leads to 0 s and not to 30 s.
    const std::tuple<juce::CommandID, bool, double, double, const char*> cases[] {
        { ID::gotoNextSection, false, 35.0, 60.0, "next section" },
        { ID::gotoNextSection, false, 60.0, 100.0, "from the last section's start to the song end" },
        { ID::gotoPreviousSection, false, 35.0, 30.0, "start of the section" },
        { ID::gotoPreviousSection, false, 30.0, 0.0, "from a section start to the one before" },
        { ID::gotoPreviousSection, true, 30.3, 0.0, "playing, the start just passed counts as heard" },
        { ID::gotoNextSubSection, false, 35.0, 45.0, "next sub-section" },
        { ID::gotoNextSubSection, false, 85.0, 85.0, "in the last sub-section it stays" },
        { ID::gotoPreviousSubSection, false, 47.0, 45.0, "previous sub-section" },
    };

    for (const auto& [id, playing, from, to, what] : cases)
    {
        transport.setPlayState ((int) PlayState::stopped);
        setPlayhead (from);
        transport.setPlayState ((int) (playing ? PlayState::playing : PlayState::stopped));

        commands.perform (id);
        EXPECT_NEAR (playhead(), to, 1.0e-5) << what;
    }
}

TEST_F (TransportSectionsFixture, LoopsOverSectionsAndTheirEdits)
{
    // At 35 s the sub-section is 30 to 45 s and the section 30 to 60 s. The change of range keeps
    // looping on, and only the repeat of the same command on the same range switches it off.
    setPlayhead (35.0);
    commands.perform (ID::loopSubSection);
    expectRange (inner(), 30.0f, 45.0f, "the sub-section at the playhead");
    commands.perform (ID::loopSection);
    expectRange (inner(), 30.0f, 60.0f, "the section at the playhead");
    commands.perform (ID::loopSection);
    EXPECT_FALSE (transport.isLooping.get()) << "a second press switches looping off";

    setInnerLoop ({ 30.0f, 60.0f });
    // The rows are cumulative. From 30-60 s, moving the end back one section would put it on 30 s
    // and moving the start on would put it on 60 s. Either leaves an empty loop, so both are
    // refused and the range stays.
    const std::tuple<juce::CommandID, float, float, const char*> steps[] {
        { ID::expandLoopStartToPreviousSection, 0.0f, 60.0f, "start to the section before" },
        { ID::expandLoopEndToNextSection, 0.0f, 100.0f, "end to the song end" },
        { ID::expandLoopEndToNextSection, 0.0f, 100.0f, "no section after the last" },
        { ID::reduceLoopStartToNextSection, 30.0f, 100.0f, "start to the next section" },
        { ID::reduceLoopEndToPreviousSection, 30.0f, 60.0f, "end to the section before" },
        { ID::reduceLoopEndToPreviousSection, 30.0f, 60.0f, "refused: it would end where it starts" },
        { ID::reduceLoopStartToNextSection, 30.0f, 60.0f, "refused from the other end too" },
        { ID::expandLoopEndToNextSubSection, 30.0f, 80.0f, "sub-sections step finer" },
        { ID::reduceLoopStartToNextSubSection, 45.0f, 80.0f, "" },
        { ID::expandLoopStartToPreviousSubSection, 30.0f, 80.0f, "" },
        { ID::reduceLoopEndToPreviousSubSection, 30.0f, 60.0f, "" },
    };

    for (const auto& [id, start, end, what] : steps)
    {
        commands.perform (id);
        expectRange (inner(), start, end, what);
    }
}

// The song end must not be taken as the next start: moving a start from 85 s to 100 s would put it
// behind the loop's end at 95 s. The third case starts exactly on the last sub-section's own
// start, where there is nothing further either.
TEST_F (TransportSectionsFixture, ReducingALoopStartInTheLastSectionLeavesTheLoopAsItIs)
{
    // Nothing follows the last section ("C" from 60 s) or sub-section ("f" from 80 s) to reduce to.
    const std::tuple<juce::CommandID, FloatRange> cases[] {
        { ID::reduceLoopStartToNextSubSection, { 85.0f, 95.0f } },
        { ID::reduceLoopStartToNextSection, { 85.0f, 95.0f } },
        { ID::reduceLoopStartToNextSubSection, { 80.0f, 95.0f } },
    };

    for (const auto& [id, loop] : cases)
    {
        setInnerLoop (loop);
        commands.perform (id);
        expectRange (inner(), loop.getStart(), loop.getEnd(), "0x" + juce::String::toHexString (id));
    }
}

//==============================================================================
TEST_F (TransportCommandsFixture, ToggleLoopBuildsAFourBarLoopFromTheCurrentBar)
{
    // At 5 s the current bar starts at 4 s, and four bars of 2 s end at 12 s. The mark for the
    // next playback start moves to the loop start as well.
    setPlayhead (5.0);
    commands.perform (ID::toggleLoop);
    EXPECT_TRUE (transport.isLooping.get());
    expectRange (inner(), 4.0f, 12.0f, "inner");
    expectRange (transport.loopRegion.get(), 4.0f, 12.0f, "outer");
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 4.0);

    commands.perform (ID::toggleLoop);
    EXPECT_FALSE (transport.isLooping.get());
    expectRange (inner(), 4.0f, 12.0f, "the loop is kept while off");

    // The playhead is moved far away so that a newly built loop, which would start at 50 s, could
    // be told from the kept one at 4 to 12 s.
    setPlayhead (50.0);
    commands.perform (ID::toggleLoop);
    expectRange (inner(), 4.0f, 12.0f, "an existing loop is switched on as it is");

    commands.perform (ID::toggleLoop, true);
    EXPECT_TRUE (transport.isLooping.get()) << "a remote 'on' keeps it on";
    // Given twice because a plain toggle would switch looping on again the second time, while an
    // explicit state must hold.
    commands.perform (ID::toggleLoop, false);
    commands.perform (ID::toggleLoop, false);
    EXPECT_FALSE (transport.isLooping.get());

    // Near the song end the loop ends with the song.
    transport.setLoopRegion ({}, nullptr);
    // With the loop region emptied the command builds a new loop. The bar at 97 s starts at 96 s
    // and four bars would reach 104 s, so the end is held at the song length of 100 s.
    setPlayhead (97.0);
    commands.perform (ID::toggleLoop);
    expectRange (inner(), 96.0f, 100.0f, "cut at the song end");
}

TEST_F (TransportCommandsFixture, LoopBarTwiceOnTheSameBarSwitchesLoopingOff)
{
    setPlayhead (5.0);
    commands.perform (ID::loopBar);
    EXPECT_TRUE (transport.isLooping.get());
    expectRange (inner(), 4.0f, 6.0f, "the current bar");
    expectRange (transport.loopRegion.get(), 4.0f, 6.0f, "outer");
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 4.0);

    // The loop already covers the bar at the playhead, so the same command now means "off". The
    // range is compared, not merely whether looping is on, as the move to another bar below shows.
    commands.perform (ID::loopBar);
    EXPECT_FALSE (transport.isLooping.get());

    commands.perform (ID::loopBar, true);
    commands.perform (ID::loopBar, true);
    EXPECT_TRUE (transport.isLooping.get()) << "an explicit state is taken as it is";

    setPlayhead (7.0);
    commands.perform (ID::loopBar);
    EXPECT_TRUE (transport.isLooping.get()) << "another bar moves the loop";
    expectRange (inner(), 6.0f, 8.0f, "the next bar");

    // Bars last 1.9484 s here, so bar 51 runs from about 99.37 s to 101.32 s and is cut at 100 s.
    // The second press has to compare with the cut range; compared with the uncut bar, the loop
    // would never match and could not be switched off.
    useRegularGrid (0.4871); // the last bar ends after the song
    setPlayhead (99.5);
    commands.perform (ID::loopBar);
    expectRange (inner(), (float) (51 * 4 * 0.4871), 100.0f, "the last bar, cut at the song end");
    commands.perform (ID::loopBar);
    EXPECT_FALSE (transport.isLooping.get()) << "switches off the second time too";
}

// A loop keeps its times in single precision, a hair before the bar line they came from; the bar
// there is the bar the loop starts, and a bar that lies almost wholly before the song is no loop.
TEST_F (TransportCommandsFixture, LoopBarTakesTheBarALoopStartsAndNeverLoopsLessThanABeat)
{
    // Bars of 4 x 0.4871 s: bar 30's line at 58.452 s is no single-precision number.
    useRegularGrid (0.4871);
    const auto barLine = 30 * 4 * 0.4871;
    // nextafter towards 0 gives the float just below the rounded bar line, a few millionths of a
    // second before 58.452 s. Looked up literally, that time belongs to bar 29, which starts at
    // about 56.50 s.
    const auto stored = std::nextafter ((float) barLine, 0.0f);
    // Makes sure the stored time really lies before the line; otherwise the test would pass
    // without touching the case it is for.
    ASSERT_LT ((double) stored, barLine);

    setPlayhead ((double) stored);
    commands.perform (ID::loopBar);
    EXPECT_NEAR (inner().getStart(), barLine, 1.0e-4) << "bar 30, not the bar before it";
    EXPECT_NEAR (inner().getEnd(), 31 * 4 * 0.4871, 1.0e-4);

    // The first bar line 1.988 s before the song: 12 ms of bar 0 lie inside it.
    grid.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (-1.988, 0.5, 4, 50)), false,
                                 true, false, false, nullptr, nullptr, false);
    // At 0 s the playhead is in the bar from -1.988 s to 0.012 s. Looping its 12 ms would be far
    // less than a 0.5 s beat, so the next bar, 0.012 to 2.012 s, is taken.
    setPlayhead (0.0);
    // Looping is still on from the first half of the test, so the state is given explicitly and
    // the command cannot act as a switch-off.
    commands.perform (ID::loopBar, true);
    expectRange (inner(), 0.012f, 2.012f, "the first whole bar in the song");
}

TEST_F (TransportCommandsFixture, WithoutBarsOrNotesLoopCommandsSetAnEmptyLoopAtThePlayhead)
{
    // There are two kinds of empty result. Looping between notes gives 0 to 0 s wherever the
    // playhead is, while the note and bar edits and loopBar collapse the loop to the playhead at 5
    // s.
    setPlayhead (5.0);
    commands.perform (ID::loopBetweenNotes);
    expectRange (inner(), 0.0f, 0.0f, "no notes: the loop between notes is empty");

    setInnerLoop ({ 10.0f, 20.0f });
    commands.perform (ID::expandLoopEndToNextNote);
    expectRange (inner(), 5.0f, 5.0f, "note edit without notes");

    // Removing the bars makes the bar commands meet the same situation as the note commands. The
    // loop is set again first, so 5 to 5 s can only come from this edit, and looping stays on.
    grid.beats.setBarList ({}, false, nullptr, false);
    setInnerLoop ({ 10.0f, 20.0f });
    commands.perform (ID::expandLoopEndToNextBar);
    expectRange (inner(), 5.0f, 5.0f, "bar edit without bars");
    EXPECT_TRUE (transport.isLooping.get());

    commands.perform (ID::loopBar);
    expectRange (inner(), 5.0f, 5.0f, "loop bar without bars");
}

// An empty loop with looping on leaves nothing to play, so a play command must tell the user and
// stay paused. It must not ask for a count-in either.
TEST_F (TransportCommandsFixture, PlayOverAnEmptyLoopSaysWhyAndLeavesTheSongPaused)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

    // "Loop between Notes" on a song without note markers loops the empty range at the song start.
    setPlayhead (5.0);
    commands.perform (ID::loopBetweenNotes);
    ASSERT_TRUE (transport.isLooping.get());
    ASSERT_TRUE (inner().isEmpty());

    // All three ways of starting playback are tried, since each one has to meet the check for an
    // empty loop.
    for (const auto id : { ID::playResume, ID::startPlaying, ID::playFromLast })
    {
        SCOPED_TRACE (id);
        // Cleared in each pass, so that the count of one dialog belongs to this command alone.
        context.dialogs.reset();
        commands.perform (id);

        EXPECT_EQ (playState(), PlayState::stopped);
        EXPECT_TRUE (host.countIns.empty());
        const auto shown = context.dialogs.shownOfKind (Kind::information);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].title, "Empty Loop");
        EXPECT_TRUE (shown[0].message.contains ("the loop holds no part of the song")) << shown[0].message;
    }

    // With looping off the same song plays.
    context.dialogs.reset();
    // The loop range is still empty; switching looping off is enough to make it irrelevant to
    // playback.
    transport.setLooping (false, nullptr);
    commands.perform (ID::startPlaying);
    EXPECT_EQ (playState(), PlayState::playing);
    EXPECT_TRUE (context.dialogs.shown.empty());
}

TEST_F (TransportCommandsFixture, LoopBetweenNotesCoversTheNoteIntervalAtThePlayhead)
{
    setNotes ({ 10.0, 20.0, 30.0 });

    // A playhead exactly on a note belongs to the interval that the note starts, so 20 s gives 20
    // to 30 s. Outside the notes the song's own start and end close the interval.
    const std::tuple<double, float, float> cases[] {
        { 25.0, 20.0f, 30.0f }, { 20.0, 20.0f, 30.0f }, { 35.0, 30.0f, 100.0f }, { 5.0, 0.0f, 10.0f }
    };
    for (const auto& [at, start, end] : cases)
    {
        // The first two rows give the same range. Switching looping off in between lets both start
        // alike, so that the second is no repeat on an active loop.
        transport.setLooping (false, nullptr);
        setPlayhead (at);
        commands.perform (ID::loopBetweenNotes);
        expectRange (inner(), start, end, juce::String (at));
    }
}

TEST_F (TransportCommandsFixture, BarEditsOfTheLoopStepOneBarAndRefuseTinyLoops)
{
    // Beats of 0.4871 s: no bar line is a float exactly, so every step has to find its own bar.
    useRegularGrid (0.4871);
    // Rounds the exact bar line to a float, the form in which the loop keeps it; bar 5 is 9.742 s
    // and bar 7 about 13.639 s. A rounded time may fall on either side of its line, and a step
    // that took it literally could stay in place or skip a bar.
    const auto bar = [] (int n) { return (float) (n * 4 * 0.4871); };
    setInnerLoop ({ bar (5), bar (7) });

    // The numbers are bar indices and each row starts from the result before it. By the end the
    // loop is the single bar from 4 to 5, so moving its end back or its start on would empty it
    // and both are refused.
    const std::tuple<juce::CommandID, int, int> steps[] {
        { ID::expandLoopStartToPreviousBar, 4, 7 }, { ID::expandLoopStartToPreviousBar, 3, 7 },
        { ID::expandLoopEndToNextBar, 3, 8 },       { ID::reduceLoopStartToNextBar, 4, 8 },
        { ID::reduceLoopEndToPreviousBar, 4, 7 },   { ID::reduceLoopEndToPreviousBar, 4, 6 },
        { ID::reduceLoopEndToPreviousBar, 4, 5 },   { ID::reduceLoopEndToPreviousBar, 4, 5 }, // would be empty
        { ID::reduceLoopStartToNextBar, 4, 5 },                                               // would be empty
    };

    for (const auto& [id, start, end] : steps)
    {
        commands.perform (id);
        expectRange (inner(), bar (start), bar (end), "0x" + juce::String::toHexString (id));
        // The outer region has to follow the inner one on every edit, refused ones included.
        expectRange (transport.loopRegion.get(), bar (start), bar (end), "outer");
    }

    EXPECT_NEAR (transport.lastPlayheadStartTime.get(), bar (4), 1.0e-4) << "playback restarts at the loop start";

    // A loop that does not sit on bar lines snaps to them.
    setInnerLoop ({ bar (5) + 0.3f, bar (6) + 0.3f });
    // The end, at about 11.99 s, lies in bar 6 and goes to the line of bar 7 at about 13.64 s. The
    // start is off the grid too, but this command must leave it where it is.
    commands.perform (ID::expandLoopEndToNextBar);
    expectRange (inner(), bar (5) + 0.3f, bar (7), "end on the bar after the one holding it");
}

TEST_F (TransportCommandsFixture, NoteEditsOfTheLoop)
{
    setNotes ({ 10.0, 20.0, 30.0, 40.0 });
    setInnerLoop ({ 20.0f, 30.0f });

    // The rows are cumulative. With the end on the last note at 40 s, expanding takes the song end
    // at 100 s, and reducing from there returns to 40 s. In the same way the start steps from 20
    // to 10 s and then to 0 s, where no note lies.
    const std::tuple<juce::CommandID, float, float, const char*> steps[] {
        { ID::expandLoopStartToPreviousNote, 10.0f, 30.0f, "start to the note before" },
        { ID::expandLoopEndToNextNote, 10.0f, 40.0f, "end to the note after" },
        { ID::expandLoopEndToNextNote, 10.0f, 100.0f, "after the last note: the song end" },
        { ID::reduceLoopStartToNextNote, 20.0f, 100.0f, "start to the next note" },
        { ID::reduceLoopEndToPreviousNote, 20.0f, 40.0f, "end to the note before" },
        { ID::expandLoopStartToPreviousNote, 10.0f, 40.0f, "" },
        { ID::expandLoopStartToPreviousNote, 0.0f, 40.0f, "before the first note: the song start" },
    };

    for (const auto& [id, start, end, what] : steps)
    {
        commands.perform (id);
        expectRange (inner(), start, end, what);
    }

    // The next note after 33 s is at 40 s, behind the loop's end at 38 s. Moving the start there
    // would turn the range around, so the loop is kept.
    setInnerLoop ({ 33.0f, 38.0f });
    commands.perform (ID::reduceLoopStartToNextNote);
    expectRange (inner(), 33.0f, 38.0f, "the next note lies beyond the loop end");

    // The last note is at 40 s, before this loop starts. The song end serves as a target when
    // expanding, but not when reducing the start.
    setInnerLoop ({ 45.0f, 60.0f });
    commands.perform (ID::reduceLoopStartToNextNote);
    expectRange (inner(), 45.0f, 60.0f, "no note after the start: nothing to reduce to");
}

TEST_F (TransportCommandsFixture, PixelEditsOfTheLoop)
{
    // A pixel of half a second is exact in binary, so the steps add no rounding of their own.
    // After the fifth step the loop is one pixel long, 10 to 10.5 s, and the sixth is refused
    // because it would empty it.
    host.pixel = 0.5;
    setInnerLoop ({ 10.0f, 11.0f });

    const std::tuple<juce::CommandID, float, float> steps[] {
        { ID::expandLoopStartBitBackward, 9.5f, 11.0f }, { ID::expandLoopEndBitForward, 9.5f, 11.5f },
        { ID::reduceLoopStartBitForward, 10.0f, 11.5f }, { ID::reduceLoopEndBitBackward, 10.0f, 11.0f },
        { ID::reduceLoopEndBitBackward, 10.0f, 10.5f },  { ID::reduceLoopEndBitBackward, 10.0f, 10.5f },
    };

    for (const auto& [id, start, end] : steps)
    {
        commands.perform (id);
        expectRange (inner(), start, end, "0x" + juce::String::toHexString (id));
    }
}

TEST_F (TransportCommandsFixture, LoopMovesStepTheLoopOnTheTransport)
{
    // Bars last 2 s, so each move shifts both ends by 2 s and keeps the 4 s length: 10-14 becomes
    // 12-16, then 10-14 and 8-12.
    setInnerLoop ({ 10.0f, 14.0f });
    commands.perform (ID::moveLoopOneBarRight);
    expectRange (inner(), 12.0f, 16.0f, "one bar right");
    commands.perform (ID::moveLoopOneBarLeft);
    commands.perform (ID::moveLoopOneBarLeft);
    expectRange (inner(), 8.0f, 12.0f, "two bars left");

    // At 100 percent the step is the whole loop length, so 8-12 s moves to 12-16 s. The loop mode
    // is `stop` here, which does not keep these commands from moving the loop.
    transport.loopMode = LoopMode::stop;
    transport.looperPercentOfLoop = 100;
    commands.perform (ID::moveLoopRightByAtEnd);
    expectRange (inner(), 12.0f, 16.0f, "by the 'At end' setting: a loop length");
    commands.perform (ID::moveLoopLeftByAtEnd);
    expectRange (inner(), 8.0f, 12.0f, "and back");
}

//==============================================================================
TEST_F (TransportCommandsFixture, SpeedPresetsAndStepsByBpm)
{
    for (const auto& [id, speed] : { std::pair { ID::setSpeed75, 0.75f }, std::pair { ID::setSpeed10, 0.1f },
                                     std::pair { ID::setSpeed100, 1.0f } })
    {
        commands.perform (id);
        EXPECT_FLOAT_EQ (dsp.speed.get(), speed);
    }

    // At 100 BPM one BPM is 0.01 of speed. The result is compared exactly, because 0.99 + 0.01 in
    // floats must arrive at 1.0 and not merely near it.
    grid.beats.bpm = 100.0f;
    dsp.speed = 0.99f;
    commands.perform (ID::speedUp1Bpm);
    EXPECT_EQ (dsp.speed.get(), 1.0f) << "99 + 1 BPM of 100 is exactly the original speed";

    // The steps run on from 1.0: up five to 1.05, down five to 1.0 and down one to 0.99.
    commands.perform (ID::speedUp5Bpm);
    EXPECT_NEAR (dsp.speed.get(), 1.05f, 1.0e-6f);
    commands.perform (ID::speedDown5Bpm);
    commands.perform (ID::speedDown1Bpm);
    EXPECT_NEAR (dsp.speed.get(), 0.99f, 1.0e-6f);

    // The speed never falls to 0 or below, however slow the song already plays.
    dsp.speed = 0.12f;
    // 0.12 - 0.05 would be 0.07, so the result is held at the lowest speed, 0.1.
    commands.perform (ID::speedDown5Bpm);
    EXPECT_FLOAT_EQ (dsp.speed.get(), 0.1f);
    // At 20 BPM a step of five is a quarter of the speed, and 0.2 - 0.25 would be negative. The
    // same lower limit of 0.1 applies.
    grid.beats.bpm = 20.0f;
    dsp.speed = 0.2f;
    commands.perform (ID::speedDown5Bpm);
    EXPECT_FLOAT_EQ (dsp.speed.get(), 0.1f);

    // Without a tempo a step in beats per minute means nothing.
    dsp.speed = 0.8f;
    // A tempo of 0 cannot be divided by: the step would come out infinite. The speed has to stay
    // as it was, and finite.
    grid.beats.bpm = 0.0f;
    commands.perform (ID::speedUp5Bpm);
    EXPECT_FLOAT_EQ (dsp.speed.get(), 0.8f);
    EXPECT_TRUE (std::isfinite (dsp.speed.get()));
}

//==============================================================================
TEST_F (TransportCommandsFixture, PlayResumeTogglesBetweenPlayingAndPaused)
{
    setPlayhead (12.0);
    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::playing);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 12.0) << "playback remembers where it started";

    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::stopped);

    // Pausing is not a toggle: on a song already paused it changes nothing.
    commands.perform (ID::pausePlaying);
    EXPECT_EQ (playState(), PlayState::stopped);

    // The state is written directly, to stand for a song without audio. Neither play command may
    // replace it.
    transport.playState = PlayState::noAudio;
    commands.perform (ID::playResume);
    commands.perform (ID::startPlaying);
    EXPECT_EQ (playState(), PlayState::noAudio) << "nothing to play";
}

TEST_F (TransportCommandsFixture, PlayAtTheEndOfTheSongDoesNothing)
{
    // With looping off and playback not set to start from the last mark, there is nothing left to
    // play. The start mark also stays at 0 s, so a refused start is not remembered as one.
    setPlayhead (songLength);
    host.atEnd = true;
    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::stopped);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 0.0);
}

TEST_F (TransportCommandsFixture, PlayAtTheEndOfTheSongStartsTheLoopOrPlaysFromTheLastStart)
{
    // "Goto the end of track" while paused, then Play: with looping on the player goes back to the
    // loop, and with "Spacebar plays from last" to where the last playback started.
    struct Case
    {
        const char* what;
        bool looping, fromLast;
        double expectedPlayhead;
    };

    // In the looping case the playhead is still at the song end when the command returns, as the
    // player does the jump to the loop. Playing from the last start moves the playhead itself, to
    // 10 s.
    const Case cases[] = {
        { "looping", true, false, songLength },
        { "from the last start", false, true, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        transport.setPlayState ((int) PlayState::stopped);
        // Undoes the looping row before the next one; setInnerLoop switches it on again where the
        // row asks for it.
        transport.setLooping (false, nullptr);
        if (c.looping)
            setInnerLoop ({ 20.0f, 30.0f });
        transport.spacebarPlaysFromLast = c.fromLast;
        transport.lastPlayheadStartTime = 10.0;
        setPlayhead (songLength);
        host.atEnd = true;

        commands.perform (ID::playResume);
        EXPECT_EQ (playState(), PlayState::playing);
        EXPECT_EQ (playhead(), c.expectedPlayhead);
    }
}

TEST_F (TransportCommandsFixture, SpacebarPlaysFromTheLastStartWhenAsked)
{
    // The mark and the playhead are set 20 s apart, so the position after the command shows which
    // of them playback started from.
    transport.lastPlayheadStartTime = 10.0;
    setPlayhead (30.0);
    transport.spacebarPlaysFromLast = true;

    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::playing);
    EXPECT_EQ (playhead(), 10.0);
}

TEST_F (TransportCommandsFixture, PlayFromLastAndSetLastPlayFrom)
{
    transport.lastPlayheadStartTime = 10.0;
    setPlayhead (30.0);
    commands.perform (ID::playFromLast);
    EXPECT_EQ (playhead(), 10.0);
    EXPECT_EQ (playState(), PlayState::playing);

    // Playback is still running from the command above. The mark takes the playhead's time and the
    // playhead itself is left where it is.
    setPlayhead (15.0);
    commands.perform (ID::setLastPlayFrom);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 15.0);
    EXPECT_EQ (playhead(), 15.0) << "while playing, only the mark moves";

    // The same command behaves differently while paused: it sets the mark and also starts playback
    // from it.
    transport.setPlayState ((int) PlayState::stopped);
    setPlayhead (40.0);
    commands.perform (ID::setLastPlayFrom);
    EXPECT_EQ (transport.lastPlayheadStartTime.get(), 40.0);
    EXPECT_EQ (playhead(), 40.0);
    EXPECT_EQ (playState(), PlayState::playing) << "while paused, playback starts from the playhead";
}

TEST_F (TransportCommandsFixture, PlayWithTheDeviceGoneTriesToRestoreItThenOpensTheSettings)
{
    // Created before the command runs, so that it can catch the message logged on the way.
    lyrevale::test::LogCapture log;
    // restoreSucceeds is still false, so the whole chain is expected: one attempt to restore, then
    // the settings dialog, with the song left paused.
    host.device = false;

    commands.perform (ID::playResume);
    EXPECT_TRUE (log.contains ("Command play: No audio device"));
    EXPECT_EQ (host.restoreAttempts, 1);
    EXPECT_EQ (host.settingsTitles, juce::StringArray ("Audio device was lost - Please reconnect"));
    EXPECT_EQ (playState(), PlayState::stopped);

    // The transport already knows the device is gone: play still leads to the device check.
    transport.playState = PlayState::noDevice;
    // The host's records are not cleared, so the second attempt brings the count to 2, while the
    // single title is still the one from the failed attempt.
    host.restoreSucceeds = true;
    commands.perform (ID::playResume);
    EXPECT_EQ (host.restoreAttempts, 2);
    EXPECT_EQ (host.settingsTitles.size(), 1) << "a restored device needs no dialog";
}

TEST_F (TransportCommandsFixture, CountInStartsJustBeforeTheCurrentBeat)
{
    // One bar of count-in with two clicks to the beat, as the request's `bars` and `subdivision`
    // show further down.
    host.countIn = CountInSettings { 1, 2 };
    dsp.speed = 0.5f;
    setPlayhead (5.2); // beat 3 of the bar from 4 s

    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::stopped) << "the count-in starts playback at its end";
    // The current beat starts at 5.0 s and the playhead is set 5 ms before it, so that playback
    // after the count-in does not miss the start of that beat.
    EXPECT_NEAR (playhead(), 4.995, 1.0e-9);
    ASSERT_EQ (host.countIns.size(), 1u);

    const auto& request = host.countIns.front();
    EXPECT_EQ (request.bars, 1);
    EXPECT_EQ (request.beatsPerBar, 4);
    EXPECT_EQ (request.beatInBar, 3);
    // The tempo stays that of the song, while the time between beats follows the speed: 0.5 s at
    // half speed becomes 1 s, and two clicks to the beat lie 0.5 s apart.
    EXPECT_NEAR (request.tempo, 120.0, 1.0e-3);
    EXPECT_NEAR (request.secondsPerBeat, 1.0, 1.0e-6) << "120 BPM at half speed";
    EXPECT_EQ (request.subdivision, 2);
    EXPECT_NEAR (request.secondsPerClick, 0.5, 1.0e-6);
    EXPECT_EQ (request.clickCount, 12) << "two clicks for each of beats 1 to 6: a bar, then up to beat 3";

    // A song still waiting for its analyses, or without a grid, plays at once.
    host.countIns.clear();
    // The same count-in settings are still in force, so it is the pending analysis alone that
    // makes the command skip the count-in.
    host.needsAnalysis = true;
    commands.perform (ID::playResume);
    EXPECT_EQ (playState(), PlayState::playing);
    EXPECT_TRUE (host.countIns.empty());
}

TEST_F (TransportCommandsFixture, CountInClicksTheBeatsOfTheBarsNoteValue)
{
    // The tempo is counted in quarter notes; the count-in clicks the beats that its bar counts, as
    // far apart as the song's own beats, so that the bars it counts are as long as the song's.
    struct Case
    {
        int numerator, denominator;
        double beatPeriod;
    };
    // The beat period is the length of the counted beat, not of a quarter note: in 6/8 an eighth
    // of 0.25 s means 240 clicks a minute, although the quarter notes run at 120.
    const Case cases[] = { { 4, 4, 0.5 }, { 6, 8, 0.25 }, { 3, 8, 0.3 }, { 2, 2, 1.0 } };

    host.countIn = CountInSettings { 1, 1 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numerator) + "/" + juce::String (c.denominator));
        grid.timeSignatures.setTree (
            lyrevale::test::makeTimeSigsTree ({ { 0.0, c.numerator, c.denominator, 0, false } }), nullptr, false);
        // A bar is the numerator times the beat period, so 3/8 with beats of 0.3 s has bars of 0.9
        // s and needs 112 of them to cover the song.
        const auto numBars = (int) std::ceil (songLength / (c.numerator * c.beatPeriod));
        grid.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (
                                         0.0, c.beatPeriod, c.numerator, numBars, 0, c.denominator)),
                                     false, true, false, false, nullptr, nullptr, false);

        for (const auto speed : { 1.0f, 0.5f })
        {
            dsp.speed = speed;
            host.countIns.clear();
            // Places the playhead on the first beat of the eleventh bar, for 3/8 at 10 * 3 * 0.3 =
            // 9 s, well away from the song's start.
            setPlayhead (10.0 * c.numerator * c.beatPeriod);
            commands.perform (ID::playResume);
            ASSERT_EQ (host.countIns.size(), 1u);

            const auto& request = host.countIns.front();
            EXPECT_EQ (request.beatsPerBar, c.numerator);
            // Only this interval follows the speed: 0.3 s beats are 0.6 s apart at half speed,
            // while the tempo checked next is the same at both speeds.
            EXPECT_NEAR (request.secondsPerBeat, c.beatPeriod / speed, 1.0e-6) << "at speed " << speed;
            EXPECT_NEAR (60.0 / request.tempo, c.beatPeriod, 1.0e-6) << "the tempo the clicks run at";
            transport.setPlayState ((int) PlayState::stopped);
        }
    }
}

TEST_F (TransportCommandsFixture, CountInCountsTowardsWherePlaybackStarts)
{
    // Looping, playback from the loop's end or after it goes back to the loop's start at once: the
    // count-in leads into that. Before the loop the song plays on into it from the playhead.
    struct Case
    {
        double playhead;
        double countedBeat;
        int beatInBar;
    };
    // The loop runs from 8.5 to 12.5 s and starts on beat 2, off the bar line. A playhead at 21.2
    // s is itself in beat 3, so the expected beat 2 shows that the loop's start was counted to.
    // The end belongs to what lies after the loop, so 12.5 s goes back as well.
    const Case cases[] = {
        { 21.2, 8.5, 2 }, // beat 3 of the bar from 20 s, after the loop
        { 12.5, 8.5, 2 }, // on the loop's end
        { 5.2, 5.0, 3 },  // before the loop
        { 10.7, 10.5, 2 } // inside it
    };

    host.countIn = CountInSettings { 1, 1 };
    setInnerLoop ({ 8.5f, 12.5f });
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("playhead at " + juce::String (c.playhead) + " s");
        host.countIns.clear();
        // Set anew in each pass because the count-in moves the playhead to just before the beat it
        // counts to.
        setPlayhead (c.playhead);
        commands.perform (ID::playResume);
        ASSERT_EQ (host.countIns.size(), 1u);
        EXPECT_NEAR (playhead(), c.countedBeat - 0.005, 1.0e-6);
        EXPECT_EQ (host.countIns.front().beatInBar, c.beatInBar);
        transport.setPlayState ((int) PlayState::stopped);
    }
}

TEST_F (TransportCommandsFixture, CountInFromABeatBeforeTheSongStartsCountsFromTheNextBeat)
{
    // The first bar starts before the song; at 0 s the playhead is in beat `beatAtStart`, which lies
    // before 0 s. Beat 4 of that bar is still the next beat to count from, not the next bar line.
    struct Case
    {
        double firstBarTime;
        int beatAtStart;
        double startBeatTime;
        int startBeat;
    };
    // With the first bar at -1.2 s its beats fall at -1.2, -0.7, -0.2 and 0.3 s. At 0 s beat 3 is
    // under way, so the count leads to beat 4 at 0.3 s. With -1.7 s the beat at 0.3 s is the first
    // of the next bar.
    const Case cases[] = {
        { -0.7, 2, 0.3, 3 },
        { -1.2, 3, 0.3, 4 },
        { -1.7, 4, 0.3, 1 },
    };

    host.countIn = CountInSettings { 1, 1 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("first bar at " + juce::String (c.firstBarTime) + " s");
        useRegularGrid (0.5, c.firstBarTime);
        int bar = 0, beat = 0;
        float tempo = 0.0f;
        // Checks that the grid puts 0 s in the intended beat before anything is concluded from the
        // count-in.
        grid.beats.getBarBeatAt (0.0, bar, beat, tempo);
        ASSERT_EQ (beat, c.beatAtStart);

        host.countIns.clear();
        setPlayhead (0.0);
        commands.perform (ID::playResume);
        ASSERT_EQ (host.countIns.size(), 1u);
        EXPECT_NEAR (playhead(), c.startBeatTime - 0.005, 1.0e-6);
        EXPECT_EQ (host.countIns.front().beatInBar, c.startBeat);
        // With one click to the beat, a start on beat 3 takes four clicks for the full bar and two
        // for beats 1 and 2, six in all. A start on beat 1 takes four.
        EXPECT_EQ (host.countIns.front().clickCount, c.startBeat + 4 - 1) << "a bar, then up to the start beat";
        transport.setPlayState ((int) PlayState::stopped);
    }
}

TEST_F (TransportCommandsFixture, BarEditsOfALoopPastTheLastBarLineNeverTurnIntoTheirOpposite)
{
    // The grid's last bar line at 80 s, 20 s before the song ends (a fade-out without beats).
    grid.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 40)), false,
                                 true, false, false, nullptr, nullptr, false);

    // Using the line at 80 s regardless would reverse the edits: expanding 70-90 s would shrink it
    // to 70-80 s, and reducing the start of 85-95 s would lengthen the loop to 80-95 s. Without a
    // later bar line, expanding goes to the song end and reducing leaves the loop as it is.
    const std::tuple<juce::CommandID, FloatRange, FloatRange, const char*> cases[] {
        { ID::expandLoopEndToNextBar, { 70.0f, 90.0f }, { 70.0f, 100.0f }, "no bar after the end: the song end" },
        { ID::expandLoopEndToNextBar, { 70.0f, 100.0f }, { 70.0f, 100.0f }, "already at the song end" },
        { ID::expandLoopEndToNextBar, { 70.0f, 79.0f }, { 70.0f, 80.0f }, "the last bar line" },
        { ID::reduceLoopStartToNextBar, { 85.0f, 95.0f }, { 85.0f, 95.0f }, "no bar after the start: unchanged" },
        { ID::reduceLoopStartToNextBar, { 77.0f, 95.0f }, { 78.0f, 95.0f }, "the last bar" },
    };

    for (const auto& [id, loop, expected, what] : cases)
    {
        setInnerLoop (loop);
        commands.perform (id);
        expectRange (inner(), expected.getStart(), expected.getEnd(), what);
    }
}
