/*
 * Exercises the playlist dialogs from opening to result: creating, editing and choosing a
 * playlist, with the outcome checked in the files on disk. HelpersRig provides the folders,
 * settings and model, and finds whichever dialog is modal at the moment. Dialogs return to the
 * caller while still open, so a test opens one, answers it and drains the posted messages before
 * it looks at the result. The chooser is driven through its list box and its buttons, and its
 * callback writes into locals of the test.
 */
#include "document/AudioDataModel.h"
#include "document/SongFolderRules.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "ui/library/PlaylistHeader.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/library/PlaylistSelectDialog.h"
#include "ui/library/SearchableFileBrowser.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

namespace
{
// Shared set-up for the dialog tests. The dialog helpers are static because they reach the window
// through JUCE's current modal component and need nothing from the rig. The model is declared last
// and so destroyed first, before the opener, folder and settings it works with.
struct HelpersRig
{
    HelpersRig()
    {
        context.putSongFoldersIn (folder.getFile());
        context.settings->appSettings.setProperty (IDs::PlaylistDir, (folder / "Lists").getFullPathName(), nullptr);
        context.store.add (audio);
        model.initialise (&opener, nullptr);
    }

    /** The modal dialog open now, or nullptr. */
    static juce::DialogWindow* openDialog()
    {
        return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Types into the open dialog's boxes and closes it with a button: true for "Ok". */
    static void answer (const juce::String& name, const juce::String& description, bool ok)
    {
        // The window holds a panel with the buttons, and that panel holds the actual dialog, so
        // three casts are needed. A failed ASSERT leaves only this helper: the calling test
        // carries on with the failure recorded.
        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* dialog = dynamic_cast<PlaylistPropertiesDialog*> (body->getContent());
        ASSERT_NE (dialog, nullptr);
        dialog->getNameBox().setText (name);
        dialog->getDescriptionBox().setText (description);
        (ok ? body->getFirstButton() : body->getSecondButton()).triggerClick();
        // triggerClick only posts the click. Draining delivers it and lets the dialog close, so
        // that the result is in place when this returns.
        lyrevale::test::drainPostedMessages();
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    AudioDataModel audio;
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel model;
};
} // namespace

TEST (PlaylistMenuHelpers, TheNameBoxLeavesOutWhatAFileNameCannotHold)
{
    PlaylistPropertiesDialog dialog ("Gig", "Friday", false);
    dialog.getNameBox().setText ({});
    // Inserting at the caret passes through the editor's input filter as typing does, whereas
    // setText does not. Thirteen letters are separated by twelve forbidden characters, and just
    // the letters may remain.
    dialog.getNameBox().insertTextAtCaret ("a/b:c*d\"e#f@g<h>i^j|k?l\\m");
    EXPECT_EQ (dialog.getNameBox().getText(), "abcdefghijklm");
    EXPECT_EQ (dialog.getDescriptionBox().getText(), "Friday");
    EXPECT_EQ (dialog.getHeight(), 100);
    EXPECT_EQ (PlaylistPropertiesDialog ("Gig", {}, true).getHeight(), 30);
}

TEST (PlaylistMenuHelpers, CreatesANewPlaylistUnderAFreeNameAndAddsTheFilesToIt)
{
    HelpersRig rig;
    const auto song = rig.folder.write ("Songs/Song.song", "<SongData/>");
    const auto audio = rig.folder / "Music/Tune.wav";
    audio.getParentDirectory().createDirectory();
    // 4410 samples at 44100 Hz make a tenth of a second, enough for a real audio file that a song
    // can be made from.
    ASSERT_TRUE (lyrevale::test::writeAudioFile (audio, juce::AudioBuffer<float> (1, 4410), 44100.0).wasOk());
    // The content is no valid playlist on purpose: it serves to show later that the existing file
    // was not overwritten.
    rig.folder.write ("Lists/Gig.lvpl", "taken");
    rig.folder.write ("Lists/playlist.lvpl", "taken");

    // One of each case: a song file, an audio file that still needs a song, and a path where
    // nothing exists.
    const std::vector<juce::File> files { song, audio, rig.folder / "Music/Gone.wav" };

    // Cancel creates nothing.
    PlaylistMenuHelpers::createNewPlaylist (rig.model, rig.folder / "Lists", {}, files);
    HelpersRig::answer ("Gig", {}, false);
    EXPECT_EQ (rig.model.getActivePlaylist(), nullptr);

    // The call returns with its dialog open. Nothing is created until answer closes it with "Ok".
    PlaylistMenuHelpers::createNewPlaylist (rig.model, rig.folder / "Lists", {}, files);
    auto* window = HelpersRig::openDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Create New Playlist");
    HelpersRig::answer ("Gig", "Friday", true);

    const auto playlist = rig.model.getActivePlaylist();
    ASSERT_NE (playlist, nullptr);
    // "Gig.lvpl" is taken, so a number is added to the file name. The name stored inside stays
    // "Gig", as typed.
    EXPECT_EQ (playlist->getFile(), rig.folder / "Lists/Gig2.lvpl");
    EXPECT_EQ ((rig.folder / "Lists/Gig.lvpl").loadFileAsString(), "taken");
    const auto saved = PlaylistFile::read (playlist->getFile());
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->name, "Gig");
    EXPECT_EQ (saved->description, "Friday");

