/*
 * Runs the main window on a message loop pumped by hand and checks song switching, saving,
 * quitting, settings, its icon, its renderer and the way commands pass through it. A switch has
 * two stages: EditDocument accepts or refuses at once, and the window's timer installs the song
 * later, so tests pump messages until no song is pending. Answers to dialogs are queued before the
 * step that asks for them, and the dialogs shown are read back afterwards. The playhead test uses
 * a player rig instead of the fixture, and the last fixture adds stem writes that can be held
 * back.
 */
#include "X11WindowIcon.h"
#include "app/AppIcon.h"
#include "app/CommandIDs.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SongDocument.h"
#include "document/SongFile.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "models/BeatsDataModel.h"
#include "stems/StemsDataModel.h"
#include "support/BlockingJob.h"
#include "support/DspTestRig.h"
#include "support/FakeAudioIODevice.h"
#include "support/LogCapture.h"
#include "support/ScriptedAudioModel.h"
#include "support/SongPlayerRig.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** The window over the models it looks up, with song files in a temporary folder and an audio model
    whose loads never finish unless the test says so.
*/
struct MainWindowTest : ::testing::Test
{
    // Fills the context but opens no window, so a test can still set up a device or settings
    // first. The models must be in the store before a window looks them up.
    MainWindowTest()
    {
        context.store.add (transport);
        context.store.add (beats);
        context.store.add (viewArea);
        context.store.add (notes);
        context.commandManager = &commands;
        context.putSongFoldersIn (root.getFile());
    }

    ~MainWindowTest() override
    {
        // A test may have made the window the first command target, so the manager has to let go
        // of it before the window is destroyed.
        commands.setFirstCommandTarget (nullptr);
        window.reset();
    }

    MainWindow& openWindow()
    {
        // The new window is built before an earlier one is released by the assignment. A test that
        // wants the first one gone, and its state stored, must reset it beforehand.
        window = std::make_unique<MainWindow> ("Lyrevale Pro 5", commands);
        return *window;
    }

    /** A song file in the songs folder playing an audio file of the audio folder. */
    juce::File songFile (const juce::String& name) const
    {
        // For "First" this gives Music/First.wav and Songs/First.lvsong/First.song. The audio
        // file's content is not real sound; the scripted audio model notes the request for it.
        root.write ("Music/" + name + ".wav", "audio");
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::audioFilename, name + ".wav", nullptr);
        SongFile::normalise (song, nullptr);
        const auto file = root / ("Songs/" + name + ".lvsong/" + name + ".song");
        // The writing above made the Music folder alone, so the song's own folder is made before
        // the song is written.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());
        return file;
    }

    // Calling this again with the same name writes the file afresh, so a repeated case starts from
    // the same content. The caller holds the one reference, which the tests count to see whether
    // the window has let go.
    std::shared_ptr<SongDocument> song (const juce::String& name)
    {
        return std::make_shared<SongDocument> (audio, songFile (name), SongDocument::startNothing);
    }

    /** Switches to a song and waits until it is installed. */
    void show (std::shared_ptr<SongDocument> document)
    {
        // A failing ASSERT leaves just this helper, not the test that called it. The empty braces
        // mean that no callback is wanted.
        ASSERT_TRUE (window->EditDocument (std::move (document), {}));
        ASSERT_TRUE (waitForSwitch());
    }

    // The limit of five seconds turns a switch that never finishes into a failed check instead of
    // a hang.
    bool waitForSwitch()
    {
        return lyrevale::test::pumpMessagesUntil ([this] { return !window->hasPendingSong(); }, 5000);
    }

    lyrevale::test::ScriptedUserDialogs& dialogs() { return context.dialogs; }

    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder root;
    TransportModel transport;
    BeatsDataModel beats;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    // Song documents are given a reference to this, so it must outlive them, including the one the
    // window holds.
    lyrevale::test::ScriptedAudioModel audio;
    juce::ApplicationCommandManager commands;
    // Declared last so that it is destroyed before the models, the audio model and the command
    // manager it was built over.
    std::unique_ptr<MainWindow> window;
};
} // namespace

