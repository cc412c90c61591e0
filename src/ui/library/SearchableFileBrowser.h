#pragma once

#include "library/DirectoryListSearchable.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

class FileListBox_Searchable;
class Playlist;
class PlaylistHeader;
class PlaylistsDataModel;

/** What a file list box saves of its view, so that a tab can show it again as it was left: the
    list, the selection, the row height, the scroll position and memory, the search text.
    A state without a list marks a tab that was never left.
*/
struct FileListViewState
{
    std::shared_ptr<DirectoryList_Searchable> list;
    int lastSelectedRow = -1;
    juce::SparseSet<int> selectedRows;
    std::vector<juce::File> selectedFiles; ///< the files of the selected rows
    juce::File currentFile;                ///< the file of the last selected row, when it is selected
    int rowHeight = 20;
    int scrollY = 0;
    std::vector<int> scrollStack;
    juce::File lastFolder, waitingFile;
    juce::String searchText;
};

namespace FileListBoxDetail
{
/** Holds the framework's display base's (unused) contents list, made before that base. */
struct UnusedContents
{
    juce::TimeSliceThread unusedThread { "unused" };
    juce::DirectoryContentsList unusedContents { nullptr, unusedThread };
};
} // namespace FileListBoxDetail

/** The list box of a DirectoryList_Searchable: one row component per row (the default file rows
    or those of a factory), selection by first letter, scroll memory per folder entered, and the
    framework's file-browser listener messages for clicks, double-clicks and selection.
    Message thread only.
*/
class FileListBox_Searchable : private FileListBoxDetail::UnusedContents
                             , public juce::ListBox
                             , public juce::DirectoryContentsDisplayComponent
                             , private juce::ListBoxModel
                             , private juce::ChangeListener
{
public:
    using RowFactory = std::function<juce::Component* (FileListBox_Searchable&, const juce::File& folder,
                                                       const DirectoryList_Searchable::FileInfo* info, int row,
                                                       bool selected, juce::Component* existing)>;

    enum class NotificationReason
    {
        searchEnded = 1 ///< the list dropped its search (a failed or aborted cache job)
    };

    explicit FileListBox_Searchable (std::shared_ptr<DirectoryList_Searchable> list);
    ~FileListBox_Searchable() override;

    // juce::DirectoryContentsDisplayComponent
    int getNumSelectedFiles() const override;
    juce::File getSelectedFile (int index) const override;
    void deselectAllFiles() override;
    void scrollToTop() override;
    void setSelectedFile (const juce::File& file) override;

    void setRowComponentFactory (RowFactory factory);
    void setSearchText (const juce::String& text);
    const juce::String& getSearchText() const noexcept { return searchText; }
    void setDirectoryList (std::shared_ptr<DirectoryList_Searchable> list);
    const std::shared_ptr<DirectoryList_Searchable>& getDirectoryList() const noexcept { return list; }

    FileListViewState saveViewState() const;
    void restoreViewState (const FileListViewState& state);

    int getLastSelectedRow() const noexcept { return lastSelectedRow; }

    /** Forwarded only while the list's folder exists. */
    void sendClick (const juce::File& file, const juce::MouseEvent& e);
    void sendDoubleClick (const juce::File& file);

    std::function<void (NotificationReason)> onNotification;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int row) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void rememberListedFiles();
    /** The files under the selected rows as last shown, and the one of the current row (none when it is not selected). */
    std::pair<std::vector<juce::File>, juce::File> getSelectedListedFiles() const;
    void keepSelectionOn (const std::vector<juce::File>& files, const juce::File& current);

    RowFactory rowFactory;
    std::shared_ptr<DirectoryList_Searchable> list;
    juce::File lastFolder, waitingFile;
    juce::String searchText;
    int lastSelectedRow = -1;
    std::vector<int> scrollStack;
    std::vector<juce::File> listedFiles; // the rows as last shown

    JUCE_DECLARE_NON_COPYABLE (FileListBox_Searchable)
};

/** The default row: icon, name, size and date through the look-and-feel's file-row painter. */
class FileListBoxItem : public juce::Component
{
public:
    explicit FileListBoxItem (FileListBox_Searchable& owner);

    virtual void update (const juce::File& folder, const DirectoryList_Searchable::FileInfo* info, int index,
                         bool selected);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    const juce::File& getFile() const noexcept { return file; }
    const juce::String& getDateText() const noexcept { return dateText; }
    bool isFolder() const noexcept { return folder; }

    /** "%d %b '%y %H:%M". */
    static juce::String formatDate (juce::Time time);

protected:
    FileListBox_Searchable& owner;
    juce::File file;
    juce::String sizeText, dateText;
    int index = 0;
    bool highlighted = false;
    bool folder = false;
};

/** A folder row of a playlist browser: the folder image and the folder's name. */
class GroupListBoxItem : public FileListBoxItem
{
public:
    using FileListBoxItem::FileListBoxItem;

    void update (const juce::File& folder, const DirectoryList_Searchable::FileInfo* info, int index,
                 bool selected) override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    bool hover = false;
};

