/*
 * Builds the application's menus in memory and compares them, as text and as enabled or greyed
 * items, with what is expected. A command target answers from the command table, a fake host
 * answers for recent files, the main viewer and the song sheet, and the menu model draws on both
 * through one command manager. Tests change the registered commands, the host's fields or the
 * shown song and then ask for a menu again, because a menu holds the state of the moment it was
 * asked for. Registration comes before the asking: the manager knows a command just from what was
 * registered.
 */
#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "app/CommandStateReader.h"
#include "app/CommandTable.h"
#include "app/EditingCommands.h"
#include "app/MainMenuModel.h"
#include "document/SongDocument.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using ID = CommandIDs;

/** Registers every command of the table (the main content's, the main window's, the application's
    and quit) and answers them from the command table over the running application's state; the
    analysis and note-editing commands only when asked to.
*/
struct TableTarget : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        // Quit is added by hand, and getCommandInfo answers it by hand too, before it turns to the
        // command table.
        ids.add (ID::quit);
        for (const auto* list : { &CommandTable::getMainComponentCommands(), &CommandTable::getMainWindowCommands(),
                                  &CommandTable::getApplicationCommands() })
            for (const auto id : *list)
                ids.add (id);
        // Empty by default, so nothing beyond quit and the table's lists is registered until a
        // test fills it and registers again.
        for (const auto& [id, name] : others)
            ids.add (id);
    }

    // The manager asks this while registering and again when it wants a command's current state,
    // so the table's answers follow the state at each call. An id in others is answered before the
    // table is tried.
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Flags of 0 leave the command enabled and unticked, here and for the ids in others.
        if (id == ID::quit)
            info.setInfo ("Quit", {}, "Application", 0);
        else if (others.count (id) > 0)
            info.setInfo (others.at (id), {}, "Other", 0);
        else
            CommandTable::fillCommandInfo (id, CommandStateReader::read(), false, info);
    }

    bool perform (const InvocationInfo& info) override
    {
        // Returning true tells the manager that the command is done, so it looks for no further
        // target.
        performed.push_back (info.commandID);
        return true;
    }

    std::map<juce::CommandID, juce::String> others;
    std::vector<juce::CommandID> performed;
};

// Answers the menu model from plain fields. A test sets a field and asks for the menu again;
// nothing has to be told of the change.
struct FakeMenuHost : MainMenuModel::Host
{
    juce::RecentlyOpenedFilesList* getRecentFiles() override { return &recentFiles; }
    // Keeps the id just as the menu model hands it over, so a test can see that it was not turned
    // into a list position on the way.
    void openRecentFile (int id) override { opened.push_back (id); }
    std::optional<int> getWorkAreaMainViewer() override { return mainViewer; }
    std::optional<bool> isSongSheetViewerShowing() override { return songSheetShowing; }
    void addSongSheetViewerItems (juce::PopupMenu& menu) override { menu.addItem (9999, "Song Sheet Options..."); }

    juce::RecentlyOpenedFilesList recentFiles;
    std::vector<int> opened;
    // Empty when there is no work area to ask. The Notes menu drops its pitch view entry for the
    // value 2 and keeps it for empty, 0 and 3.
    std::optional<int> mainViewer;
    // Has three states: empty for no viewer (the full menu, greyed), false for a hidden viewer (an
    // entry to show it comes first), true for a visible one (just the viewer's own items).
    std::optional<bool> songSheetShowing;
};