TEST_F (MainWindowTest, SwitchesSongsOnItsTimerAndNamesTheShownSongInTheTitle)
{
    auto& w = openWindow();
    EXPECT_EQ (w.getName(), "Lyrevale Pro 5");

    auto first = song ("Blue in Green");
    std::vector<SongDocument*> installed;
    // True means accepted, not installed: the checks that follow find no current document and no
    // callback run yet.
    ASSERT_TRUE (w.EditDocument (first, [&installed] (SongDocument* s) { installed.push_back (s); }));
    EXPECT_TRUE (w.hasPendingSong());
    EXPECT_EQ (w.getCurrentDocument(), nullptr) << "the switch waits for the timer";
    EXPECT_TRUE (installed.empty());

    ASSERT_TRUE (waitForSwitch());
    EXPECT_EQ (w.getCurrentDocument(), first.get());
    EXPECT_TRUE (first->isActive());
    EXPECT_EQ (w.getMainComponent()->getDocument(), first.get());
    EXPECT_EQ (installed, std::vector<SongDocument*> { first.get() }) << "the after-load callback runs once";
    EXPECT_EQ (w.getName(), "Lyrevale Pro 5 - Blue in Green");
    // Installing the song asks for its audio once, by the file name stored in the song.
    ASSERT_EQ (audio.requests.size(), 1u);
    EXPECT_TRUE (audio.requests[0].name.endsWith ("Blue in Green.wav"));

    auto second = song ("So What");
    show (second);
    EXPECT_FALSE (first->isActive()) << "the old song is detached from the models";
    EXPECT_EQ (w.getCurrentDocument(), second.get());
    EXPECT_EQ (w.getName(), "Lyrevale Pro 5 - So What");
    // One reference is left, the test's own, so neither the window nor its content still holds the
    // first song.
    EXPECT_EQ (first.use_count(), 1) << "the window keeps nothing of the retired song";

    const auto snapshot = lyrevale::test::saveSnapshot (w, "MainWindowWithSong.png");
    EXPECT_GT (snapshot.getSize(), 0);
}

TEST_F (MainWindowTest, ASecondSwitchWhileOneIsPendingIsRefusedAndNeverHappensLater)
{
    auto& w = openWindow();
    lyrevale::test::LogCapture log;
    auto first = song ("First");
    auto second = song ("Second");
    bool secondInstalled = false;

    ASSERT_TRUE (w.EditDocument (first, {}));
    // The first song is still pending because no message has been pumped since it was accepted.
    EXPECT_FALSE (w.EditDocument (second, [&secondInstalled] (SongDocument*) { secondInstalled = true; }));
    EXPECT_TRUE (log.contains ("\nEditDocument  called but waiting on another doc to load----------"));
    EXPECT_EQ (second.use_count(), 1) << "the refused song is dropped";

    ASSERT_TRUE (waitForSwitch());
    // Pumps on after the first song is in, so that a refused switch which had been queued after
    // all would have time to appear.
    lyrevale::test::pumpMessages (300);
    EXPECT_EQ (w.getCurrentDocument(), first.get());
    EXPECT_FALSE (secondInstalled);
    EXPECT_FALSE (second->isActive());
}

TEST_F (MainWindowTest, ARefusedSwitchLeavesPlaybackAsItWasAndAnAcceptedOnePausesIt)
{
    lyrevale::test::FakeAudioIODevice device;
    // Without a device the transport is in the noAudio state, for which the next test expects no
    // pause; with one, the pause of an accepted switch can be seen.
    transport.OnAudioDeviceChanged (&device);
    auto& w = openWindow();
    auto first = song ("First");
    show (first);
    // The unsaved change is what brings up the save prompt on the next switch.
    first->setSongName ("Edited", true);
    ASSERT_TRUE (first->hasChangedSinceSaved());

    // The user cancels the save prompt: the old song stays, and so does the music.
    transport.playState = PlayState::playing;
    // Answers for the save prompt are 0 to cancel, 1 to save and 2 to discard.
    dialogs().choices.push_back (0);
    EXPECT_FALSE (w.EditDocument (song ("Second"), {}));
    ASSERT_EQ (dialogs().shownOfKind (Kind::question).size(), 1u);
    EXPECT_EQ (dialogs().shownOfKind (Kind::question)[0].title, "Closing document...");
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
    EXPECT_EQ (w.getCurrentDocument(), first.get());
    EXPECT_TRUE (first->isActive());

    // The user discards the changes: the switch goes ahead and pauses playback.
    dialogs().choices.push_back (2);
    // The pause comes with the acceptance itself: no message has been pumped when the next line
    // looks at the state.
    ASSERT_TRUE (w.EditDocument (song ("Third"), {}));
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);

    // Refused while pending: playback that started meanwhile goes on.
    transport.playState = PlayState::playing;
    // Third is still pending, so Fourth is turned down, and the playback set just above must not
    // be touched. Third is the one installed in the end.
    EXPECT_FALSE (w.EditDocument (song ("Fourth"), {}));
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
    ASSERT_TRUE (waitForSwitch());
    EXPECT_EQ (w.getCurrentDocument()->getFileBaseName(), "Third");
}

