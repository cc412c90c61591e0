/*
 * Tests which application commands are active and what performing them does, without a main
 * window. A recording host takes the window's place and notes requests as text, so the tests can
 * compare which calls arrived and in what order. Whether a command is active depends on the
 * CommandState passed in, on the models, song and engine registered in the test context, and on
 * what the host offers. The tests therefore fill in some of these and withhold others, to show
 * which one a command is waiting for.
 */
#include "app/ApplicationCommands.h"
#include "app/CommandIDs.h"
#include "audio/AudioEngine.h"
#include "document/SongDocument.h"
#include "models/BeatsDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioHardware.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"
#include "support/TimelineRig.h"
#include "ui/tools/ToolsPanel.h"

#include <gtest/gtest.h>

namespace
{
using ID = CommandIDs;

// The overrides that stand for an action append one entry to calls; canOpenFiles only answers a
// question and leaves no entry. findToolsPanel keeps its base version here, and the trainer test
// overrides it in a derived host.
struct RecordingApplicationHost : ApplicationCommands::Host
{
    void showAboutWindow() override { calls.add ("about"); }
    void showKeyboardHelp() override { calls.add ("keyboard help"); }
    void showAudioSettings (const juce::String& title) override { calls.add ("audio settings: " + title); }
    // The two kinds of check get different entries, so a test can tell a check the user asked for
    // from a silent one.
    void startVersionCheck (bool interactive) override { calls.add (interactive ? "interactive check" : "check"); }
    void openWebPage (const juce::URL& page) override { calls.add ("open " + page.toString (true)); }
    void resizeMainWindow (int width, int height) override
    {
        calls.add (juce::String (width) + "x" + juce::String (height));
    }
    void menuItemsChanged() override { calls.add ("menus"); }
    bool canOpenFiles() override { return filesCanBeOpened; }
    void selectSongFile() override { calls.add ("song chooser"); }
    void selectMediaFile() override { calls.add ("media chooser"); }
    void showBarEditorForLoop() override { calls.add ("bar editor"); }
    void showSettings() override { calls.add ("settings"); }

    // Starts as false, so the commands that open files stay inactive until a test switches this
    // on.
    bool filesCanBeOpened = false;

    juce::StringArray calls;
};

// Asks for the command's info and reads its disabled flag. The expectation inside fails the test
// for an id that ApplicationCommands does not know, so use it only with the application's own
// commands. The default state serves commands that do not depend on playback or analysis.
bool isActive (ApplicationCommands& commands, juce::CommandID id, const CommandState& state = {})
{
    juce::ApplicationCommandInfo info (id);
    EXPECT_TRUE (commands.getCommandInfo (id, state, info));
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}
} // namespace

TEST (ApplicationCommands, WindowsHelpAndSizes)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    for (const auto id : { ID::about, ID::keyboardHelp, ID::checkForNewVersion, ID::window1200x768, ID::window1920x1080,
                           ID::window1366x768, ID::window1280x720, ID::settings })
    {
        EXPECT_TRUE (isActive (commands, id));
        EXPECT_TRUE (commands.perform (id, std::nullopt));
    }

    // One joined string checks both that each command made exactly one host call and that the
    // calls came in the order of the loop.
    EXPECT_EQ (host.calls.joinIntoString (", "),
               "about, keyboard help, interactive check, 1200x768, 1920x1080, 1366x768, 1280x720, settings");

    // For a command it does not own, getCommandInfo itself returns false, so this cannot go
    // through isActive, which expects true.
    juce::ApplicationCommandInfo info (ID::save);
    EXPECT_FALSE (commands.getCommandInfo (ID::save, {}, info)) << "not one of the application's commands";
    EXPECT_FALSE (commands.perform (ID::save, std::nullopt));
}

