/*
 * Runs a panel of four tabs that share one browser component and one filter box, while each tab
 * keeps its own directory list and saved view. A tab switch reaches tabButtonClicked twice: the
 * button going off saves its view, then the button going on puts its list, rows and filter text in
 * place. Start folders come from the settings, and a change there replaces the list of the tab
 * concerned. The context menu works in two steps: building it stores the files and playlists it
 * refers to, and the choice, which arrives later, takes them out and acts on them.
 */
#include "ui/library/FileBrowser.h"

#include "ui/library/SongInfoPreviewComponent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/SongDocumentServices.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "library/FileActions.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "stems/StemsDataModel.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace FileBrowserDetail
{
// Properties of the UI state tree that hold the last browsed folder of three tabs. The playlists
// tab has no such key, so it starts in the folder from the settings.
const juce::Identifier songDirectoryKey { "FB.SongDirectory" };
const juce::Identifier audioDirectoryKey { "FB.AudioDirectory" };
const juce::Identifier otherDirectoryKey { "FB.OtherDirectory" };

// Shared by the four tab buttons, so that turning one on makes JUCE turn the others off.
constexpr int radioGroup = 135346;
constexpr int playlistRowHeight = 60;
// Indexed by tab number, so the order must match the tab constants that tabButtonClicked and
// listForTab compare with.
const char* const tabNames[] = { "Songs", "Audio", "Other", "Playlists" };

// Returns nullptr when there is no application context, so callers have to check before use.
AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// Draws a clockwise circular arrow. The arc runs from 0.6 to 2π - 0.3 radians, measured from
// twelve o'clock, which leaves a gap of 0.9 radians at the top for the arrowhead. The arc is
// stroked into an outline first, so that one fill colours both the ring and the triangle.
juce::Path refreshIcon()
{
    juce::Path arrow;
    arrow.addCentredArc (10.0f, 10.0f, 7.0f, 7.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.3f, true);
    juce::Path stroked;
    juce::PathStrokeType (2.0f).createStrokedPath (stroked, arrow);
    stroked.addTriangle (10.0f, 0.5f, 15.0f, 3.5f, 10.0f, 6.5f);
    return stroked;
}
} // namespace FileBrowserDetail