// Pausing sets the state to stopped, which would be wrong for a transport with no device. The
// state has to read noAudio both before and after the switch is accepted.
TEST_F (MainWindowTest, AnAcceptedSwitchDoesNotTurnATransportWithoutAudioIntoAPausedOne)
{
    auto& w = openWindow();
    ASSERT_EQ (transport.playState.get(), PlayState::noAudio);
    ASSERT_TRUE (w.EditDocument (song ("First"), {}));
    EXPECT_EQ (transport.playState.get(), PlayState::noAudio);
}

TEST_F (MainWindowTest, ASongThatFailsToLoadLeavesTheOpenSongAsItWasAndSaysWhy)
{
    lyrevale::test::FakeAudioIODevice device;
    transport.OnAudioDeviceChanged (&device);
    auto& w = openWindow();
    auto first = song ("First");
    show (first);
    first->setSongName ("Edited", true);
    ASSERT_TRUE (first->hasChangedSinceSaved());
    // A ValueTree shares its data between copies, so a deep copy is needed; otherwise the later
    // comparison would set the tree against itself.
    const auto firstTree = first->getSongTree().createCopy();
    // Set to playing so that a pause made before the failure was noticed would show.
    transport.playState = PlayState::playing;

    const auto broken = root.write ("Songs/Broken.song", "this is not a song");
    // Building the document over an unreadable file does not fail the test; EditDocument is the
    // one to turn it down.
    auto document = std::make_shared<SongDocument> (audio, broken, SongDocument::startNothing);
    bool called = false;
    EXPECT_FALSE (w.EditDocument (document, [&called] (SongDocument*) { called = true; }));
    // Gives the window's timer time to run, so the checks below also rule out a late switch.
    lyrevale::test::pumpMessages (300);

    EXPECT_EQ (w.getCurrentDocument(), first.get());
    EXPECT_EQ (w.getMainComponent()->getDocument(), first.get());
    EXPECT_TRUE (first->isActive());
    EXPECT_TRUE (first->hasChangedSinceSaved()) << "its edits stay, unsaved";
    EXPECT_TRUE (first->getSongTree().isEquivalentTo (firstTree));
    EXPECT_EQ (w.getName(), "Lyrevale Pro 5 - First");
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
    EXPECT_FALSE (called);
    EXPECT_FALSE (document->isActive());

    EXPECT_TRUE (dialogs().shownOfKind (Kind::question).empty()) << "nothing to ask about a song that cannot open";
    const auto notices = dialogs().shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Failed to open file...");
    EXPECT_TRUE (notices[0].message.contains (broken.getFullPathName()));

    // The next switch goes ahead as ever.
    dialogs().choices.push_back (2);
    ASSERT_TRUE (w.EditDocument (song ("Second"), {}));
    ASSERT_TRUE (waitForSwitch());
    EXPECT_EQ (w.getCurrentDocument()->getFileBaseName(), "Second");
}

TEST_F (MainWindowTest, OpeningTheShownSongAgainShowsWhatItsSavePromptWroteOrWhatItsFileHeldWhenDiscarded)
{
    struct Case
    {
        const char* what;
        int answer; // 1 save, 2 discard changes
        const char* expectedName;
    };

    // The song opened again was read before the prompt about the shown one's changes: after "Save"
    // it must show what was just written, not the file as it was before.
    const Case cases[] = {
        { "saved", 1, "Edited" },
        { "discarded", 2, "Original" },
    };

    // One window serves both cases. The second can show its song without a prompt because the
    // first ends with an unchanged song, as its last check makes sure.
    auto& w = openWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto shown = song ("Again");
        show (shown);
        shown->setSongName ("Original", true);
        // From here the file holds "Original", while "Edited" set below exists in memory alone
        // until the prompt is answered.
        ASSERT_EQ (shown->saveSong(), juce::FileBasedDocument::savedOk);
        shown->setSongName ("Edited", true);
        ASSERT_TRUE (shown->hasChangedSinceSaved());

        auto again = std::make_shared<SongDocument> (audio, shown->getFile(), SongDocument::startNothing);
        // Answer 1 writes "Edited" to the file, so the song opened again has to show that name.
        // Answer 2 leaves the file alone, so it has to show "Original".
        dialogs().choices.push_back (c.answer);
        ASSERT_TRUE (w.EditDocument (again, {}));
        ASSERT_TRUE (waitForSwitch());

        ASSERT_EQ (w.getCurrentDocument(), again.get());
        EXPECT_EQ (again->getSongName(), c.expectedName);
        EXPECT_FALSE (again->hasChangedSinceSaved());
    }
}