    // The song as it is; the audio as the song made for it; the missing file skipped.
    const auto madeSong = SongFolderRules::fromSettings (*rig.context.settings).getDefaultSongFileFor (audio);
    // The expected place is taken from the same settings the rig uses, so the test does not depend
    // on how the rules name a song.
    ASSERT_TRUE (madeSong.existsAsFile());
    // Rows are stored relative to the song folder and in the order the files were given.
    juce::StringArray expectedRows;
    expectedRows.add ("Song.song");
    expectedRows.add (madeSong.getRelativePathFrom (rig.folder / "Songs"));
    EXPECT_EQ (saved->rows, expectedRows);

    // The same audio again finds its song instead of making another.
    const auto madeTime = madeSong.getLastModificationTime();
    // An unchanged modification time shows that the existing song was reused and not written
    // again.
    EXPECT_TRUE (PlaylistMenuHelpers::addFileToPlaylist (audio, playlist));
    EXPECT_EQ (madeSong.getLastModificationTime(), madeTime);
    // Two rows from the creation and one from this call: a song already in the playlist is added a
    // second time, not merged.
    EXPECT_EQ (playlist->getNumSongs(), 3);
}

namespace
{
// Calls the handler directly with a made-up event of two clicks and no drag, so no real mouse or
// visible window is needed.
void doubleClick (juce::Component& component)
{
    component.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                  0.0f, 0.0f, 0.0f, &component, &component, juce::Time(), {},
                                                  juce::Time(), 2, false));
}
} // namespace

TEST (PlaylistMenuHelpers, EditingInTheHeaderRenamesTheFileOnlyForANewName)
{
    HelpersRig rig;
    // The file name and the stored name agree at the start, so any renaming below comes from the
    // edit alone.
    const auto file = rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
    ASSERT_TRUE (rig.model.openPlaylist (file));
    PlaylistHeader header (true);
    header.setPlaylist (rig.model.getActivePlaylist());

    doubleClick (header);
    ASSERT_NE (HelpersRig::openDialog(), nullptr);
    EXPECT_EQ (HelpersRig::openDialog()->getName(), "Edit Playlist");
    HelpersRig::answer ("Gig", "Only the words change", true);
    // The name is unchanged, so the playlist's own file must not count as a taken name and push it
    // to something like "Gig2.lvpl".
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (PlaylistFile::read (file)->description, "Only the words change");

    doubleClick (header);
    HelpersRig::answer ("Late Show", "Only the words change", true);
    // A new name moves the playlist: the old file is gone, and the new one carries the new name
    // inside as well.
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (PlaylistFile::read (rig.folder / "Lists/Late Show.lvpl")->name, "Late Show");
}