// The order matters here: the settings supply the folders for the lists, the lists and buttons
// must exist before the first tab is shown, and the filter callback is attached after that.
FileBrowser::FileBrowser (PlaylistsDataModel& playlistsModel, ProgressMonitoredThreadPool* pool)
    : playlists (playlistsModel)
    , jobPool (pool)
{
    using namespace FileBrowserDetail;

    // Without settings both trees stay invalid and the folders stay empty; the later isValid()
    // checks, here and in the destructor, rely on that.
    auto* settings = findSettings();
    if (settings != nullptr)
    {
        settingsTree = settings->appSettings;
        uiStateTree = settings->uiState;
        settingsTree.addListener (this);
        activeTab = (int) uiStateTree.getProperty (IDs::FB_ActiveDirTab, (int) audioTab);
        songFolder = settings->getSongDir();
        audioFolder = settings->getAudioDir();
        playlistFolder = settings->getPlaylistDir();
        otherFolder = settings->getOtherDir();
    }

    audioPattern = makeExtensionRegex (SongDocumentServices().getAudioFileWildcard() + ";*.mogg");

    // The browser gets the preview as a raw pointer, so the preview is made first and must outlive
    // it; the destructor therefore resets the browser explicitly.
    preview = std::make_unique<SongInfoPreviewComponent> (playlists);
    browser = std::make_unique<FileBrowserComponent_Searchable> (
        FileBrowserComponent_Searchable::openMode | FileBrowserComponent_Searchable::canSelectFiles
            | FileBrowserComponent_Searchable::canSelectMultipleItems
            | FileBrowserComponent_Searchable::filenameBoxIsReadOnly | FileBrowserComponent_Searchable::hideFilenameBox,
        songFolder.getFullPathName().toStdString(), audioPattern, preview.get(), jobPool);
    addAndMakeVisible (*browser);
    browser->addListener (this);

    // One list per tab, held by shared pointer because the list box and the saved tab views refer
    // to the same lists. Audio and Other use the same file pattern and differ in their folder.
    songList = std::make_shared<DirectoryList_Searchable> (songFolder, songFilePattern(), jobPool);
    audioList = std::make_shared<DirectoryList_Searchable> (audioFolder, audioPattern, jobPool);
    otherList = std::make_shared<DirectoryList_Searchable> (otherFolder, audioPattern, jobPool);
    playlistList = std::make_shared<DirectoryList_Searchable> (playlistFolder, makePlaylistFileRegex(), jobPool);

    const std::pair<const juce::Identifier*, DirectoryList_Searchable*> remembered[] = {
        { &songDirectoryKey, songList.get() }, { &audioDirectoryKey, audioList.get() }, { &otherDirectoryKey, otherList.get() }
    };
    for (const auto& [key, list] : remembered)
    {
        // A remembered folder replaces the one from the settings only if it still exists. The
        // absolute path test comes first because juce::File expects a full path; a missing
        // property gives an empty text and fails it.
        const auto text = uiStateTree.isValid() ? uiStateTree.getProperty (*key).toString() : juce::String();
        if (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory())
            list->setDirectory (juce::File (text));
    }

    for (int tab = 0; tab < 4; ++tab)
    {
        auto button = std::make_unique<juce::TextButton> (tabNames[tab]);
        button->setName (tabNames[tab]);
        // With toggling and a radio group, choosing a tab first turns the old button off and then
        // the new one on. Both changes call onClick, in that order, and tabButtonClicked tells
        // them apart by the toggle state.
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioGroup);
        button->setConnectedEdges (tab == 0   ? juce::Button::ConnectedOnRight
                                   : tab == 3 ? juce::Button::ConnectedOnLeft
                                              : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->onStateChange = {};
        button->onClick = [this, tab] { tabButtonClicked (tab); };
        addAndMakeVisible (*button);
        tabButtons[(size_t) tab] = std::move (button);
    }
    // An entry whose list is null marks a tab with no saved view. The entries must be there before
    // the first tabButtonClicked call, which indexes them.
    tabViews.resize (4);

    // Read before the first tab is shown, because the playlists tab changes the row height and the
    // other tabs need this value to set it back.
    defaultRowHeight = browser->getDisplayComponent().getRowHeight();
    browser->getPathBox().setEnabled (true);

    // The stored tab number may be out of range and is used as an index: a stored 7 becomes 3, and
    // -1 becomes 0.
    activeTab = juce::jlimit (0, 3, activeTab);
    auto& activeButton = *tabButtons[(size_t) activeTab];
    // setToggleState does nothing, and so sends no click, when the state is already as asked; the
    // handler is then called directly. Otherwise the synchronous notification runs it before the
    // constructor goes on.
    if (activeButton.getToggleState())
        tabButtonClicked (activeTab);
    else
        activeButton.setToggleState (true, juce::sendNotificationSync);

    filterBox.setMultiLine (false);
    filterBox.setSelectAllWhenFocused (false);
    filterBox.onTextChange = [this]
    {
        // The change arrives after the fact (a tab switch puts the tab's own text here too).
        auto& listBox = browser->getDisplayComponent();
        // Compares with both the list box and its list, so a search starts if either lags behind.
        // After a switch to a tab whose search text is "abc", box and list both hold "abc" already
        // and nothing is started.
        if (filterBox.getText() != listBox.getSearchText() || filterBox.getText() != listBox.getDirectoryList()->getSearchText())
            listBox.setSearchText (filterBox.getText());
    };
    addAndMakeVisible (filterBox);
    filterLabel.attachToComponent (&filterBox, true);
    addAndMakeVisible (filterLabel);

    // Under another look and feel, the panel still gets a working clear button, though without an
    // image, because the rest of the code uses clearButton without a null check.
    if (auto* app = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        clearButton.reset (app->createClearButton());
    else
        clearButton = std::make_unique<juce::DrawableButton> ("clear", juce::DrawableButton::ImageFitted);
    // Passing true sends the change notification, so clearing goes through onTextChange and ends
    // the search as if the user had emptied the box.
    clearButton->onClick = [this] { filterBox.setText ({}, true); };
    addAndMakeVisible (*clearButton);

    // The icon can be a local object because DrawableButton::setImages makes its own copies.
    auto refresh = std::make_unique<juce::DrawableButton> ("refresh", juce::DrawableButton::ImageFitted);
    juce::DrawablePath icon;
    icon.setPath (refreshIcon());
    icon.setFill (findColour (juce::TextButton::textColourOffId));
    refresh->setImages (&icon);
    refresh->setTooltip ("Refresh the filter's filelist cache. Use this if you've added or removed files and they are "
                         "not showing up in the list.");
    refresh->onClick = [this] { browser->refreshCache(); };
    refreshButton = std::move (refresh);
    addAndMakeVisible (*refreshButton);

    // When the list box ends a search by itself, the filter box is emptied too, so that the two do
    // not show different states.
    browser->getDisplayComponent().onNotification = [this] (FileListBox_Searchable::NotificationReason reason)
    {
        if (reason == FileListBox_Searchable::NotificationReason::searchEnded)
            filterBox.setText ({}, true);
    };
}

// Stores the state while the lists still exist, then takes the panel apart in the order that its
// raw pointers need.
FileBrowser::~FileBrowser()
{
    using namespace FileBrowserDetail;
    if (uiStateTree.isValid())
    {
        // Stores the folders the lists show now, not those from the settings. The constructor
        // reads them back under the same keys.
        uiStateTree.setProperty (IDs::FB_ActiveDirTab, activeTab, nullptr);
        uiStateTree.setProperty (songDirectoryKey, songList->getDirectory().getFullPathName(), nullptr);
        uiStateTree.setProperty (audioDirectoryKey, audioList->getDirectory().getFullPathName(), nullptr);
        uiStateTree.setProperty (otherDirectoryKey, otherList->getDirectory().getFullPathName(), nullptr);
    }
    if (settingsTree.isValid())
        settingsTree.removeListener (this);

    browser->removeListener (this);
    // The browser goes before the preview it points to. Clearing the master reference then turns
    // the weak references held by pending menu, dialog and message callbacks into null, which
    // those callbacks test.
    browser.reset();
    masterReference.clear();
}

// Returns a reference to the pointer itself, so that valueTreePropertyChanged can put a new list
// in its place. A number other than the first three tabs gives the playlist list.
std::shared_ptr<DirectoryList_Searchable>& FileBrowser::listForTab (int tab)
{
    switch (tab)
    {
        case songsTab: return songList;
        case audioTab: return audioList;
        case otherTab: return otherList;
        default: return playlistList;
    }
}

// Must give the same patterns as the constructor uses for its lists, since a list rebuilt after a
// settings change takes its pattern from here.
std::regex FileBrowser::patternForTab (int tab) const
{
    if (tab == songsTab)
        return songFilePattern();
    if (tab == playlistsTab)
        return makePlaylistFileRegex();
    return audioPattern;
}

DirectoryList_Searchable& FileBrowser::getActiveDirectoryList() { return *listForTab (activeTab); }

// Called for the button that goes off as well as for the one that goes on, and also directly to
// show the current tab again after its list was replaced.
void FileBrowser::tabButtonClicked (int tab)
{
    // While the overlay is shown no view is saved or switched, and activeTab keeps its value.
    if (browser->isOverlayShown())
        return;

    auto& listBox = browser->getDisplayComponent();
    const bool on = tabButtons[(size_t) tab]->getToggleState();

    if (!on)
    {
        // Saves the view only if the list box still shows this tab's list. If the list was
        // replaced meanwhile, the box may still show the old one, and saving that would bring the
        // old folder back on the next visit.
        if (listBox.getDirectoryList() == listForTab (tab))
            tabViews[(size_t) tab] = listBox.saveViewState();
        return;
    }

    // Set before the list is shown, so that its rows are made by the right factory; nullptr takes
    // the playlist rows away again for the other tabs.
    browser->setRowComponentFactory (tab == playlistsTab ? makePlaylistBrowserRow (&playlists) : nullptr);

    // A tab without a saved view, on its first visit or after its folder changed, gets its row
    // height and list set here: playlist rows are 60 pixels high, the others use the height read
    // at construction.
    if (tabViews[(size_t) tab].list != nullptr)
        browser->restoreViewState (tabViews[(size_t) tab]);
    else
    {
        browser->setRowHeight (tab == playlistsTab ? FileBrowserDetail::playlistRowHeight : defaultRowHeight);
        browser->showDirectoryList (listForTab (tab), 0, {});
    }

    browser->getPathBox().setEnabled (tab != playlistsTab);
    // Puts the tab's own search text in the shared box. The notification arrives later, when the
    // list box already shows this tab's list, so onTextChange finds equal texts and does nothing.
    filterBox.setText (listForTab (tab)->getSearchText(), true);
    if (tab == playlistsTab)
        browser->resized();

    // Updated last, so until here activeTab still names the tab that was left. The repaint is
    // needed because the hint drawn over the children depends on the tab.
    activeTab = tab;
    repaint();
}

// Follows changes to the four folder settings and ignores other properties. It first works out
// which tab and stored folder are meant, then handles the four alike.
void FileBrowser::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    int tab = -1;
    juce::File* folder = nullptr;
    if (property == IDs::SongDir)
        tab = songsTab, folder = &songFolder;
    else if (property == IDs::AudioDir)
        tab = audioTab, folder = &audioFolder;
    else if (property == IDs::OtherDir)
        tab = otherTab, folder = &otherFolder;
    else if (property == IDs::PlaylistDir)
        tab = playlistsTab, folder = &playlistFolder;
    else
        return;

    // The folder is read through the settings' own getters, as in the constructor, instead of from
    // the raw property value.
    auto* settings = FileBrowserDetail::findSettings();
    if (settings == nullptr)
        return;

    *folder = tab == songsTab    ? settings->getSongDir()
              : tab == audioTab  ? settings->getAudioDir()
              : tab == otherTab  ? settings->getOtherDir()
                                 : settings->getPlaylistDir();

    auto& list = listForTab (tab);
    // Compares with the folder the list shows now. If the user has already browsed to the folder
    // that is then set, the list stays, along with its search text and view.
    if (list != nullptr && *folder != list->getDirectory())
    {
        list = std::make_shared<DirectoryList_Searchable> (*folder, patternForTab (tab), jobPool);
        // The saved view refers to the old list, so it is dropped; otherwise the next visit would
        // restore the old folder instead of showing the new list.
        tabViews[(size_t) tab] = {};
    }

    // Only the shown tab is shown again; another tab shows its new folder when it is next chosen,
    // and the shown one keeps its place.
    if (tab == activeTab && tabButtons[(size_t) tab]->getToggleState())
        tabButtonClicked (tab);
}

