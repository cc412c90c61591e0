/*
 * Runs the real application object in the test process and checks what it leaves behind: linked
 * models, commands, menus, viewers, open songs, settings files and log text. The tests create a
 * ScopedHomeFolder before the application, so the folder outlives it and can still be searched for
 * logs and settings once the application has gone. Some tests call initialise() and shutdown() on
 * their own TheApp to look between the steps; the others use ApplicationRun, whose callback
 * receives the app to name a file or change a setting, and whose scripted dialogs answer for the
 * user. Much of the work finishes on later turns of the message loop, and a test body blocks that
 * loop, so results are awaited with pumpMessagesUntil() and a time limit.
 */
#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TheApp.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "document/TransportModel.h"
#include "jobs/JobWithTaskMonitoring.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "settings/AppSettings.h"
#include "support/ApplicationRun.h"
#include "support/LogCapture.h"
#include "support/ScriptedUserDialogs.h"
#include "support/SettingsFileWriter.h"
#include "support/TaggedAudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "audio/DspDataModel.h"
#include "document/Identifiers.h"
#include "models/ChordsDataModel.h"
#include "songsheet/SongSheetViewer.h"
#include "ui/library/FileBrowser.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/NoteLayerRig.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/RightSidebarContent.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLayout.h"
#include "ui/workspace/WorkspaceComponent.h"

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <csignal>
#include <iostream>

using lyrevale::test::ApplicationRun;
using lyrevale::test::ScopedHomeFolder;

// Does the start and the shutdown by hand, so that checks can sit between the steps: the models
// right after initialise(), the startup marker while messages are pumped, the process-wide
// pointers after shutdown(), and the log once the inner block has destroyed the app.
TEST (TheApp, StartsRegistersItsModelsCompletesTheStartAndShutsDownCleanly)
{
    ScopedHomeFolder home;
    // Text sent to std::cout while the app runs is found in its log at the end of this test, so
    // the stream does not keep its usual buffer. The original buffer is remembered here and put
    // back after the app is gone, so that the output of later tests goes where it went before.
    auto* const standardOutput = std::cout.rdbuf();

    {
        // Declared before the app and so destroyed after it: the app is handed a plain pointer to
        // these dialogs and must not outlive them.
        lyrevale::test::ScriptedUserDialogs dialogs;
        TheApp app;
        // Has to come before initialise(), because the start itself can already show a box, such
        // as the notice about an audio device that could not be opened.
        app.setUserDialogs (&dialogs);
        app.initialise ({});
        // ASSERT ends the test here when the pointer is null, since lines further down dereference
        // it. EXPECT is used where a failure leaves the following lines meaningful, so that one
        // run reports as much as possible.
        ASSERT_NE (app.getAppSettings(), nullptr);

        auto& store = app.getDataModelStore();
        // Looks the models up by their string names, apart from the typed get<>() used below. With
        // EXPECT the loop goes on after a failure and prints the name of each model that is
        // missing.
        for (const auto* name : { "Dsp", "Transport", "Metronome", "Audio", "AudioThumbnail", "Bars", "Chords",
                                  "TimeSignatures", "Markers", "ViewArea", "PhraseTrainer", "KeyTrainer", "PianoBar" })
            EXPECT_TRUE (store.contains (name)) << name;
        // Compares addresses, here and in the similar checks below: the link has to lead to the
        // very instance in the store. A model linked to an equal but separate object would miss
        // the changes made through the store.
        EXPECT_EQ (store.get<AudioDataModel>().thumbnailModel, &store.get<AudioThumbnailDataModel>());
        EXPECT_NE (app.getAudioEngine(), nullptr);
        EXPECT_NO_THROW (store.get<BeatsDataModel>());
        EXPECT_NO_THROW (store.get<TimeSignatureDataModel>());
        EXPECT_NO_THROW (store.get<NotesDataModel>());
        EXPECT_EQ (store.get<TransportModel>().beatsModel, &store.get<BeatsDataModel>())
            << "the loop is bounded by the grid";
        // "Bars" is among the names found above, so this lookup differs from a registered name in
        // the case of one letter and still has to throw.
        EXPECT_THROW (store.Get<BeatsDataModel> ("bars"), DataModelNotFound) << "names are case-sensitive";
        EXPECT_EQ (store.get<TransportModel>().notesModel, &store.get<NotesDataModel>())
            << "loops step along the text notes";
        EXPECT_EQ (store.get<TransportModel>().sectionsModel, &store.get<SectionsDataModel>())
            << "and along the sections";
        // No song is open, so a length is put in by hand: with 50 seconds of audio, a position of
        // 80 has to come back as 50. The length is set to 0 again straight afterwards, so that the
        // invented value does not reach the checks that follow.
        store.get<AudioDataModel>().audioLength = 50.0;
        EXPECT_EQ (store.get<TransportModel>().clampToSongLength (80.0), 50.0) << "the song audio bounds the playhead";
        store.get<AudioDataModel>().audioLength = 0.0;
        EXPECT_EQ (store.get<KeyTrainerDataModel>().dsp, &store.get<DspDataModel>())
            << "the key trainer moves the playback pitch";
        EXPECT_EQ (store.get<MetronomeDataModel>().transport, &store.get<TransportModel>());
        EXPECT_EQ (store.get<PhraseTrainerDataModel>().dsp, &store.get<DspDataModel>())
            << "the phrase trainer sets the playback speed";
        EXPECT_TRUE (store.get<PianoBarDataModel>().settings == app.getAppSettings()->pianoBar)
            << "the piano bar keeps its settings in the settings file";
        EXPECT_NE (store.get<PianoBarDataModel>().getChordSynth(), nullptr)
            << "the piano's synthesisers exist once the audio engine has its device manager";

        ASSERT_NE (app.getDspCommunicator(), nullptr);
        auto& dspQueue = app.getDspCommunicator()->getProcessor().getCommandQueue();
        // The main window's pages bind their sliders to the playback settings at start-up, which
        // may send the defaults once; what matters is that they leave the settings as they were.
        EXPECT_EQ (store.get<DspDataModel>().speed.get(), 1.0f) << "binding the speed slider keeps the speed";
        // Empties the queue: tryDequeue() takes one command per round and ends the loop when there
        // is none left, so the body has nothing to do. Without this, a command left from the start
        // would make the check after setSpeed() pass without setSpeed() having sent anything.
        for (DspCommand::Ptr sent; dspQueue.tryDequeue (sent);)
        {
        }
        ASSERT_TRUE (dspQueue.isEmpty());
        // Half speed differs from the 1.0 read above, so the model has a real change to pass on.
        // The queue was found empty just before, which ties the command found next to this call.
        store.get<DspDataModel>().setSpeed (0.5f, nullptr);
        EXPECT_FALSE (dspQueue.isEmpty()) << "playback settings reach the audio thread";
        EXPECT_EQ (store.get<DspDataModel>().masterVolume.get(), 1.0f) << "the master volume of the settings";

        ASSERT_NE (app.getMarkerLabelSets(), nullptr);
        EXPECT_NE (app.getMarkerLabelSets()->getSectionLabelSet(), nullptr) << "the schemes exist from start-up on";
        EXPECT_TRUE (app.getMarkerLabelSets()->getTree() == app.getAppSettings()->markerLabelSets);
        EXPECT_NE (app.getJobPool(), nullptr);
        EXPECT_NE (app.getMainWindow(), nullptr);

        // The application's look-and-feel draws every window, in the default theme from the themes folder.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &app.getAppLookAndFeel());
        ASSERT_NE (app.getAppTheme(), nullptr);
        EXPECT_EQ (app.getAppTheme()->getLastError(), juce::String());
        EXPECT_TRUE (home.settingsFolder().getChildFile ("themes/Prism.theme").existsAsFile());
        // The colour is written as alpha, red, green, blue: ff is full opacity, and 0d, 13 out of
        // 255, in the other three gives a nearly black grey.
        EXPECT_EQ (app.getMainWindow()->getBackgroundColour(), juce::Colour (0xff0d0d0d)) << "Prism's \"Surface 0\"";

        // Searches the folder anew at each call, so that the wait below sees the file go. The
        // false keeps the search out of subfolders such as logs and themes.
        const auto markers = [&home]
        { return home.settingsFolder().findChildFiles (juce::File::findFiles, false, "startup-*.txt").size(); };
        EXPECT_EQ (markers(), 1) << "the start is watched";
        // The marker found right after initialise() goes away while messages are being pumped, so
        // the start is not complete when initialise() returns. A test that needs a completed start
        // has to wait like this.
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return markers() == 0; }, 10000))
            << "ten quiet ticks complete the start";

        // Printed after the start has completed, because the order of the two lines in the log is
        // checked below. std::endl also flushes the stream, so the text is handed on before the
        // shutdown begins.
        std::cout << "printed by a library" << std::endl;

        app.shutdown();
        // The logger and the default look-and-feel are process-wide pointers. Left pointing at
        // objects of this app, they would be used by the next test after the app is destroyed. The
        // look-and-feel check has to stand inside the block, as it needs the address of the app's
        // own object.
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &app.getAppLookAndFeel());
    }
    std::cout.rdbuf (standardOutput);

    const auto logs =
        (home.settingsFolder().getChildFile ("logs")).findChildFiles (juce::File::findFiles, false, "*.txt");
    // One start leaves one log file; the test further down that starts three times in the same
    // home folder finds three.
    ASSERT_EQ (logs.size(), 1);
    const auto log = logs[0].loadFileAsString();
    for (const auto* line :
         { "Initializing data models...", "Loading theme...", "Startup completed.", "printed by a library", "Shut down." })
        EXPECT_TRUE (log.contains (line)) << line;
    // indexOf() gives -1 for text that is not there, which would count as earlier than everything
    // else. The loop above has already checked that both lines exist, so this compares real
    // positions.
    EXPECT_LT (log.indexOf ("Startup completed."), log.indexOf ("printed by a library"));

    // Each remote-control step names itself before the line that closes them.
    const auto osc = log.indexOf ("Initializing OSC connections...");
    const auto mapper = log.indexOf ("Initializing MidiToCommandMapper...");
    EXPECT_LT (log.indexOf ("Initializing Midi connections..."), osc);
    EXPECT_LT (osc, mapper);
    EXPECT_LT (mapper, log.indexOf ("    ...completed Midi and OSC initialization"));
}