TEST_F (MainWindowTest, SaveWritesTheNewSongIntoItsSongFolderAndSaveCopyReportsAFailedWrite)
{
    auto& w = openWindow();
    // Asked before any song is open, so the command has its name and its key but must be disabled.
    juce::ApplicationCommandInfo info (CommandIDs::save);
    w.getCommandInfo (CommandIDs::save, info);
    EXPECT_EQ (info.shortName, "Save");
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0) << "no song";
    EXPECT_TRUE (info.defaultKeypresses.contains (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));

    // A document without a file, to be turned into a song from an audio file. Its place on disk is
    // worked out from that file's place in the audio folder.
    auto created = std::make_shared<SongDocument> (audio, juce::File(), SongDocument::startNothing);
    ASSERT_TRUE (created->createNewSong (root.write ("Music/Band/Tune.wav", "audio")).wasOk());
    show (created);
    context.shownSong = created.get(); // as the application answers for its main window
    // The application hands the commands no component takes to its window; without it here, the
    // window takes them first, whichever window of the shared display has the keyboard focus.
    commands.setFirstCommandTarget (&w);

    // A fresh info object, so that the disabled flag from the first query cannot carry over.
    juce::ApplicationCommandInfo active (CommandIDs::save);
    w.getCommandInfo (CommandIDs::save, active);
    EXPECT_TRUE ((active.flags & juce::ApplicationCommandInfo::isDisabled) == 0);

    // False means not asynchronous: the command has finished when the call returns, and the file
    // can be looked for straight away.
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::save, false));
    // The song folder repeats the path below the audio folder: Music/Band/Tune.wav becomes
    // Songs/Band/Tune.lvsong/Tune.song.
    const auto saved = root / "Songs/Band/Tune.lvsong/Tune.song";
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (created->getFile(), saved);

    // A copy that cannot be written: the song's own failure notice, then the window's.
    const auto blocker = root.write ("blocker", "a file where a folder should be");
    dialogs().files.push_back (blocker.getChildFile ("copy.song"));
    // True means that a target took the command, even though the copy itself fails.
    ASSERT_TRUE (commands.invokeDirectly (CommandIDs::saveCopyTo, false));
    const auto notices = dialogs().shownOfKind (Kind::notice);
    // Guards the calls to back(), which need at least one notice.
    ASSERT_FALSE (notices.empty());
    EXPECT_EQ (notices.back().title, "Save failed!");
    EXPECT_EQ (notices.back().message, "Couldn't save the file:\n" + saved.getFullPathName());
    EXPECT_EQ (created->getFile(), saved) << "the song keeps its own file";
}

TEST_F (MainWindowTest, QuitDismissesOpenDialogsFirstAndStopsWhenTheSavePromptIsCancelled)
{
    auto& w = openWindow();

    // A bare component on the desktop is enough to count as an open dialog once it is modal. False
    // keeps it from taking the keyboard focus.
    juce::Component dialog;
    dialog.setSize (100, 100);
    dialog.addToDesktop (0);
    dialog.setVisible (true);
    dialog.enterModalState (false);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // With a dialog open the request is not decided: the window dismisses the dialog and tries
    // again later by itself.
    EXPECT_EQ (w.tryToQuit(), MainWindow::QuitRequest::retrying);
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000));
    // Waits past the retry interval, so that the window's own second attempt is over before the
    // next requests are made and cannot mix with them.
    lyrevale::test::pumpMessages (MainWindow::quitRetryIntervalMs + 200);

    auto first = song ("First");
    show (first);
    first->setSongName ("Edited", true);
    dialogs().choices.push_back (0);
    EXPECT_EQ (w.tryToQuit(), MainWindow::QuitRequest::refused);
    EXPECT_EQ (w.getCurrentDocument(), first.get());

    // The cancelled request left the song open with its changes, so the prompt comes up again and
    // takes this answer.
    dialogs().choices.push_back (2);
    EXPECT_EQ (w.tryToQuit(), MainWindow::QuitRequest::quitting) << "changes discarded";
}