void FileBrowser::fileClicked (const juce::File& file, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && !e.mods.isAltDown())
        showFileContextMenu (file);
}

void FileBrowser::fileDoubleClicked (const juce::File& file)
{
    juce::Component::unfocusAllComponents();
    if (onOpenFile != nullptr)
        onOpenFile (file);
}

// Skips selected entries that no longer exist on disk, so the result may be empty although rows
// are selected.
std::vector<juce::File> FileBrowser::getSelectedExistingFiles() const
{
    std::vector<juce::File> files;
    for (int i = 0; i < browser->getNumSelectedFiles(); ++i)
    {
        const auto file = browser->getSelectedFile (i);
        if (file.exists())
            files.push_back (file);
    }
    return files;
}

// True for a folder in which the stem search finds at least one audio file. The folder test comes
// first, so plain files cause no search.
bool FileBrowser::holdsStems (const juce::File& folder)
{
    return folder.isDirectory() && !StemsDataModel::findStemAudioFiles (folder, StemsDataModel::maxStemFiles).empty();
}

// Returns 0 if none is a folder, 1 if all are folders, and 2 for a mixture or an empty list. One
// song file and one folder give a count of 1 out of 2, hence 2. A path that does not exist counts
// as a file.
int FileBrowser::classifyFileKinds (const std::vector<juce::File>& files)
{
    if (files.empty())
        return 2;
    const auto folders = std::count_if (files.begin(), files.end(), [] (const auto& f) { return f.isDirectory(); });
    if (folders == 0)
        return 0;
    return folders == (long) files.size() ? 1 : 2;
}