// Treats the app as a command target in four steps: which commands it lists, what the manager
// registered for them, whether they are enabled, and what happens when they are carried out. The
// calls are synchronous, so no messages are pumped in between.
TEST (TheApp, AnswersItsOwnCommandsThroughTheCommandManager)
{
    ScopedHomeFolder home;
    auto* const standardOutput = std::cout.rdbuf();

    {
        TheApp app;
        app.initialise ({});
        auto& manager = *app.getCommandManager();

        juce::Array<juce::CommandID> ids;
        app.getAllCommands (ids);
        ASSERT_FALSE (ids.isEmpty());
        EXPECT_EQ (ids.getFirst(), juce::StandardApplicationCommandIDs::quit) << "the framework's quit comes first";
        // The framework's quit is not part of the application's own table, so it is taken out
        // before the two lists are compared.
        ids.remove (0);
        // The application's own commands, then the stem mixer's.
        auto expected = CommandTable::getApplicationCommands();
        juce::Array<juce::CommandID> stemMixer;
        StemsDataModel::addStemMixerCommands (stemMixer);
        expected.insert (expected.end(), stemMixer.begin(), stemMixer.end());
        // Vectors are equal when they have the same elements in the same order, so a command that
        // is missing, doubled or moved fails here as well. The stem mixer's commands have to
        // follow the application's own.
        EXPECT_EQ (std::vector<juce::CommandID> (ids.begin(), ids.end()), expected);
        EXPECT_EQ (manager.getNameOfCommand (CommandIDs::toggleMetronome), "Toggle Metronome") << "registered";
        // Every command the window registers has a name (the note editor's unused ids are none of them).
        for (int i = 0; i < manager.getNumCommands(); ++i)
        {
            if (const auto* command = manager.getCommandForIndex (i))
            {
                EXPECT_TRUE (command->shortName.isNotEmpty()) << juce::String::toHexString (command->commandID);
            }
        }
        EXPECT_EQ (manager.getCommandForID (0x30221a), nullptr);

        // Asks the app itself for the command's state instead of going through the manager. A
        // fresh ApplicationCommandInfo has no flags set, so an id that the app does not fill in
        // would read as active too; use this for commands known to be the app's own.
        const auto isActive = [&app] (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            app.getCommandInfo (id, info);
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        };

        // Without a song the metronome cannot be switched from menus or keys; remote control names
        // the state it wants, and "off" leaves a metronome that is off as it is.
        auto& metronome = app.getDataModelStore().get<MetronomeDataModel>();
        EXPECT_FALSE (isActive (CommandIDs::toggleMetronome));
        // The false asks for a synchronous call: when it returns, the command has been carried out
        // or turned down. A disabled command is turned down, which is reported as false.
        EXPECT_FALSE (manager.invokeDirectly (CommandIDs::toggleMetronome, false));
        juce::ApplicationCommandTarget::InvocationInfo remote (CommandIDs::toggleMetronome);
        // The value is none of the methods that JUCE names in its enum, hence the cast. isKeyDown
        // carries the wanted state, false for off and true for on. The request goes straight to
        // perform(), as the manager has just refused the same command for being disabled.
        remote.invocationMethod = (juce::ApplicationCommandTarget::InvocationInfo::InvocationMethod) 99;
        remote.isKeyDown = false;
        EXPECT_TRUE (app.perform (remote));
        // The metronome was off and the request was for off. Had the command been treated as a
        // plain toggle, it would be on now. The next request, with isKeyDown true, is the one that
        // switches it on.
        EXPECT_FALSE (metronome.metronomeEnabled.get());
        remote.isKeyDown = true;
        app.perform (remote);
        EXPECT_TRUE (metronome.metronomeEnabled.get());

        // A second "Show keyboard help" brings the same window to the front.
        EXPECT_TRUE (manager.invokeDirectly (CommandIDs::keyboardHelp, false));
        auto* const help = app.getKeyboardHelpWindow();
        ASSERT_NE (help, nullptr);
        EXPECT_TRUE (manager.invokeDirectly (CommandIDs::keyboardHelp, false));
        EXPECT_EQ (app.getKeyboardHelpWindow(), help);

        EXPECT_TRUE (manager.invokeDirectly (CommandIDs::window1366x768, false));
        EXPECT_EQ (app.getMainWindow()->getWidth(), 1366);
        EXPECT_EQ (app.getMainWindow()->getHeight(), 768);

        app.shutdown();
    }
    std::cout.rdbuf (standardOutput);
}

namespace
{
/** A two-second stereo tone written as a WAV file at a path inside the home folder. */
juce::File writeTone (const ScopedHomeFolder& home, const juce::String& relativePath)
{
    const auto wav = home / relativePath;
    wav.getParentDirectory().createDirectory();
    // 88200 samples at 44100 per second make 2 seconds, which is why the tests wait for an audio
    // length above 1.9. EXPECT is used because the ASSERT macros return without a value and so
    // cannot stand in a function that returns a file.
    EXPECT_TRUE (
        lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 44100.0, 88200), 44100.0).wasOk());
    return wav;
}

// Zero has more than one cause: no start has written its marker yet, the start was completed, or
// the app was shut down before that. A wait for zero therefore tells something only after a start
// has begun.
int countStartupMarkers (const juce::File& settingsFolder)
{
    return settingsFolder.findChildFiles (juce::File::findFiles, false, "startup-*.txt").size();
}

/** A song whose audio is nowhere to be found: it loads no audio, so nothing announces new audio
    after the previous song's audio went away.
*/
juce::File writeSongWhoseAudioIsLost (const ScopedHomeFolder& home)
{
    juce::ValueTree lost (IDs::SongData);
    // Names an audio file that nothing creates in the home folder. normalise() then runs on the
    // tree, which holds no more than this one property, before it is written.
    lost.setProperty (IDs::audioFilename, "Lost Audio.wav", nullptr);
    SongFile::normalise (lost, nullptr);
    // A song file lies inside an .lvsong folder, as in the songs that the app saves itself. The
    // folder has to be created before the write.
    const auto file = home / "Songs/Lost.lvsong/Lost.song";
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (SongFile::write (lost, file, SongFile::documentLineWrap).wasOk());
    return file;
}
} // namespace

