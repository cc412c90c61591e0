/*
 * Tests how a snapshot of the application's state decides which commands are enabled and which are
 * ticked. CommandStateReader fills a CommandState from the models and settings; isEnabled and
 * isTicked then answer single rules from it, and CommandTable turns those answers into the flags
 * of a JUCE command. Most tests here build the snapshot by hand, starting from a blank one and
 * setting just the fields in question. The last test covers the reader, and puts the shared
 * analysis status back when it is done.
 */
#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "app/CommandStateReader.h"
#include "app/CommandTable.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/TransportModel.h"
#include "jobs/Analyzers.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <array>

#include <functional>

namespace
{
using Enable = CommandEnable;
using StateSetup = std::function<void (CommandState&)>;

// Goes through the command table, so it tests the rule a command is listed with as well as the
// rule itself. The info object is new for each call, which keeps flags from one command out of the
// next answer.
bool isActive (juce::CommandID id, const CommandState& state)
{
    juce::ApplicationCommandInfo info (id);
    CommandTable::fillCommandInfo (id, state, true, info);
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

// A state in which every rule of the main content component's table holds.
CommandState everythingAvailable()
{
    // The count-in and the single running analyses are left unset, since each would switch
    // commands off. The loop from 10 to 20 s in a song of 100 s leaves room on both sides, so it
    // can move either way.
    CommandState state;
    state.playState = 2;
    state.documentOpen = true;
    state.canUndo = state.canRedo = true;
    state.numBeatEntries = 100;
    state.numChords = 10;
    state.numNoteMarkers = 3;
    state.looping = true;
    state.songLength = 100.0;
    state.loopInnerRegion = { 10.0f, 20.0f };
    state.analysisIdle = true;
    state.workspaceExists = state.workAreaExists = true;
    state.stemMode = true;
    state.videoSong = state.hasVideoController = true;
    state.canPlayPrevious = state.canPlayNext = state.playlistHasSongs = true;
    return state;
}
} // namespace

TEST (CommandState, EnablingRules)
{
    // A case starts from a blank state and sets only a few fields. A true result thus shows that
    // those fields are enough, and a false one shows that they are not.
    struct Case
    {
        Enable rule;
        StateSetup setup;
        bool expected;
        const char* what;
    };

    // In these tests playState 1 is playing, 2 is paused and 3 is a song without a usable device;
    // a blank state counts as having no song.
    const auto song = [] (CommandState& s) { s.playState = 2; };
    const auto idleSong = [] (CommandState& s)
    {
        s.playState = 1;
        s.documentOpen = true;
    };

    // The two rules about analysis read different fields: analysedSong is blocked by
    // analysisActive, while sectionsIdle wants analysisIdle and no running section analysis.
    // Setting one of these fields is no substitute for the other.
    const Case cases[] {
        { Enable::always, {}, true, "always" },
        { Enable::never, [] (CommandState& s) { s = everythingAvailable(); }, false, "never here" },
        { Enable::song, {}, false, "no song audio" },
        { Enable::song, song, true, "paused song" },
        { Enable::song, [] (CommandState& s) { s.playState = 3; }, true, "a song without device is still a song" },
        { Enable::document, [] (CommandState& s) { s.documentOpen = true; }, true, "document" },
        { Enable::undo, [] (CommandState& s) { s.canUndo = true; }, false, "undo needs a document" },
        { Enable::undo,
          [] (CommandState& s)
          {
              s.documentOpen = true;
              s.canUndo = true;
          },
          true, "undo" },
        { Enable::redo,
          [] (CommandState& s)
          {
              // The undo field is set on purpose and the redo field is not, so a rule that read
              // the wrong one would be caught.
              s.documentOpen = true;
              s.canUndo = true;
          },
          false, "redo needs a redo step" },
        { Enable::analysedSong, idleSong, true, "idle song" },
        { Enable::analysedSong,
          [&] (CommandState& s)
          {
              idleSong (s);
              s.analysisActive = true;
          },
          false, "analysis running" },
        { Enable::songWithChords,
          [&] (CommandState& s)
          {
              // One chord is the case just below the limit; the next case shows that two are
              // enough.
              idleSong (s);
              s.numChords = 1;
          },
          false, "one chord" },
        { Enable::songWithChords,
          [&] (CommandState& s)
          {
              idleSong (s);
              s.numChords = 2;
          },
          true, "two chords" },
        { Enable::workspace, [] (CommandState& s) { s.workspaceExists = true; }, true, "workspace" },
        { Enable::workArea, [] (CommandState& s) { s.workspaceExists = true; }, false, "workspace without work area" },
        { Enable::songAndWorkArea, [] (CommandState& s) { s.workAreaExists = true; }, false, "work area, no song" },
        { Enable::songSheetShown,
          [&] (CommandState& s)
          {
              // Viewer 3 is the song sheet. The same state is used for the opposite rule below, so
              // the two rules cannot both hold.
              song (s);
              s.mainViewer = 3;
          },
          true, "song sheet shown" },
        { Enable::songSheetNotShown,
          [&] (CommandState& s)
          {
              song (s);
              s.mainViewer = 3;
          },
          false, "song sheet shown, not elsewhere" },
        { Enable::songSheetNotShown, song, true, "waveform shown" },
        { Enable::notes, [] (CommandState& s) { s.numNoteMarkers = 1; }, true, "one note" },
        { Enable::songAndNoteLane,
          [&] (CommandState& s)
          {
              // The song and its notes are both there, so the absent work area alone turns the
              // rule off.
              song (s);
              s.numNoteMarkers = 1;
          },
          false, "notes without the work area" },
        { Enable::songLooping, [] (CommandState& s) { s.looping = true; }, false, "looping without song" },
        { Enable::loopAfterStart,
          [] (CommandState& s)
          {
              // The loop begins exactly at 0, so there is nothing before it. The next case starts
              // at 0.5 s and is allowed, although no song is set: the rule looks at the loop only.
              s.looping = true;
              s.loopInnerRegion = { 0.0f, 4.0f };
          },
          false, "loop at the song start" },
        { Enable::loopAfterStart,
          [] (CommandState& s)
          {
              s.looping = true;
              s.loopInnerRegion = { 0.5f, 4.0f };
          },
          true, "loop after the start" },
        { Enable::loopBeforeEnd,
          [] (CommandState& s)
          {
              // The loop ends at 100 s, exactly the song length, which counts as the end. With an
              // end of 99 s in the next case, the rule holds.
              s.looping = true;
              s.songLength = 100.0;
              s.loopInnerRegion = { 90.0f, 100.0f };
          },
          false, "loop at the song end" },
        { Enable::loopBeforeEnd,
          [] (CommandState& s)
          {
              s.looping = true;
              s.songLength = 100.0;
              s.loopInnerRegion = { 90.0f, 99.0f };
          },
          true, "loop before the end" },
        { Enable::grid, song, false, "song without beats" },
        { Enable::grid,
          [&] (CommandState& s)
          {
              // A single beat entry is enough, and no finished analysis is asked for.
              song (s);
              s.numBeatEntries = 1;
          },
          true, "one beat entry" },
        { Enable::videoSong, [] (CommandState& s) { s.documentOpen = s.videoSong = true; }, false,
          "video song without controller" },
        { Enable::songWithDevice, [] (CommandState& s) { s.playState = 3; }, false, "no usable device" },
        { Enable::songWithDevice, [] (CommandState& s) { s.playState = 1; }, true, "playing" },
        { Enable::playingOrPaused, [] (CommandState& s) { s.playState = 3; }, false, "no device" },
        { Enable::playingOrPaused, [] (CommandState& s) { s.playState = 2; }, true, "paused" },
        { Enable::speedChange, [] (CommandState& s) { s.workAreaExists = s.phraseTrainerEnabled = s.looping = true; },
          false, "the phrase trainer sets the speed while it loops" },
        { Enable::speedChange, [] (CommandState& s) { s.workAreaExists = s.phraseTrainerEnabled = true; }, true,
          "trainer on but not looping" },
        { Enable::speedChange, {}, false, "no work area" },
        { Enable::sectionsIdle,
          [&] (CommandState& s)
          {
              song (s);
              s.analysisIdle = true;
          },
          true, "sections idle" },
        { Enable::sectionsIdle,
          [&] (CommandState& s)
          {
              // Both fields are set, which shows that a running section analysis outweighs the
              // general idle status.
              song (s);
              s.analysisIdle = s.sectionAnalysisRunning = true;
          },
          false, "section analysis running" },
        { Enable::playlistPrevious, [] (CommandState& s) { s.canPlayNext = true; }, false, "only a next song" },
        { Enable::playlistSongs, [] (CommandState& s) { s.playlistHasSongs = true; }, true, "playlist songs" },
        { Enable::recentFiles, {}, false, "no recent files" },
        { Enable::phraseTrainerLooping, [] (CommandState& s) { s.phraseTrainerEnabled = true; }, false,
          "trainer without loop" },
        { Enable::keyTrainerLooping, [] (CommandState& s) { s.keyTrainerEnabled = s.looping = true; }, true,
          "key trainer looping" },
        { Enable::loopingInWorkArea, [] (CommandState& s) { s.looping = true; }, false, "a loop but no work area" },
        { Enable::loopingInWorkArea, [] (CommandState& s) { s.looping = s.workAreaExists = true; }, true,
          "a loop in the work area" },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own state, so no field carries over. An empty setup is skipped
        // because calling an empty std::function throws.
        CommandState state;
        if (c.setup)
            c.setup (state);
        EXPECT_EQ (state.isEnabled (c.rule), c.expected) << c.what;
    }
}

TEST (CommandState, TickRules)
{
    using Kind = CommandTick::Kind;

    // One state serves the whole table, so every case here is a different question about the same
    // values. Each kind of tick is compared with the single value set for it.
    CommandState state;
    state.playState = 1;
    state.lanesShown[5] = true;
    state.mainViewer = 2;
    state.autoScrollMode = 1;
    state.notationFormat = 2;
    // The zoom lies between two menu entries: 0.42 is 42 percent, which ticks the entry for 40 and
    // not the one for 50. An exact match is therefore not required.
    state.songSheetZoom = 0.42;
    state.flags.set (IDs::ASD_KeysControlNotes, true);
    // Set to false explicitly, whereas PB_Shown is not set at all at this point. Both have to read
    // as unticked.
    state.flags.set (IDs::SpacebarPlaysFromLast, false);

    const std::pair<CommandTick, bool> cases[] {
        { {}, false },
        { { Kind::laneShown, 5 }, true },
        { { Kind::laneShown, 6 }, false },
        { { Kind::laneShown, 7 }, false },
        { { Kind::mainViewer, 2 }, false }, // no work area, no viewer on screen
        { { Kind::pianoBarShown }, false },  // no workspace, no piano on screen
        { { Kind::autoScroll, 1 }, true },
        { { Kind::notation, 2 }, true },
        { { Kind::notation, 1 }, false },
        { { Kind::flag, 0, &IDs::ASD_KeysControlNotes }, true },
        { { Kind::flag, 0, &IDs::SpacebarPlaysFromLast }, false },
        { { Kind::flag, 0, &IDs::PB_Shown }, false },
        { { Kind::songSheetZoom, 40 }, true },
        { { Kind::songSheetZoom, 50 }, false },
        { { Kind::notPaused }, true },
        { { Kind::looping }, false },
    };

    // The index is printed on failure because the cases have no description of their own.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (state.isTicked (cases[i].first), cases[i].second) << "case " << i;

    // What is on screen once the workspace and its work area exist.
    state.flags.set (IDs::PB_Shown, true);
    EXPECT_FALSE (state.isTicked ({ Kind::pianoBarShown })) << "shown by the setting, but nowhere to show it";
    state.workspaceExists = state.workAreaExists = true;
    // The same question was answered with false in the table above; only the workspace and its
    // work area have been added since, so they make the difference.
    EXPECT_TRUE (state.isTicked ({ Kind::mainViewer, 2 }));
    EXPECT_FALSE (state.isTicked ({ Kind::mainViewer, 0 }));
    EXPECT_TRUE (state.isTicked ({ Kind::pianoBarShown }));

    // The state was playing until here, for which the table expects a tick.
    state.playState = 2;
    EXPECT_FALSE (state.isTicked ({ Kind::notPaused })) << "Play/Resume is unticked while paused";
}

TEST (CommandState, WithoutASongOnlyTheAlwaysCommandsOfTheMainContentAreEnabled)
{
    CommandState state; // no song, no workspace, no document
    juce::StringArray enabled;

    // Names are collected in the order of the table, so moving a row there changes the string
    // expected below. Each listed command must have a row, because the result of findRow is used
    // without a check.
    for (const auto id : CommandTable::getMainComponentCommands())
        if (isActive (id, state))
            enabled.add (CommandTable::findRow (id)->name);

    EXPECT_EQ (enabled.joinIntoString (", "), "Show Tools Panel, Show Analyzers Panel, Main Window to front");
}

TEST (CommandState, ViewEntriesAreGreyAndUntickedUntilTheWorkspaceShowsThem)
{
    // A song with notes, a loop and the piano bar's setting on, but no workspace on screen.
    auto state = everythingAvailable();
    // These two fields are taken back from a state in which everything is available, so they alone
    // account for the disabled entries.
    state.workspaceExists = state.workAreaExists = false;
    state.mainViewer = 0;
    // With the piano's setting on, a tick that followed the setting alone would show up in the
    // loop below.
    state.flags.set (IDs::PB_Shown, true);

    for (const auto id : { CommandIDs::showWaveform, CommandIDs::showStems, CommandIDs::showPitches,
                           CommandIDs::showSongSheet, CommandIDs::toggleOnscreenPiano, CommandIDs::zoomToFitSection,
                           CommandIDs::zoomToFitNotes, CommandIDs::zoomToFitLoop })
    {
        // One filled info answers both questions, so the disabled and ticked flags come from the
        // same call.
        juce::ApplicationCommandInfo info (id);
        CommandTable::fillCommandInfo (id, state, true, info);
        EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0) << info.shortName;
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isTicked, 0) << info.shortName;
    }

    // This second pass guards against entries that are grey for some other reason: with the
    // workspace back and nothing else changed, they become active.
    state.workspaceExists = state.workAreaExists = true;
    for (const auto id : { CommandIDs::showWaveform, CommandIDs::toggleOnscreenPiano, CommandIDs::zoomToFitSection,
                           CommandIDs::zoomToFitNotes, CommandIDs::zoomToFitLoop })
        EXPECT_TRUE (isActive (id, state)) << "0x" << juce::String::toHexString (id);
}