/** A menu as text: one entry per item, "---" for separators, "> name {...}" for sub-menus. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // Walks this level alone; sub-menus are reached by the recursive call below, which keeps their
    // items inside the braces of their parent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else if (item.subMenu != nullptr)
            lines.add ("> " + item.text + " {" + describe (*item.subMenu).joinIntoString (", ") + "}");
        else
            lines.add (item.text);
    }
    return lines;
}

// Searches sub-menus as well and returns the first exact match, or null. The result points into
// the given menu, so that menu must be held in a variable for as long as the item is read.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Members are built before the constructor body runs, so the model exists before any command is
// registered. That works because the menus are put together later, when a test asks for them.
struct MainMenuModelTest : ::testing::Test
{
    MainMenuModelTest()
    {
        context.commandManager = &manager;
        register_();
    }

    // The target is declared after the manager and so is destroyed before it; without this the
    // manager would be left pointing at a dead target.
    ~MainMenuModelTest() override { manager.setFirstCommandTarget (nullptr); }

    // Can be called again after others has changed. Clearing first means that the manager's list
    // matches what the target offers now, with no id registered twice.
    void register_()
    {
        manager.clearCommands();
        manager.registerAllCommandsForTarget (&target);
        manager.setFirstCommandTarget (&target);
    }

    // The index is 0 whatever the name, so these tests rely on the model choosing a menu by its
    // name.
    juce::StringArray menu (const juce::String& name) { return describe (model.getMenuForIndex (0, name)); }

    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager manager;
    TableTarget target;
    FakeMenuHost host;
    // Declared last because it refers to the manager and the host: it is built after them and
    // destroyed before them.
    MainMenuModel model { manager, host };
};
} // namespace

TEST_F (MainMenuModelTest, ShowsTheThirteenMenusWithTheirCommandsInOrder)
{
    // No test step has limited the bar yet, so the full thirteen titles stand in it, with no extra
    // title for menus that lack room.
    EXPECT_EQ (model.getMenuBarNames(),
               juce::StringArray ({ "File", "Edit", "View", "Metronome", "Bars", "Chords", "Sections", "Stems",
                                    "Lyrics", "Notes", "Song Sheet", "Playlist", "Help" }));

    // Commands that no target registers (the stem and note-editing commands here) are left out, and
    // so are the separators around them.
    const std::map<juce::String, juce::StringArray> expected {
        { "File",
          { "Open audio/video file...", "Open song file...", "> Open Recent {}", "Save", "Save Copy To...", "---",
            "Show Song in Explorer...", "Show audio/video in Explorer...", "Replace Audio/Video...", "---",
            "> Export Song {Export Song Sheet as pdf..., Export Song as Text..., Export Song as MusicXml...}",
            "Export Audio...", "---", "Quit" } },
        { "Edit",
          { "Undo ", "Redo ", "---", "Cut", "Copy", "Paste", "---", "A,S,D keys navigate Note markers", "---",
            "Song Info...", "External Connections...", "---", "Settings..." } },
        { "View",
          { "Time Signature track",
            "Section track",
            "Sub-section track",
            "Chord track",
            "Ext Control track",
            "Note track",
            "Lyric track",
            "---",
            "Show Waveform",
            "Show Stems",
            "Show Pitches",
            "Show Song Sheet",
            "---",
            "Toggle Onscreen Piano",
            "Bottom panel",
            "Side panel",
            "---",
            "Karaoke Lyrics Window",
            "Show Video Window",
            "---",
            "> View scrolling {Minimum view scrolling, Continuously scroll view, Do not scroll}",
            "---",
            "> Zoom to fit {current Section, current Notes, loop}" } },
        { "Metronome", { "Play Metronome", "Options...", "---", "Enable Count-in", "Enable on Play" } },
        { "Bars",
          { "Halve BPM", "Double BPM", "Shift Beats Left", "Shift Beats Right", "---", "Modify bars in loop region",
            "---", "Edit bar times", "Edit as fixed bpm", "---", "Re-Analyze beats" } },
        { "Chords",
          { "Use Traditional Notation", "Use Roman Notation", "Use Nashville Notation", "---", "Auto Play Chords",
            "Play chord when clicked", "Auto Tidy Chords when Analyzed", "---", "Tidy Chord Markers",
            "Simplify Chords...", "---", "Re-Analyze Chords" } },
        { "Sections", { "Tidy Section Markers", "---", "Re-Analyze Sections" } },
        { "Stems",
          { "Generate Stems...", "Save Stems", "Open Folder Containing Stems", "---", "Show Stereo As Mono",
            "Show Color BG" } },
        { "Lyrics",
          { "Download Lyrics", "Import Lyric LRC...", "Import Lyric Text...", "---", "Export Lyric to LRC...",
            "Export Lyric to Text..." } },
        { "Notes", { "Show Pitches" } },
        { "Song Sheet",
          { "Show Song Sheet", "---", "Song Sheet Options...", "---", "Collapse all sections", "Expand all sections",
            "Auto expand when playhead enters section", "---", "Export Song Sheet as pdf...", "Export Song as Text...",
            "Export Song as MusicXml...", "---",
            "> Zoom {150%, 120%, 100%, 90%, 80%, 70%, 60%, 50%, 40%, 30%, 20%, 10%}" } },
        { "Playlist",
          { "Play next song", "Play previous song", "Play from top", "---", "Toggle Auto Advance", "Toggle Random Play",
            "---", "Show playlist" } },
        { "Help",
          { "Show keyboard help", "Documentation", "Video tutorials", "---", "Check for new version", "---",
            "About Lyrevale Pro" } },
        { "Window", {} },
    };

    // The map goes through the menus by name, not in bar order, which does not matter as each is
    // asked for by name. "Window" is not a title of the bar and must give an empty menu. The undo
    // and redo entries end in a space because there is no action to name after it.
    for (const auto& [name, items] : expected)
        EXPECT_EQ (menu (name), items) << name;
}

TEST_F (MainMenuModelTest, StemAndNoteEditingCommandsAppearOnceRegistered)
{
    // Filling the map changes nothing in the manager by itself; the register_ call below makes the
    // new ids known.
    target.others = { { ID::generateStems, "Generate Stems" },
                      { ID::saveStems, "Save Stems" },
                      { ID::noteEditing, "Note Editing" },
                      { ID::smartTool, "Smart Tool" },
                      { ID::quantizeNotes, "Quantize Notes" } };
    register_();

    // The same six lines as without the extra registrations, so registering the stem commands must
    // not bring a second entry for them.
    EXPECT_EQ (menu ("Stems"),
               juce::StringArray ({ "Generate Stems...", "Save Stems", "Open Folder Containing Stems", "---",
                                    "Show Stereo As Mono", "Show Color BG" }))
        << "the menu's own text for Generate Stems";

    // The Notes menu offers the pitch view first, unless the work area already shows it.
    const juce::StringArray editing { "Note Editing", "---", "Smart Tool", "---", "Quantize Notes" };
    juce::StringArray withShowPitches { "Show Pitches", "---" };
    withShowPitches.addArray (editing);

    // With 2 as the main viewer both the pitch entry and the separator after it go, leaving five
    // lines in place of seven. The -1 below is just a label for the empty case in a failure
    // message.
    for (const auto& [viewer, expected] : std::vector<std::pair<std::optional<int>, juce::StringArray>> {
             { std::nullopt, withShowPitches }, { 0, withShowPitches }, { 3, withShowPitches }, { 2, editing } })
    {
        host.mainViewer = viewer;
        EXPECT_EQ (menu ("Notes"), expected) << "main viewer " << viewer.value_or (-1);
    }
}

TEST_F (MainMenuModelTest, SongSheetMenuFollowsTheViewer)
{
    // Without a viewer every entry is there, and none of the viewer's own can be chosen.
    const auto withoutViewer = model.getMenuForIndex (0, "Song Sheet");
    // Counts the top level alone: nine items or headings and four separators, with the Zoom
    // sub-menu counted as one.
    EXPECT_EQ (describe (withoutViewer).size(), 13) << describe (withoutViewer).joinIntoString (", ");
    // The recursive walk takes in the zoom levels too. Sub-menu headings are passed over because a
    // heading is not a choice, and the exports because they are not the viewer's own entries.
    for (juce::PopupMenu::MenuItemIterator it (withoutViewer, true); it.next();)
    {
        const auto& entry = it.getItem();
        if (!entry.isSeparator && entry.subMenu == nullptr && !entry.text.startsWith ("Export"))
        {
            EXPECT_FALSE (entry.isEnabled) << entry.text;
        }
    }

    // A hidden viewer shortens the menu: the collapse, export and zoom entries go, and the host's
    // item stands after the entry that shows the viewer.
    host.songSheetShowing = false;
    EXPECT_EQ (menu ("Song Sheet"), juce::StringArray ({ "Show Song Sheet", "---", "Song Sheet Options..." }));

    // Once the viewer is showing, the entry to show it goes, and its separator with it, so the
    // menu does not begin with a line.
    host.songSheetShowing = true;
    EXPECT_EQ (menu ("Song Sheet"), juce::StringArray ({ "Song Sheet Options..." }));
}

// A menu bar title over an empty menu leaves the bar waiting for a menu that never opens, so the
// Song Sheet and Playlist menus keep their entries, greyed, while no target answers them, and so
// does any menu none of whose commands is answered.
TEST_F (MainMenuModelTest, NoMenuIsEmptyWhileTheSongSheetAndPlaylistCommandsAreUnanswered)
{
    // The fixture has registered everything, so start from nothing and put back all but the chosen
    // commands. The first command target stays set; the commands held back differ from the rest by
    // registration alone.
    manager.clearCommands();
    std::set<juce::CommandID> unanswered;
    // The zoom commands have twelve ids in a row, one for each level from 150% down to 10%.
    for (juce::CommandID id = ID::firstSongSheetZoom; id < ID::firstSongSheetZoom + 12; ++id)
        unanswered.insert (id);
    for (auto id : { ID::showSongSheet, ID::songSheetOptions, ID::collapseAllSections, ID::expandAllSections,
                     ID::autoExpandSections, ID::exportSongSheetPdf, ID::exportSongText, ID::exportMusicXml,
                     ID::playNextSong, ID::playPreviousSong, ID::playFromTop, ID::toggleAutoAdvance,
                     ID::toggleRandomPlay, ID::showPlaylist })
        unanswered.insert (id);

    juce::Array<juce::CommandID> ids;
    target.getAllCommands (ids);
    for (auto id : ids)
    {
        if (unanswered.count (id) > 0)
            continue;
        // The same steps as registerAllCommandsForTarget takes for each id, written out here so
        // that some ids can be passed over.
        juce::ApplicationCommandInfo info (id);
        target.getCommandInfo (id, info);
        manager.registerCommand (info);
    }

    for (const auto& name : model.getMenuBarNames())
        EXPECT_FALSE (menu (name).isEmpty()) << name;

    const auto playlist = model.getMenuForIndex (0, "Playlist");
    EXPECT_EQ (describe (playlist),
               juce::StringArray ({ "Play next song", "Play previous song", "Play from top", "---",
                                    "Toggle Auto Advance", "Toggle Random Play", "---", "Show playlist" }));
    // The Playlist menu has no sub-menus, so one level covers it.
    for (juce::PopupMenu::MenuItemIterator it (playlist); it.next();)
        if (!it.getItem().isSeparator)
        {
            EXPECT_FALSE (it.getItem().isEnabled) << it.getItem().text;
        }

    const auto songSheet = model.getMenuForIndex (0, "Song Sheet");
    // The item found belongs to songSheet, which is why the menu is kept in a variable instead of
    // being passed on as a temporary.
    const auto* zoom = findItem (songSheet, "Zoom");
    // Stops the test here if the sub-menu is gone, as the next line reads through both pointers.
    ASSERT_TRUE (zoom != nullptr && zoom->subMenu != nullptr);
    EXPECT_EQ (describe (*zoom->subMenu).size(), 12);

    // With no target at all (before the main window's content exists) every menu still opens: it
    // shows its entries greyed, under their command table names.
    manager.clearCommands();
    for (const auto& name : model.getMenuBarNames())
    {
        const auto shown = model.getMenuForIndex (0, name);
        EXPECT_FALSE (describe (shown).isEmpty()) << name;
        // Checks the entries inside sub-menus as well, but not the headings, which may stay
        // enabled over greyed contents.
        for (juce::PopupMenu::MenuItemIterator it (shown, true); it.next();)
            if (!it.getItem().isSeparator && it.getItem().subMenu == nullptr)
            {
                EXPECT_FALSE (it.getItem().isEnabled) << name << ": " << it.getItem().text;
            }
    }
    // One menu written out in full: its texts and its separators are the same as with the commands
    // registered, so greying must not change the layout.
    EXPECT_EQ (menu ("Bars"), juce::StringArray ({ "Halve BPM", "Double BPM", "Shift Beats Left", "Shift Beats Right",
                                                   "---", "Modify bars in loop region", "---", "Edit bar times",
                                                   "Edit as fixed bpm", "---", "Re-Analyze beats" }));
}

TEST_F (MainMenuModelTest, OpenRecentListsTheFilesThatStillExistByTheirPlaceInTheList)
{
    // Returns a copy of the sub-menu, because the File menu that owns it ends with the call. The
    // empty menu stands in when the item is not found, so that a failed check does not go on to
    // read a null pointer.
    auto openRecent = [this]
    {
        const auto file = model.getMenuForIndex (0, "File");
        const auto* item = findItem (file, "Open Recent");
        // An ASSERT cannot be used here: it returns without a value, and this lambda returns a
        // menu.
        EXPECT_NE (item, nullptr);
        EXPECT_TRUE (item != nullptr && item->isEnabled) << "the sub-menu is always there and enabled";
        return item != nullptr && item->subMenu != nullptr ? *item->subMenu : juce::PopupMenu();
    };

    EXPECT_TRUE (describe (openRecent()).isEmpty()) << "an empty list offers nothing, not even Clear Recent Files";

    lyrevale::test::TemporaryFolder folder;
    const auto first = folder.write ("First.song", "x");
    const auto gone = folder.write ("Gone.song", "x");
    const auto third = folder.write ("Third.song", "x");
    // Adding in reverse leaves First at place 0, Gone at 1 and Third at 2.
    for (const auto& file : { third, gone, first })
        host.recentFiles.addFile (file); // the last one added is first in the list
    // The list holds paths, so the deleted file stays in it; it is the menu that has to pass over
    // it.
    gone.deleteFile();

    const auto recent = openRecent();
    std::vector<std::pair<int, juce::String>> entries;
    for (juce::PopupMenu::MenuItemIterator it (recent); it.next();)
        entries.emplace_back (it.getItem().itemID, it.getItem().text);

    // An id is 256 plus the place in the list: First at 0 gives 256, Third at 2 gives 258, and 257
    // is left unused for the missing file. The separator has id 0 and no text.
    const std::vector<std::pair<int, juce::String>> expected { { 256, first.getFullPathName() },
                                                               { 258, third.getFullPathName() },
                                                               { 0, "" },
                                                               { ID::clearRecentFiles, "Clear Recent Files" } };
    EXPECT_EQ (entries, expected) << "full paths; a deleted file keeps its place in the numbering";

    host.recentFiles.clear();
    host.recentFiles.addFile (gone);
    EXPECT_TRUE (describe (openRecent()).isEmpty()) << "only missing files: nothing to open or clear here";

    // The list now holds a single file, so 258 matches no place in it, yet the id must reach the
    // host unchanged.
    model.menuItemSelected (258, 0);
    EXPECT_EQ (host.opened, std::vector<int> { 258 }) << "the application decides what an id opens";
}

TEST_F (MainMenuModelTest, UndoAndRedoNamesFollowTheShownSong)
{
    // Answers EditingCommands without any view or dialog, so the commands run below work on the
    // song and its models alone.
    struct NoWorkspace : EditingCommands::Host
    {
        bool hasWorkspace() override { return false; }
        bool doAsdKeysControlNotes() override { return true; }
        bool canShowSimplifyChordsDialog() override { return false; }
        void showSimplifyChordsDialog (int, bool, std::function<void (int, int, bool)>) override {}
    } editingHost;

    // Declared before the song, which is given a reference to it and must not outlive it.
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument song { audio, juce::File(), SongDocument::startNothing };
    ViewAreaDataModel viewArea;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    context.store.add (viewArea);
    context.store.add (chords);
    // The song is a local while the context belongs to the fixture, so menus that read the shown
    // song have to be asked for inside this test.
    context.shownSong = &song;
    EditingCommands editing (editingHost, context);

    // The menu is built anew at every opening, so its texts and states are those of that moment.
    auto edit = model.getMenuForIndex (0, "Edit");
    // The text is "Undo " followed by the name of the action; with nothing to undo it ends at the
    // space.
    ASSERT_NE (findItem (edit, "Undo "), nullptr);
    EXPECT_FALSE (findItem (edit, "Undo ")->isEnabled) << "nothing to undo";

    // The chords model starts from a tree without children, and the command is still expected to
    // leave a named step behind.
    editing.perform (ID::deleteAllChords, std::nullopt);
    edit = model.getMenuForIndex (0, "Edit");
    // Points into edit, so it must not be used once edit is assigned the next menu.
    const auto* undo = findItem (edit, "Undo delete all chord markers");
    ASSERT_NE (undo, nullptr) << describe (edit).joinIntoString ("|");
    EXPECT_TRUE (undo->isEnabled);
    // The item carries the command's own id, not a number given out by the menu.
    EXPECT_EQ (undo->itemID, ID::undo);

    editing.perform (ID::undo, std::nullopt);
    edit = model.getMenuForIndex (0, "Edit");
    // The single step has moved from undo to redo: its name now follows "Redo ", and the undo
    // entry is bare and greyed again.
    EXPECT_NE (findItem (edit, "Redo delete all chord markers"), nullptr);
    ASSERT_NE (findItem (edit, "Undo "), nullptr);
    EXPECT_FALSE (findItem (edit, "Undo ")->isEnabled);
}

TEST_F (MainMenuModelTest, MenusTheBarHasNoRoomForAreSubMenusOfItsLastTitle)
{
    // Counts how often the model tells its listeners to rebuild the bar.
    struct BarChanges : juce::MenuBarModel::Listener
    {
        void menuBarItemsChanged (juce::MenuBarModel*) override { ++count; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        int count = 0;
    } changes;
    model.addListener (&changes);

    // The bar starts with the full list, so the first case below is a real change.
    const auto all = MainMenuModel::getAllMenuNames();
    ASSERT_EQ (model.getMenuBarNames(), all);

    struct Case
    {
        int asked, shown;
    };
    // The count asked for is held between 1 and 13: 0 gives 1 and 40 gives 13. For 8 the bar runs
    // from File to Stems plus the extra title, and that title's menu holds Lyrics, Notes, Song
    // Sheet, Playlist and Help.
    for (const auto& c : { Case { 8, 8 }, Case { 0, 1 }, Case { 12, 12 }, Case { 13, 13 }, Case { 40, 13 } })
    {
        model.showMenusInBar (c.asked);
        EXPECT_EQ (model.getMenusInBar(), c.shown);

        auto expected = all;
        // The second argument is a number of items, not an end index; JUCE clips it at the end of
        // the array, so with 13 shown nothing is removed.
        expected.removeRange (c.shown, all.size());
        if (c.shown < all.size())
            expected.add (MainMenuModel::moreMenusName);
        EXPECT_EQ (model.getMenuBarNames(), expected) << c.asked;

        // The last title's menu holds the others, each as its own title shows it.
        juce::StringArray gathered;
        // The extra title stands just after the last one shown, hence this index. With 13 shown
        // there is no such title, and the menu must come back empty.
        const auto more = model.getMenuForIndex (c.shown, MainMenuModel::moreMenusName);
        for (juce::PopupMenu::MenuItemIterator it (more); it.next();)
        {
            const auto& entry = it.getItem();
            gathered.add (entry.text);
            ASSERT_NE (entry.subMenu, nullptr) << entry.text;
            EXPECT_TRUE (entry.isEnabled) << entry.text;
            EXPECT_EQ (describe (*entry.subMenu), menu (entry.text)) << entry.text;
        }
        expected = all;
        expected.removeRange (0, c.shown);
        EXPECT_EQ (gathered, expected) << c.asked;
    }

    // The bar is rebuilt once for every change of the count, never for the same count again.
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    const auto rebuilt = changes.count;
    // Changes made before the queue runs can be merged into one notice, so the loop promises at
    // least one and no exact number.
    EXPECT_GE (rebuilt, 1);
    // The loop's last case left the count at 13. Asking for 13 or 99 gives 13 again, so no notice
    // may follow.
    model.showMenusInBar (13);
    model.showMenusInBar (99);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (changes.count, rebuilt);
    model.showMenusInBar (5);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (changes.count, rebuilt + 1);
    // The listener is a local and the model outlives it, so it has to be taken off before the test
    // ends.
    model.removeListener (&changes);
}
