/*
 * Runs playlist additions against real files in a temporary folder and checks the playlist in
 * memory, its file on disk and the panel's progress gauge. Folders go through a pool job that
 * reports to a completion callback, so those tests start the job, pump messages until the callback
 * has run and only then compare rows. A stem folder is added by a direct call and checked without
 * pumping. The remaining cases cover stopping between batches, the question asked before adding
 * folders, and where the gauge is drawn.
 */
#include "document/AudioDataModel.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/PlaylistAdditionJob.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/BlockingJob.h"
#include "support/FakeSongOpener.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "ui/library/PlaylistComponent.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"

#include <gtest/gtest.h>

namespace
{
/** An empty active playlist "Adds" with a job pool to add folders on. */
struct AdditionRig
{
    // The folders are put into the settings before the model opens the playlist, and the pool is
    // hooked into the context before a test can start an addition.
    AdditionRig()
    {
        context.putSongFoldersIn (folder.getFile());
        context.settings->appSettings.setProperty (IDs::PlaylistDir, (folder / "Lists").getFullPathName(), nullptr);
        context.store.add (audio);
        context.jobPool = &pool;
        model.initialise (&opener, nullptr);
        file = folder.write ("Lists/Adds.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Adds\r\n");
        EXPECT_TRUE (model.openPlaylist (file));
        playlist = model.getActivePlaylist();
    }

    // Jobs are stopped while the members are still alive; the playlist and model are destroyed
    // before the pool, so a running job could otherwise outlast them.
    ~AdditionRig() { pool.StopAllJobs ({}); }

    void writeWav (const juce::String& path) const
    {
        const auto target = folder / path;
        target.getParentDirectory().createDirectory();
        // One channel of 441 samples at 44100 Hz gives a 10 ms file, enough to be a real audio
        // file while staying quick to write.
        EXPECT_TRUE (lyrevale::test::writeAudioFile (target, juce::AudioBuffer<float> (1, 441), 44100.0).wasOk());
    }

    SongFolderRules rules() const { return SongFolderRules::fromSettings (*context.settings); }

    // Reads the playlist file afresh on each call, so a test sees what was saved and not what the
    // model holds in memory. The file has to be readable, as the result is dereferenced directly.
    juce::StringArray rowsInFile() const { return PlaylistFile::read (file)->rows; }

    // Members are destroyed in reverse order, so the context and the temporary folder outlast the
    // model and pool that work with them.
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    AudioDataModel audio;
    ProgressMonitoredThreadPool pool;
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel model;
    juce::File file;
    std::shared_ptr<Playlist> playlist;
};

/** What a finished addition reported. */
struct Outcome
{
    bool finished = false;
    int rows = -1;
    bool stopped = false;

    // The returned callback keeps a pointer to this object, so the Outcome must neither move nor
    // go away before the job has reported. Until then rows stays at -1, which differs from a
    // finished addition of zero songs.
    PlaylistAdditionJob::Completion recorder()
    {
        return [this] (int added, bool wasStopped)
        {
            finished = true;
            rows = added;
            stopped = wasStopped;
        };
    }
};
} // namespace