/** A playlist-file row of a playlist browser: the playlist's card. */
class PlaylistListBoxItem : public juce::Component
{
public:
    PlaylistListBoxItem (FileListBox_Searchable& owner, PlaylistsDataModel* playlists);
    ~PlaylistListBoxItem() override;

    void update (const juce::File& folder, const DirectoryList_Searchable::FileInfo* info, int index, bool selected);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    const juce::String& getPlaylistName() const noexcept { return name; }

private:
    std::unique_ptr<PlaylistHeader> header;
    FileListBox_Searchable& owner;
    PlaylistsDataModel* playlists;
    std::shared_ptr<Playlist> playlist;
    juce::String name;
    juce::File file;
    int index = 0;
    bool selected = false, hover = false, folder = false;
};

/** The row factory of playlist browsers: folder rows and playlist rows, reused by class. */
FileListBox_Searchable::RowFactory makePlaylistBrowserRow (PlaylistsDataModel* playlists);

/** The application's file browser: a DirectoryList_Searchable shown in a FileListBox_Searchable,
    with a path box (roots, mounts and the user's folders, and the folders visited) and a go-up
    button above the list and an optional preview under it. Its list can be exchanged at any time.
    While a "dir cache" job runs, a dark overlay with the job's gauge covers it.
    Double-clicking a ".lvsong" song folder that holds its song opens that song instead of entering
    the folder. Message thread only.
*/
class FileBrowserComponent_Searchable : public juce::Component
                                      , private juce::FileBrowserListener
                                      , public ProgressMonitorSite
{
public:
    enum Flags
    {
        openMode = 1,
        saveMode = 2,
        canSelectFiles = 4,
        canSelectDirectories = 8,
        canSelectMultipleItems = 16,
        filenameBoxIsReadOnly = 64,
        doNotClearFileNameOnRootChange = 256,
        hideFilenameBox = 512
    };

    FileBrowserComponent_Searchable (int flags, const std::string& initialFolder, const std::regex& pattern,
                                     juce::FilePreviewComponent* preview, ProgressMonitoredThreadPool* pool = nullptr);
    ~FileBrowserComponent_Searchable() override;

    void setRoot (const juce::File& folder);
    const juce::File& getRoot() const noexcept { return currentRoot; }
    void goUp();
    void refresh();
    void refreshCache();

    /** Root names and paths for the path box: "/", the mounted media, a separator (empty name and
        path), then "Documents", "Music", "Pictures", "Desktop".
    */
    virtual void getRoots (juce::StringArray& names, juce::StringArray& paths);

    /** The mount points under "/media/", "/mnt/" and "/run/media/" of a table in the layout of
        "/proc/self/mounts", in table order, without repeats, with the table's octal escapes
        ("\040" for a space) decoded.
    */
    static juce::StringArray getMediaMountPoints (const juce::String& mountsTable);
    void resetRecentPaths();

    int getNumSelectedFiles() const noexcept;
    juce::File getSelectedFile (int index) const;
    juce::File getCurrentFile() const;
    juce::File getHighlightedFile() const;
    void deselectAllFiles();

    void addListener (juce::FileBrowserListener* listener);
    void removeListener (juce::FileBrowserListener* listener);

    FileListBox_Searchable& getDisplayComponent() noexcept { return *listBox; }
    juce::ComboBox& getPathBox() noexcept { return pathBox; }
    juce::Button& getGoUpButton() noexcept { return *goUpButton; }
    bool isOverlayShown() const noexcept { return overlay.isVisible(); }
    const std::shared_ptr<DirectoryList_Searchable>& getFileList() const noexcept { return fileList; }

    void setRowHeight (int pixels);
    void setScrollStep (int pixels);
    void setRowComponentFactory (FileListBox_Searchable::RowFactory factory);
    void showDirectoryList (std::shared_ptr<DirectoryList_Searchable> list, int row, juce::Point<int> scrollPosition);
    void restoreViewState (const FileListViewState& state);
    void setTopDirectory (const juce::File& folder);

    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    /** Path box change: a root, or the nearest existing folder on the way up from a typed path. */
    void updateSelectedPath();

private:
    struct BlankingWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.4f)); }
    };

    void selectionChanged() override;
    void fileClicked (const juce::File& file, const juce::MouseEvent& e) override;
    void fileDoubleClicked (const juce::File& file) override;
    void browserRootChanged (const juce::File&) override {}
    void sendListenerChangeMessage();
    void applyColours();
    static bool isScanTask (const ProgressMonitorTask& task);

    BlankingWindow overlay;
    juce::ListenerList<juce::FileBrowserListener> listeners;
    std::shared_ptr<DirectoryList_Searchable> fileList;
    int flags = 0;
    juce::File currentRoot;
    juce::Array<juce::File> chosenFiles;
    std::unique_ptr<FileListBox_Searchable> listBox;
    juce::FilePreviewComponent* preview = nullptr;
    juce::ComboBox pathBox { "path" };
    std::unique_ptr<juce::Button> goUpButton;
    juce::TextEditor filenameBox;
    juce::Label fileLabel { "f", "file:" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileBrowserComponent_Searchable)
    JUCE_DECLARE_NON_COPYABLE (FileBrowserComponent_Searchable)
};