TEST (CommandState, TheBarsMenuGridEditsFollowTheGrid)
{
    // The four results belong to halving, doubling, shifting left and shifting right, in that
    // order.
    struct Case
    {
        const char* what;
        StateSetup setup;
        bool halve, doubleIt, left, right;
    };

    // The smallest state in which all four edits are allowed. Each case below calls it and then
    // changes one field, so a changed result can be traced to that field.
    const auto ready = [] (CommandState& s)
    {
        s.playState = 2;
        s.analysisIdle = true;
        s.averageBpm = 120.0f;
        s.numTimeSignatures = 1;
        s.canShiftBeatsLeft = s.canShiftBeatsRight = true;
        s.canDoubleBpm = true;
    };

    // The tempo limits differ in kind: halving is allowed from 40 BPM on, with 40 itself included,
    // while doubling stops at 200, with 200 itself excluded. So 39.9 blocks only halving and 200
    // only doubling. A second time signature blocks halving alone, and each shift has a field of
    // its own.
    const Case cases[] = {
        { "ready", ready, true, true, true, true },
        { "no song", [&] (CommandState& s) { ready (s); s.playState = 0; }, false, false, false, false },
        { "analyses running", [&] (CommandState& s) { ready (s); s.analysisIdle = false; }, false, false, false,
          false },
        { "beats being analysed", [&] (CommandState& s) { ready (s); s.beatAnalysisRunning = true; }, false, false,
          false, false },
        { "39.9 BPM", [&] (CommandState& s) { ready (s); s.averageBpm = 39.9f; }, false, true, true, true },
        { "40 BPM", [&] (CommandState& s) { ready (s); s.averageBpm = 40.0f; }, true, true, true, true },
        { "199.9 BPM", [&] (CommandState& s) { ready (s); s.averageBpm = 199.9f; }, true, true, true, true },
        { "200 BPM", [&] (CommandState& s) { ready (s); s.averageBpm = 200.0f; }, true, false, true, true },
        { "two time signatures", [&] (CommandState& s) { ready (s); s.numTimeSignatures = 2; }, false, true, true,
          true },
        { "a grid that doubling would not change", [&] (CommandState& s) { ready (s); s.canDoubleBpm = false; },
          true, false, true, true },
        { "first bar line at the first beat", [&] (CommandState& s) { ready (s); s.canShiftBeatsLeft = false; }, true,
          true, false, true },
        { "last bar line at the last beat", [&] (CommandState& s) { ready (s); s.canShiftBeatsRight = false; }, true,
          true, true, false },
    };

    for (const auto& c : cases)
    {
        CommandState state;
        c.setup (state);
        EXPECT_EQ (isActive (CommandIDs::halveBpm, state), c.halve) << c.what;
        EXPECT_EQ (isActive (CommandIDs::doubleBpm, state), c.doubleIt) << c.what;
        EXPECT_EQ (isActive (CommandIDs::shiftBeatsLeft, state), c.left) << c.what;
        EXPECT_EQ (isActive (CommandIDs::shiftBeatsRight, state), c.right) << c.what;

        // The count-in is added to the state of the case just checked. For "ready", where doubling
        // was allowed, this shows that the count-in alone turns it off.
        state.countInRunning = true;
        EXPECT_FALSE (isActive (CommandIDs::doubleBpm, state)) << c.what << ": during a count-in";
    }
}

