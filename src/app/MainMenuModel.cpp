/*
 * Builds the application's menus from short lists of command IDs and leaves state and invocation
 * of registered commands to the command manager. The menu bar asks for the titles first and then
 * for the menu under a title, which is found by its name and filled entry by entry. Titles that do
 * not fit are gathered under a last title, "More", whose sub-menus come from the same builder. The
 * number of titles in the bar is the only menu state kept here, so each opening shows the
 * commands, recent files and viewers as they are at that moment.
 */
#include "app/MainMenuModel.h"

#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "app/FileOpener.h"

#include <iterator>

namespace MainMenuModelDetail
{
// These strings are titles and also the keys that getMenuForIndex compares with, so a renamed menu
// must be renamed there too or it opens empty. The order decides which menus move to "More": the
// last ones go first.
const char* const menuNames[] { "File",  "Edit",   "View",  "Metronome",  "Bars",     "Chords", "Sections",
                                "Stems", "Lyrics", "Notes", "Song Sheet", "Playlist", "Help" };
} // namespace MainMenuModelDetail

const char* const MainMenuModel::moreMenusName = "More";

// All 13 titles start out in the bar, so "More" appears only after showMenusInBar has asked for
// fewer.
MainMenuModel::MainMenuModel (juce::ApplicationCommandManager& manager, Host& menuHost)
    : commandManager (manager)
    , host (menuHost)
    , menusInBar ((int) std::size (MainMenuModelDetail::menuNames))
{
    // The open menus are rebuilt whenever the command set or a command's state changes.
    setApplicationCommandManagerToWatch (&commandManager);
}