TEST (ApplicationCommands, CommandsWithoutTheirWindowOrModelStayInactive)
{
    lyrevale::test::TestAppContext context; // a store without the practice models
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    // The state is filled in with beats, a loop and both trainers running, so that the absent
    // windows and models, and a host that opens no files, are what hold the commands back.
    CommandState state;
    state.playState = 2;
    state.numBeatEntries = 8;
    state.looping = true;
    state.phraseTrainerEnabled = state.keyTrainerEnabled = true;

    for (const auto id : { ID::openSongFile, ID::openMediaFile, ID::karaokeWindow, ID::audioSettings,
                           ID::externalConnections, ID::toggleMetronome, ID::toggleKeyTrainer, ID::metronomeOptions,
                           ID::phraseTrainerNextTempo, ID::keyTrainerPreviousKey })
    {
        EXPECT_FALSE (isActive (commands, id, state)) << "0x" << juce::String::toHexString (id);
        // perform refuses by itself as well, so a caller that skips the question about activity
        // still causes no host call.
        EXPECT_FALSE (commands.perform (id, std::nullopt));
    }

    EXPECT_TRUE (host.calls.isEmpty());
}

TEST (ApplicationCommands, TheAudioSettingsOpenWheneverTheEngineHasADeviceManagerEvenWithoutADevice)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    // Every device refuses to open: the state in which playing and the start-up report lead here.
    lyrevale::test::FakeAudioHardware hardware ({ { "Desk Speakers", 2, { 44100.0 }, 44100.0, { 512 }, 512, "busy" } });
    // The engine exists from here on but has opened nothing, which is a different state from
    // having tried and failed.
    AudioEngine engine (hardware.makeDeviceTypes());
    context.audioEngine = &engine;
    EXPECT_FALSE (isActive (commands, ID::audioSettings)) << "no device manager before the first opening";

    // The attempt fails on the busy device, yet it leaves a device manager behind, and that is all
    // the settings window needs.
    engine.initialiseAudioDevice (nullptr);
    ASSERT_EQ (engine.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (isActive (commands, ID::audioSettings));
    EXPECT_TRUE (commands.perform (ID::audioSettings, std::nullopt));
    EXPECT_EQ (host.calls, juce::StringArray ("audio settings: Audio Settings"));

    CommandState countIn;
    // A running count-in blocks the settings although the device manager is still there.
    countIn.countInRunning = true;
    EXPECT_FALSE (isActive (commands, ID::audioSettings, countIn));
    // The engine was declared after the context and is destroyed before it, so the context must
    // not keep the pointer.
    context.audioEngine = nullptr;
}

TEST (ApplicationCommands, WebPagesComeFromTheDeployment)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    // An empty configuration has neither a documentation site nor a website, so both page commands
    // are inactive.
    commands.setDeploymentConfig ({});
    EXPECT_FALSE (isActive (commands, ID::documentation)) << "no documentation site configured";
    EXPECT_FALSE (isActive (commands, ID::videoTutorials));
    EXPECT_FALSE (commands.perform (ID::documentation, std::nullopt));

    DeploymentConfig config;
    // The path is here on purpose: the videos page is built from the site's root, so "/en/start"
    // must not appear in the opened address. The documentation site is opened as configured.
    config.website = "https://www.verdanta.test/en/start";
    config.documentationSite = "https://docs.verdanta.test";
    commands.setDeploymentConfig (config);

    EXPECT_TRUE (isActive (commands, ID::documentation));
    commands.perform (ID::documentation, std::nullopt);
    commands.perform (ID::videoTutorials, std::nullopt);
    EXPECT_EQ (host.calls,
               juce::StringArray ("open https://docs.verdanta.test", "open https://www.verdanta.test/pages/videos"));

    // Scheme, host and port are kept, as with port 8080, while path, query and fragment give way
    // to the page's own path. A script address or an empty site gives an empty page.
    const std::pair<const char*, const char*> pages[] {
        { "https://www.verdanta.test", "https://www.verdanta.test/pages/videos" },
        { "http://localhost:8080/x?y#z", "http://localhost:8080/pages/videos" },
        { "javascript:alert(1)", "" },
        { "", "" },
    };
    for (const auto& [site, page] : pages)
        EXPECT_EQ (ApplicationCommands::getVideoTutorialsPage (site), page) << site;
}