namespace FileBrowserDetail
{
juce::String kindNoun (const std::vector<juce::File>& files, bool plural)
{
    switch (FileBrowser::classifyFileKinds (files))
    {
        case 0: return plural ? "files" : "file";
        case 1: return plural ? "folders" : "folder";
        default: return plural ? "items" : "item";
    }
}

// No item uses 0, which JUCE reports when the menu is dismissed. The recent playlists take 10, 11
// and 12; the next fixed id is 15, so raising their number beyond five would collide with it.
enum MenuIds
{
    openId = 2,
    showId = 3,
    openAsStemsId = 4,
    deleteId = 5,
    browseFolderId = 9,
    firstRecentId = 10,
    newPlaylistOnTabId = 15,
    allPlaylistsId = 16,
    newFolderId = 17,
    newPlaylistWithFilesId = 18
};
} // namespace FileBrowserDetail

// Fills contextFile, menuFiles and menuPlaylists as well as the menu; contextMenuItemChosen
// depends on these, so the two must be used as a pair.
juce::PopupMenu FileBrowser::buildFileContextMenu (const juce::File& clickedFile)
{
    using namespace FileBrowserDetail;

    // The menu acts on the selection plus the clicked file: with two files selected and a click on
    // a third, menuFiles holds three. Without an existing clicked file, the browser's current file
    // stands in if nothing else is selected.
    menuFiles = getSelectedExistingFiles();
    contextFile = browser->getCurrentFile();
    if (clickedFile.exists())
    {
        contextFile = clickedFile;
        if (std::find (menuFiles.begin(), menuFiles.end(), clickedFile) == menuFiles.end())
            menuFiles.push_back (clickedFile);
    }
    if (menuFiles.empty() && contextFile.exists())
        menuFiles.push_back (contextFile);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (activeTab == playlistsTab)
    {
        menu.addItem (newPlaylistOnTabId, "Create new playlist...");
        menu.addItem (newFolderId, "Add a folder...");
        menu.addSeparator();
    }
    else
    {
        // The playlists offered are kept with the menu: its item ids count only those that loaded.
        juce::PopupMenu add;
        menuPlaylists.clear();
        // Ids follow the position in menuPlaylists, not in the recent list. For recents A, null,
        // B, C, D the menu offers A as 10, B as 11 and C as 12; D is left out.
        for (const auto& playlist : playlists.getRecentPlaylists())
            if (playlist != nullptr && menuPlaylists.size() < 3)
            {
                add.addItem (firstRecentId + (int) menuPlaylists.size(), playlist->getName());
                menuPlaylists.push_back (playlist);
            }
        if (!menuPlaylists.empty())
            add.addSeparator();
        add.addItem (allPlaylistsId, "Show all playlists...");
        add.addSeparator();
        add.addItem (newPlaylistWithFilesId, "Create new playlist...");
        menu.addSubMenu ("Add to playlist", add, !menuFiles.empty());
    }

    menu.addSeparator();
    // Also true when there are no files; the items that need one then test contextFile itself.
    const bool single = menuFiles.size() <= 1;
    // A folder can be opened only if its name ends in .lvsong; such a folder stands for a song.
    menu.addItem (openId, "Open",
                  single && (contextFile.existsAsFile() || (contextFile.isDirectory() && contextFile.hasFileExtension (".lvsong"))));
    // The tab is tested first, so the folder is searched for stems only where the item can appear.
    if ((activeTab == audioTab || activeTab == otherTab) && holdsStems (contextFile))
        menu.addItem (openAsStemsId, "Open as Stems", single);
    if (browser->getDisplayComponent().getSearchText().isNotEmpty())
        menu.addItem (browseFolderId, "Browse containing folder", single);
    menu.addItem (showId, "Show in Explorer", single && contextFile.exists());
    menu.addSeparator();

    // The conditional makes a temporary vector in both cases, and binding it to a const reference
    // keeps it alive to the end of the method. Two folders give "Delete folders", a file and a
    // folder "Delete items".
    const auto& described = menuFiles.empty() ? std::vector<juce::File> { contextFile } : menuFiles;
    menu.addItem (deleteId, "Delete " + kindNoun (described, menuFiles.size() >= 2), contextFile.exists());
    return menu;
}