TEST (CommandState, EachReanalysisWaitsForItsOwnAnalysisAndRunAllForEveryOne)
{
    using ID = CommandIDs;
    // The order here is the order of the active arrays below, so a command added or moved needs
    // the same change in each of them.
    const juce::CommandID ids[] { ID::rerunAllAlgorithms, ID::reanalyseSections, ID::reanalyseBeats,
                                  ID::reanalyseChords,    ID::reanalyseKey,      ID::editBarTimes,
                                  ID::editAsFixedBpm,     ID::toggleStemActivation };

    struct Case
    {
        const char* what;
        StateSetup setup;
        std::array<bool, 8> active; // in the order of ids
    };

    // Only a song and the idle status are needed; the commands tested here do not ask for an open
    // document.
    const auto ready = [] (CommandState& s)
    {
        s.playState = 2;
        s.analysisIdle = true;
    };

    // A running analysis blocks its own command and the one that reruns everything, and leaves the
    // other analyses available. Beats block more, as both bar-time editors wait for them too. With
    // the idle status unset, as in "automatic analysis", only the stem switch remains, which needs
    // no more than a song.
    const Case cases[] = {
        { "ready", ready, { true, true, true, true, true, true, true, true } },
        { "no song", [] (CommandState& s) { s.analysisIdle = true; }, { false, false, false, false, false, false, false, false } },
        { "automatic analysis", [] (CommandState& s) { s.playState = 1; },
          { false, false, false, false, false, false, false, true } },
        { "beats", [&] (CommandState& s) { ready (s); s.beatAnalysisRunning = true; },
          { false, true, false, true, true, false, false, true } },
        { "sections", [&] (CommandState& s) { ready (s); s.sectionAnalysisRunning = true; },
          { false, false, true, true, true, true, true, true } },
        { "chords", [&] (CommandState& s) { ready (s); s.chordAnalysisRunning = true; },
          { false, true, true, false, true, true, true, true } },
        { "key", [&] (CommandState& s) { ready (s); s.keyAnalysisRunning = true; },
          { false, true, true, true, false, true, true, true } },
    };

    for (const auto& c : cases)
    {
        CommandState state;
        c.setup (state);
        // The same index picks the command and its expected result. The command is printed in
        // hexadecimal, since a case covers eight of them.
        for (size_t i = 0; i < std::size (ids); ++i)
            EXPECT_EQ (isActive (ids[i], state), c.active[i]) << c.what << ": 0x" << juce::String::toHexString (ids[i]);

        // This includes the stem switch, which none of the analyses above had turned off.
        state.countInRunning = true;
        for (const auto id : ids)
            EXPECT_FALSE (isActive (id, state)) << c.what << ": during a count-in";
    }
}

