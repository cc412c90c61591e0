/*
 * Drives the song browser page and its folder list headlessly against real files in a temporary
 * folder, and checks what the user would see, open, delete or add to playlists. BrowserRig writes
 * the files, points the settings at them and builds a browser whose dialogs are answered by a
 * script and whose opened files are recorded. The tests then act through tabs, rows, the filter
 * box and menu item ids, and compare row names, files on disk and playlist contents. Much of the
 * page's work arrives through posted messages or pool jobs, so a test drains or pumps messages
 * before it reads such results. The rig must outlive its browsers, because they hold pointers into
 * it.
 */
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SongFolderRules.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "ui/library/FileBrowser.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/library/SongInfoPreviewComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using lyrevale::test::pumpMessagesUntil;
using lyrevale::test::ScriptedUserDialogs;
using lyrevale::test::TestAppContext;

namespace
{
// Upper limit in milliseconds for waits on background work such as searches, folder listings and
// noticed file changes. It is passed to pumpMessagesUntil together with the condition that ends
// the wait.
constexpr int waitMs = 20000;

/** True when both paths lie on one file system (a rename between them cannot fail for that). */
bool sameFileSystem (const juce::File& a, const juce::File& b)
{
    // A path that cannot be examined gives false, just like two different devices do, so false
    // does not prove that both paths exist. The caller checks beforehand that the other folder is
    // there.
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev;
}

/** Song, audio, other and playlist folders with a few files, and a browser page on them. */
struct BrowserRig
{
    // The settings are filled in before a browser exists, since a new browser takes its start
    // folders from them.
    BrowserRig()
    {
        context.putSongFoldersIn (folder.getFile());
        context.settings->appSettings.setProperty (IDs::PlaylistDir, (folder / "Lists").getFullPathName(), nullptr);
        // The files are empty because the listing goes by name. "Songs/notes.txt" and
        // "Music/c.txt" have types that do not belong in their tabs, so they show up as extra rows
        // if the extension filter fails.
        for (const auto* name : { "Songs/Two.song", "Songs/Rock/One.song", "Songs/Rock/Live One.song",
                                  "Songs/Band.lvsong/Band.song", "Songs/notes.txt", "Music/b.mp3", "Music/a.wav",
                                  "Music/c.txt", "Lists/Set.lvpl" })
            folder.write (name, "");
        // Left without files, so that the "Other" tab has nothing to list and shows its hint.
        folder.makeFolder ("Other");
        model.initialise (&opener, nullptr);
    }

    // May be called more than once on one rig. A later browser gets the same settings and the same
    // files, which is how a restart of the program is imitated. Declare the result after the rig,
    // so that it is destroyed first.
    std::unique_ptr<FileBrowser> makeBrowser()
    {
        auto browser = std::make_unique<FileBrowser> (model, &pool);
        browser->setUserDialogs (&dialogs);
        // Opening is only recorded here; no song is loaded. Tests check the count and the last
        // entry.
        browser->onOpenFile = [this] (const juce::File& file) { opened.push_back (file); };
        browser->setSize (360, 500);
        return browser;
    }

    // Names of the active list in display order, without their folders; an empty list gives an
    // empty array. While a scan or search runs this is just the state of the moment, so such tests
    // poll it.
    static juce::StringArray rows (FileBrowser& browser)
    {
        juce::StringArray names;
        auto& list = browser.getActiveDirectoryList();
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        return names;
    }

    // The notification is synchronous, so the button's listeners have run when this returns. Work
    // that they post for later still needs a drain.
    static void showTab (FileBrowser& browser, int tab)
    {
        browser.getTabButton (tab).setToggleState (true, juce::sendNotificationSync);
    }

    /** Selects the row and presses Return on the list, as the user opening it would. */
    static void openRow (FileBrowser& browser, int row)
    {
        // Pending list updates come first: one that arrived after selectRow could move the rows or
        // change the selection before Return is pressed.
        lyrevale::test::drainPostedMessages();
        auto& listBox = browser.getBrowser().getDisplayComponent();
        listBox.selectRow (row);
        listBox.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Members are destroyed in reverse order, so the temporary folder goes last, after the objects
    // that work on its files.
    lyrevale::test::TemporaryFolder folder;
    TestAppContext context;
    ProgressMonitoredThreadPool pool;
    // Declared ahead of the model, which is given its address, so that it is still alive when the
    // model is destroyed.
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel model;
    // Answers the browser's own questions, such as the one before a delete. Questions about adding
    // a folder to a playlist go to context.dialogs instead, so a test has to script the right one
    // of the two.
    ScriptedUserDialogs dialogs;
    std::vector<juce::File> opened;
};
} // namespace

// Walks through the tabs in one session. Row numbers refer to the list shown at that moment, so
// row 1 is "Rock" in the song folder but "One.song" once "Rock" has been entered.
TEST (FileBrowser, ShowsEachTabsFolderOpensSongsAndEntersFolders)
{
    BrowserRig rig;
    auto browser = rig.makeBrowser();

    // First start: the "Audio" tab with its folder's audio files.
    EXPECT_EQ (browser->getActiveTab(), FileBrowser::audioTab);
    // The two rows come in name order although "b.mp3" was written first.
    EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "a.wav", "b.mp3" }));

    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Band.lvsong", "Rock", "Two.song" }));
    // The tab's own folder is the top; going up from it is not offered.
    EXPECT_FALSE (browser->getBrowser().getGoUpButton().isEnabled());

    // A song folder that holds its song opens that song; a plain folder is entered.
    BrowserRig::openRow (*browser, 0);
    ASSERT_EQ (rig.opened.size(), 1u);
    EXPECT_EQ (rig.opened.back(), rig.folder / "Songs/Band.lvsong/Band.song");

    BrowserRig::openRow (*browser, 1);
    EXPECT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs/Rock");
    EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Live One.song", "One.song" }));
    EXPECT_TRUE (browser->getBrowser().getGoUpButton().isEnabled());

    // The count of two below also shows that entering "Rock" reported nothing as opened: one entry
    // from the song folder, one from this row.
    BrowserRig::openRow (*browser, 1);
    ASSERT_EQ (rig.opened.size(), 2u);
    EXPECT_EQ (rig.opened.back(), rig.folder / "Songs/Rock/One.song");

    // The playlists tab lists playlist files, the other tab shows its hint while empty.
    BrowserRig::showTab (*browser, FileBrowser::playlistsTab);
    EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Set.lvpl" }));
    BrowserRig::showTab (*browser, FileBrowser::otherTab);
    EXPECT_EQ (browser->getHintText(),
               "You can change the directory of your Audio files in the Edit | Settings dialog");

    // Back on "Songs": the folder it was left in.
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    EXPECT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs/Rock");
    EXPECT_EQ (browser->getHintText(), juce::String());
}