TEST (PlaylistAddition, AFolderBecomesTheSongsOfWhatLiesBelowIt)
{
    struct Case
    {
        bool songsTab;
        std::vector<juce::String> rowSources; // what each row was made from, in order
    };
    // The same folder is added twice, in a fresh rig each time. Without the songs tab, audio,
    // video and song files all give a row, with the files of Album ahead of those in its subfolder
    // Live. With it, only the existing .song file counts. The picture and the text file are
    // skipped both times.
    const Case cases[] = {
        { false,
          { "Music/Album/01 Intro.wav", "Music/Album/02 Theme.wav", "Music/Album/Live/clip.mp4",
            "Music/Album/Live/old.song" } },
        { true, { "Music/Album/Live/old.song" } },
    };

    for (const auto& c : cases)
    {
        AdditionRig rig;
        // Written in reverse, so that the expected order 01, 02 cannot come from the order of
        // creation.
        rig.writeWav ("Music/Album/02 Theme.wav");
        rig.writeWav ("Music/Album/01 Intro.wav");
        rig.folder.write ("Music/Album/Live/clip.mp4", "not decoded here");
        rig.folder.write ("Music/Album/Live/old.song", "<SongData songName=\"Old\"/>");
        rig.folder.write ("Music/Album/cover.jpg", "a picture");
        rig.folder.write ("Music/Album/notes.txt", "words");

        Outcome outcome;
        const auto task = PlaylistMenuHelpers::addFilesToPlaylist ({ rig.folder / "Music/Album" }, rig.playlist, false,
                                                                   c.songsTab, outcome.recorder());
        ASSERT_NE (task, nullptr) << "a folder is added by a job";
        EXPECT_EQ (rig.playlist->getNumSongs(), 0) << "nothing is added before the job has listed the folder";
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return outcome.finished; }, 20000));
        EXPECT_FALSE (outcome.stopped);
        EXPECT_EQ (outcome.rows, (int) c.rowSources.size());

        ASSERT_EQ (rig.playlist->getNumSongs(), (int) c.rowSources.size()) << c.songsTab;
        const auto rows = rig.rowsInFile();
        ASSERT_EQ (rows.size(), (int) c.rowSources.size());
        for (int i = 0; i < rows.size(); ++i)
        {
            const auto source = rig.folder / c.rowSources[(size_t) i];
            // A .song file is entered as it is; another source is represented by the song file
            // that the folder rules assign to it, which the job must have created.
            const auto expected =
                source.hasFileExtension (".song") ? source : rig.rules().getDefaultSongFileFor (source);
            EXPECT_EQ (rig.playlist->getSongFile (i), expected) << c.rowSources[(size_t) i];
            EXPECT_TRUE (expected.existsAsFile()) << "the song was made and saved: " << c.rowSources[(size_t) i];
        }

        if (!c.songsTab)
        {
            // Row 2 is clip.mp4 in this case. Its content is plain text, so the video flag cannot
            // depend on decoding it.
            bool isVideo = false;
            SongDocument::readSongFileInfo (rig.playlist->getSongFile (2), nullptr, nullptr, nullptr, &isVideo);
            EXPECT_TRUE (isVideo) << "the video became a video song";
        }
    }
}

namespace
{
/** Presses the gauge's stop button as soon as the first row arrives, and notes how many rows a
    message posted then finds when it runs.
*/
struct StopAtFirstRow : public Playlist::Listener
{
    StopAtFirstRow (PlaylistComponent& panelToUse, Playlist& playlistToUse)
        : panel (panelToUse)
        , playlist (playlistToUse)
    {
        playlist.addListener (this);
    }

    ~StopAtFirstRow() override { playlist.removeListener (this); }

    // Only the first added row acts; pressed keeps the later rows of the batch from posting or
    // clicking again. The message is posted from inside the batch, so it runs once control is back
    // in the message loop and counts the rows present by then. The click is asynchronous too. As
    // the message captures this object, the object must live until it has run.
    void playlistChanged (int kind, int) override
    {
        if (kind != Playlist::songAdded || pressed)
            return;
        pressed = true;
        juce::MessageManager::callAsync ([this] { rowsSeenByMessage = playlist.getNumSongs(); });
        if (auto* gauge = panel.getAdditionGauge())
            gauge->getAbortButton().triggerClick();
    }

    PlaylistComponent& panel;
    Playlist& playlist;
    bool pressed = false;
    int rowsSeenByMessage = -1;
};
} // namespace