TEST (ApplicationCommands, ClearRecentFilesEmptiesTheListAndRefreshesTheMenus)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    const auto song = context.getFolder().getChildFile ("Song.song");
    ASSERT_TRUE (song.replaceWithText ("<SongData/>"));
    // Loads the file anew at each call, so the checks see what is on disk and not the list in
    // memory.
    const auto savedText = [&context] { return context.getSettingsFile().loadFileAsString(); };

    auto& recent = context.settings->recentFiles;
    recent.addFile (song);
    context.settings->saveRecentLists();
    // The path has to be in the saved file first, or its absence at the end would prove nothing.
    ASSERT_TRUE (savedText().contains (song.getFullPathName()));

    EXPECT_TRUE (commands.perform (ID::clearRecentFiles, std::nullopt));
    EXPECT_EQ (recent.getNumFiles(), 0);
    EXPECT_EQ (host.calls, juce::StringArray ("menus"));
    EXPECT_FALSE (savedText().contains (song.getFullPathName())) << "the emptied list is saved at once";
}

TEST (ApplicationCommands, OpeningAnotherSongAsksAboutTheShownSongsChangesFirst)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    EXPECT_FALSE (isActive (commands, ID::openSongFile)) << "nothing can open files yet";

    // The host is asked again at each query, so the change takes effect on the existing commands
    // object.
    host.filesCanBeOpened = true;
    EXPECT_TRUE (isActive (commands, ID::openSongFile));
    EXPECT_TRUE (commands.perform (ID::openSongFile, std::nullopt));
    EXPECT_EQ (host.calls, juce::StringArray ("song chooser")) << "no song shown: straight to the chooser";

    lyrevale::test::ScriptedAudioModel audio;
    SongDocument song (audio, juce::File(), SongDocument::startNothing);
    // The change flag on a shown song is what brings up the question; the command above ran
    // without a song and went straight to its chooser.
    song.setChangedFlag (true);
    context.shownSong = &song;
    host.calls.clear();

    context.dialogs.choices = { 0 }; // Cancel
    commands.perform (ID::openMediaFile, std::nullopt);
    EXPECT_TRUE (host.calls.isEmpty()) << "the user kept the song";
    // Exactly one question was put, and its cancel answer stopped the command before it reached
    // the host.
    EXPECT_EQ (context.dialogs.shown.size(), 1u);

    context.dialogs.choices = { 2 }; // Discard changes
    commands.perform (ID::openMediaFile, std::nullopt);
    // The list was cleared before the cancelled attempt, so this one entry belongs to the second.
    EXPECT_EQ (host.calls, juce::StringArray ("media chooser"));
}

TEST (ApplicationCommands, TheBarsMenuGridEditsActOnTheShownSongsGrid)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    lyrevale::test::BeatGridModels grid;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);
    grid.loadExactGrid (lyrevale::test::makeRegularGrid (0.3, 0.5, 4, 10), 19.5, { { 0.0, 4, 4, 0, false } });

    // These values meet what the four edits ask of the state, so only the grid model and the shown
    // song are left to decide.
    CommandState state;
    state.playState = 2;
    state.analysisIdle = true;
    state.averageBpm = 120.0f;
    state.numTimeSignatures = 1;
    state.canShiftBeatsLeft = state.canShiftBeatsRight = true;
    state.canDoubleBpm = true;

    const juce::CommandID edits[] { ID::halveBpm, ID::doubleBpm, ID::shiftBeatsLeft, ID::shiftBeatsRight };

    // Without the grid model or a song shown they cannot act.
    SongDocument song (audio);
    for (const auto id : edits)
        EXPECT_FALSE (isActive (commands, id, state)) << "no grid model";
    // The model comes first and the song later, so each absence is tested by itself.
    context.store.add (grid.beats);
    for (const auto id : edits)
    {
        EXPECT_FALSE (isActive (commands, id, state)) << "no song shown";
        EXPECT_FALSE (commands.perform (id, std::nullopt));
    }

    context.shownSong = &song;
    for (const auto id : edits)
        EXPECT_TRUE (isActive (commands, id, state)) << "0x" << juce::String::toHexString (id);

    // Kept for two comparisons: the edit must change the timings, and undo must bring back exactly
    // these.
    const auto before = grid.beats.getBeatTimings();
    EXPECT_TRUE (commands.perform (ID::doubleBpm, std::nullopt));
    EXPECT_NE (grid.beats.getBeatTimings(), before);
    EXPECT_TRUE (song.getUndoManager().canUndo()) << "an edit of the shown song";
    // The edit is recorded in the shown song's own undo manager, so undoing it there restores the
    // grid.
    song.getUndoManager().undo();
    EXPECT_EQ (grid.beats.getBeatTimings(), before);
    EXPECT_TRUE (host.calls.isEmpty());

    // The song is destroyed before the context, which was declared earlier, so the pointer is
    // cleared first.
    context.shownSong = nullptr;
}