// "One.song" and "Live One.song" exist only inside "Rock", so finding them from the song folder
// shows that subfolders are searched, and finding them with "one" shows that case is ignored.
TEST (FileBrowser, FilterSearchesTheFolderTreeAndTheFoldersSurviveARestart)
{
    BrowserRig rig;
    {
        auto browser = rig.makeBrowser();
        BrowserRig::showTab (*browser, FileBrowser::songsTab);
        browser->getFilterBox().setText ("one", true);
        // The unfiltered folder has three rows, so a count of two cannot be the old listing.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return BrowserRig::rows (*browser).size() == 2; }, waitMs))
            << BrowserRig::rows (*browser).joinIntoString (",");
        auto found = BrowserRig::rows (*browser);
        // The order of the search results is not part of this check, so they are sorted before the
        // comparison.
        found.sort (false);
        EXPECT_EQ (found, (juce::StringArray { "Live One.song", "One.song" }));

        browser->getFilterBox().setText ("live", true);
        // There is no timed wait here: the new text has to take effect with the messages that are
        // already posted.
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (BrowserRig::rows (*browser).joinIntoString (","), "Live One.song");
        BrowserRig::openRow (*browser, 0);
        ASSERT_FALSE (rig.opened.empty());
        EXPECT_EQ (rig.opened.back(), rig.folder / "Songs/Rock/Live One.song");

        // Without the filter the folder is listed again; then the page goes into "Rock".
        browser->getFilterBox().setText ({}, true);
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Band.lvsong", "Rock", "Two.song" }));
        // The block ends with the page inside "Rock". The first browser is destroyed there, and
        // whatever the next one knows has to come from outside it.
        BrowserRig::openRow (*browser, 1);
    }

    // Built on the same rig, with no tab chosen by the test. Starting on "Songs" inside "Rock"
    // therefore shows that both the tab and its folder were kept.
    auto again = rig.makeBrowser();
    EXPECT_EQ (again->getActiveTab(), FileBrowser::songsTab);
    EXPECT_EQ (again->getBrowser().getRoot(), rig.folder / "Songs/Rock");
}

// Goes through three deletes: one answered with No, one that reaches the Trash, and one that the
// Trash cannot take. The last needs a second file system and is skipped where there is none.
TEST (FileBrowser, ContextMenuDeletesToTheTrashAndReportsFailures)
{
    BrowserRig rig;
    const auto trashHome = rig.folder / "data";
    // The desktop Trash lies in "Trash" under XDG_DATA_HOME. Putting it inside the rig's folder
    // keeps the user's own Trash untouched and stays on one file system, so files can be moved
    // there by a rename. The variable belongs to the whole process and has to be unset again for
    // later tests.
    setenv ("XDG_DATA_HOME", trashHome.getFullPathName().toRawUTF8(), 1);
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);

    auto& listBox = browser->getBrowser().getDisplayComponent();
    // Row 2 is "Two.song", the file the menu is built for, so the selection and the click name the
    // same single item.
    listBox.selectRow (2);
    const auto menu = browser->buildFileContextMenu (rig.folder / "Songs/Two.song");
    juce::StringArray items;
    // Disabled entries get the suffix " (off)", so one comparison covers the texts, their order
    // and whether they can be chosen. Separators are left out.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
    EXPECT_EQ (items, (juce::StringArray { "Add to playlist", "Open", "Show in Explorer", "Delete file" }));
    juce::StringArray addItems;
    // This iterator stays on the top level, so the submenu is walked by hand. No recent playlists
    // were set up here, which leaves just the fixed entries, with "-" for the separator.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Add to playlist" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                addItems.add (sub.getItem().isSeparator ? "-" : sub.getItem().text);
    EXPECT_EQ (addItems, (juce::StringArray { "Show all playlists...", "-", "Create new playlist..." }));

    // Id 5 is the delete entry. With No as the answer the file has to stay.
    rig.dialogs.answers = { false };
    browser->contextMenuItemChosen (5);
    EXPECT_TRUE ((rig.folder / "Songs/Two.song").existsAsFile());

    // contextMenuItemChosen receives only an id, so what it acts on comes from the browser's
    // state. The menu is built anew before each choice, as a new right click would do.
    browser->buildFileContextMenu (rig.folder / "Songs/Two.song");
    rig.dialogs.answers = { true };
    browser->contextMenuItemChosen (5);
    EXPECT_FALSE ((rig.folder / "Songs/Two.song").exists());
    EXPECT_TRUE (trashHome.getChildFile ("Trash/files/Two.song").existsAsFile());
    // The rows are read without pumping messages: the list has to be up to date as soon as the
    // delete returns.
    EXPECT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Band.lvsong", "Rock" }));
    // Both the refused and the accepted delete asked, so the last question is the one looked at.
    const auto questions = rig.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
    ASSERT_FALSE (questions.empty());
    EXPECT_EQ (questions.back().title, "Delete file");
    EXPECT_EQ (questions.back().message, "Are you sure you want to delete:\n\n" + (rig.folder / "Songs/Two.song").getFullPathName());

    // A Trash on another file system, which cannot take the folder: the failure is shown and the folder stays.
    const juce::File shm ("/dev/shm");
    if (!shm.isDirectory() || sameFileSystem (shm, rig.folder.getFile()))
    {
        // The skip leaves the function at once, so the variable is unset here rather than at the
        // end.
        unsetenv ("XDG_DATA_HOME");
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // This only picks an unused name. The folder is not created at this point.
    const auto otherData = shm.getNonexistentChildFile ("lyrevale-data-test", {}, false);
    setenv ("XDG_DATA_HOME", otherData.getFullPathName().toRawUTF8(), 1);
    // "Band.lvsong" is a folder with a song in it. A rename cannot cross file systems, so moving
    // it to this Trash fails, and the user has to be told while the song stays in place.
    browser->buildFileContextMenu (rig.folder / "Songs/Band.lvsong");
    rig.dialogs.answers = { true };
    browser->contextMenuItemChosen (5);
    // The variable and the folder in /dev/shm are cleared before the checks that follow, because a
    // failing ASSERT returns from the test immediately.
    unsetenv ("XDG_DATA_HOME");
    otherData.deleteRecursively();

    EXPECT_TRUE ((rig.folder / "Songs/Band.lvsong/Band.song").existsAsFile());
    const auto notices = rig.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_FALSE (notices.empty());
    EXPECT_EQ (notices.back().title, "Delete folder");
    EXPECT_TRUE (notices.back().message.contains ("Band.lvsong")) << notices.back().message;
}