TEST (PlaylistSelectDialog, ListsThePlaylistsAsCardsInPrismAndLightsAndADoubleClickChoosesOne)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        HelpersRig rig;
        AppTheme theme (false);
        // The theme is loaded before the chooser is built, since the first picture is taken in
        // Prism.
        ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
        rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n# Duration=3 mins 20 secs\r\n");
        rig.folder.write ("Lists/Rehearsal.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Rehearsal\r\n");
        // Three entries that must stay out of the list: an extension in capitals, a file of
        // another type, and a playlist inside a subfolder, of which only the folder itself is
        // listed.
        rig.folder.write ("Lists/LOUD.LVPL", "# Lyrevale Playlist v1.00\r\n# Name=Loud\r\n");
        rig.folder.write ("Lists/notes.txt", "not a playlist");
        rig.folder.write ("Lists/Old/Tour.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Tour\r\n");

        // Starts at -1 so that the later 1 can only come from the callback. The callback holds
        // references to these two locals, so the chooser has to be closed before they go out of
        // scope.
        int result = -1;
        juce::File chosen;
        auto* window = PlaylistSelectDialog::show (rig.model, "Select Playlist to add file to", rig.folder / "Lists",
                                                   [&] (int r, const juce::File& f)
                                                   {
                                                       result = r;
                                                       chosen = f;
                                                   });
        ASSERT_NE (window, nullptr);
        auto* body =
            dynamic_cast<DialogPanelWithOkClose*> (dynamic_cast<juce::DialogWindow*> (window)->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* chooser = dynamic_cast<PlaylistSelectDialog*> (body->getContent());
        ASSERT_NE (chooser, nullptr);

        // The folder first, then the playlists in small letters, each row a card.
        auto& list = chooser->getDirectoryList();
        // No messages are pumped first, so the folder's content has to be complete by the time
        // show returns.
        juce::StringArray rows;
        for (int i = 0; i < list.getNumFiles(); ++i)
            rows.add (list.getFile (i).getFileName());
        EXPECT_EQ (rows, (juce::StringArray { "Old", "Gig.lvpl", "Rehearsal.lvpl" }));
        auto& listBox = chooser->getBrowser().getDisplayComponent();
        // The type of the row component tells the two kinds apart: a group item for the folder, a
        // playlist card for a file.
        EXPECT_NE (dynamic_cast<GroupListBoxItem*> (listBox.getComponentForRowNumber (0)), nullptr);
        auto* card = dynamic_cast<PlaylistListBoxItem*> (listBox.getComponentForRowNumber (1));
        ASSERT_NE (card, nullptr);
        EXPECT_EQ (card->getPlaylistName(), "Gig");

        // Drawn as the theme of the moment has it: the shown chooser in Prism, a new one in Lights.
        const auto checkPicture = [] (PlaylistSelectDialog& dialog, const juce::String& theme)
        {
            // The picture is of the whole dialog, while row positions belong to the list box, so
            // textPixels converts them before it reads any pixel.
            auto& rowsBox = dialog.getBrowser().getDisplayComponent();
            const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
            lyrevale::test::savePng (image, "Playlist Chooser - " + theme + ".png");
            const auto textPixels = [&] (int row, int yInRow)
            {
                const auto y = dialog.getLocalPoint (&rowsBox, rowsBox.getRowPosition (row, true).getPosition()).getY() + yInRow;
                // The background is taken at the left edge of the same pixel line, so a shade that
                // changes from top to bottom is not mistaken for text.
                const auto background = image.getPixelAt (1, y);
                int pixels = 0;
                for (int x = 4; x < 200; ++x)
                    pixels += image.getPixelAt (x, y) != background ? 1 : 0;
                return pixels;
            };
            EXPECT_GT (textPixels (1, 18), 5) << theme << ": the first card's name";
            EXPECT_GT (textPixels (1, 47), 5) << theme << ": a compact card's footer still shows";
            EXPECT_GT (textPixels (0, 30), 5) << theme << ": the folder's row";
            return image;
        };
        // This picture is kept for the comparison below, and has to be taken before the other
        // theme is loaded.
        const auto prism = checkPicture (*chooser, "Prism");
        {
            ASSERT_TRUE (theme.loadThemeFile ("Lights")) << theme.getLastError();
            // This chooser is never shown in a window, so nothing else gives it a size and it is
            // set by hand.
            PlaylistSelectDialog light (rig.model, rig.folder / "Lists");
            light.setSize (400, 500);
            const auto lights = checkPicture (light, "Lights");
            EXPECT_NE (lights.getPixelAt (200, 250), prism.getPixelAt (200, 250)) << "the light theme's list";
        }

        // A click on a folder chooses nothing; a double-click on a playlist chooses it and closes with "Ok".
        listBox.sendClick (rig.folder / "Lists/Old",
                           juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, chooser, chooser, juce::Time(), {}, juce::Time(), 1, false));
        // An empty File means that no playlist is chosen: the click on the folder was ignored.
        EXPECT_EQ (chooser->getSelectedFile(), juce::File());
        listBox.sendDoubleClick (rig.folder / "Lists/Rehearsal.lvpl");
        // Lets the closing of the dialog run through to the callback before its values are read.
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (result, 1);
        EXPECT_EQ (chosen, rig.folder / "Lists/Rehearsal.lvpl");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PlaylistSelectDialog, OkChoosesThePlaylistThatIsHighlighted)
{
    // A playlist clicked, then another reached with the arrow keys: "Ok" takes the one highlighted.
    HelpersRig rig;
    rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
    rig.folder.write ("Lists/Rehearsal.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Rehearsal\r\n");
    // Folders are listed first, so "Old" is row 0, "Gig" row 1 and "Rehearsal" row 2. The row
    // numbers below rely on this.
    rig.folder.makeFolder ("Lists/Old");

    int result = -1;
    juce::File chosen;
    auto* window = PlaylistSelectDialog::show (rig.model, "Select Playlist to add file to", rig.folder / "Lists",
                                               [&] (int r, const juce::File& f)
                                               {
                                                   result = r;
                                                   chosen = f;
                                               });
    ASSERT_NE (window, nullptr);
    auto* body = dynamic_cast<DialogPanelWithOkClose*> (dynamic_cast<juce::DialogWindow*> (window)->getContentComponent());
    ASSERT_NE (body, nullptr);
    auto* chooser = dynamic_cast<PlaylistSelectDialog*> (body->getContent());
    ASSERT_NE (chooser, nullptr);
    auto& listBox = chooser->getBrowser().getDisplayComponent();
    lyrevale::test::drainPostedMessages();
    // Confirms the row number before it is used: with another order, the steps below would select
    // the wrong entry.
    ASSERT_EQ (chooser->getDirectoryList().getFile (1), rig.folder / "Lists/Gig.lvpl");

    // A real click does two things, which are done separately here: it highlights the row and
    // tells the chooser which file was clicked.
    listBox.selectRow (1);
    listBox.sendClick (rig.folder / "Lists/Gig.lvpl",
                       juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, chooser, chooser, juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_EQ (chooser->getSelectedFile(), rig.folder / "Lists/Gig.lvpl");
    // The arrow key moves the highlight from row 1 to row 2 without a click. The last file clicked
    // and the highlighted one now differ, which is the case "Ok" has to settle.
    listBox.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_EQ (listBox.getSelectedFile (0), rig.folder / "Lists/Rehearsal.lvpl");

    body->getFirstButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    // Going by the last click would give "Gig.lvpl" here.
    EXPECT_EQ (result, 1);
    EXPECT_EQ (chosen, rig.folder / "Lists/Rehearsal.lvpl");
}

TEST (PlaylistMenuHelpers, ANewPlaylistWhoseNameStartsWithATildeIsMadeInTheChosenFolder)
{
    // A leading '~' is part of the name, not a home folder.
    HelpersRig rig;
    // The folder is made beforehand, so the test depends on the name alone and not on whether a
    // missing folder gets created.
    rig.folder.makeFolder ("Lists");
    PlaylistMenuHelpers::createNewPlaylist (rig.model, rig.folder / "Lists", {}, {});
    HelpersRig::answer ("~Encore", {}, true);

    const auto playlist = rig.model.getActivePlaylist();
    ASSERT_NE (playlist, nullptr);
    // The full path is compared as text. On POSIX systems, juce::File takes a path that begins
    // with '~' as absolute, so a bare "~Encore.lvpl" joined to the folder would lead out of it.
    EXPECT_EQ (playlist->getFile().getFullPathName(), rig.folder.getFile().getFullPathName() + "/Lists/~Encore.lvpl");
    EXPECT_TRUE (playlist->getFile().existsAsFile());
}

TEST (PlaylistMenuHelpers, ANewPlaylistThatCannotBeWrittenSaysSo)
{
    HelpersRig rig;
    rig.folder.makeFolder ("Lists");
    const auto song = rig.folder.write ("Songs/Song.song", "<SongData/>");
    // The dialog is opened before the limit applies, so that only the work done on "Ok" runs into
    // it.
    PlaylistMenuHelpers::createNewPlaylist (rig.model, rig.folder / "Lists", {}, { song });
    {
        // A full disk: not even the playlist's first lines can be written.
        const lyrevale::test::ScopedFileSizeLimit fullDisk (8);
        // Eight bytes are fewer than the playlist's first line needs. The limit ends with this
        // block, before the results are checked.
        HelpersRig::answer ("Gig", {}, true);
    }

    // A failed write must leave nothing behind: neither an active playlist nor a partly written
    // file.
    EXPECT_EQ (rig.model.getActivePlaylist(), nullptr);
    EXPECT_FALSE ((rig.folder / "Lists/Gig.lvpl").exists());
    // The test context records notices for inspection. The count is asserted before the first
    // entry is read, and exactly one means that the failure is not also reported for the song that
    // was to be added.
    const auto notices = rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Playlist not created");
    // The message has to name the full path, so the user can tell which file could not be written.
    EXPECT_TRUE (notices[0].message.contains ((rig.folder / "Lists/Gig.lvpl").getFullPathName()));
}