MainMenuModel::~MainMenuModel()
{
    // Ends the watch begun in the constructor, so the command manager no longer notifies this
    // model.
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray MainMenuModel::getAllMenuNames()
{
    juce::StringArray names;
    for (const auto* name : MainMenuModelDetail::menuNames)
        names.add (name);
    return names;
}

juce::StringArray MainMenuModel::getMenuBarNames()
{
    auto names = getAllMenuNames();
    if (menusInBar < names.size())
    {
        // The second argument is a count and may exceed what is left, as JUCE clips it. With
        // menusInBar at 10, "Song Sheet", "Playlist" and "Help" are removed and "More" is added,
        // which makes 11 titles.
        names.removeRange (menusInBar, names.size());
        names.add (moreMenusName);
    }
    return names;
}

void MainMenuModel::showMenusInBar (int count)
{
    // At least one title stays in the bar, so a count of 0 becomes 1, and anything above the full
    // number means all of them. An unchanged count returns early and spares the bar a rebuild.
    count = juce::jlimit (1, (int) std::size (MainMenuModelDetail::menuNames), count);
    if (count == menusInBar)
        return;

    menusInBar = count;
    menuItemsChanged();
}

// A null shownAs means that the command appears under its own name. The null sub-menu name marks
// the entry as a command for fill.
MainMenuModel::Entry MainMenuModel::item (juce::CommandID id, const char* shownAs)
{
    return { id, shownAs, nullptr, {} };
}

// An empty entry has ID 0 and no sub-menu name, which is how fill recognises a separator. No
// command may therefore use ID 0.
MainMenuModel::Entry MainMenuModel::separator()
{
    return {};
}

// The ID is 0 as for a separator, so only the name tells the two apart and it must not be null.
MainMenuModel::Entry MainMenuModel::subMenu (const char* name, juce::PopupMenu menu)
{
    return { 0, nullptr, name, std::move (menu) };
}

// Appends the entries in order and drops commands without a registered target unless
// keepUnregistered is set. If nothing was added, it calls itself once more with the flag set, and
// that flag also stops any further repeat.
void MainMenuModel::fill (juce::PopupMenu& menu, const std::vector<Entry>& entries, bool keepUnregistered)
{
    // Separators stand only between entries that are there, so commands that no target registered
    // leave no doubled or trailing lines.
    auto pendingSeparator = false;
    auto hasEntries = false;

    for (const auto& entry : entries)
    {
        const auto isSubMenu = entry.subMenuName != nullptr;

        if (!isSubMenu && entry.id == 0)
        {
            // A separator is only noted here and drawn when a later entry appears. For A, line, B,
            // line, C with B unregistered, the second line sets the same flag again and one line
            // stands between A and C. A leading line is ignored because nothing precedes it, and a
            // trailing one is never drawn.
            pendingSeparator = hasEntries;
            continue;
        }

        // A sub-menu counts as registered whatever it contains, so it stays in the menu even when
        // empty.
        const auto registered = isSubMenu || commandManager.getCommandForID (entry.id) != nullptr;

        if (!registered && !keepUnregistered)
            continue;

        if (pendingSeparator)
            menu.addSeparator();

        pendingSeparator = false;
        hasEntries = true;

        if (isSubMenu)
        {
            // Enabled also while empty (the framework would grey out an empty sub-menu).
            juce::PopupMenu::Item subMenuItem (juce::translate (entry.subMenuName));
            // The item owns its sub-menu, while the entry is const, so the menu is copied.
            subMenuItem.subMenu = std::make_unique<juce::PopupMenu> (entry.menu);
            subMenuItem.isEnabled = true;
            menu.addItem (std::move (subMenuItem));
        }
        else if (!registered)
        {
            // Shown greyed under the command's own name until something carries it out.
            const auto* row = CommandTable::findRow (entry.id);
            // The text given in the list wins over the table's name; an ID without a table row
            // ends up with an empty text.
            const auto* name = entry.shownAs != nullptr ? entry.shownAs : row != nullptr ? row->name : "";
            menu.addItem (entry.id, juce::translate (name), false);
        }
        else
            menu.addCommandItem (&commandManager, entry.id,
                                 entry.shownAs != nullptr ? juce::translate (entry.shownAs) : juce::String());
    }

    // A menu bar title over an empty menu leaves the bar waiting for a menu that never opens: while
    // no target answers any of the entries, they are all shown greyed.
    if (!hasEntries && !keepUnregistered)
        fill (menu, entries, true);
}

// The menu is chosen by name alone and the index is ignored; an unknown name gives an empty menu.
// The playlist entries are filled with keepUnregistered set, so they stay listed in grey where
// other menus would drop single commands.
juce::PopupMenu MainMenuModel::getMenuForIndex (int, const juce::String& menuName)
{
    using ID = CommandIDs;
    juce::PopupMenu menu;

    if (menuName == "File")
        return buildFileMenu();

    if (menuName == moreMenusName)
    {
        // Each gathered menu is built as its own title would build it, when this one opens.
        const auto names = getAllMenuNames();
        // Starts at the first title that is not in the bar. None of these names is "More", so the
        // recursion goes one level deep.
        for (int i = menusInBar; i < names.size(); ++i)
            menu.addSubMenu (names[i], getMenuForIndex (i, names[i]));
        return menu;
    }

    if (menuName == "Edit")
        fill (menu, { item (ID::undo), item (ID::redo), separator(), item (ID::cut), item (ID::copy), item (ID::paste),
                      item (ID::del), item (ID::selectAll), item (ID::deselectAll), separator(),
                      item (ID::asdKeysNavigateNotes), separator(), item (ID::songInfo), item (ID::externalConnections),
                      separator(), item (ID::settings) });
    else if (menuName == "View")
        return buildViewMenu();
    else if (menuName == "Metronome")
        fill (menu,
              { item (ID::toggleMetronome, "Play Metronome"), item (ID::metronomeOptions, "Options..."), separator(),
                item (ID::toggleCountIn, "Enable Count-in"), item (ID::metronomeOnPlay, "Enable on Play") });
    else if (menuName == "Bars")
        fill (menu, { item (ID::halveBpm), item (ID::doubleBpm), item (ID::shiftBeatsLeft), item (ID::shiftBeatsRight),
                      separator(), item (ID::modifyBarsInLoop), separator(), item (ID::editBarTimes),
                      item (ID::editAsFixedBpm), separator(), item (ID::reanalyseBeats) });
    else if (menuName == "Chords")
        fill (menu,
              { item (ID::traditionalNotation), item (ID::romanNotation), item (ID::nashvilleNotation), separator(),
                item (ID::autoPlayChords), item (ID::playChordWhenClicked), item (ID::autoTidyChords), separator(),
                item (ID::tidyChordMarkers), item (ID::simplifyChords), separator(), item (ID::reanalyseChords) });
    else if (menuName == "Sections")
        fill (menu, { item (ID::tidySectionMarkers), separator(), item (ID::reanalyseSections) });
    else if (menuName == "Stems")
        fill (menu, { item (ID::generateStems, "Generate Stems..."), item (ID::saveStems), item (ID::openStemsFolder),
                      separator(), item (ID::showStereoAsMono), item (ID::showColourBackground) });
    else if (menuName == "Lyrics")
        fill (menu, { item (ID::downloadLyrics), item (ID::importLyricLrc), item (ID::importLyricText), separator(),
                      item (ID::exportLyricLrc), item (ID::exportLyricText) });
    else if (menuName == "Notes")
        return buildNotesMenu();
    else if (menuName == "Song Sheet")
        return buildSongSheetMenu();
    else if (menuName == "Playlist")
        fill (menu,
              { item (ID::playNextSong), item (ID::playPreviousSong), item (ID::playFromTop), separator(),
                item (ID::toggleAutoAdvance), item (ID::toggleRandomPlay), separator(), item (ID::showPlaylist) },
              true);
    else if (menuName == "Help")
        fill (menu, { item (ID::keyboardHelp), item (ID::documentation), item (ID::videoTutorials), separator(),
                      item (ID::checkForNewVersion), separator(), item (ID::about) });

    return menu;
}

juce::PopupMenu MainMenuModel::buildFileMenu()
{
    using ID = CommandIDs;

    // Filled before the File menu because an entry takes a finished menu. Its own fill call also
    // gives it its own greyed fallback.
    juce::PopupMenu exportSong;
    fill (exportSong, { item (ID::exportSongSheetPdf), item (ID::exportSongText), item (ID::exportMusicXml) });

    juce::PopupMenu menu;
    fill (menu, { item (ID::openMediaFile), item (ID::openSongFile), subMenu ("Open Recent", buildRecentFilesMenu()),
                  item (ID::save), item (ID::saveCopyTo), separator(), item (ID::showSongInFileManager),
                  item (ID::showAudioInFileManager), item (ID::replaceAudio), separator(),
                  subMenu ("Export Song", exportSong), item (ID::exportAudio), separator(), item (ID::quit) });
    return menu;
}

juce::PopupMenu MainMenuModel::buildRecentFilesMenu()
{
    juce::PopupMenu recent;

    // JUCE numbers the items from the given ID by their position in the list, so the chosen ID
    // minus that base is the file's index. The two flags ask for full paths and leave out files
    // that no longer exist.
    if (auto* files = host.getRecentFiles())
        files->createPopupMenuItems (recent, FileOpener::firstRecentFileItemId, true, true);

    // Entries only: a list whose files are all gone offers nothing to clear from this menu.
    auto hasEntry = false;
    // Looks at what was really added and not at the length of the list, since missing files are
    // left out. Without an entry the sub-menu stays empty and no clear command is offered.
    for (juce::PopupMenu::MenuItemIterator it (recent); it.next();)
        hasEntry = hasEntry || !it.getItem().isSeparator;

    if (hasEntry)
    {
        recent.addSeparator();
        recent.addCommandItem (&commandManager, CommandIDs::clearRecentFiles);
    }

    return recent;
}

juce::PopupMenu MainMenuModel::buildViewMenu()
{
    using ID = CommandIDs;

    juce::PopupMenu scrolling;
    fill (scrolling,
          { item (ID::minimumViewScrolling), item (ID::continuousViewScrolling), item (ID::noViewScrolling) });

    // The short texts complete the title of the sub-menu, as in "Zoom to fit" followed by "current
    // Section", so they replace the commands' own names.
    juce::PopupMenu zoomToFit;
    fill (zoomToFit, { item (ID::zoomToFitSection, "current Section"), item (ID::zoomToFitNotes, "current Notes"),
                       item (ID::zoomToFitLoop, "loop") });

    juce::PopupMenu menu;
    fill (menu, { item (ID::timeSignatureTrack),
                  item (ID::sectionTrack),
                  item (ID::subSectionTrack),
                  item (ID::chordTrack),
                  item (ID::extControlTrack),
                  item (ID::noteTrack),
                  item (ID::lyricTrack),
                  separator(),
                  item (ID::showWaveform),
                  item (ID::showStems),
                  item (ID::showPitches),
                  item (ID::showSongSheet),
                  separator(),
                  item (ID::toggleOnscreenPiano),
                  item (ID::bottomPanel),
                  item (ID::sidePanel),
                  separator(),
                  item (ID::karaokeWindow),
                  item (ID::showVideoWindow),
                  separator(),
                  subMenu ("View scrolling", scrolling),
                  separator(),
                  subMenu ("Zoom to fit", zoomToFit) });
    return menu;
}

juce::PopupMenu MainMenuModel::buildNotesMenu()
{
    using ID = CommandIDs;
    // Collected in a vector because the start of the list varies. A host that reports no main
    // viewer also differs from 2, so the pitch view is offered then too.
    std::vector<Entry> entries;

    // The pitch view is offered first unless it is already the work area's main viewer.
    if (host.getWorkAreaMainViewer() != std::optional<int> (2))
        entries = { item (ID::showPitches), separator() };

    for (auto& entry : { item (ID::noteEditing), item (ID::velocityEditing), separator(), item (ID::smartTool),
                         item (ID::splitTool), item (ID::deleteTool), separator(), item (ID::joinNotes),
                         item (ID::chordifyNotes), separator(), item (ID::quantizeNotes), item (ID::quantizeStarts),
                         item (ID::quantizeDurations), item (ID::removeOverlapMono), item (ID::removeOverlapNotes) })
        entries.push_back (entry);

    juce::PopupMenu menu;
    fill (menu, entries);
    return menu;
}

juce::PopupMenu MainMenuModel::buildSongSheetMenu()
{
    using ID = CommandIDs;
    juce::PopupMenu menu;
    // Three cases: no value means that there is no viewer, false that it exists but is hidden, and
    // true that it shows.
    const auto showing = host.isSongSheetViewerShowing();

    if (showing.has_value())
    {
        if (!*showing)
        {
            // The separator is added by hand because the items below it come from the host and not
            // through fill. There is always an entry above it, since fill greys the command when
            // nothing answers it.
            fill (menu, { item (ID::showSongSheet) });
            menu.addSeparator();
        }

        host.addSongSheetViewerItems (menu);
        return menu;
    }

    // Without a viewer the menu still lists what it will offer, greyed where nothing can act yet
    // (a menu bar title over an empty menu would leave the bar waiting for a menu that never opens).
    static const char* const zoomTexts[] { "150%", "120%", "100%", "90%", "80%", "70%",
                                           "60%",  "50%",  "40%",  "30%", "20%", "10%" };
    std::vector<Entry> zoomEntries;
    // The ID is the first zoom ID plus the position in the list: "150%" gets offset 0, "100%"
    // offset 2 and "10%" offset 11. The texts must therefore keep the order of the zoom IDs.
    for (size_t i = 0; i < std::size (zoomTexts); ++i)
        zoomEntries.push_back (item (ID::firstSongSheetZoom + (juce::CommandID) i, zoomTexts[i]));

    juce::PopupMenu zoom;
    // Unregistered zoom levels are kept in grey, so the sub-menu shows all twelve.
    fill (zoom, zoomEntries, true);

    fill (menu,
          { item (ID::showSongSheet), separator(), item (ID::songSheetOptions), separator(),
            item (ID::collapseAllSections), item (ID::expandAllSections), item (ID::autoExpandSections), separator(),
            item (ID::exportSongSheetPdf), item (ID::exportSongText), item (ID::exportMusicXml), separator(),
            subMenu ("Zoom", zoom) },
          true);
    return menu;
}

void MainMenuModel::menuItemSelected (int menuItemID, int)
{
    // Command items are invoked through the command manager, so only the recent files need work
    // here. The ID is passed on without a range test, so the host must expect IDs that belong to
    // no recent file.
    host.openRecentFile (menuItemID);
}