// Deletes one of two search hits and expects the search to stay active with the other. The filter
// text has to survive both in the box and in the list itself.
TEST (FileBrowser, AFileDeletedFromTheSearchResultsLeavesThem)
{
    BrowserRig rig;
    const auto trashHome = rig.folder / "data";
    setenv ("XDG_DATA_HOME", trashHome.getFullPathName().toRawUTF8(), 1);
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    browser->getFilterBox().setText ("one", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return BrowserRig::rows (*browser).size() == 2; }, waitMs))
        << BrowserRig::rows (*browser).joinIntoString (",");

    const auto deleted = rig.folder / "Songs/Rock/One.song";
    // Selected by file, since the order of search results is not fixed by this test.
    browser->getBrowser().getDisplayComponent().setSelectedFile (deleted);
    browser->buildFileContextMenu (deleted);
    rig.dialogs.answers = { true };
    browser->contextMenuItemChosen (5);
    unsetenv ("XDG_DATA_HOME");
    ASSERT_FALSE (deleted.exists());

    // The search goes on over what the folders hold now.
    const auto& list = browser->getActiveDirectoryList();
    // Both conditions are needed. A list that is being refilled can be short for a moment, so
    // fewer than two rows alone could end the wait before the new search is done.
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return !list.isCaching() && BrowserRig::rows (*browser).size() < 2; }, waitMs))
        << BrowserRig::rows (*browser).joinIntoString (",");
    EXPECT_EQ (BrowserRig::rows (*browser).joinIntoString (","), "Live One.song");
    EXPECT_EQ (browser->getFilterBox().getText(), "one");
    EXPECT_EQ (list.getSearchText(), "one");
}

// Leaves a search through the menu entry that goes to the folder of the clicked result, and checks
// that this file, and no other row, is highlighted there.
TEST (FileBrowser, BrowsingToTheContainingFolderOfASearchResultHighlightsIt)
{
    BrowserRig rig;
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    browser->getFilterBox().setText ("one", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return BrowserRig::rows (*browser).size() == 2; }, waitMs))
        << BrowserRig::rows (*browser).joinIntoString (",");

    // The result that is not the first row: the folder shown next lists the results in the same order.
    auto& list = browser->getActiveDirectoryList();
    // Row 1 is used because row 0 could be highlighted merely by default, which would hide a lost
    // selection.
    const auto result = list.getFile (1);
    ASSERT_EQ (result.getParentDirectory(), rig.folder / "Songs/Rock");
    browser->getBrowser().getDisplayComponent().setSelectedFile (result);
    const auto menu = browser->buildFileContextMenu (result);
    // Id 9 is the entry that shows the folder containing the clicked file.
    browser->contextMenuItemChosen (9);
    lyrevale::test::drainPostedMessages();

    EXPECT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs/Rock");
    // The same list object now shows "Rock", which happens to hold exactly the two songs that were
    // found. The root checked above is what tells the folder from the search results.
    ASSERT_EQ (list.getNumFiles(), 2);
    EXPECT_EQ (browser->getBrowser().getDisplayComponent().getSelectedFile (0), result);
    EXPECT_EQ (browser->getBrowser().getDisplayComponent().getNumSelectedFiles(), 1);
}