// Three starts share one home folder, so what one run stores is found by the next: the first opens
// a tone and saves it as a song, the second reopens that song from the stored settings, and the
// third has reopening switched off.
TEST (TheApp, OpensTheFileAnotherStartNamesAndReopensTheSavedSongAtTheNextStart)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Open Me/tone.wav");
    juce::File saved;

    {
        // The path is passed in quotes, as on a command line, because its folder name "Open Me"
        // contains a space. The check on getCommandLineFile() expects the path back without the
        // quotes.
        ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
        auto& app = run.app;
        EXPECT_EQ (app.getCommandLineFile(), wav.getFullPathName());

        // The song opens while the message loop runs, so getShownSongDocument() has nothing to
        // give until this wait has succeeded.
        ASSERT_TRUE (run.waitForShownSong());
        auto* song = app.getShownSongDocument();
        EXPECT_TRUE (song->isNewSong());
        EXPECT_EQ (song->getPlaybackAudioFile (true), wav.getFullPathName());
        EXPECT_EQ (app.getShownSongUndoManager(), &song->getUndoManager());
        EXPECT_EQ (app.getCommandManager()->getFirstCommandTarget (0), app.getMainWindow()->getMainComponent());

        auto& audio = app.getDataModelStore().get<AudioDataModel>();
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&audio] { return audio.getAudioLength() > 1.9; }, 10000))
            << "the audio loads";
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&home] { return countStartupMarkers (home.settingsFolder()) == 0; }, 10000));

        // Depends on the machine: the block runs where no audio device could be opened, for
        // example on a build server without sound hardware. Elsewhere it is skipped and the test
        // goes on with saving.
        if (app.getCurrentAudioDevice() == nullptr)
        {
            const auto notices = run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
            ASSERT_FALSE (notices.empty());
            EXPECT_EQ (notices[0].title, "Audio Error");
            EXPECT_EQ (notices[0].message, "Failed to initialize an audio device");

            // Closing the box opens the audio settings over the main window; so does the new song
            // starting to play once its audio is loaded, with the reason in the title.
            juce::StringArray titles;
            for (const auto& shown : run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::audioSettings))
                titles.add (shown.title);
            EXPECT_EQ (titles, juce::StringArray ("Audio Settings", "Audio device was lost - Please reconnect"));
            // The vector constructor with 2 and the window makes two equal entries, one owner for
            // each of the two titles above. A settings box opened over another component, or a
            // third box, fails the comparison.
            EXPECT_EQ (run.dialogs.audioSettingsOwners,
                       std::vector<juce::Component*> (2, app.getMainWindow()));
            EXPECT_TRUE (run.dialogs.dismissAudioSettings());
        }

        ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::save, false));
        // The file is copied into a variable outside the block, because the song document does not
        // outlive this run. The next start is compared with it.
        saved = song->getFile();
        EXPECT_EQ (saved.getParentDirectory().getFileName(), "tone.lvsong");
        EXPECT_TRUE (saved.existsAsFile());
    }
    EXPECT_EQ (countStartupMarkers (home.settingsFolder()), 0);

    {
        ApplicationRun run;
        ASSERT_TRUE (run.waitForShownSong()) << "\"LoadLastSong\" reopens the last song";
        EXPECT_EQ (run.app.getShownSongDocument()->getFile(), saved);
        EXPECT_EQ (run.app.getMainWindow()->getName(), "Lyrevale Pro 5 - tone");
    }

    {
        // The setting is changed in the callback, early enough to decide whether the last song is
        // reopened. The stored settings still name a last song from the run before, so the setting
        // is what makes the difference.
        ApplicationRun run ([] (TheApp& app)
                            { app.getAppSettings()->appSettings.setProperty (IDs::LoadLastSong, false, nullptr); });
        // The start has to be complete before the next check. Otherwise the missing song might
        // simply not have been opened yet.
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&home] { return countStartupMarkers (home.settingsFolder()) == 0; }, 10000));
        EXPECT_EQ (run.app.getShownSongDocument(), nullptr) << "with \"LoadLastSong\" off";
    }

    const auto logs =
        home.settingsFolder().getChildFile ("logs").findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_EQ (logs.size(), 3);
    // The order in which the three files are found is not relied on, so their texts are joined and
    // searched as one.
    juce::StringArray texts;
    for (const auto& log : logs)
        texts.add (log.loadFileAsString());
    EXPECT_TRUE (texts.joinIntoString ("\n").contains ("Loading Song: '" + saved.getFullPathName() + "'"));
}

TEST (TheApp, AFileOpenedFromTheBrowserOpensOnceTheClickHasBeenHandled)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Browsed/tone.wav");
    ApplicationRun run ([] (TheApp& app)
                        { app.getAppSettings()->appSettings.setProperty (IDs::LoadLastSong, false, nullptr); });
    auto& app = run.app;
    ASSERT_NE (app.getMainWindow(), nullptr);
    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto* browser = dynamic_cast<FileBrowser*> (workspace->getSidePanelContent().findPage ("Browser"));
    ASSERT_NE (browser, nullptr);
    // Calling an empty std::function throws, so the callback is checked before it is used. It is
    // what the browser's rows call when a file is opened.
    ASSERT_NE (browser->onOpenFile, nullptr);

    // The double click or menu choice that opens a file comes from the browser's own rows, which
    // opening a song may change: the song opens on a later turn of the message loop.
    browser->onOpenFile (wav);
    // No messages are pumped between the call and these two checks. A song shown or pending now
    // would have been opened inside the callback itself, which is what must not happen.
    EXPECT_EQ (app.getShownSongDocument(), nullptr);
    EXPECT_FALSE (app.getMainWindow()->hasPendingSong()) << "nothing is opened inside the click";

    ASSERT_TRUE (run.waitForShownSong());
    EXPECT_EQ (app.getShownSongDocument()->getPlaybackAudioFile (true), wav.getFullPathName());
}

TEST (TheApp, AnUnreadableSettingsFileIsKeptAsideAndTheUserIsToldWhere)
{
    ScopedHomeFolder home;
    const auto settingsFile = home.settingsFolder().getChildFile ("Lyrevale.settings.xml");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    // The text breaks off inside an attribute value, so it cannot be parsed as XML. It is written
    // before the app starts, because the settings are read during the start.
    ASSERT_TRUE (settingsFile.replaceWithText ("<PROPERTIES><VALUE name=\"broken"));

    ApplicationRun run;
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&home] { return countStartupMarkers (home.settingsFolder()) == 0; }, 10000));

    // The star stands for the part of the name that differs from one kept file to the next.
    // Exactly one match is expected, and its text has to be the damaged text as it was.
    const auto kept =
        home.settingsFolder().findChildFiles (juce::File::findFiles, false, "Lyrevale.settings-unreadable-*.xml");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "<PROPERTIES><VALUE name=\"broken") << "the user's file is not lost";

    const auto notices = run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    // Searches by title instead of taking the first notice, since other notices can come in the
    // same start, such as the one about a missing audio device.
    const auto notice = std::find_if (notices.begin(), notices.end(),
                                      [] (const auto& shown) { return shown.title == "Settings Not Read"; });
    ASSERT_NE (notice, notices.end());
    EXPECT_TRUE (notice->message.contains (kept[0].getFullPathName())) << notice->message;
}

// Calls the static reset with no application running: the settings file has to be moved out of the
// way under a new name, with its contents unchanged.
TEST (TheApp, AResetSettingsFileIsKeptAsideForTheNextStartToBeginFromDefaults)
{
    ScopedHomeFolder home;
    const auto settingsFile = AppSettings::getDefaultSettingsFile();
    // Checked before anything is written: if the home folder of the test were not in effect, the
    // lines below would overwrite and reset the real settings of whoever runs the tests.
    ASSERT_EQ (settingsFile.getParentDirectory(), home.settingsFolder());
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    // Deliberately not XML: the reset has to keep the file whatever it contains, so the text must
    // come back exactly, without having been read as settings.
    ASSERT_TRUE (settingsFile.replaceWithText ("the user's key mappings and colour schemes"));

    TheApp::resetSettings();

    EXPECT_FALSE (settingsFile.exists()) << "the next start begins from defaults";
    const auto kept = settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                        "Lyrevale.settings-reset-*.xml");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "the user's key mappings and colour schemes");
}