TEST (PlaylistAddition, TheGaugeShowsWhileTheMessageThreadRunsAndItsStopButtonStops)
{
    AdditionRig rig;
    // Has to exceed the batch size, or the addition would be complete before the stop could cut it
    // short. The names are padded to three digits so that name order equals number order;
    // unpadded, 10 would sort before 2.
    constexpr int songCount = 120;
    for (int i = 0; i < songCount; ++i)
        rig.folder.write ("Songs/Many/" + juce::String (i).paddedLeft ('0', 3) + ".song", "<SongData/>");

    PlaylistComponent panel (rig.model, nullptr);
    panel.setSize (380, 400);
    // Declared after the rig and the panel, so it is destroyed first and unregisters from a
    // playlist that still exists.
    StopAtFirstRow stopper (panel, *rig.playlist);

    // The message thread is free while the job runs: a message posted after the start is handled
    // before the job has finished (how many rows a loaded machine has listed by then varies).
    Outcome outcome;
    ASSERT_NE (PlaylistMenuHelpers::addFilesToPlaylist ({ rig.folder / "Songs/Many" }, rig.playlist, false, true,
                                                        outcome.recorder()),
               nullptr);
    // Starts as true so that the later check also fails if the posted message never runs.
    bool finishedAtFirstMessage = true;
    juce::MessageManager::callAsync ([&] { finishedAtFirstMessage = outcome.finished; });

    // Fetched without pumping messages first, so the panel must show the gauge by the time the
    // adding call returns.
    auto* gauge = panel.getAdditionGauge();
    ASSERT_NE (gauge, nullptr) << "the gauge comes with the job";
    EXPECT_TRUE (gauge->getAbortButton().isVisible());
    EXPECT_TRUE (panel.getLocalBounds().contains (gauge->getBounds()));

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return outcome.finished; }, 30000));
    EXPECT_TRUE (stopper.pressed);
    EXPECT_TRUE (outcome.stopped);
    EXPECT_FALSE (finishedAtFirstMessage);

    // The stop ends the addition after the batch in hand; what was added is in the file.
    const auto rowsAtStop = rig.playlist->getNumSongs();
    // Exactly one batch is expected: the stop is requested at its first row, the batch still runs
    // to its end, and the next one is not begun. The message count below must match, since a
    // message handled in the middle of a batch would have seen fewer rows.
    EXPECT_EQ (rowsAtStop, (int) PlaylistAdditionJob::batchSize);
    EXPECT_EQ (stopper.rowsSeenByMessage, rowsAtStop) << "the message thread ran between two batches";
    EXPECT_EQ (outcome.rows, rowsAtStop);
    // Handles whatever is still queued, so that a late batch would show up as extra rows in the
    // checks that follow.
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (rig.playlist->getNumSongs(), rowsAtStop);
    EXPECT_EQ (rig.rowsInFile().size(), rowsAtStop);
    EXPECT_EQ (rig.rowsInFile()[0], "Many/000.song");
    EXPECT_EQ (rig.rowsInFile()[rowsAtStop - 1], "Many/" + juce::String (rowsAtStop - 1).paddedLeft ('0', 3) + ".song");

    // The finished task is dropped at the pool's next tick, and its gauge with it.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return panel.getAdditionGauge() == nullptr; }, 5000));
}

TEST (PlaylistAddition, AStemFolderAsStemsIsOneSongOverItsStems)
{
    AdditionRig rig;
    rig.writeWav ("Music/Take/vocals.wav");
    rig.writeWav ("Music/Take/drums.wav");
    rig.folder.write ("Music/Empty/readme.txt", "no stems");

    // A folder without stems is refused and leaves no row, which the count of 1 after both calls
    // confirms.
    EXPECT_FALSE (PlaylistMenuHelpers::addFileToPlaylist (rig.folder / "Music/Empty", rig.playlist, true, false));
    EXPECT_TRUE (PlaylistMenuHelpers::addFileToPlaylist (rig.folder / "Music/Take", rig.playlist, true, false));
    ASSERT_EQ (rig.playlist->getNumSongs(), 1);

    const auto song = rig.playlist->getSongFile (0);
    EXPECT_EQ (song, rig.rules().getDefaultSongFileFor (rig.folder / "Music/Take"));
    // Loads the saved song from disk, so the link to the stem folder is checked as stored and not
    // as the adding code held it.
    SongDocument document (rig.audio, song);
    ASSERT_TRUE (document.loadSong().wasOk());
    EXPECT_EQ (juce::File (document.getExternalStemFolder()), rig.folder / "Music/Take");
    EXPECT_EQ (rig.rowsInFile().size(), 1);

    // The same folder again finds its song.
    const auto madeTime = song.getLastModificationTime();
    EXPECT_TRUE (PlaylistMenuHelpers::addFileToPlaylist (rig.folder / "Music/Take", rig.playlist, true, false));
    EXPECT_EQ (song.getLastModificationTime(), madeTime);
    EXPECT_EQ (rig.playlist->getNumSongs(), 2);
}