void FileBrowser::showFileContextMenu (const juce::File& clickedFile)
{
    auto menu = buildFileContextMenu (clickedFile);
    // The menu is asynchronous and the panel may be gone when it closes, hence the weak reference.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [weak = juce::WeakReference<FileBrowser> (this)] (int result)
                        {
                            if (auto* panel = weak.get())
                                panel->contextMenuItemChosen (result);
                        });
}

void FileBrowser::contextMenuItemChosen (int menuId)
{
    using namespace FileBrowserDetail;

    // Works on copies and empties the members first, so that nothing from this menu is left for
    // the next one, and a menu built while a dialog is open cannot change the files in use here. A
    // dismissed menu is cleared up in the same way.
    const auto file = contextFile;
    const auto files = menuFiles;
    const auto offeredPlaylists = menuPlaylists;
    contextFile = juce::File();
    menuFiles.clear();
    menuPlaylists.clear();

    switch (menuId)
    {
        case openId:
        case openAsStemsId:
            if (file.exists())
                browser->getDisplayComponent().setSelectedFile (file);
            if (onOpenFile != nullptr)
                onOpenFile (file);
            break;

        case showId:
            if (!FileActions::showInFileManager (file))
                if (auto* dialogs = getDialogs())
                    dialogs->showNotice ("Show in Explorer", "The file manager could not be started.", "OK");
            break;

        case deleteId:
            deleteFiles (files);
            break;

        case browseFolderId:
            // The parent of the clicked file becomes the list's folder; for a search result this
            // can differ from the folder shown before.
            browser->setRoot (file.getParentDirectory());
            // Selected once the list has shown its new folder, which starts with no selection.
            if (file.exists())
                juce::MessageManager::callAsync (
                    [weak = juce::WeakReference<FileBrowser> (this), file]
                    {
                        if (auto* panel = weak.get())
                            panel->browser->getDisplayComponent().setSelectedFile (file);
                    });
            break;

        case newPlaylistOnTabId:
        {
            // The folder that holds the clicked row: a folder row's parent, or the playlist file,
            // which the new playlist's chooser takes for the folder it lies in.
            const auto target = file.isDirectory() ? file.getParentDirectory() : file;
            PlaylistMenuHelpers::createNewPlaylist (playlists, playlistList->getDirectory(),
                                                    target.exists() ? target : juce::File(), {});
            break;
        }

        case newFolderId:
            createNewPlaylistFolder (file.isDirectory() ? file.getParentDirectory() : file);
            break;

        case allPlaylistsId:
        {
            // Song folders are resolved before the question about adding folders, so that the
            // question concerns only real folders. If the user declines, nothing is added.
            const auto resolved = resolveSongFiles (files);
            if (PlaylistMenuHelpers::confirmAddingFolders (resolved))
                PlaylistMenuHelpers::selectFromAllPlaylistsAndAdd (playlists, resolved, false, activeTab == songsTab);
            break;
        }

        case newPlaylistWithFilesId:
        {
            const auto resolved = resolveSongFiles (files);
            if (PlaylistMenuHelpers::confirmAddingFolders (resolved))
                PlaylistMenuHelpers::createNewPlaylist (playlists, playlistList->getDirectory(), juce::File(), resolved,
                                                        false, activeTab == songsTab);
            break;
        }

        default:
            // Handles the recent playlists: id 11 gives index 1, the second one offered. Other
            // ids, such as the 0 of a dismissed menu, fall through without effect.
            if (menuId >= firstRecentId && menuId < firstRecentId + 3)
            {
                const auto index = (size_t) (menuId - firstRecentId);
                const auto resolved = resolveSongFiles (files);
                // All in one addition, so that what follows a folder comes after the folder's songs.
                if (index < offeredPlaylists.size() && PlaylistMenuHelpers::confirmAddingFolders (resolved))
                    PlaylistMenuHelpers::addFilesToPlaylist (resolved, offeredPlaylists[index], false,
                                                             activeTab == songsTab);
            }
            break;
    }
}