TEST (TheApp, AMasterVolumeThatIsNotANumberStartsAtFullVolumeAndIsStoredAsANumber)
{
    // A damaged or hand-edited file: the playback settings would take "nan" for a change at every
    // comparison, flood the player with commands and the log with complaints, and keep it at the next quit.
    ScopedHomeFolder home;
    const auto settingsFile = home.settingsFolder().getChildFile ("Lyrevale.settings.xml");
    ASSERT_TRUE (
        lyrevale::test::writeSettingsFile (settingsFile, { { "UiState", "<UiState masterVolume=\"nan\"/>" } }));

    {
        ApplicationRun run;
        // A value that is not a number equals nothing, not even itself, so this check would fail
        // if the stored "nan" had got through to the model.
        EXPECT_EQ (run.app.getDataModelStore().get<DspDataModel>().masterVolume.get(), 1.0f);
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&home] { return countStartupMarkers (home.settingsFolder()) == 0; }, 10000));
    }

    // Read after the block has ended, because the file has to hold what the run stored on its way
    // out. An entry that is not valid XML gives a null pointer here.
    const auto stored = juce::parseXML (lyrevale::test::readSettingsEntry (settingsFile, "UiState"));
    ASSERT_NE (stored, nullptr);
    // The default of -1 stands for a missing attribute, so a volume that was dropped from the file
    // fails just as a wrong one does.
    EXPECT_EQ (stored->getDoubleAttribute ("masterVolume", -1.0), 1.0)
        << stored->getStringAttribute ("masterVolume");
}

TEST (TheApp, AMarkerTrackScaleBeyondTheOfferedOnesStartsAtTheLargestOne)
{
    // A scale of a million made the overview strip and the lanes taller than the layout could hold:
    // the first paint of the main window crashed at every start.
    ScopedHomeFolder home;
    const auto settingsFile = home.settingsFolder().getChildFile ("Lyrevale.settings.xml");
    // The entry is written before the start, which then has to bring the stored 1e6 down to 2.0,
    // the scale that the next check expects.
    ASSERT_TRUE (lyrevale::test::writeSettingsFile (
        settingsFile, { { "AppSettings", "<AppSettings SettingsVersion=\"10\" MarkerTracksScaleFactor=\"1e6\"/>" } }));

    ApplicationRun run;
    EXPECT_EQ (AppLookAndFeel::getMarkerTracksScale(), 2.0f) << "the largest scale the settings offer";
    ASSERT_NE (run.app.getMainWindow(), nullptr);
    EXPECT_LT (MainPanels::getOverviewHeight (AppLookAndFeel::getMarkerTracksScale()),
               run.app.getMainWindow()->getHeight());
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&home] { return countStartupMarkers (home.settingsFolder()) == 0; }, 10000));
    // The scale is held in a static member and would carry over into the following tests, so it is
    // set back to 1. The app is shut down first, so that no window of this run is laid out again
    // with the changed scale.
    run.shutdown();
    AppLookAndFeel::setMarkerTracksScale (1.0f);
}

TEST (TheApp, ABottomPanelScaleOutsideTheOfferedOnesShowsTheBottomPanelAtTheNearestOne)
{
    // A damaged or hand-edited scale left the bottom panel (Tools, Mixer, Analyzers) at no height at
    // all, and a huge one made the work area taller than the window.
    struct Layout
    {
        juce::Rectangle<int> bottomPanel, workArea;
        int panelsHeight = 0;
    };
    // Makes one complete start with the given text stored as the scale and returns the positions
    // it leads to. The result holds plain copies of the bounds, so it can be compared after that
    // app and its home folder are gone.
    const auto startWith = [] (const juce::String& storedScale)
    {
        ScopedHomeFolder home;
        const auto settingsFile = home.settingsFolder().getChildFile ("Lyrevale.settings.xml");
        EXPECT_TRUE (lyrevale::test::writeSettingsFile (
            settingsFile, { { "AppSettings", "<AppSettings SettingsVersion=\"10\" BottomPanelScaleFactor=\"" +
                                                  storedScale + "\"/>" } }));

        Layout layout;
        ApplicationRun run;
        auto* window = run.app.getMainWindow();
        auto* workspace = window != nullptr ? window->getMainComponent()->getWorkspace() : nullptr;
        // Without a workspace the layout stays at its empty rectangles. The check on the expected
        // height further down then fails, so a start without a window is not taken for a match.
        if (workspace != nullptr)
        {
            // A fixed size makes the two starts of a pair comparable, whatever size the window was
            // given at the start.
            window->setSize (1200, 800);
            auto& panels = workspace->getMainPanels();
            layout = { panels.getBottomPanel().getBounds(), panels.getWorkArea().getBounds(), panels.getHeight() };
        }
        run.shutdown();
        return layout;
    };

    // Pairs a stored text with the offered scale that it has to look like: 1e9 lies above the
    // range and must look like 1.5, while -2 and 0 lie below it and must look like 1.0. "nan" is
    // near to nothing and is expected at 1.0 too. Each pair takes two starts, so the loop makes
    // eight.
    for (const auto& [stored, nearest] : { std::pair ("1e9", "1.5"), std::pair ("nan", "1.0"), std::pair ("-2", "1.0"),
                                           std::pair ("0", "1.0") })
    {
        const auto shown = startWith (stored);
        const auto expected = startWith (nearest);
        // Two panels without any height would compare as equal, so the reference has to have a
        // height before the comparison means something.
        ASSERT_GT (expected.bottomPanel.getHeight(), 0);
        EXPECT_EQ (shown.bottomPanel.toString(), expected.bottomPanel.toString()) << stored;
        EXPECT_EQ (shown.workArea.toString(), expected.workArea.toString()) << stored;
        EXPECT_LE (shown.bottomPanel.getBottom(), shown.panelsHeight) << stored;
    }
}

TEST (TheApp, KeysTypedWhileThePitchViewerIsTheMainViewerReachItsNoteEditorFirst)
{
    // The main content keeps the keyboard focus after a song opens or a viewer is chosen from the
    // keyboard; keys typed then must still reach the note editor of the pitch viewer on screen.
    ScopedHomeFolder home;
    ApplicationRun run;
    ASSERT_NE (run.app.getMainWindow(), nullptr);
    auto* content = run.app.getMainWindow()->getMainComponent();
    auto* workspace = content != nullptr ? content->getWorkspace() : nullptr;
    ASSERT_NE (workspace, nullptr);
    auto* viewer = workspace->getMainPanels().getWorkArea().getPitchViewer();
    ASSERT_NE (viewer, nullptr);

    const auto layer = viewer->showNotes ("All", note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } }));
    ASSERT_NE (layer, nullptr);
    viewer->setNoteEditing (true);
    // With both notes selected, one press of the delete key removes them together, so the note
    // count tells clearly whether the key reached the editor: 2 if it did not, 0 if it did.
    ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::selectAll));
    ASSERT_EQ (layer->getSelectedNotes().size(), 2u);
    // The key is passed directly to the handler of the main content, so the test does not depend
    // on which window the desktop has given the focus to. A return value of false means that the
    // key was not used and may be handled elsewhere.
    juce::Component& main = *content;
    const juce::KeyPress deleteKey (juce::KeyPress::deleteKey);

    // The viewers are chosen by index: 0 is the waveform, 2 the pitch viewer and 3 the song sheet.
    // The two cases that must leave the notes alone come first, because the last one deletes them.
    workspace->showMainViewer (0);
    EXPECT_FALSE (main.keyPressed (deleteKey)) << "the waveform shows: the key is left to the key mappings";
    EXPECT_EQ (layer->getNoteEvents()->events.size(), 2u);

    // The pitch viewer is brought up before the song sheet, so that the sheet opens over it. Going
    // there straight from the waveform would not test a pitch viewer that is merely covered.
    workspace->showMainViewer (2);
    ASSERT_TRUE (workspace->canShowSongSheet());
    workspace->showMainViewer (3);
    EXPECT_FALSE (main.keyPressed (deleteKey)) << "the song sheet covers the pitch viewer: its notes stay";
    EXPECT_EQ (layer->getNoteEvents()->events.size(), 2u);

    workspace->showMainViewer (2);
    ASSERT_EQ (workspace->getMainPanels().getWorkArea().getViewMode(), 2);
    EXPECT_TRUE (main.keyPressed (deleteKey)) << "the note editor used the key";
    EXPECT_TRUE (layer->getNoteEvents()->events.empty()) << "the selected notes were deleted";
    run.shutdown();
}