TEST_F (MainWindowTest, RemembersWhereItWasInTheSettings)
{
    openWindow().setBounds (60, 70, 900, 640);
    // Read back instead of reusing the numbers above, because the window may not get exactly the
    // size and place it asks for.
    const auto bounds = window->getBounds();
    // The window has to be gone before the stored position is read, and before the next one opens
    // to pick it up.
    window.reset();

    const auto stored = context.settings->windowPos.getProperty (IDs::MainWindowPosition).toString();
    EXPECT_TRUE (stored.isNotEmpty());

    openWindow();
    EXPECT_EQ (window->getBounds(), bounds);
}

TEST_F (MainWindowTest, EveryDesktopWindowOfTheMainWindowShowsTheApplicationsIcon)
{
    const auto icon = AppIcon::getImage();
    // The comparison below runs over 32 by 32 pixels, so the size is settled first.
    ASSERT_EQ (icon.getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
    EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners";
    EXPECT_EQ (icon.getPixelAt (16, 28).getAlpha(), 255) << "an opaque body";

    auto& w = openWindow();

    // Switching the title bar replaces the desktop window; each new one must carry the icon too.
    for (const auto nativeTitleBar : { true, false, true })
    {
        w.setUsingNativeTitleBar (nativeTitleBar);
        lyrevale::test::pumpMessages (50);
        // Fetched anew in each round, since the peer of the previous title bar no longer exists.
        auto* peer = w.getPeer();
        ASSERT_NE (peer, nullptr);

        const auto shown = lyrevale::test::readX11WindowIcon (peer->getNativeHandle());
        ASSERT_TRUE (shown.isValid()) << "native title bar: " << nativeTitleBar;
        ASSERT_EQ (shown.getBounds(), icon.getBounds());

        // The display holds straight colours; the image premultiplied ones, so faint edge pixels
        // come back a step or two off.
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const auto a = shown.getPixelAt (x, y).getPixelARGB(), b = icon.getPixelAt (x, y).getPixelARGB();
                // A channel may differ by up to 2. The 8-bit values are widened to int before the
                // subtraction, so 1 minus 3 gives -2 and not a large positive number.
                if (std::abs (a.getAlpha() - b.getAlpha()) > 2 || std::abs (a.getRed() - b.getRed()) > 2
                    || std::abs (a.getGreen() - b.getGreen()) > 2 || std::abs (a.getBlue() - b.getBlue()) > 2)
                    ++differing;
            }
        EXPECT_EQ (differing, 0) << "native title bar: " << nativeTitleBar;

        if (nativeTitleBar)
        {
            EXPECT_GT (lyrevale::test::savePng (shown.rescaled (128, 128, juce::Graphics::lowResamplingQuality),
                                                "MainWindowIcon.png")
                           .getSize(),
                       0);
        }
    }
}

TEST_F (MainWindowTest, TheOpenGLSettingAttachesAndDetachesTheRenderer)
{
    auto& w = openWindow();
    EXPECT_FALSE (w.isOpenGLAttached());

    // The setting's listeners run inside setProperty, so the renderer's state can be checked on
    // the next line without pumping messages.
    context.settings->appSettings.setProperty (IDs::UseOpenGL, true, nullptr);
    EXPECT_TRUE (w.isOpenGLAttached());
    // Lets the window run for a while with the renderer attached, so that detaching is tried on
    // one that has been in use.
    lyrevale::test::pumpMessages (200);

    context.settings->appSettings.setProperty (IDs::UseOpenGL, false, nullptr);
    EXPECT_FALSE (w.isOpenGLAttached());
}

TEST_F (MainWindowTest, TheContentFollowsTheNoteKeySettingAndHandsCommandsOnToTheWindow)
{
    auto& w = openWindow();
    auto* content = w.getMainComponent();
    ASSERT_NE (content, nullptr);

    // The setting has not been written yet, so this is also the check of its default.
    EXPECT_TRUE (content->doAsdKeysControlNotes());
    context.settings->appSettings.setProperty (IDs::ASD_KeysControlNotes, false, nullptr);
    EXPECT_FALSE (content->doAsdKeysControlNotes()) << "at once, as the settings dialog changes it";

    EXPECT_EQ (content->getNextCommandTarget(), &w);
    EXPECT_EQ (w.getNextCommandTarget(), nullptr) << "then the command manager asks the application";

    // The size is 1280 by 720, cut down in each direction to the display's usable area: a usable
    // area of 1024 by 768 gives 1024 by 720.
    const auto size = MainComponent::getInitialSize();
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (size.getWidth(), juce::jmin (1280, area.getWidth()));
    EXPECT_EQ (size.getHeight(), juce::jmin (720, area.getHeight()));
}