TEST (ApplicationCommands, ModifyBarsInLoopOpensTheBarEditorWhileLooping)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    lyrevale::test::BeatGridModels grid;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);
    grid.loadExactGrid (lyrevale::test::makeRegularGrid (0.3, 0.5, 4, 10), 19.5, { { 0.0, 4, 4, 0, false } });
    context.store.add (grid.beats);
    SongDocument song (audio);
    context.shownSong = &song;

    CommandState state;
    state.playState = 2;
    state.analysisIdle = true;
    EXPECT_FALSE (isActive (commands, ID::modifyBarsInLoop, state)) << "not looping";
    state.looping = true;
    EXPECT_TRUE (isActive (commands, ID::modifyBarsInLoop, state));
    // analysisIdle is still true here, so the command looks at the beat analysis flag in its own
    // right.
    state.beatAnalysisRunning = true;
    EXPECT_FALSE (isActive (commands, ID::modifyBarsInLoop, state)) << "beats being analysed";

    // The state just queried made the command inactive, yet it runs: perform is given no
    // CommandState, so conditions that live there are answered by getCommandInfo alone.
    EXPECT_TRUE (commands.perform (ID::modifyBarsInLoop, std::nullopt));
    EXPECT_EQ (host.calls, juce::StringArray { "bar editor" });
    context.shownSong = nullptr;
}

TEST (ApplicationCommands, TheAnalysisCommandsNeedTheirModelsASongAndTheWorkArea)
{
    lyrevale::test::TestAppContext context;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    // The state reports idle analysis, so what blocks the commands below is the lack of models,
    // song and work area.
    CommandState state;
    state.playState = 2;
    state.analysisIdle = true;

    // Nothing to analyse: no models, no song document, no work area with its bar ruler.
    for (const auto id : { ID::rerunAllAlgorithms, ID::reanalyseSections, ID::reanalyseBeats, ID::reanalyseChords,
                           ID::reanalyseKey, ID::editBarTimes, ID::editAsFixedBpm, ID::toggleStemActivation })
    {
        EXPECT_FALSE (isActive (commands, id, state)) << "0x" << juce::String::toHexString (id);
        EXPECT_FALSE (commands.perform (id, std::nullopt)) << "0x" << juce::String::toHexString (id);
    }
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST (ApplicationCommands, TheTrainerStepCommandsStepTheRunningTrainerOfTheToolsPage)
{
    // A 4/4 song at 120 BPM with a two-bar loop from 4 s, looping on an available device.
    lyrevale::test::TimelineRig rig;
    auto& models = rig.models;
    // Four beats at 120 BPM last two seconds, so the 41 bar lines run from 0 to 80 s and the loop
    // from 4 to 8 s covers two bars.
    std::vector<double> bars;
    for (int i = 0; i <= 40; ++i)
        bars.push_back (i * 2.0);
    rig.loadBarList (bars, 80.0);
    models.transport.audioDeviceAvailable = true;
    models.transport.setLoopInnerRegion ({ 4.0f, 8.0f }, nullptr);
    models.transport.setLoopRegion ({ 4.0f, 8.0f }, nullptr);
    models.transport.setLooping (true, nullptr);

    // Adds the panel lookup to the recording host. The pointer does not own the panel and starts
    // as null, which stands for a Tools page that is not open.
    struct ToolsHost : RecordingApplicationHost
    {
        ToolsPanel* findToolsPanel() override { return tools; }
        ToolsPanel* tools = nullptr;
    } host;
    ApplicationCommands commands (host);
    ToolsPanel tools (models.dsp, models.metronome, models.transport, models.phraseTrainer, models.keyTrainer,
                      models.chords);

    CommandState state;
    state.playState = 2;
    state.numBeatEntries = 8;
    state.looping = true;
    state.phraseTrainerEnabled = true;
    EXPECT_FALSE (isActive (commands, ID::phraseTrainerNextTempo, state)) << "no Tools page";
    host.tools = &tools;

    // With a start of 60 and steps of 10, one step forward gives 70 and one step back returns to
    // 60.
    models.phraseTrainer.setStartAndEndBpm (60.0f, 100.0f);
    models.phraseTrainer.setIncBpm (10.0f);
    models.phraseTrainer.setNumRepeats (0);
    models.phraseTrainer.setEnabled (true);
    // Puts the playhead inside the loop but away from its start, so the jump back to 4 s can be
    // seen.
    models.transport.setPlayheadTime (6.5, nullptr, false);

    EXPECT_TRUE (isActive (commands, ID::phraseTrainerNextTempo, state));
    EXPECT_TRUE (commands.perform (ID::phraseTrainerNextTempo, std::nullopt));
    EXPECT_EQ (models.phraseTrainer.currentBpm, 70.0);
    EXPECT_EQ (models.transport.playheadTime.get(), 4.0) << "a step starts the loop over";
    EXPECT_TRUE (commands.perform (ID::phraseTrainerPreviousTempo, std::nullopt));
    EXPECT_EQ (models.phraseTrainer.currentBpm, 60.0);

    models.keyTrainer.predefinedSequence = 0;
    // The first step goes from C to F, five semitones up, which is the tuning expected below; the
    // position moves from 0 to 1.
    models.keyTrainer.setSequence ("C F G");
    models.keyTrainer.repeatKey = 0;
    models.keyTrainer.setEnabled (true);
    // Only one trainer is marked as enabled at a time, so the key commands cannot owe their
    // activity to the phrase trainer.
    state.phraseTrainerEnabled = false;
    state.keyTrainerEnabled = true;
    EXPECT_TRUE (isActive (commands, ID::keyTrainerNextKey, state));
    EXPECT_TRUE (commands.perform (ID::keyTrainerNextKey, std::nullopt));
    EXPECT_EQ (models.keyTrainer.position, 1);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), 5);
    EXPECT_TRUE (commands.perform (ID::keyTrainerPreviousKey, std::nullopt));
    EXPECT_EQ (models.keyTrainer.position, 0);
}