TEST (FileBrowser, TheSelectionStaysOnItsFileWhenTheFolderIsListedAgain)
{
    // A change in the folder moves the rows under the selection; the context menu then acts on the
    // file that stays highlighted, and on nothing else.
    struct Case
    {
        // Names the case in the failure output.
        const char* change;
        // Makes the change on disk directly, behind the browser's back.
        std::function<void (const lyrevale::test::TemporaryFolder&)> apply;
        // The full listing to wait for, which shows that the browser has noticed the change.
        juce::StringArray rowsAfter;
    };
    // "Two.song" starts at row 2. Adding "Three.song" moves it to row 3, and removing
    // "Band.lvsong" moves it to row 1. A selection kept by row number would end up on "Three.song"
    // in the first case and past the last row in the second.
    const Case cases[] = {
        { "a song added above it",
          [] (const auto& folder) { folder.write ("Songs/Three.song", ""); },
          { "Band.lvsong", "Rock", "Three.song", "Two.song" } },
        { "a folder removed above it",
          [] (const auto& folder) { (folder / "Songs/Band.lvsong").deleteRecursively(); },
          { "Rock", "Two.song" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        // Each case gets fresh files, since the case changes the folder and then deletes a song
        // from it.
        BrowserRig rig;
        const auto trashHome = rig.folder / "data";
        setenv ("XDG_DATA_HOME", trashHome.getFullPathName().toRawUTF8(), 1);
        auto browser = rig.makeBrowser();
        BrowserRig::showTab (*browser, FileBrowser::songsTab);
        lyrevale::test::drainPostedMessages();

        auto& listBox = browser->getBrowser().getDisplayComponent();
        const auto picked = rig.folder / "Songs/Two.song";
        listBox.selectRow (2);
        ASSERT_EQ (listBox.getSelectedFile (0), picked);

        c.apply (rig.folder);
        // Nothing asks the browser to refresh; it has to notice the change by itself while
        // messages are pumped.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return BrowserRig::rows (*browser) == c.rowsAfter; }, waitMs))
            << BrowserRig::rows (*browser).joinIntoString (",");
        lyrevale::test::drainPostedMessages();

        EXPECT_EQ (listBox.getNumSelectedFiles(), 1);
        const auto highlighted = listBox.getSelectedFile (0);
        EXPECT_EQ (highlighted.getFullPathName(), picked.getFullPathName());
        EXPECT_EQ (browser->getCurrentFile().getFullPathName(), picked.getFullPathName());
        EXPECT_EQ (browser->getSelectedExistingFiles(), std::vector<juce::File> { picked });

        // A right click on the highlighted row, then "Delete".
        const auto listed = BrowserRig::rows (*browser);
        browser->buildFileContextMenu (highlighted);
        rig.dialogs.answers = { true };
        browser->contextMenuItemChosen (5);
        unsetenv ("XDG_DATA_HOME");

        const auto questions = rig.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions.back().message, "Are you sure you want to delete:\n\n" + highlighted.getFullPathName());
        for (const auto& name : listed)
        {
            const auto row = rig.folder / ("Songs/" + name);
            // Exactly the highlighted item has to be gone. For "Two.song" both sides are false,
            // for the other rows both are true.
            EXPECT_EQ (row.exists(), row != highlighted) << name;
        }
    }
}

// Starts on the audio tab, deletes from the songs tab, then returns and deletes from the audio
// tab. After each delete the item selected on the other tab must still exist.
TEST (FileBrowser, TheMenuOfATabActsOnlyOnWhatThatTabShowsSelected)
{
    // Each tab's selection is its own: after a switch, the rows of the tab left behind are no part of
    // what the menu deletes.
    BrowserRig rig;
    const auto trashHome = rig.folder / "data";
    setenv ("XDG_DATA_HOME", trashHome.getFullPathName().toRawUTF8(), 1);
    auto browser = rig.makeBrowser();
    auto& listBox = browser->getBrowser().getDisplayComponent();
    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (browser->getActiveTab(), FileBrowser::audioTab);
    // Nothing was selected by the test: a tab shown for the first time highlights its first row,
    // and the steps below rely on that.
    ASSERT_EQ (listBox.getSelectedFile (0), rig.folder / "Music/a.wav");

    // Deletes whatever is highlighted through the menu and returns it for the caller to compare.
    // It uses EXPECT because the ASSERT macros return without a value, which a lambda with a
    // result does not allow.
    const auto deleteHighlighted = [&]
    {
        lyrevale::test::drainPostedMessages();
        const auto highlighted = listBox.getSelectedFile (0);
        EXPECT_EQ (browser->getSelectedExistingFiles(), std::vector<juce::File> { highlighted });
        browser->buildFileContextMenu (highlighted);
        rig.dialogs.answers = { true };
        browser->contextMenuItemChosen (5);
        const auto questions = rig.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
        // A question that speaks of two items would mean that the other tab's row was counted in.
        // As EXPECT does not stop the lambda, the text printed on failure has to allow for an
        // empty list as well.
        EXPECT_FALSE (questions.empty() || questions.back().message.contains ("2 "))
            << (questions.empty() ? juce::String() : questions.back().message);
        return highlighted;
    };

    // A tab shown for the first time, its first row highlighted.
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    EXPECT_EQ (deleteHighlighted(), rig.folder / "Songs/Band.lvsong");
    EXPECT_TRUE ((rig.folder / "Music/a.wav").existsAsFile());

    // A tab shown again with the selection it was left with.
    listBox.selectRow (1);
    BrowserRig::showTab (*browser, FileBrowser::audioTab);
    EXPECT_EQ (listBox.getSelectedFile (0), rig.folder / "Music/a.wav");
    EXPECT_EQ (deleteHighlighted(), rig.folder / "Music/a.wav");
    EXPECT_TRUE ((rig.folder / "Songs/Two.song").existsAsFile());
    unsetenv ("XDG_DATA_HOME");
}

// The new file goes beside the clicked row, not into it: a click on the folder "Lists/Old" gives
// "Lists/Encore.lvpl", while a click on "Lists/Old/Tour.lvpl" gives "Lists/Old/Encore.lvpl".
TEST (FileBrowser, ANewPlaylistFromTheMenuGoesIntoTheFolderThatHoldsTheClickedRow)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Lists/Old", "Lists" },
        { "Lists/Set.lvpl", "Lists" },
        { "Lists/Old/Tour.lvpl", "Lists/Old" },
    };
    for (const auto& [clicked, expectedFolder] : cases)
    {
        SCOPED_TRACE (clicked);
        BrowserRig rig;
        // Writing this file also creates "Lists/Old", which the first and the third case need.
        rig.folder.write ("Lists/Old/Tour.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Tour\r\n");
        auto browser = rig.makeBrowser();
        BrowserRig::showTab (*browser, FileBrowser::playlistsTab);

        browser->buildFileContextMenu (rig.folder / clicked);
        // Id 15 opens a modal dialog for the new playlist's properties.
        browser->contextMenuItemChosen (15);
        // The dialog is reached in three steps: the modal window, the panel with the buttons in
        // it, and the properties form in that panel. Each step is asserted, so a wrong type ends
        // the test before it is used.
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* dialog = dynamic_cast<PlaylistPropertiesDialog*> (body->getContent());
        ASSERT_NE (dialog, nullptr);
        dialog->getNameBox().setText ("Encore");
        // triggerClick only posts the click, so the playlist is not made until the messages are
        // drained.
        body->getFirstButton().triggerClick();
        lyrevale::test::drainPostedMessages();

        // A playlist made this way becomes the active one, which is how the test finds it.
        const auto active = rig.model.getActivePlaylist();
        ASSERT_NE (active, nullptr);
        EXPECT_EQ (active->getFile().getFullPathName(),
                   (rig.folder / (juce::String (expectedFolder) + "/Encore.lvpl")).getFullPathName());
    }
}

// Chooses "Rock" by its text and checks that the song lands there and not in "Gig". If ids were
// counted over the whole recent list while unreadable files are left out of the menu, the two
// could get mixed up.
TEST (FileBrowser, ARecentPlaylistChosenFromTheMenuIsThePlaylistOfThatItem)
{
    // A recent playlist that does not load is not offered; the items after it still add to their own.
    BrowserRig rig;
    const auto gig = rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
    const auto rock = rig.folder.write ("Lists/Rock.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Rock\r\n");
    const auto broken = rig.folder.write ("Lists/Broken.lvpl", "not a playlist");
    auto& recent = rig.context.settings->recentPlaylists;
    recent.clear();
    // The file that does not load is added last and "Rock" first, so they sit at opposite ends of
    // the list with "Gig" between them.
    for (const auto& file : { rock, gig, broken })
        recent.addFile (file);

    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    const auto song = rig.folder / "Songs/Two.song";
    browser->getBrowser().getDisplayComponent().setSelectedFile (song);
    const auto menu = browser->buildFileContextMenu (song);

    int rockId = 0;
    // The second argument makes the iterator enter submenus, where the recent playlists are. An id
    // of 0 stands for not found, as menu items need a non-zero id.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Rock")
            rockId = it.getItem().itemID;
    ASSERT_NE (rockId, 0);
    browser->contextMenuItemChosen (rockId);

    EXPECT_EQ (rig.model.getOrLoadPlaylist (rock)->indexOfSongFile (song), 0);
    EXPECT_EQ (rig.model.getOrLoadPlaylist (gig)->getNumSongs(), 0);
    // Read back from disk, so the change has to be saved and not just held by the model. Rows are
    // relative to the song folder: "Songs/Two.song" is stored as "Two.song".
    EXPECT_EQ (PlaylistFile::read (rock).value().rows, juce::StringArray ("Two.song"));
    EXPECT_TRUE (PlaylistFile::read (gig).value().rows.isEmpty());
}