std::vector<juce::File> FileBrowser::resolveSongFiles (const std::vector<juce::File>& files)
{
    // A song folder stands for the song inside it, and is no folder to ask about.
    std::vector<juce::File> resolved;
    for (const auto& f : files)
        resolved.push_back (SongFolderRules::resolveSongFile (f));
    return resolved;
}

// Dialogs set on this panel take precedence over those of the application. Returns nullptr if
// there are neither, so callers check.
UserDialogs* FileBrowser::getDialogs() const
{
    if (userDialogs != nullptr)
        return userDialogs;
    auto* context = AppContext::getInstance();
    return context != nullptr ? &context->getUserDialogs() : nullptr;
}

// Moves the files to the Trash after one question for all of them. Without dialogs the question
// cannot be asked, and nothing is deleted.
void FileBrowser::deleteFiles (const std::vector<juce::File>& files)
{
    if (files.empty())
        return;

    const bool several = files.size() > 1;
    const auto noun = FileBrowserDetail::kindNoun (files, several);
    const auto message = several ? "Are you sure you want to delete " + juce::String ((int) files.size()) + " " + noun + "?"
                                 : "Are you sure you want to delete:\n\n" + files.front().getFullPathName();
    auto* dialogs = getDialogs();
    if (dialogs == nullptr || !dialogs->askOkCancel ("Delete " + noun, message, "DELETE", "Cancel"))
        return;

    juce::StringArray failures;
    for (const auto& file : files)
    {
        // The active playlist is let go before its file is moved, so that it does not stay active
        // without a file.
        if (const auto& active = playlists.getActivePlaylist(); active != nullptr && active->getFile() == file)
            playlists.setActivePlaylist (nullptr);

        // A playlist takes its picture along: Rock.lvpl also moves Rock.png from the same folder.
        // A failure with the picture is noted but does not stop the playlist itself from being
        // moved.
        if (file.getFileExtension().equalsIgnoreCase (".lvpl"))
        {
            const auto picture =
                SongFolderRules::getChildByName (file.getParentDirectory(), file.getFileNameWithoutExtension() + ".png");
            if (picture.existsAsFile())
                if (const auto result = FileActions::moveToTrash (picture); result.failed())
                    failures.add (result.getErrorMessage());
        }

        if (const auto result = FileActions::moveToTrash (file); result.failed())
            failures.add (result.getErrorMessage());
    }

    // Search results come from the folder cache, which still names what went to the Trash.
    auto& list = getActiveDirectoryList();
    if (list.getSearchText().isNotEmpty())
        list.refreshCache();
    else
        list.refresh();

    // Failures are collected and shown in one notice, after the list has been refreshed, so one
    // bad file neither stops the rest nor opens a dialog of its own.
    if (!failures.isEmpty())
        dialogs->showNotice ("Delete " + noun, failures.joinIntoString ("\n"), "OK");
}