TEST (ApplicationCommands, ToggleKeyTrainerOnASongWithoutAKeySaysWhyTheTrainerStaysOff)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    lyrevale::test::TimelineRig rig;
    auto& models = rig.models;
    RecordingApplicationHost host;
    ApplicationCommands commands (host);

    // Sets the song's key by loading a Tonal tree into the chords model, so the test can change it
    // without an analysis.
    const auto loadSongKey = [&models] (const juce::String& key)
    {
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, key, nullptr);
        models.chords.loadState (tonal, nullptr);
    };

    loadSongKey ("-");
    // An empty option toggles the trainer and true asks for it to be on. Both would switch it on
    // from off, so both have to meet the check for a key.
    for (const auto explicitState : { std::optional<bool>(), std::optional<bool> (true) })
    {
        // Each round must count only its own message.
        rig.context.dialogs.reset();
        // The result is true although the trainer stays off: telling the user why counts as having
        // handled the command.
        EXPECT_TRUE (commands.perform (ID::toggleKeyTrainer, explicitState));
        EXPECT_FALSE (models.keyTrainer.enabled.get());
        const auto shown = rig.context.dialogs.shownOfKind (Kind::information);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].title, "Key Trainer");
        EXPECT_TRUE (shown[0].message.contains ("key is not known")) << shown[0].message;
    }

    // Switching it off asks nothing of the key, and a song with a key switches it on quietly.
    rig.context.dialogs.reset();
    EXPECT_TRUE (commands.perform (ID::toggleKeyTrainer, std::optional<bool> (false)));
    loadSongKey ("D");
    EXPECT_TRUE (commands.perform (ID::toggleKeyTrainer, std::nullopt));
    EXPECT_TRUE (models.keyTrainer.enabled.get());
    // Covers both calls since the reset: switching off while the key was still unknown, and
    // switching on with the key D.
    EXPECT_TRUE (rig.context.dialogs.shown.empty());
}