// The answer is No each time, so nothing may follow the question: no further dialog, no listing
// job and no new row in the model or on disk.
TEST (FileBrowser, AddingAFolderToAPlaylistFromTheMenuAsksFirstAndNoAddsNothing)
{
    // Each of the menu's ways to a playlist: a recent one, the chooser of all of them and a new one.
    BrowserRig rig;
    // Folder listings started through the context now run in the rig's pool, where the test can
    // see whether one was started.
    rig.context.jobPool = &rig.pool;
    const auto gig = rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
    rig.context.settings->recentPlaylists.clear();
    rig.context.settings->recentPlaylists.addFile (gig);
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    const auto rock = rig.folder / "Songs/Rock";
    browser->getBrowser().getDisplayComponent().setSelectedFile (rock);

    // The ids follow the order named above: 10 is the recent playlist "Gig", 16 the chooser and 18
    // a new playlist.
    for (const int id : { 10, 16, 18 })
    {
        SCOPED_TRACE (id);
        // Clears the questions of the round before, so that the last question found below belongs
        // to this id.
        rig.context.dialogs.reset();
        rig.context.dialogs.answers = { false };
        browser->buildFileContextMenu (rock);
        browser->contextMenuItemChosen (id);

        const auto questions = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
        ASSERT_FALSE (questions.empty());
        EXPECT_EQ (questions.back().title, "Add to Playlist");
        EXPECT_EQ (questions.back().message, "Are you sure you want to add ALL songs in this FOLDER to the playlist?");

        // A dialog found here is a failure, but it is still closed, so that it does not stay modal
        // during the next ids.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            ADD_FAILURE() << "no playlist is asked for after No";
            modal->exitModalState (0);
            lyrevale::test::drainPostedMessages();
        }
        EXPECT_TRUE (rig.pool.getTasks().empty()) << "no folder is listed after No";
        EXPECT_EQ (rig.model.getOrLoadPlaylist (gig)->getNumSongs(), 0);
        EXPECT_TRUE (PlaylistFile::read (gig).value().rows.isEmpty());
    }
}

// Runs the same folder through both menu entries. "take.wav" lies beside the two songs and must
// leave no trace, either as a playlist row or as a song file.
TEST (FileBrowser, AFolderAddedFromTheSongsTabBringsOnlyItsSongs)
{
    // The audio beside the songs stays out, as it does when the folder is added on the Playlist page:
    // no song is made for it and no row names it. Both a recent playlist and a new one.
    for (const bool toNewPlaylist : { false, true })
    {
        SCOPED_TRACE (toNewPlaylist ? "new playlist" : "recent playlist");
        BrowserRig rig;
        AudioDataModel audio;
        rig.context.store.add (audio);
        rig.context.jobPool = &rig.pool;
        const auto take = rig.folder / "Songs/Rock/take.wav";
        // 441 samples at 44100 Hz are 10 ms of real audio. An empty file would not be readable as
        // audio, and its absence from the playlist would prove nothing.
        ASSERT_TRUE (lyrevale::test::writeAudioFile (take, juce::AudioBuffer<float> (1, 441), 44100.0).wasOk());
        const auto gig = rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
        rig.context.settings->recentPlaylists.clear();
        rig.context.settings->recentPlaylists.addFile (gig);
        auto browser = rig.makeBrowser();
        BrowserRig::showTab (*browser, FileBrowser::songsTab);
        const auto rock = rig.folder / "Songs/Rock";
        browser->getBrowser().getDisplayComponent().setSelectedFile (rock);

        // Yes to the question about adding the whole folder. It goes to the context's dialogs, not
        // to the rig's.
        rig.context.dialogs.answers = { true };
        browser->buildFileContextMenu (rock);
        browser->contextMenuItemChosen (toNewPlaylist ? 18 : 10);
        if (toNewPlaylist)
        {
            auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (window, nullptr);
            auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
            ASSERT_NE (body, nullptr);
            auto* dialog = dynamic_cast<PlaylistPropertiesDialog*> (body->getContent());
            ASSERT_NE (dialog, nullptr);
            dialog->getNameBox().setText ("Rock set");
            body->getFirstButton().triggerClick();
            lyrevale::test::drainPostedMessages();
        }
        // The new playlist is found as the active one, the recent one by its file.
        const auto playlist = toNewPlaylist ? rig.model.getActivePlaylist() : rig.model.getOrLoadPlaylist (gig);
        ASSERT_NE (playlist, nullptr);
        // The folder's songs are added by a pool job. An empty pool means that the job has
        // finished and the saved rows can be compared.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.pool.getTasks().empty(); }, waitMs));

        EXPECT_EQ (PlaylistFile::read (playlist->getFile()).value().rows,
                   (juce::StringArray { "Rock/Live One.song", "Rock/One.song" }));
        // Asks the folder rules where a song made for "take.wav" would be saved and checks that
        // nothing was written there.
        EXPECT_FALSE (SongFolderRules::fromSettings (*rig.context.settings).getDefaultSongFileFor (take).exists());
    }
}

// Adding "Two.song" at once while "Rock" is still being listed would put it first. The expected
// rows have it last, after both songs of the folder.
TEST (FileBrowser, FilesAndFoldersAddedToARecentPlaylistKeepTheirOrder)
{
    // A folder's songs are listed in the background: the file after it in the selection still comes
    // after them in the playlist.
    BrowserRig rig;
    rig.context.jobPool = &rig.pool;
    const auto gig = rig.folder.write ("Lists/Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n");
    rig.context.settings->recentPlaylists.clear();
    rig.context.settings->recentPlaylists.addFile (gig);
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    lyrevale::test::drainPostedMessages();
    // The row numbers below depend on this listing, so the test stops here if it differs.
    ASSERT_EQ (BrowserRig::rows (*browser), (juce::StringArray { "Band.lvsong", "Rock", "Two.song" }));

    auto& listBox = browser->getBrowser().getDisplayComponent();
    juce::SparseSet<int> rows;
    // The end of the range is not included: { 1, 3 } selects rows 1 and 2, "Rock" and "Two.song".
    rows.addRange ({ 1, 3 });
    listBox.setSelectedRows (rows);
    const auto clicked = rig.folder / "Songs/Two.song";
    // The clicked row is part of the selection, so the menu acts on both items, in row order.
    browser->buildFileContextMenu (clicked);
    ASSERT_EQ (browser->getSelectedExistingFiles(), (std::vector<juce::File> { rig.folder / "Songs/Rock", clicked }));
    rig.context.dialogs.answers = { true };
    browser->contextMenuItemChosen (10);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.pool.getTasks().empty(); }, waitMs));

    EXPECT_EQ (PlaylistFile::read (gig).value().rows,
               (juce::StringArray { "Rock/Live One.song", "Rock/One.song", "Two.song" }));
}