TEST (CommandState, ACountInDisablesEveryCommandOfTheMainContent)
{
    auto state = everythingAvailable();
    // Shows that the state does enable a command before the count-in begins; without this, the
    // loop below could pass on a state that enables nothing.
    ASSERT_TRUE (isActive (CommandIDs::playResume, state));

    state.countInRunning = true;
    // The commands that stay enabled without a song are in this list too, so a count-in overrides
    // even the always rule.
    for (const auto id : CommandTable::getMainComponentCommands())
        EXPECT_FALSE (isActive (id, state)) << "0x" << juce::String::toHexString (id);
}

TEST (CommandState, TheApplicationsPracticeRowsNeedBeatsAndALoop)
{
    CommandState state;
    // A paused song with no beats and no loop. The fields for these are added one by one below.
    state.playState = 2;

    for (const auto id : { CommandIDs::toggleMetronome, CommandIDs::toggleCountIn, CommandIDs::metronomeOptions,
                           CommandIDs::metronomeOnPlay })
    {
        // Each command goes through four steps: no beats, four beats, no song, and then back to
        // the paused song without beats. The last step matters because the state is shared, and
        // the next command has to begin from the same point.
        EXPECT_FALSE (isActive (id, state)) << "no beats";
        state.numBeatEntries = 4;
        EXPECT_TRUE (isActive (id, state));
        state.playState = 0;
        EXPECT_FALSE (isActive (id, state)) << "no song";
        state.playState = 2;
        state.numBeatEntries = 0;
    }

    for (const auto id : { CommandIDs::togglePhraseTrainer, CommandIDs::toggleKeyTrainer })
        EXPECT_FALSE (isActive (id, state)) << "no loop";

    state.looping = true;
    // The beat count is back at zero and there is no work area, so the loop and the paused song
    // are enough for the phrase trainer's switch.
    EXPECT_TRUE (isActive (CommandIDs::togglePhraseTrainer, state));
    // Moving to the next key asks for more than the key trainer's switch does: the loop is on
    // already, but the trainer itself also has to be enabled.
    EXPECT_FALSE (isActive (CommandIDs::keyTrainerNextKey, state)) << "key trainer off";
    state.keyTrainerEnabled = true;
    EXPECT_TRUE (isActive (CommandIDs::keyTrainerNextKey, state));
    EXPECT_FALSE (isActive (CommandIDs::clearRecentFiles, state)) << "empty recent-files list";
}