namespace
{
// The true makes the iterator go into sub-menus as well, and the first item with this text wins.
// The pointer leads into the menu that was passed, so it must not be used after that menu is
// destroyed or replaced.
const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// The desktop window of the menu that is open now, or nullptr.
juce::Component* findOpenMenuWindow (juce::Component& mainWindow)
{
    // Skips the main window and tooltips, which can be on the desktop at the same time. Another
    // visible desktop window, such as the keyboard help, would be taken for the menu, so none may
    // be open when this is called.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i);
            c != &mainWindow && c->isShowing() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            return c;
    return nullptr;
}
} // namespace

TEST (TheApp, MenuBarOffersTheCommandsAsTheProgramStands)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Menus/tone.wav");

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());

    auto* window = app.getMainWindow();
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr) << "the window shows its menu bar";
    ASSERT_EQ (bar->getModel(), app.getMenuModel());
    // The tests pass index 0 for menus of different names, so it is the name that decides which
    // menu is built.
    auto& model = *app.getMenuModel();

    // A song is open: Save and the song's file commands are offered, as are the application's own.
    auto file = model.getMenuForIndex (0, "File");
    for (const auto* text :
         { "Open audio/video file...", "Open song file...", "Save", "Show Song in Explorer...", "Quit" })
    {
        const auto* item = findMenuItem (file, text);
        ASSERT_NE (item, nullptr) << text;
        EXPECT_TRUE (item->isEnabled) << text;
    }
    ASSERT_NE (findMenuItem (model.getMenuForIndex (0, "Metronome"), "Play Metronome"), nullptr);

    // The recent files are the settings' list at the moment the menu opens.
    auto& recentFiles = app.getAppSettings()->recentFiles;
    // Added after the first File menu was built, so the menu has to be fetched again: a menu is a
    // snapshot and does not take in a later entry.
    recentFiles.addFile (wav);
    file = model.getMenuForIndex (0, "File");
    const auto* recent = findMenuItem (file, "Open Recent");
    ASSERT_TRUE (recent != nullptr && recent->subMenu != nullptr);
    const auto* entry = findMenuItem (*recent->subMenu, wav.getFullPathName());
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->itemID, 256);
    ASSERT_NE (findMenuItem (*recent->subMenu, "Clear Recent Files"), nullptr);

    // The picture is for people to look at; the test checks that it was written with some content
    // and compares no pixels.
    const auto snapshot = lyrevale::test::saveSnapshot (*window, "MainWindowWithMenuBar.png");
    EXPECT_GT (snapshot.getSize(), 0);

    // The File menu as it opens from the bar, drawn where it appears over the window.
    // Other programs' windows on the same display can take the focus, and a menu closes while its
    // program is not in front: the window takes the focus back and the menu is opened again until it
    // stays open long enough to be drawn.
    juce::Component* menuWindow = nullptr;
    for (int attempt = 0; attempt < 10 && menuWindow == nullptr; ++attempt)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window->toFront (true);
        window->grabKeyboardFocus();
        lyrevale::test::pumpMessages (50);
        bar->showMenu (0);
        lyrevale::test::pumpMessagesUntil ([window] { return findOpenMenuWindow (*window) != nullptr; }, 10000);
        // The menu is looked for a second time after 300 ms more. One that appeared and closed
        // again in between leaves menuWindow null and leads to another attempt, up to ten in all.
        lyrevale::test::pumpMessages (300);
        menuWindow = findOpenMenuWindow (*window);
    }

    if (menuWindow != nullptr)
    {
        const auto windowArea = window->getScreenBounds();
        const auto menuArea = menuWindow->getScreenBounds();
        // The menu may reach below the window, so the picture is as tall as the lower of the two
        // edges requires. With the window's top at 100 and its height 800, a menu ending at 950
        // needs 950 - 100 = 850 rows.
        juce::Image picture (juce::Image::RGB, windowArea.getWidth(),
                             juce::jmax (windowArea.getHeight(), menuArea.getBottom() - windowArea.getY()), true);
        juce::Graphics g (picture);
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), 0, 0);
        // Both positions are on the screen, while the picture starts at the window's top left
        // corner; the difference between them is the place of the menu in the picture.
        g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()),
                       menuArea.getX() - windowArea.getX(), menuArea.getY() - windowArea.getY());
        EXPECT_GT (lyrevale::test::savePng (picture, "MainWindowFileMenu.png").getSize(), 0);
    }
    else if (juce::Process::isForegroundProcess())
    {
        // With the program in front, a loss of focus no longer explains the missing menu, so this
        // counts as a failure.
        ADD_FAILURE() << "the File menu did not open";
    }
    else
    {
        // Another program kept the display's focus throughout: the bar's menu cannot stay open then.
        std::cout << "The File menu could not be drawn: another program holds the focus." << std::endl;
    }
    // Closes a menu that may still be open and gives the message loop time to finish with it
    // before the list behind the menu is cleared.
    juce::PopupMenu::dismissAllActiveMenus();
    lyrevale::test::pumpMessages (100);

    // Clearing the list leaves an empty sub-menu without "Clear Recent Files".
    EXPECT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::clearRecentFiles, false));
    // Replacing the menu destroys the items of the old one, and recent still points into those. It
    // is looked up again before it is used.
    file = model.getMenuForIndex (0, "File");
    recent = findMenuItem (file, "Open Recent");
    ASSERT_TRUE (recent != nullptr && recent->subMenu != nullptr);
    EXPECT_EQ (recent->subMenu->getNumItems(), 0);
    EXPECT_TRUE (recent->isEnabled);
}

namespace
{
/** A menu as text: "!" before a disabled item, "*" before a ticked one, "---" for separators and
    "> name {...}" for sub-menus. */
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    // The iterator stays on one level, and sub-menus are followed by calling this function again,
    // so that their items end up inside the braces. A disabled and ticked item gets both signs in
    // a fixed order, as in "!*100%".
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else if (item.subMenu != nullptr)
            lines.add ("> " + item.text + " {" + describeMenu (*item.subMenu).joinIntoString (", ") + "}");
        else
            lines.add (juce::String (item.isEnabled ? "" : "!") + (item.isTicked ? "*" : "") + item.text);
    }
    return lines;
}
} // namespace