// Checks first on which tabs and folders the entry appears, then when it is enabled, and finally
// what it opens.
TEST (FileBrowser, OpenAsStemsIsOfferedForFoldersOfStemsOnTheAudioAndOtherTabs)
{
    BrowserRig rig;
    // MP3 files are known by their name alone (empty WAV files are not readable audio).
    for (const auto* name : { "Music/Live/drums.mp3", "Music/Live/vocals.mp3", "Other/Takes/bass.mp3",
                              "Songs/Demo/guitar.mp3", "Music/Notes/readme.txt" })
        rig.folder.write (name, "");
    for (int i = 0; i < 21; ++i)
        rig.folder.write ("Music/Many/part" + juce::String (i) + ".mp3", "");
    auto browser = rig.makeBrowser();

    // Builds the menu for a path inside the rig and returns its texts, marking disabled ones.
    // Building it also sets what contextMenuItemChosen acts on, so a choice made after this call
    // goes to the same path.
    const auto menuItems = [&] (const juce::String& path)
    {
        juce::StringArray items;
        const auto menu = browser->buildFileContextMenu (rig.folder / path);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (!it.getItem().isSeparator)
                items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
        return items;
    };

    const struct
    {
        int tab;
        const char* path;
        bool offered;
    } cases[] = {
        { FileBrowser::audioTab, "Music/Live", true },
        { FileBrowser::otherTab, "Other/Takes", true },
        { FileBrowser::songsTab, "Songs/Demo", false },   // songs open as songs only
        { FileBrowser::audioTab, "Music/Notes", false },  // no audio in it
        { FileBrowser::audioTab, "Music/Many", false },   // more stems than a song takes
        { FileBrowser::audioTab, "Music/a.wav", false },  // a file, not a folder
    };
    for (const auto& c : cases)
    {
        BrowserRig::showTab (*browser, c.tab);
        ASSERT_EQ (browser->getActiveTab(), c.tab) << c.path;
        const auto items = menuItems (c.path);
        // Counts as offered in either state, because being enabled also depends on the selection,
        // which this loop does not set.
        EXPECT_EQ (items.contains ("Open as Stems") || items.contains ("Open as Stems (off)"), c.offered) << c.path;
    }

    // The stems folder alone: offered and enabled, and it opens the folder itself; with a second
    // selected row the menu acts on both, so it is offered but off.
    BrowserRig::showTab (*browser, FileBrowser::audioTab);
    auto& listBox = browser->getBrowser().getDisplayComponent();
    // A tab highlights its first row by itself. That row would count as a second item beside the
    // clicked folder and turn the entry off.
    listBox.deselectAllRows();
    EXPECT_EQ (menuItems ("Music/Live"),
               (juce::StringArray { "Add to playlist", "Open (off)", "Open as Stems", "Show in Explorer", "Delete folder" }));
    // Id 4 is "Open as Stems". It passes on the folder and not the files in it.
    browser->contextMenuItemChosen (4);
    ASSERT_EQ (rig.opened.size(), 1u);
    EXPECT_EQ (rig.opened.back(), rig.folder / "Music/Live");

    const auto rows = BrowserRig::rows (*browser);
    // "Music/Live" is clicked while "a.wav" is selected, which makes two items.
    listBox.selectRow (rows.indexOf ("a.wav"));
    EXPECT_TRUE (menuItems ("Music/Live").contains ("Open as Stems (off)"));
}

// Covers how a wildcard list turns into one expression for file extensions, and how the patterns
// for audio, songs and playlists treat upper case.
TEST (FileBrowser, AudioPatternTakesTheWildcardsExtensionsAndVideos)
{
    // The "*." is dropped from each wildcard, the names are joined as alternatives, and the video
    // types follow after them.
    EXPECT_EQ (FileBrowser::makeExtensionPatternText ("*.wav;*.mp3"),
               "\\.(?:wav|mp3|mp4|mov|m4v|avi|mkv|webm|wmv|mpeg|mpg)");
    // Each odd entry has a check in the table: the space before "*.mp3" must not spoil it, a bare
    // "*" must not let ".txt" through, and the plus signs in "c++" have to be taken literally.
    // ".wave" is refused because the whole extension has to match, not just its start.
    const auto pattern = FileBrowser::makeExtensionRegex ("*.wav; *.mp3;*;*.c++");
    const std::pair<const char*, bool> cases[] = { { ".wav", true }, { ".WAV", true },  { ".mp3", true },
                                                   { ".mkv", true }, { ".c++", true },  { ".wave", false },
                                                   { ".txt", false }, { ".cxx", false } };
    for (const auto& [extension, expected] : cases)
        EXPECT_EQ (extensionMatches (pattern, extension), expected) << extension;

    // Song and playlist patterns respect case, while the audio pattern above accepts ".WAV".
    EXPECT_TRUE (extensionMatches (songFilePattern(), ".song"));
    EXPECT_FALSE (extensionMatches (songFilePattern(), ".SONG"));
    EXPECT_FALSE (extensionMatches (FileBrowser::makePlaylistFileRegex(), ".LVPL"));
}