TEST (MainWindowPlayhead, TheTransportFollowsThePlayerAtTheDisplayRefresh)
{
    lyrevale::test::SongPlayerRig rig;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    rig.context.store.add (viewArea);
    rig.context.store.add (notes);
    juce::ApplicationCommandManager commands;
    rig.context.commandManager = &commands;

    // Five seconds of sound, so that the one second rendered below stays well short of the end of
    // the song.
    rig.loadSong (lyrevale::test::makeStereoSine (440.0, 5.0));
    rig.play();

    {
        // The inner scope ends the window while the command manager and the player are still
        // there.
        MainWindow window ("Lyrevale Pro 5", commands, rig.player.get());
        // One second of sound at 44100 frames a second. Nothing is rendered after this, so the
        // position to reach stays fixed while messages are pumped.
        rig.render (44100);

        const auto heard = (double) rig.player->getDspProcessor().getNextReadPosition() / 44100.0;
        // The tolerance of a microsecond is smaller than one frame, about 23 microseconds, so the
        // transport must arrive at the player's exact position.
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&] { return std::abs (rig.transport.playheadTime.get() - heard) < 1.0e-6; }, 5000));
    }

    // The rig was declared before the command manager and outlives it, so its context must not
    // keep the pointer.
    rig.context.commandManager = nullptr;
}

namespace
{
/** The window beside a stems model that writes its stems on a one-worker job pool; holdStemWrites
    makes the writes queue behind a job that holds the worker until the test lets it go.
*/
struct MainWindowStemWriteTest : MainWindowTest
{
    MainWindowStemWriteTest()
    {
        context.jobPool = &pool;
        context.store.add (stems);
        // The model gets its pool before any export is started, as the writes run on that pool.
        stems.setJobPool (&pool);
        stems.setStemMixer (lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums" }, 4410), true);
    }

    // Must be called before the export: the pool has one worker, so a write queued behind this job
    // waits until release is signalled. True hands the job over to the pool, which deletes it when
    // it is done.
    void holdStemWrites() { pool.addJob (new lyrevale::test::BlockingJob (release), true); }

    ~MainWindowStemWriteTest() override
    {
        // Signals again in case a test stopped before its own signal; otherwise the held job would
        // keep the worker and the wait below would run out.
        release.signal();
        lyrevale::test::pumpMessagesUntil ([this] { return !stems.isWritingStems() && pool.getTasks().empty(); },
                                           20000);
        // The base class would reset the window too, but after this class's stems and pool are
        // gone, so it has to happen here.
        window.reset();
    }

    // Declared before the pool, so it is still there when the pool and a job waiting on it are
    // torn down.
    juce::WaitableEvent release;
    ProgressMonitoredThreadPool pool { 1 };
    // Declared after the pool, so it is destroyed first and its pool pointer stays valid for as
    // long as it lives.
    StemsDataModel stems;
};
} // namespace

TEST_F (MainWindowStemWriteTest, QuitWaitsForStemsBeingWrittenAndGoesOnOnceTheyAre)
{
    auto& w = openWindow();
    auto first = song ("First");
    show (first);

    holdStemWrites();
    const auto target = root / "Export";
    // An ok result means that the export was accepted and queued; the files come later, as the
    // check for Vocals.flac below shows.
    ASSERT_TRUE (stems.exportStems (target).wasOk());
    ASSERT_TRUE (stems.isWritingStems());

    // The shut-down would stop the held write with none of the stems written.
    EXPECT_EQ (w.tryToQuit(), MainWindow::QuitRequest::retrying);
    EXPECT_TRUE (w.isQuitPending());
    EXPECT_FALSE (target.getChildFile ("Vocals.flac").exists());

    release.signal();
    // The pending flag falls when the window's own retry has been decided, which cannot be before
    // the writes end.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&w] { return !w.isQuitPending(); }, 20000));
    EXPECT_FALSE (stems.isWritingStems()) << "the retry came only after the write had ended";
    EXPECT_TRUE (target.getChildFile ("Vocals.flac").existsAsFile());
    EXPECT_TRUE (target.getChildFile ("Drums.flac").existsAsFile());

    // The write is over and the song has no unsaved changes, so nothing is left to wait for or to
    // ask about.
    EXPECT_EQ (w.tryToQuit(), MainWindow::QuitRequest::quitting);
}
