#pragma once

#include "ui/library/SearchableFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <regex>
#include <vector>

class Playlist;
class PlaylistsDataModel;
class SongInfoPreviewComponent;
class UserDialogs;

/** The "Browser" page of the side panel: four tabs ("Songs", "Audio", "Other", "Playlists"), each
    a folder of the settings shown in one searchable file browser, with a filter box that searches
    the tab's folder tree, a hint for an empty folder, and a context menu on the rows (open, show
    in the file manager, delete to the Trash, playlists and playlist folders).

    The folders browsed into and the active tab survive a restart ("FB.*" keys of "UiState").
    Message thread only.
*/
class FileBrowser : public juce::Component
                  , private juce::FileBrowserListener
                  , private juce::ValueTree::Listener
{
public:
    using TabViewState = FileListViewState;

    enum Tab
    {
        songsTab = 0,
        audioTab = 1,
        otherTab = 2,
        playlistsTab = 3
    };

    /** The pool runs the folder scans (the application's when none is given). */
    explicit FileBrowser (PlaylistsDataModel& playlists, ProgressMonitoredThreadPool* pool = nullptr);
    ~FileBrowser() override;

    /** Called for a double-click, "Open" and "Open as Stems" with the file or folder to open. */
    std::function<void (const juce::File&)> onOpenFile;

    void tabButtonClicked (int tab);
    int getActiveTab() const noexcept { return activeTab; }
    DirectoryList_Searchable& getActiveDirectoryList();
    juce::File getCurrentFile() const { return browser->getCurrentFile(); }
    FileBrowserComponent_Searchable& getBrowser() noexcept { return *browser; }

    /** The preview of the selected song under the list. */
    SongInfoPreviewComponent& getPreview() noexcept { return *preview; }
    juce::TextEditor& getFilterBox() noexcept { return filterBox; }
    juce::TextButton& getTabButton (int tab) { return *tabButtons[(size_t) tab]; }

    /** The context menu's items for a right click on the file (the file list and the context file
        are set as the menu would set them); shown with showFileContextMenu.
    */
    juce::PopupMenu buildFileContextMenu (const juce::File& clickedFile);
    void showFileContextMenu (const juce::File& clickedFile);
    void contextMenuItemChosen (int menuId);

    /** Asks, then moves the files to the Trash; failures are reported and leave their files. */
    void deleteFiles (const std::vector<juce::File>& files);
    std::vector<juce::File> getSelectedExistingFiles() const;

    /** The confirmations and notices (the application's when not set). */
    void setUserDialogs (UserDialogs* dialogs) noexcept { userDialogs = dialogs; }

    /** "\.(?:wav|mp3|...)", case-insensitive, from a wildcard text plus the video extensions. */
    static std::regex makeExtensionRegex (const juce::String& wildcard);
    static juce::String makeExtensionPatternText (const juce::String& wildcard);
    static std::regex makePlaylistFileRegex();

    /** True for a folder of stem audio files (at most as many as a song takes), which
        "Open as Stems" opens as one song over them.
    */
    static bool holdsStems (const juce::File& folder);

    /** 0: no folders; 1: only folders; 2: both kinds, or none. */
    static int classifyFileKinds (const std::vector<juce::File>& files);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The text of the hint shown over an empty folder; empty while none is shown. */
    juce::String getHintText();

protected:
    void createNewPlaylistFolder (const juce::File& target);

private:
    void fileClicked (const juce::File& file, const juce::MouseEvent& e) override;
    void fileDoubleClicked (const juce::File& file) override;
    void selectionChanged() override {}
    void browserRootChanged (const juce::File&) override {}
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    std::shared_ptr<DirectoryList_Searchable>& listForTab (int tab);
    std::regex patternForTab (int tab) const;
    UserDialogs* getDialogs() const;
    static std::vector<juce::File> resolveSongFiles (const std::vector<juce::File>& files);

    PlaylistsDataModel& playlists;
    ProgressMonitoredThreadPool* jobPool = nullptr;
    juce::ValueTree settingsTree, uiStateTree;
    juce::File songFolder, playlistFolder, audioFolder, otherFolder;
    std::regex audioPattern;
    std::shared_ptr<DirectoryList_Searchable> songList, audioList, otherList, playlistList;
    std::vector<TabViewState> tabViews;
    juce::File contextFile;
    std::vector<juce::File> menuFiles;
    std::vector<std::shared_ptr<Playlist>> menuPlaylists; // the recent playlists the menu offers
    int defaultRowHeight = 40;
    int activeTab = audioTab;
    std::array<std::unique_ptr<juce::TextButton>, 4> tabButtons;
    std::unique_ptr<SongInfoPreviewComponent> preview; // outlives the browser that shows it
    std::unique_ptr<FileBrowserComponent_Searchable> browser;
    juce::TextEditor filterBox;
    juce::Label filterLabel { "Filter", "Filter:" };
    std::unique_ptr<juce::DrawableButton> clearButton;
    std::unique_ptr<juce::Button> refreshButton;
    UserDialogs* userDialogs = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileBrowser)
    JUCE_DECLARE_NON_COPYABLE (FileBrowser)
};