TEST (TheApp, TheSongSheetMenuFollowsTheViewerAndTheSheetsMarkersAreTheSongs)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Sheet/tone.wav");

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto& model = *app.getMenuModel();
    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto* viewer = dynamic_cast<SongSheetViewerLV*> (workspace->getMainPanels().getSongSheetViewer());
    ASSERT_NE (viewer, nullptr);

    const juce::String zoomLevels = "150%, 120%, 100%, 90%, 80%, 70%, 60%, 50%, 40%, 30%, 20%, 10%";
    const juce::StringArray rest { "Song Sheet Options...",
                                   "---",
                                   "Collapse all sections",
                                   "Expand all sections",
                                   "Auto expand when playhead enters section",
                                   "---",
                                   "Export Song Sheet as pdf...",
                                   "Export Song as Text...",
                                   "Export Song as MusicXml...",
                                   "---" };

    // While the waveform shows, the menu offers the sheet first; the zoom levels wait for it.
    auto shown = describeMenu (model.getMenuForIndex (0, "Song Sheet"));
    // 13 is the sheet's own item and a separator, the 10 entries of rest, and the Zoom sub-menu.
    // Once the sheet shows, the first two go and 11 are left.
    ASSERT_EQ (shown.size(), 13) << shown.joinIntoString (" | ");
    EXPECT_EQ (shown[0], "Show Song Sheet");
    EXPECT_EQ (shown[1], "---");
    for (int i = 0; i < rest.size(); ++i)
        EXPECT_EQ (shown[i + 2].trimCharactersAtStart ("!*"), rest[i]) << i;
    // Builds the disabled form from the plain list: the first replacement puts "!" before each
    // level but the first, which gets its own from the opening text. The second turns "!100%" into
    // "!*100%", the ticked level.
    EXPECT_EQ (shown[12], "> Zoom {!" + zoomLevels.replace (", ", ", !").replace ("!100%", "!*100%") + "}");

    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::showSongSheet, false));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([viewer] { return viewer->isShowing(); }, 10000));

    // While the sheet shows, the menu starts with its options; its zoom levels can be chosen and the
    // current one is ticked.
    shown = describeMenu (model.getMenuForIndex (0, "Song Sheet"));
    ASSERT_EQ (shown.size(), 11) << shown.joinIntoString (" | ");
    EXPECT_EQ (shown[0], "Song Sheet Options...");
    EXPECT_EQ (shown[2], "Collapse all sections");
    EXPECT_EQ (shown[10], "> Zoom {" + zoomLevels.replace ("100%", "*100%") + "}");

    // An Alt + click on the sheet's chord line puts a chord into the song, where the timeline's
    // chord lane shows it too. The song's automatic analysis (started when its audio has loaded)
    // ends first, so that its late chords cannot replace the test's own on a busy machine.
    auto* song = app.getMainWindow()->getCurrentDocument();
    ASSERT_NE (song, nullptr);
    // Both conditions are needed. Before the audio has loaded, no analysis is running either, so
    // the second alone would be met too early. The limit of 600000 ms is ten minutes, as an
    // analysis can be slow on a loaded machine.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [song] { return song->hasAudioLoadState2() && !song->hasActiveAlgoController(); }, 600000));
    auto& chords = app.getDataModelStore().get<ChordsDataModel>();
    // Replaces the song's chords with a single "N" from 0 to 2 seconds, the length of the tone. A
    // chord found at 1.25 later can then only come from the click.
    juce::ValueTree list (IDs::Chords);
    juce::ValueTree noChord (IDs::Marker);
    noChord.setProperty (IDs::startTime, 0.0f, nullptr);
    noChord.setProperty (IDs::endTime, 2.0f, nullptr);
    noChord.setProperty (IDs::markerText, "N", nullptr);
    list.appendChild (noChord, nullptr);
    chords.setChords (list, nullptr);
    auto* chordLane = dynamic_cast<MarkerTrack*> (workspace->getMainPanels().getWorkArea().getLane (WorkAreaLayout::chordLane));
    ASSERT_NE (chordLane, nullptr);
    // Filled in by hand, so that the test does not depend on where the sheet has drawn its bars.
    // The time of 1.25 lies inside the "N" set above.
    SongSheetComponent::HitTestResult hit;
    hit.area = 1;
    hit.barIndex = 0;
    hit.time = 1.25;
    auto& sheet = viewer->getSheet();
    const auto now = juce::Time::getCurrentTime();
    // The event supplies the left button together with Alt; the place in the song is given by hit,
    // which is passed along with it.
    const juce::MouseEvent altClick (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &sheet, &sheet, now, { 10.0f, 10.0f }, now, 1, false);
    sheet.onSheetClicked (altClick, hit);
    auto inSong = false;
    for (const auto& chord : chords.chords)
        inSong = inSong || std::abs ((double) chord[IDs::startTime] - 1.25) < 0.001;
    EXPECT_TRUE (inSong);
    // The lane is asked by time, apart from the list of chords searched above: the chord has to
    // exist in the song and also be shown by the lane.
    auto* onLane = chordLane->getMarkerAtTime (1.25);
    ASSERT_NE (onLane, nullptr);
    EXPECT_NEAR (onLane->startTime.get(), 1.25f, 0.001f);

    // Its context menu names the chord's items, then the "Song Sheet" menu.
    const auto context = describeMenu (viewer->createContextMenu (hit));
    ASSERT_GE (context.size(), 5);
    EXPECT_EQ (context[0], "Edit Chord...");
    EXPECT_EQ (context[1], "Add a Chord...");
    EXPECT_EQ (context[2], "Delete Chord");
    EXPECT_EQ (context[3], "---");
    EXPECT_EQ (context[4], "Song Sheet Options...");
    // JUCE reports 0 when a menu is closed without a choice, so this is how the handler is called
    // when the user dismisses the context menu.
    SongSheetViewerLV::HandleMenuItemSelected (0, viewer);
}

TEST (TheApp, TheBarRulerEditsTheShownSongAfterASwitchToASongWhoseAudioIsNotFound)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/First/tone.wav");

    const auto lostFile = writeSongWhoseAudioIsLost (home);

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto* first = app.getShownSongDocument();
    auto& audio = app.getDataModelStore().get<AudioDataModel>();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&audio] { return audio.getAudioLength() > 1.9; }, 10000));

    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto& ruler = workspace->getMainPanels().getWorkArea().getBarTrack();
    // The starting point for the check at the end: the ruler edits with the undo history of the
    // song that shows. Without it, the later check could not tell a switch from a value that had
    // been there all along.
    EXPECT_EQ (ruler.getUndoManager(), &first->getUndoManager());

    // The answer has to be in place before the song is loaded, because the question comes up on
    // the way. Choices count the buttons from 1, and 0 is the last one, Cancel; with "Save",
    // "Discard changes" and "Cancel", 2 discards the changes.
    run.dialogs.choices.push_back (2); // the new first song's changes are let go
    ASSERT_NE (app.loadSongDocument (lostFile, SongDocument::startNothing), nullptr);
    // The document returned above is not necessarily shown yet. The wait allows for a moment with
    // no song, for the first song still showing, and for a song that is still pending. After the
    // switch, first is used for its address and no longer dereferenced.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&app, first]
        {
            return app.getShownSongDocument() != nullptr && app.getShownSongDocument() != first &&
                   !app.getMainWindow()->hasPendingSong();
        },
        10000));

    auto* shown = app.getShownSongDocument();
    EXPECT_EQ (shown->getFile(), lostFile);
    EXPECT_EQ (ruler.getUndoManager(), &shown->getUndoManager()) << "not the undo history of the song that went";
}

// The audio header lists the stems of a song whose audio is a set of stem files; the song after it,
// whose audio is not to be found, has none, and nothing but the stems going away tells the header so.
TEST (TheApp, ASongWhoseAudioIsNotFoundShowsNoStemRowsOfTheSongBefore)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Stems/tone.wav");

    const auto lostFile = writeSongWhoseAudioIsLost (home);

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto* first = app.getShownSongDocument();
    auto& audio = app.getDataModelStore().get<AudioDataModel>();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&audio] { return audio.getAudioLength() > 1.9; }, 10000));

    // A song whose audio is two stem files, as the stem mixer plays them.
    std::vector<juce::File> stemFiles;
    // Both stems get the same samples, so they have the same length of two seconds. What they
    // sound like does not matter, as the test looks at the rows.
    for (const auto* name : { "Vocals", "Bass" })
    {
        stemFiles.push_back (home / ("Music/Stems/" + juce::String (name) + ".wav"));
        const auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 88200);
        ASSERT_TRUE (lyrevale::test::writeAudioFile (stemFiles.back(), samples, 44100.0).wasOk());
    }
    audio.LoadStems ("Stems", stemFiles, false, false);

    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto& header = workspace->getMainPanels().getWorkArea().getAudioHeader();
    // The header follows the audio model on a later turn of the loop. Waiting for two rows first
    // proves that there is something to be removed when the song changes.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&header] { return header.getStemTrackHeaders().size() == 2; },
                                                    10000));

    run.dialogs.choices.push_back (2); // the first song's changes are let go
    ASSERT_NE (app.loadSongDocument (lostFile, SongDocument::startNothing), nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&app, first]
        {
            return app.getShownSongDocument() != nullptr && app.getShownSongDocument() != first &&
                   !app.getMainWindow()->hasPendingSong();
        },
        10000));

    EXPECT_TRUE (header.getStemTrackHeaders().empty());
    EXPECT_FALSE (header.hasStemsToShow());
}

TEST (TheApp, TheNotesMenuOffersThePitchViewerOnlyWhileAnotherViewerShows)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Notes/tone.wav");

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto& model = *app.getMenuModel();
    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);

    auto notes = describeMenu (model.getMenuForIndex (0, "Notes"));
    ASSERT_FALSE (notes.isEmpty());
    EXPECT_EQ (notes[0].trimCharactersAtStart ("!*"), "Show Pitches");

    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::showPitches, false));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([workspace] { return workspace->getMainViewerDisplaying() == 2; }, 10000));
    notes = describeMenu (model.getMenuForIndex (0, "Notes"));
    // Checked before the search, because an empty menu would not contain "Show Pitches" either.
    EXPECT_FALSE (notes.isEmpty());
    EXPECT_FALSE (notes.joinIntoString ("|").contains ("Show Pitches")) << notes.joinIntoString (" | ");
}

namespace
{
/** Tells when a component is being deleted. */
struct DeletionWatcher : juce::ComponentListener
{
    // Registers itself but has no destructor that takes the registration back, so the component
    // has to be deleted while the watcher is still alive. The test below does this by calling
    // shutdown() before its watchers go out of scope.
    DeletionWatcher (juce::Component& component, std::function<void()> onDeletion)
        : deleted (std::move (onDeletion))
    {
        component.addComponentListener (this);
    }