TEST (CommandStateReader, ReadsTheModelsAndSettingsOfTheApplication)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::BeatGridModels grid;
    TransportModel transport;
    NotesDataModel notes;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };

    // Read before any model is added, to show that absent models lead to a state without a song
    // and not to a failure.
    EXPECT_FALSE (CommandStateReader::read (context).hasSong()) << "an empty store reads as nothing there";

    context.store.add (transport);
    context.store.add (grid.beats);
    context.store.add (notes);
    context.store.add (chords);

    // The models are filled after they were added, and the values still reach the reader, so the
    // store refers to these objects and holds no copies. They have to stay alive as long as the
    // store is read.
    grid.loadBarList ({ 0.0, 2.0, 4.0, 6.0 }, 6.0, { { 0.0, 4, 4, 0, false } });
    // A stopped transport reads as 2, the same number that the rule tests above use for a paused
    // song.
    transport.playState = PlayState::stopped;
    transport.isLooping = true;
    transport.loopInnerRegion = juce::Range<float> (2.0f, 4.0f);
    transport.spacebarPlaysFromLast = true;
    juce::ValueTree notesTree (IDs::Markers);
    // One child in the tree becomes the single note counted below.
    notesTree.appendChild (juce::ValueTree (IDs::Marker), nullptr);
    notes.setSongData (notesTree, nullptr);
    chords.setNotationFormat (1);
    context.settings->appSettings.setProperty (IDs::ASD_KeysControlNotes, false, nullptr);
    // Which file is added does not matter; the check is only that the list is no longer empty.
    context.settings->recentFiles.addFile (context.getSettingsFile());
    // The analysis status belongs to the whole process and not to this context. It is therefore
    // reset at the end of the test, so that a later test does not start with an idle status left
    // over from here.
    Analyzers::setStatusAndRefreshCommands (true);

    const auto state = CommandStateReader::read (context);
    EXPECT_EQ (state.playState, 2);
    EXPECT_TRUE (state.looping);
    EXPECT_EQ (state.loopInnerRegion, juce::Range<float> (2.0f, 4.0f));
    // Compared with the model's own count and not with a fixed number, so the test does not depend
    // on how the grid stores its last bar line.
    EXPECT_EQ (state.numBeatEntries, (int) grid.beats.getBeatTimings()->bars.size());
    EXPECT_DOUBLE_EQ (state.songLength, 6.0);
    EXPECT_EQ (state.numNoteMarkers, 1);
    EXPECT_EQ (state.notationFormat, 1);
    EXPECT_TRUE (state.hasRecentFiles);
    EXPECT_TRUE (state.analysisIdle);
    EXPECT_TRUE ((bool) state.flags[IDs::SpacebarPlaysFromLast]);
    // The setting was stored as false above, so this also shows that a stored false is passed on
    // as such.
    EXPECT_FALSE ((bool) state.flags[IDs::ASD_KeysControlNotes]);
    EXPECT_FALSE (state.documentOpen);
    EXPECT_FALSE (state.workAreaExists) << "there is no workspace";
    EXPECT_FLOAT_EQ (state.averageBpm, grid.beats.avgBpm.get());
    EXPECT_EQ (state.numTimeSignatures, 0) << "no time-signature model in the store yet";
    // The model is asked about a shift of one beat each way, -1 for left and 1 for right, and the
    // reader has to give the same answers.
    EXPECT_EQ (state.canShiftBeatsLeft, grid.beats.canShiftBeatsBy (-1));
    EXPECT_EQ (state.canShiftBeatsRight, grid.beats.canShiftBeatsBy (1));
    EXPECT_FALSE (state.beatAnalysisRunning);

    // The time signature was already loaded together with the bars. Adding its model to the store
    // is enough for the count to go from 0 to 1.
    context.store.add (grid.timeSignatures);
    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, true);
    // A state is a snapshot and does not follow later changes, so a second read is needed to see
    // the new model and the running beat analysis.
    const auto later = CommandStateReader::read (context);
    EXPECT_EQ (later.numTimeSignatures, 1);
    EXPECT_TRUE (later.beatAnalysisRunning);
    // Like the idle status, this flag is shared, so it is switched off again before the test ends.
    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, false);

    Analyzers::setStatusAndRefreshCommands (false);
}