// Settles on a folder to create in: a file gives its parent, and a path that does not exist, such
// as the empty one from a click on no row, gives the folder shown on the playlists tab.
void FileBrowser::createNewPlaylistFolder (const juce::File& targetFile)
{
    auto target = targetFile;
    if (!target.exists())
        target = playlistList->getDirectory();
    else if (!target.isDirectory())
        target = target.getParentDirectory();

    // Proposes "folder", or that name with a number in brackets if it is already taken in the
    // target.
    const auto proposed = target.getNonexistentChildFile ("folder", {}, true).getFileNameWithoutExtension();
    PlaylistMenuHelpers::showPlaylistPropertiesDialog (
        "Create New Playlist Folder", proposed, {},
        [weak = juce::WeakReference<FileBrowser> (this), target] (int result, const juce::String& name, const juce::String&)
        {
            // The dialog may outlive the panel, and a result other than 1 means the user did not
            // confirm.
            auto* panel = weak.get();
            if (panel == nullptr || result != 1)
                return;
            // Illegal characters are removed from the typed name before the check, so a name with
            // nothing usable left can be turned down there.
            const auto legalName = juce::File::createLegalFileName (name.trim());
            if (!SongFolderRules::isPlainFileName (legalName))
                return;
            const auto folder = SongFolderRules::getNonexistentChildByName (target, legalName, {}, false);
            // Refreshes the list that the panel holds at this moment, since a settings change may
            // have replaced it while the dialog was open.
            if (folder.createDirectory())
                panel->playlistList->refresh();
        },
        true);
}

// Turns a wildcard list into a regular expression: "*.wav; *.mp3" gives \.(?:wav|mp3|mp4|mov|...).
// Tokens that do not start with "*." or have nothing after it are dropped. The video extensions
// are added each time, so the group is not empty even for an empty wildcard.
juce::String FileBrowser::makeExtensionPatternText (const juce::String& wildcard)
{
    juce::StringArray extensions;
    for (auto token : juce::StringArray::fromTokens (wildcard + ";*.mp4;*.mov;*.m4v;*.avi;*.mkv;*.webm;*.wmv;*.mpeg;*.mpg",
                                                     ";", {}))
    {
        token = token.trim();
        if (token.startsWith ("*.") && token.length() > 2)
        {
            // Extensions are matched literally, whatever characters a wildcard brings.
            juce::String literal;
            for (auto c : token.substring (2))
                literal << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c)
                                                                          : "\\" + juce::String::charToString (c));
            extensions.add (literal);
        }
    }
    return "\\.(?:" + extensions.joinIntoString ("|") + ")";
}