    // JUCE calls this from the destructor of juce::Component, when the derived parts of the window
    // are already gone. The component is therefore used for nothing but removing the listener.
    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        deleted();
    }

    std::function<void()> deleted;
};

/** A pool job that runs until it is asked to stop, then calls its callback on its worker thread. */
class JobThatWatchesItsStop : public JobWithTaskMonitoring
{
public:
    explicit JobThatWatchesItsStop (std::function<void()> onStop)
        : JobWithTaskMonitoring ("Watcher")
        , stopped (std::move (onStop))
    {
    }

    // Has no end of its own: it looks for the request to stop every 2 ms. The callback runs before
    // the job reports that it has finished, so what it sees is the state of the app while the pool
    // is still waiting for the job.
    JobStatus runJob() override
    {
        running = true;
        while (!shouldAbort())
            juce::Thread::sleep (2);
        stopped();
        finishTask();
        return jobHasFinished;
    }

    // Set on the worker thread and read by the test on the message thread, hence atomic.
    std::atomic<bool> running { false };

private:
    std::function<void()> stopped;
};
} // namespace

TEST (TheApp, TheExternalKeyboardPlaysTheEditedGroupsSoundWhileThePianoBarIsHidden)
{
    ScopedHomeFolder home;
    lyrevale::test::ApplicationRun run;
    auto& store = run.app.getDataModelStore();
    auto& piano = store.get<PianoBarDataModel>();
    auto& pitch = store.get<PitchDataModel>();
    ASSERT_FALSE (piano.shown.get()) << "a fresh start keeps the piano bar hidden";
    ASSERT_TRUE (piano.useExtController.get()) << "and lets an external keyboard play it";
    ASSERT_NE (piano.getDrumSynth(), nullptr);

    // Describes two groups as a song would store them, "Drums" with the drums algorithm and "keys"
    // with the general one. Choosing one for editing then has to change the instrument's
    // synthesiser at once, as no messages are pumped in between.
    juce::ValueTree song ("PitchViewer");
    for (const auto* name : { "Drums", "keys" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty (IDs::GroupName, name, nullptr);
        group.setProperty (IDs::PitchAlgoName, juce::String (name) == "Drums" ? "drums" : "general", nullptr);
        song.appendChild (group, nullptr);
    }
    pitch.restoreFromSong (song);

    pitch.setEditingInstrument ("Drums");
    EXPECT_EQ (piano.getInstrumentSynth(), piano.getDrumSynth()) << "a drum group is played with the drum sound";
    pitch.setEditingInstrument ("keys");
    EXPECT_EQ (piano.getInstrumentSynth(), piano.getPianoSynth());
}

TEST (TheApp, ShutsDownWindowsFirstThenTheAudioThenTheBackgroundWorkThenTheSettings)
{
    ScopedHomeFolder home;
    auto* const standardOutput = std::cout.rdbuf();

    {
        lyrevale::test::ScriptedUserDialogs dialogs;
        TheApp app;
        app.setUserDialogs (&dialogs);
        app.initialise ({});
        ASSERT_NE (app.getMainWindow(), nullptr);

        // What each step finds already gone, written into the application's own log, so that the
        // log holds the steps in the order they happened between "Shutting down..." and "Shut down.".
        const auto describe = [&app, &home]
        {
            // Lists what still exists, in a fixed order that the expected lines further down
            // repeat. "marker" and "not shutting down" appear in none of those lines, so the
            // marker has to be gone and the shutdown flag set before the first window is deleted.
            juce::StringArray present;
            if (countStartupMarkers (home.settingsFolder()) > 0)
                present.add ("marker");
            if (!app.isShuttingDown())
                present.add ("not shutting down");
            if (app.getKeyboardHelpWindow() != nullptr)
                present.add ("keyboard help");
            if (app.getMainWindow() != nullptr)
                present.add ("main window");
            if (app.getDspCommunicator() != nullptr)
                present.add ("bridge");
            if (app.getSongAudioPlayer() != nullptr)
                present.add ("player");
            if (app.getAudioEngine() != nullptr)
                present.add ("engine");
            if (app.getAppSettings() != nullptr)
                present.add ("settings");
            return present.joinIntoString (", ");
        };
        // The text goes to the current logger, so a step that came after the logger was taken away
        // would leave no line and would be reported as missing. The job calls this from its worker
        // thread.
        const auto observe = [&describe] (const juce::String& step)
        { juce::Logger::writeToLog ("observed " + step + ": " + describe()); };

        // Differs from the default of 1.0 and has an exact binary form, so it can be looked for in
        // the settings file as the plain text 0.25.
        app.getDataModelStore().get<DspDataModel>().masterVolume = 0.25f;
        app.showKeyboardHelp();
        ASSERT_NE (app.getKeyboardHelpWindow(), nullptr);
        DeletionWatcher helpWatcher (*app.getKeyboardHelpWindow(), [&] { observe ("keyboard help deleted"); });
        DeletionWatcher windowWatcher (*app.getMainWindow(), [&] { observe ("main window deleted"); });

        // The true leaves the deletion of the job to the pool, as in juce::ThreadPool. The test
        // must not touch the job again after shutdown().
        auto* job = new JobThatWatchesItsStop ([&] { observe ("job stopped"); });
        app.getJobPool()->addJob (job, true);
        // The shutdown has to meet a job that is at work. One still waiting in the queue could be
        // dropped without running, and its callback would then write no line.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([job] { return job->running.load(); }, 5000));

        app.suspended();
        app.resumed();
        // Pumping messages for the job could have completed the start. With the marker still
        // there, its absence at the end shows that the shutdown removed it.
        ASSERT_GT (countStartupMarkers (home.settingsFolder()), 0) << "shut down before the start completed";
        app.shutdown();
    }
    std::cout.rdbuf (standardOutput);

    const auto logs =
        home.settingsFolder().getChildFile ("logs").findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_EQ (logs.size(), 1);
    juce::StringArray lines;
    lines.addLines (logs[0].loadFileAsString());
    lines.trim();
    lines.removeEmptyStrings();

    // Read from the top: the keyboard help goes while everything else is still there, then the
    // main window. By the time the job stops, the bridge, the player and the engine have gone and
    // the settings are the last to remain. An object being deleted is already missing from its own
    // line.
    const juce::StringArray expected {
        "Computer being suspended...",
        "Computer resuming...",
        "Shutting down...",
        "observed keyboard help deleted: main window, bridge, player, engine, settings",
        "observed main window deleted: bridge, player, engine, settings",
        "observed job stopped: settings",
        "Shut down.",
    };
    // Each search begins after the previous match, which checks the order while allowing other
    // lines in between. A line that is not found leaves the position as it was, so the remaining
    // ones are still checked.
    int from = 0;
    for (const auto& line : expected)
    {
        const auto at = lines.indexOf (line, false, from);
        EXPECT_GE (at, 0) << "not found in order: " << line << "\n" << lines.joinIntoString ("\n");
        if (at >= 0)
            from = at + 1;
    }
    EXPECT_EQ (lines[lines.size() - 1], "Shut down.") << "the last line";
    EXPECT_EQ (countStartupMarkers (home.settingsFolder()), 0);

    // The master volume was stored before the settings store went and saved its file.
    const auto settingsText = home.settingsFolder().getChildFile ("Lyrevale.settings.xml").loadFileAsString();
    EXPECT_TRUE (settingsText.contains ("masterVolume=\"0.25\"")) << settingsText;
}

TEST (TheApp, OpeningASongWithACoverOrAPlaylistTurnsTheOpenSidePanelToItsPage)
{
    ScopedHomeFolder home;
    const auto flac = home / "Music/Covered/song.flac";
    ASSERT_TRUE (flac.getParentDirectory().createDirectory());
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (flac).wasOk());
    juce::Image cover (juce::Image::RGB, 8, 8, true);
    cover.clear (cover.getBounds(), juce::Colours::orange);
    ASSERT_TRUE (lyrevale::test::addFlacPicture (flac, lyrevale::test::encodePng (cover),
                                                 lyrevale::test::PictureKind::frontCover)
                     .wasOk());
    const auto playlist = home / "Music/Set.lvpl";
    // A playlist with its two header lines and no songs is enough to be opened, so no song opens
    // along with it.
    ASSERT_TRUE (playlist.replaceWithText ("# Lyrevale Playlist v1.00\r\n# Name=Set\r\n"));

    ApplicationRun run;
    auto& app = run.app;
    auto* workspace = app.getMainWindow()->getMainComponent()->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto& pages = workspace->getSidePanelContent();
    ASSERT_EQ (pages.getNumTabs(), 3);
    const auto shownPage = [&pages] { return pages.getCurrentContentComponent()->getName(); };
    workspace->setSidePanelDocked (true);

    // Page 0 is the browser. The test goes back to it before each opening, so that a turn to
    // another page can be told from a page that was showing already.
    pages.setCurrentTabIndex (0);
    EXPECT_EQ (app.openFile (playlist.getFullPathName()), FileOpener::Outcome::playlistOpened);
    EXPECT_EQ (shownPage(), "Playlist");

    // The playlist page stays while a song opens; from the browser the song's cover turns it to its
    // information once that has been read.
    pages.setCurrentTabIndex (0);
    EXPECT_EQ (app.openFile (flac.getFullPathName()), FileOpener::Outcome::songOpened);
    ASSERT_TRUE (run.waitForShownSong());
    // The cover is read after the song has been shown, so the page turns later than
    // waitForShownSong() returns and needs a wait of its own.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return shownPage() == "Song Info"; }, 10000));

    // A side panel slid out of sight is not brought back by an opening.
    pages.setCurrentTabIndex (0);
    // Undocking makes it a sliding panel, which is then slid away. The playlist still opens, but
    // neither the page nor the hidden state of the panel may change.
    workspace->setSidePanelDocked (false);
    workspace->getSlidingPanel().setPanelShowing (false);
    EXPECT_EQ (app.openFile (playlist.getFullPathName()), FileOpener::Outcome::playlistOpened);
    EXPECT_EQ (shownPage(), "Browser");
    EXPECT_FALSE (workspace->getSlidingPanel().isPanelShowing());
    workspace->setSidePanelDocked (true);
}

