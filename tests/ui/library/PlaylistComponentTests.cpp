/*
 * Runs a PlaylistComponent over a real playlist file in a temporary folder and checks that list
 * edits reach the file, that playing differs from merely opening, and that the drawn pixels follow
 * the theme. Every test builds a PanelRig before its panel, so the panel is destroyed before the
 * model it refers to. Edits enter through the list's content data or the playlist itself, and the
 * file is read back from disk to judge what was saved.
 */
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/PlaylistComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
/** A playlist "Set" of songs A, B and C (C's file missing) in a fresh song folder, active in a model. */
struct PanelRig
{
    PanelRig()
    {
        // Both folders are set before the playlist is opened. The playlist lies outside "Songs",
        // so a bare row such as "B.song" has to be resolved against the song folder and not
        // against the playlist's own place.
        context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
        context.settings->appSettings.setProperty (IDs::PlaylistDir, (folder / "Lists").getFullPathName(), nullptr);
        // Songs A and B have audio (never read here: the model has no reader); C's song file is missing.
        for (const juce::String name : { "A", "B" })
        {
            const auto audio = folder.write ("Music/" + name + ".wav", "audio");
            folder.write ("Songs/" + name + ".song", "<SongData songName=\"Song " + name +
                                                         "\" artistNameMeta=\"Band\""
                                                         " albumNameMeta=\"Live\" audioFilename=\"" +
                                                         audio.getFullPathName() + "\"/>");
        }
        file = folder.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Friday Set\r\n"
                                         "# Description=Three songs for the rehearsal\r\n# Duration=7 mins 5 secs\r\n"
                                         "A.song\r\nB.song\r\nC.song\r\n");
        model.initialise (&opener, nullptr);
        model.openPlaylist (file);
    }

    // Reads the disk again at each call, so a change held only in memory does not pass. The result
    // is dereferenced unchecked: the file must still be a readable playlist.
    juce::StringArray rowsInFile() const { return PlaylistFile::read (file)->rows; }

    // Members are destroyed in reverse order: the model goes before the opener it was given, and
    // both go before the folder and the settings.
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel model;
    juce::File file;
};
} // namespace

TEST (PlaylistComponent, CarriesEveryListEditIntoThePlaylistFile)
{
    PanelRig rig;
    PlaylistComponent panel (rig.model, nullptr);
    panel.setSize (400, 400);
    auto& data = *panel.getList().getContentData();
    ASSERT_EQ (data.tree.getNumChildren(), 3);

    // Ranges leave out their end, so { 0, 1 } is row 0 alone. The target 2 is the row's final
    // index: A leaves 0 and ends after C. Inserting before the old row 2 would give B, A, C
    // instead.
    juce::SparseSet<int> first;
    first.addRange ({ 0, 1 });
    data.moveRows (first, 2, false);
    EXPECT_EQ (rig.rowsInFile(), juce::StringArray ({ "B.song", "C.song", "A.song" }));

    // The undo has to rewrite the file as well, not just the tree behind the list.
    data.undoManager.undo();
    EXPECT_EQ (rig.rowsInFile(), juce::StringArray ({ "A.song", "B.song", "C.song" }));

    // { 1, 3 } selects rows 1 and 2, that is B and C, so the removal also covers a song whose file
    // is missing.
    juce::SparseSet<int> two;
    two.addRange ({ 1, 3 });
    juce::PopupMenu menu;
    data.addPopupMenuItems (menu, two);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_TRUE (texts.contains ("Remove Songs from Playlist"));
    // The item is chosen by its id, not its text. The file check below ties id 3 to the removal,
    // so renumbering the menu must be followed here.
    EXPECT_TRUE (data.performPopupMenuItem (3, two));
    EXPECT_EQ (rig.rowsInFile(), juce::StringArray ({ "A.song" }));
    EXPECT_EQ (rig.model.getActivePlaylist()->getNumSongs(), 1);

    // A row added elsewhere shows in the list, selected.
    rig.model.getActivePlaylist()->addSong ((rig.folder / "Songs/B.song").getFullPathName(), -1, false);
    // The index -1 appends: A is row 0, so B becomes row 1. No messages are pumped in between, so
    // the list has to follow the playlist within the call itself.
    EXPECT_EQ (data.tree.getNumChildren(), 2);
    EXPECT_TRUE (panel.getList().isRowSelected (1));
}