// Renders the page in two themes and checks sampled pixels against theme colours rather than a
// stored picture. It also covers the preview's place and how it follows the selection.
TEST (FileBrowser, DrawsTabsFilterAndRowsInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    // The default applies to the whole process and refers to a local object. The inner block
    // destroys the browsers first, and the last line puts the default back before this object goes
    // away.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        BrowserRig rig;
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto browser = rig.makeBrowser();
            BrowserRig::showTab (*browser, FileBrowser::songsTab);
            lyrevale::test::drainPostedMessages();
            // Row 2 is "Two.song", a plain file. The check that no folder is selected relies on
            // this further down.
            browser->getBrowser().getDisplayComponent().selectRow (2);
            lyrevale::test::drainPostedMessages();

            // The preview under the list follows the selection.
            auto& preview = browser->getPreview();
            EXPECT_TRUE (preview.isVisible());
            EXPECT_GE (preview.getY(), browser->getBrowser().getDisplayComponent().getBottom());
            EXPECT_EQ (preview.getHeight(), 100);

            const auto image = browser->createComponentSnapshot (browser->getLocalBounds());
            lyrevale::test::savePng (image, "Browser Page - " + juce::String (themeName) + ".png");

            // A pixel in the page's corner, outside the list, shows the page's background.
            EXPECT_EQ (image.getPixelAt (1, 1), ThemeColours::findCurrent (ThemeColours::surface2)) << themeName;

            // The selected third row is filled with the list's highlight colour.
            auto& listBox = browser->getBrowser().getDisplayComponent();
            const auto rowArea = listBox.getRowPosition (2, true);
            // The snapshot is of the whole page, so row positions have to be converted from list
            // to page coordinates before a pixel is read.
            const auto rowTopLeft = browser->getLocalPoint (&listBox, rowArea.getPosition());
            // The highlight may be translucent: it is laid over the list's background (the first row's).
            const auto highlight = listBox.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId);
            const auto firstRowTop = browser->getLocalPoint (&listBox, listBox.getRowPosition (0, true).getPosition());
            // Taken 20 pixels from the right end and 2 below the top edge, the same spot as in the
            // selected row, so the two samples differ by the highlight alone.
            const auto under = image.getPixelAt (firstRowTop.x + rowArea.getWidth() - 20, firstRowTop.y + 2);
            const auto expected = under.overlaidWith (highlight);
            const auto shown = image.getPixelAt (rowTopLeft.x + rowArea.getWidth() - 20, rowTopLeft.y + 2);
            // Each channel may be off by 2, which leaves room for rounding when the colours are
            // blended.
            EXPECT_NEAR (shown.getRed(), expected.getRed(), 2) << themeName;
            EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 2) << themeName;
            EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 2) << themeName;

            // Text in the rows: some pixels of the first row differ from the list's background.
            const auto first = browser->getLocalPoint (&listBox, listBox.getRowPosition (0, true).getPosition());
            const auto background = image.getPixelAt (first.x + rowArea.getWidth() - 10, first.y + 2);
            int textPixels = 0;
            // Looks at 86 columns starting 34 pixels into the row, without the 2 pixels at its top
            // and bottom edges. More than 20 differing pixels count as text.
            for (int x = first.x + 34; x < first.x + 120; ++x)
                for (int y = first.y + 2; y < first.y + rowArea.getHeight() - 2; ++y)
                    textPixels += image.getPixelAt (x, y) != background ? 1 : 0;
            EXPECT_GT (textPixels, 20) << themeName;

            // The preview hears of every selection: the "Band.lvsong" song folder.
            EXPECT_FALSE (preview.isFolderSelected()) << themeName;
            // Row 0 is a folder, so the preview has to change its state from the check just above.
            listBox.selectRow (0);
            lyrevale::test::drainPostedMessages();
            EXPECT_TRUE (preview.isFolderSelected()) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Tests the list component alone, without the page around it. The tasks are handed to it directly,
// so the order of their start and end is exact and needs no waiting.
TEST (FileBrowserComponentSearchable, ScanTasksCoverItAndPathsGoUpToAnExistingFolder)
{
    lyrevale::test::TemporaryFolder folder;
    folder.write ("Songs/Rock/a.song", "");
    ProgressMonitoredThreadPool pool;
    FileBrowserComponent_Searchable browser (597, (folder / "Songs").getFullPathName().toStdString(), songFilePattern(),
                                             nullptr, &pool);
    browser.setSize (300, 400);

    // Only the folder scans are shown: over a dark overlay, the gauge centred.
    auto other = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
    auto scan = std::make_shared<ProgressMonitorTask> ("dir cache");
    browser.taskAdded (other);
    EXPECT_FALSE (browser.isOverlayShown());
    browser.taskAdded (scan);
    EXPECT_TRUE (browser.isOverlayShown());
    ASSERT_NE (browser.getGauge(), nullptr);
    // In a component of 300 by 400 the gauge is 260 wide with 20 left on each side, and 30 high at
    // y = (400 - 30) / 2 = 185.
    EXPECT_EQ (browser.getGauge()->getBounds(), juce::Rectangle<int> (20, 185, 260, 30));
    browser.taskRemoved (other);
    EXPECT_TRUE (browser.isOverlayShown());
    browser.taskRemoved (scan);
    EXPECT_FALSE (browser.isOverlayShown());

    // The scan of a folder left ends, and the next starts from its completion, before the pool drops
    // the first: the next one keeps its gauge, its "X" and the overlay until it ends itself.
    auto left = std::make_shared<ProgressMonitorTask> ("dir cache");
    auto next = std::make_shared<ProgressMonitorTask> ("dir cache");
    browser.taskAdded (left);
    // Full progress marks the first scan as finished although it has not been removed yet, so for
    // a moment two scans are registered.
    left->setProgress (1.0);
    browser.taskAdded (next);
    browser.taskRemoved (left);
    EXPECT_TRUE (browser.isOverlayShown()) << "the next scan still runs";
    ASSERT_NE (browser.getGauge(), nullptr);
    // Removing the finished scan must not take away the gauge, which by then belongs to the next
    // one.
    EXPECT_EQ (browser.getGauge()->getTask(), next);
    EXPECT_EQ (browser.getGauge()->getParentComponent(), &browser);
    EXPECT_TRUE (browser.getGauge()->getAbortButton().isVisible());
    browser.taskRemoved (next);
    EXPECT_FALSE (browser.isOverlayShown());
    EXPECT_EQ (browser.getGauge(), nullptr);

    // Go-up is offered only below the list's top folder.
    EXPECT_FALSE (browser.getGoUpButton().isEnabled());
    browser.setRoot (folder / "Songs/Rock");
    EXPECT_TRUE (browser.getGoUpButton().isEnabled());

    // A typed path that names nothing shows its nearest existing folder.
    browser.getPathBox().setText ((folder / "Songs/Rock/not/here.song").getFullPathName(), juce::dontSendNotification);
    browser.updateSelectedPath();
    EXPECT_EQ (browser.getRoot(), folder / "Songs/Rock");
    browser.getPathBox().setText ((folder / "Songs/nothing").getFullPathName(), juce::dontSendNotification);
    browser.updateSelectedPath();
    EXPECT_EQ (browser.getRoot(), folder / "Songs");

    // The result tells whether the key was used: the command key with H is a shortcut here, with J
    // it is not and can go on to others.
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress ('h', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress ('j', juce::ModifierKeys::commandModifier, 0)));
}