TEST (TheApp, ACountInIsShownOverTheMiddleOfTheMainViewerThatShows)
{
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Count/tone.wav");

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto* content = app.getMainWindow()->getMainComponent();
    auto* workspace = content->getWorkspace();
    ASSERT_NE (workspace, nullptr);
    auto& panels = workspace->getMainPanels();
    // With the bottom panel visible, the middle of the waveform and the middle of the whole area
    // below the control bar lie at different places. resized() is called directly, so that the
    // layout is up to date before it is measured.
    panels.setBottomPanelVisible (true);
    content->resized();

    // Converts the viewer's area into the coordinates of the main content, in which the count-in's
    // centre is given. The centre is taken in whole pixels before it becomes a float point, and
    // the comparison below is exact.
    const auto middleOf = [content] (juce::Component& viewer)
    { return content->getLocalArea (&viewer, viewer.getLocalBounds()).getCentre().toFloat(); };

    // The waveform: not the middle of everything below the control bar, which takes in the bottom panel.
    auto& waveform = panels.getWorkArea().getWaveformView();
    ASSERT_TRUE (waveform.isShowing());
    auto below = content->getLocalBounds();
    below.removeFromTop (MainComponent::controlBarHeight);
    ASSERT_NE (middleOf (waveform), below.getCentre().toFloat()) << "the layout tells the two apart";
    EXPECT_EQ (content->getCountInCentre(), middleOf (waveform));

    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::showSongSheet, false));
    auto* sheet = panels.getSongSheetViewer();
    ASSERT_NE (sheet, nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([sheet] { return sheet->isShowing(); }, 10000));
    EXPECT_EQ (content->getCountInCentre(), middleOf (*sheet));
}

// Ctrl+C in the terminal the program was started from quits as closing the window does: the shown
// song's unsaved changes are asked about, and cancelling keeps the program and the song as they were.
TEST (TheApp, CtrlCAsksAboutTheShownSongsUnsavedChangesAsClosingTheWindowDoes)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/Interrupted/tone.wav");

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    ASSERT_TRUE (run.waitForShownSong());
    auto* song = run.app.getShownSongDocument();
    song->setSongName ("Edited", true);
    ASSERT_TRUE (song->hasChangedSinceSaved());

    const auto questions = [&run] { return run.dialogs.shownOfKind (Kind::question); };
    // Earlier steps may have asked something already, so the checks count from here instead of
    // from zero.
    const auto askedBefore = questions().size();

    // The prompt is cancelled each time; after a cancel the next Ctrl+C asks again.
    run.dialogs.choices = { 0, 0 };
    for (size_t press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE ((int) press);
        // raise() returns after the signal handler has run, but the question is asked from the
        // message loop, so it has to be waited for. The second press checks that a cancelled quit
        // is taken back: a quit still counted as under way would end the program without asking.
        ASSERT_EQ (::raise (SIGINT), 0);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return questions().size() >= askedBefore + press; },
                                                        10000));
        // The wait ends as soon as there are enough questions; this check makes sure that one
        // press did not bring up two.
        EXPECT_EQ (questions().size(), askedBefore + press);
        EXPECT_EQ (questions().back().title, "Closing document...");
        EXPECT_EQ (questions().back().buttons, juce::StringArray ("Save", "Discard changes", "Cancel"));
        EXPECT_EQ (run.app.getShownSongDocument(), song);
        EXPECT_TRUE (song->hasChangedSinceSaved());
    }
}

TEST (TheApp, ChangesLetGoBeforeTheSongChooserAreNotAskedAboutAgainWhenTheChosenSongOpens)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    ScopedHomeFolder home;
    const auto wav = writeTone (home, "Music/First/tone.wav");

    // The song to open instead: its audio is nowhere, so it opens without loading any.
    juce::ValueTree other (IDs::SongData);
    other.setProperty (IDs::audioFilename, "Other Audio.wav", nullptr);
    SongFile::normalise (other, nullptr);
    const auto otherFile = home / "Songs/Other.lvsong/Other.song";
    ASSERT_TRUE (otherFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (SongFile::write (other, otherFile, SongFile::documentLineWrap).wasOk());

    ApplicationRun run ([&wav] (TheApp& app) { app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\""); });
    auto& app = run.app;
    ASSERT_TRUE (run.waitForShownSong());
    auto* first = app.getShownSongDocument();
    first->setSongName ("Edited", true);
    ASSERT_TRUE (first->hasChangedSinceSaved());
    // Counts the questions with this one title, so that other questions asked along the way do not
    // disturb the sums below.
    const auto questions = [&run]
    {
        const auto asked = run.dialogs.shownOfKind (Kind::question);
        return std::count_if (asked.begin(), asked.end(),
                              [] (const auto& q) { return q.title == "Closing document..."; });
    };

    // "Discard changes", then the chooser is cancelled: the song and its changes stay.
    auto asked = questions();
    // The two scripts are used in turn: the question is answered with 2, "Discard changes", and
    // the file chooser with an empty optional, which stands for a cancelled chooser.
    run.dialogs.choices = { 2 };
    run.dialogs.files = { std::nullopt };
    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::openSongFile, false));
    // The command was invoked synchronously, so the question and the chooser are both over by now.
    // Letting the changes go must not have touched the song yet, since there is nothing to replace
    // it.
    EXPECT_EQ (questions(), asked + 1);
    EXPECT_EQ (app.getShownSongDocument(), first);
    EXPECT_FALSE (app.getMainWindow()->hasPendingSong());
    EXPECT_TRUE (first->hasChangedSinceSaved()) << "nothing replaced the song, so its changes are still there";

    // "Discard changes", then a song is chosen: it opens without the question coming again.
    asked = questions();
    // The same answer again, but now the chooser returns a file. The changes of the first song are
    // really given up here, when the other song takes its place.
    run.dialogs.choices = { 2 };
    run.dialogs.files = { otherFile };
    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::openSongFile, false));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&app, first]
        {
            return app.getShownSongDocument() != nullptr && app.getShownSongDocument() != first &&
                   !app.getMainWindow()->hasPendingSong();
        },
        10000));
    EXPECT_EQ (app.getShownSongDocument()->getFile(), otherFile);
    // Counted after the new song shows and nothing is pending, so a second question asked while it
    // was opening would make this asked + 2.
    EXPECT_EQ (questions(), asked + 1) << "the changes were asked about once";
}