TEST (PlaylistComponent, CoverClicksPlayFromThePlaylistAndDoubleClicksOnlyOpen)
{
    PanelRig rig;
    PlaylistComponent panel (rig.model, nullptr);
    panel.setSize (400, 400);

    panel.openRow (0, false);
    // The size is asserted, not just expected, because back() on an empty vector further down
    // would be undefined.
    ASSERT_EQ (rig.opener.opened.size(), 1u);
    EXPECT_FALSE (rig.opener.playing);
    EXPECT_FALSE (rig.model.isPlayingFromPlaylist());

    panel.coverClicked (1);
    ASSERT_EQ (rig.opener.opened.size(), 2u);
    EXPECT_EQ (rig.opener.opened.back(), rig.folder / "Songs/B.song");
    EXPECT_TRUE (rig.opener.playing);
    EXPECT_TRUE (rig.model.isPlayingFromPlaylist());
    EXPECT_EQ (panel.getCurrentRow(), 1);

    // Random order hides the arrows behind "Random Next".
    auto& toolbar = panel.getToolbar();
    EXPECT_TRUE (toolbar.previousButton->isVisible());
    // The change is made on the model, and the toolbar is checked at once, without waiting for
    // posted messages.
    rig.model.setRandomize (true);
    EXPECT_FALSE (toolbar.previousButton->isVisible());
    EXPECT_FALSE (toolbar.nextButton->isVisible());
    EXPECT_TRUE (toolbar.randomNextButton.isVisible());
    EXPECT_EQ (toolbar.randomButton.getButtonText(), "Rand: On");
    EXPECT_EQ (toolbar.advanceButton.getButtonText(), "Adv: On");
}

TEST (PlaylistComponent, DrawsHeaderToolbarAndRowsInEveryTheme)
{
    AppLookAndFeel lookAndFeel;
    // The default is a plain pointer to a local object. The inner block destroys the panels first,
    // then the default is reset while the object still exists.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        PanelRig rig;
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            PlaylistComponent panel (rig.model, nullptr);
            panel.setSize (380, 320);
            // Delivers updates still queued from building and sizing the panel, so that the
            // snapshot shows its settled state.
            lyrevale::test::drainPostedMessages();

            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Playlist Panel - " + juce::String (themeName) + ".png");

            const auto surface1 = ThemeColours::findCurrent (ThemeColours::surface1);
            const auto groupTitle = ThemeColours::findCurrent (ThemeColours::groupTitle);
            // Rows are 60 high from y 114, so y 200 lies in row 1 (174 to 233), the song B; x 1 is
            // at the row's very edge.
            EXPECT_EQ (image.getPixelAt (1, 200), surface1) << themeName;
            EXPECT_EQ (image.getPixelAt (5, 91), ThemeColours::findCurrent (ThemeColours::surface2)) << "toolbar";

            // The header's text: some pixels of its name row differ from its background.
            const auto headerBackground = image.getPixelAt (3, 3);
            int textPixels = 0;
            for (int x = 6; x < 150; ++x)
                textPixels += image.getPixelAt (x, 20) != headerBackground ? 1 : 0;
            EXPECT_GT (textPixels, 5) << themeName;

            // The row of the missing song is filled with the group title colour (over the row's own
            // background, as the colour may be translucent); the other rows are not.
            const int listTop = 90 + 22 + 2;
            // Row 2, the missing song, starts at 114 + 120 = 234 and is sampled at 264; row 0 is
            // sampled at 144. Sampling row 2 at x 60 and x 300 shows that the fill spans its
            // width.
            const auto missingRow = image.getPixelAt (60, listTop + 2 * 60 + 30);
            const auto songRow = image.getPixelAt (300, listTop + 30);
            EXPECT_EQ (image.getPixelAt (300, listTop + 2 * 60 + 30), missingRow) << themeName;
            EXPECT_EQ (songRow.overlaidWith (groupTitle), missingRow) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