// Passes a table as text, so the result does not depend on the drives of the machine that runs the
// test.
TEST (FileBrowserComponentSearchable, MountedMediaAreOfferedByTheirRealPaths)
{
    // The mounts table writes a space in a path as "\040": a drive labelled "My Passport" is mounted
    // at ".../My Passport", and only that path opens it.
    const juce::String table = "sysfs /sys sysfs rw,nosuid 0 0\n"
                               "/dev/sdb1 /media/user/My\\040Passport vfat rw 0 0\n"
                               "/dev/sdc1 /mnt/back\\134up ext4 rw 0 0\n"
                               "/dev/sdd1 /run/media/user/Tab\\011Name ext4 rw 0 0\n"
                               "/dev/sde1 /media/user/Odd\\04 ext4 rw 0 0\n"
                               "/dev/sdb1 /media/user/My\\040Passport vfat rw 0 0\n"
                               "/dev/sda2 /home ext4 rw 0 0\n";
    // The escapes are octal: 040 is 32, a space, 134 is 92, a backslash, and 011 is 9, a tab.
    // "\04" has only two digits and stays as written. The drive listed twice appears once, "/sys"
    // and "/home" are left out, and the order is that of the table.
    EXPECT_EQ (FileBrowserComponent_Searchable::getMediaMountPoints (table).joinIntoString ("|"),
               "/media/user/My Passport|/mnt/back\\up|/run/media/user/Tab\tName|/media/user/Odd\\04");
}

// Uses such a name twice: for a song folder that is opened from the list, and for a playlist
// folder that is typed into the dialog.
TEST (FileBrowser, NamesThatStartWithATildeAreOpenedAndMadeAsTheyAre)
{
    // A leading '~' is part of a name, not a home folder.
    BrowserRig rig;
    // Full paths are joined as strings, because juce::File takes a child name with a leading '~'
    // for an absolute path.
    const auto songs = rig.folder.getFile().getFullPathName() + "/Songs/";
    ASSERT_TRUE (juce::File (songs + "~Live.lvsong").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (songs + "~Live.lvsong/~Live.song").replaceWithText (""));
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    // Looked up by name, since the place of '~' in the sort order is not what is tested.
    const int row = BrowserRig::rows (*browser).indexOf ("~Live.lvsong");
    ASSERT_GE (row, 0);

    BrowserRig::openRow (*browser, row);
    ASSERT_EQ (rig.opened.size(), 1u);
    EXPECT_EQ (rig.opened.back().getFullPathName(), songs + "~Live.lvsong/~Live.song");

    // A new playlist folder of such a name goes into the playlists folder.
    BrowserRig::showTab (*browser, FileBrowser::playlistsTab);
    browser->buildFileContextMenu (rig.folder / "Lists/Set.lvpl");
    // Id 17 makes a folder for playlists. It uses the same dialog as a new playlist, but the
    // result is a directory with the plain name.
    browser->contextMenuItemChosen (17);
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
    ASSERT_NE (body, nullptr);
    auto* dialog = dynamic_cast<PlaylistPropertiesDialog*> (body->getContent());
    ASSERT_NE (dialog, nullptr);
    dialog->getNameBox().setText ("~Tour");
    body->getFirstButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (juce::File (rig.folder.getFile().getFullPathName() + "/Lists/~Tour").isDirectory());
}

// The picture belongs to the playlist because it has the same name with ".png", so one delete has
// to move both files.
TEST (FileBrowser, APlaylistWhoseNameStartsWithATildeGoesToTheTrashWithItsPicture)
{
    BrowserRig rig;
    const auto trashHome = rig.folder / "data";
    setenv ("XDG_DATA_HOME", trashHome.getFullPathName().toRawUTF8(), 1);
    const auto lists = rig.folder.getFile().getFullPathName() + "/Lists/";
    const juce::File playlist (lists + "~Mix.lvpl"), picture (lists + "~Mix.png");
    ASSERT_TRUE (playlist.replaceWithText ("# Lyrevale Playlist v1.00\r\n# Name=Mix\r\n"));
    ASSERT_TRUE (picture.replaceWithText ("picture"));
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::playlistsTab);
    // A row that the tab highlighted by itself would be deleted along with the clicked file. The
    // last check, that "Set.lvpl" is still there, depends on this line.
    browser->getBrowser().deselectAllFiles();

    browser->buildFileContextMenu (playlist);
    rig.dialogs.answers = { true };
    browser->contextMenuItemChosen (5);
    unsetenv ("XDG_DATA_HOME");

    EXPECT_FALSE (playlist.exists());
    EXPECT_FALSE (picture.exists());
    // The content is compared as well, which shows that the picture itself was moved and not just
    // a file of that name created.
    EXPECT_EQ (juce::File (trashHome.getFullPathName() + "/Trash/files/~Mix.png").loadFileAsString(), "picture");
    EXPECT_TRUE ((rig.folder / "Lists/Set.lvpl").existsAsFile());
}

// Brings the songs tab into a state that a needless reload would disturb, changes the audio folder
// in the settings, and checks that folder and selection are as before.
TEST (FileBrowser, AnotherTabsFolderChangedInTheSettingsLeavesTheShownTabWhereItIs)
{
    BrowserRig rig;
    auto browser = rig.makeBrowser();
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    BrowserRig::openRow (*browser, 1); // into "Rock"
    ASSERT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs/Rock");
    // Leaving the tab inside "Rock" and coming back makes "Rock" the folder it was left in. After
    // going up, the shown folder differs from that one, so a reload that returned to it would be
    // noticed.
    BrowserRig::showTab (*browser, FileBrowser::audioTab);
    BrowserRig::showTab (*browser, FileBrowser::songsTab);
    browser->getBrowser().goUp();
    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs");
    // A row other than the first, so that a selection reset to the top would show.
    browser->getBrowser().getDisplayComponent().selectRow (2);

    // Created before the setting names it, so the audio tab has an existing folder to move to.
    rig.folder.makeFolder ("Elsewhere");
    rig.context.settings->appSettings.setProperty (IDs::AudioDir, (rig.folder / "Elsewhere").getFullPathName(), nullptr);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (browser->getActiveTab(), FileBrowser::songsTab);
    EXPECT_EQ (browser->getBrowser().getRoot(), rig.folder / "Songs");
    EXPECT_EQ (browser->getBrowser().getDisplayComponent().getSelectedRow(), 2);

    // The audio tab shows its new folder when it is shown.
    BrowserRig::showTab (*browser, FileBrowser::audioTab);
    EXPECT_EQ (browser->getBrowser().getRoot(), rig.folder / "Elsewhere");
}