TEST (PlaylistAddition, AsksBeforeFoldersWithTheirOwnQuestion)
{
    lyrevale::test::TemporaryFolder folder;
    const auto a = folder.write ("A/one.song", "<SongData/>");
    const auto b = folder.write ("B/two.song", "<SongData/>");
    const auto dirA = a.getParentDirectory(), dirB = b.getParentDirectory();

    // Files alone need no question. One folder by itself has its own wording, while a folder mixed
    // with files gets the plural text even when there is just one folder, as in the third case.
    const std::pair<std::vector<juce::File>, juce::String> cases[] = {
        { { a, b }, {} },
        { { dirA }, "Are you sure you want to add ALL songs in this FOLDER to the playlist?" },
        { { dirA, b },
          "Are you sure you want to add the selected files and ALL songs from the selected folders to the playlist?" },
        { { dirA, dirB }, "Are you sure you want to add ALL songs from the selected folders to the playlist?" },
    };
    for (const auto& [files, question] : cases)
        EXPECT_EQ (PlaylistMenuHelpers::getFolderQuestion (files), question);
}

TEST (PlaylistAddition, TheGaugeSitsAtTheFootOfThePanelInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // The inner block destroys the panel and the rig before the default look and feel is
        // reset, so no component here outlives the one it is drawn with.
        AdditionRig rig;
        rig.folder.write ("Songs/Few/a.song", "<SongData/>");

        // The workers are busy, so the addition waits in the queue with its gauge shown.
        juce::WaitableEvent release (true);
        for (int i = 0; i < ProgressMonitoredThreadPool::defaultNumberOfWorkers; ++i)
            rig.pool.addJob (new lyrevale::test::BlockingJob (release), true);
        Outcome outcome;
        PlaylistComponent panel (rig.model, nullptr);
        panel.setSize (300, 360);
        ASSERT_NE (PlaylistMenuHelpers::addFilesToPlaylist ({ rig.folder / "Songs/Few" }, rig.playlist, false, true,
                                                            outcome.recorder()),
                   nullptr);
        ASSERT_NE (panel.getAdditionGauge(), nullptr);
        const auto gaugeBounds = panel.getAdditionGauge()->getBounds();
        // The gauge is 25 high and ends 2 pixels above the panel's lower edge: 360 - 27 = 333, and
        // 333 + 25 = 358.
        EXPECT_EQ (gaugeBounds, juce::Rectangle<int> (2, 360 - 27, 250, 25));

        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // The panel is kept across both themes, so it has to be told of the change before its
            // picture is taken.
            panel.sendLookAndFeelChange();
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Playlist Panel Adding - " + juce::String (themeName) + ".png");

            // The gauge covers the foot of the list: its pixels differ from the empty list above it.
            const auto listBackground = image.getPixelAt (150, gaugeBounds.getY() - 20);
            int gaugePixels = 0;
            for (int x = gaugeBounds.getX(); x < gaugeBounds.getRight(); ++x)
                gaugePixels += image.getPixelAt (x, gaugeBounds.getCentreY()) != listBackground ? 1 : 0;
            EXPECT_GT (gaugePixels, gaugeBounds.getWidth() / 4) << themeName;
        }

        // Frees the workers, so the queued addition can run and report its one song.
        release.signal();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return outcome.finished; }, 30000));
        EXPECT_EQ (outcome.rows, 1);
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return panel.getAdditionGauge() == nullptr; }, 5000));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