// Ignores case, so that SONG.WAV matches a wildcard of *.wav.
std::regex FileBrowser::makeExtensionRegex (const juce::String& wildcard)
{
    return std::regex (makeExtensionPatternText (wildcard).toStdString(), std::regex::ECMAScript | std::regex::icase);
}

std::regex FileBrowser::makePlaylistFileRegex() { return std::regex ("\\.(?:lvpl)", std::regex::ECMAScript); }

void FileBrowser::paint (juce::Graphics& g) { g.fillAll (ThemeColours::find (*this, ThemeColours::surface2)); }

// Returns an empty text, meaning no hint, when the list has files or a filter is typed, since an
// empty result then comes from the filter and not from the folder setting.
juce::String FileBrowser::getHintText()
{
    if (filterBox.getText().isNotEmpty() || getActiveDirectoryList().getNumFiles() > 0)
        return {};

    const auto kind = activeTab == songsTab       ? juce::String ("Lyrevale .song")
                      : activeTab == playlistsTab ? juce::String ("Playlist")
                                                  : juce::String ("Audio");
    return "You can change the directory of your " + kind + " files in the " + "Edit | Settings dialog";
}

// Drawn over the children because the browser component would cover anything that paint() put in
// this place.
void FileBrowser::paintOverChildren (juce::Graphics& g)
{
    const auto hint = getHintText();
    if (hint.isEmpty())
        return;

    const auto area = browser->getBounds();
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (15.0f);
    juce::AttributedString text;
    text.setText (hint);
    text.setJustification (juce::Justification::horizontallyCentred);
    text.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    text.setFont (15.0f);
    // Leaves 20 pixels free on either side and starts about a third of the way down: a browser at
    // y = 74 with a height of 300 gives 74 + 99 - 12 = 161.
    const int width = juce::jmax (0, area.getWidth() - 40);
    const int top = (int) ((float) area.getY() + 0.33f * (float) area.getHeight()) - 12;
    text.draw (g, juce::Rectangle<float> ((float) area.getX() + 20.0f, (float) top, (float) width, 200.0f));
}

void FileBrowser::resized()
{
    auto area = getLocalBounds().reduced (4);

    auto tabRow = area.removeFromTop (40);
    const int span = juce::jmin (tabRow.getWidth(), 250);
    // Three tabs of one width and a playlists tab of one and a half make 4.5 widths, so one is 2/9
    // of the span. A span of 250 gives 56, 56, 56 and 84.
    const int tabWidth = juce::jmax (20, juce::roundToInt (span * 2.0 / 9.0));
    int x = tabRow.getX() + juce::jmax ((tabRow.getWidth() - span) / 2, 0);
    for (int tab = 0; tab < 4; ++tab)
    {
        auto& button = *tabButtons[(size_t) tab];
        const int width = tab == playlistsTab ? (int) (1.5 * tabWidth) : tabWidth;
        button.setBounds (x, tabRow.getY() + 10, width, 24);
        const juce::String name (FileBrowserDetail::tabNames[tab]);
        // Narrow tabs show just the first letter. That happens when the row is less than 160
        // pixels wide, where the tab width rounds to 35 or below.
        button.setButtonText (tabWidth > 35 ? name : name.substring (0, 1));
        x += width;
    }

    auto filterRow = area.removeFromTop (juce::jmin (area.getHeight(), 30));
    const int labelWidth = juce::jmin (38, filterRow.getWidth());
    // Keeps 38 pixels on the left for the attached label and 44 on the right for the two buttons.
    // In a row 252 wide the box covers 38 to 208, the clear button 209 to 229 and the refresh
    // button 231 to 251. The lower limits of 0 prevent negative sizes in a tiny panel.
    filterBox.setBounds (filterRow.getX() + labelWidth, filterRow.getY() + 4,
                         juce::jmax (0, filterRow.getWidth() - 38 - 44), juce::jmax (0, filterRow.getHeight() - 8));
    const int buttonHeight = juce::jmax (0, filterRow.getHeight() - 10);
    clearButton->setBounds (filterRow.getX() + filterRow.getWidth() - 43, filterRow.getY() + 5, 20, buttonHeight);
    refreshButton->setBounds (clearButton->getX() + 22, filterRow.getY() + 5, 20, buttonHeight);

    browser->setBounds (area);
}
