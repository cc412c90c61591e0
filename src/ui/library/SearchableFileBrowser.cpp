/*
 * Shows one folder's listing as a list of selectable rows and puts a path box, a go-up button and
 * a file name field around it. The directory list is shared between the browser and its list box
 * and holds the folder, the search text and the files. When it reports a change, the list box
 * re-reads its rows and puts selection and scroll position back by file rather than by row number.
 * Clicks and keys travel from a row to the list box and on to the browser, which updates its
 * chosen files or its root before or instead of telling its own listeners. A new root goes down to
 * the directory list again, whose next change message completes the move. Scans of folders running
 * in the job pool appear as a gauge over the browser.
 */
#include "ui/library/SearchableFileBrowser.h"

#include "document/AppContext.h"
#include "document/SongFolderRules.h"
#include "library/PlaylistsDataModel.h"
#include "ui/library/PlaylistHeader.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_set>

//==============================================================================
FileListBox_Searchable::FileListBox_Searchable (std::shared_ptr<DirectoryList_Searchable> listToShow)
    : juce::ListBox ({}, nullptr)
    , juce::DirectoryContentsDisplayComponent (unusedContents)
    , list (std::move (listToShow))
{
    // The box is its own model. The base is built with none because the model's answers need
    // `list`, which is set only after the base exists.
    setModel (this);
    if (list != nullptr)
    {
        list->addChangeListener (this);
        // Known from the start, so that the first change message about this same folder is not
        // taken for a move to another one, which would clear the selection.
        lastFolder = list->getDirectory();
    }
    updateContent();
    rememberListedFiles();
}

FileListBox_Searchable::~FileListBox_Searchable()
{
    // The list is shared and can live on without this box, for instance in a saved view state, so
    // it must not keep a pointer to it.
    if (list != nullptr)
        list->removeChangeListener (this);
    // The base destructor runs when this part is already gone and must not find it as its model.
    setModel (nullptr);
}

int FileListBox_Searchable::getNumSelectedFiles() const { return getNumSelectedRows(); }

// `index` counts the selected rows from the top, so 0 is the topmost one and not the one clicked
// last.
juce::File FileListBox_Searchable::getSelectedFile (int index) const
{
    return list != nullptr ? list->getFile (getSelectedRow (index)) : juce::File();
}

void FileListBox_Searchable::deselectAllFiles() { deselectAllRows(); }

void FileListBox_Searchable::scrollToTop() { getVerticalScrollBar().setCurrentRangeStart (0); }

// Selects the file if it is listed. Otherwise clears the selection and keeps the file waiting:
// each later change of the same folder's listing tries again, until the file turns up or the
// folder changes.
void FileListBox_Searchable::setSelectedFile (const juce::File& file)
{
    if (list != nullptr)
        for (int i = list->getNumFiles(); --i >= 0;)
            if (list->getFile (i) == file)
            {
                // changeListenerCallback passes `waitingFile` itself, so `file` may be emptied by
                // this line and must not be read after it.
                waitingFile = juce::File();
                selectRow (i);
                return;
            }

    deselectAllRows();
    waitingFile = file;
}

void FileListBox_Searchable::setRowComponentFactory (RowFactory factory)
{
    // Rows of the other kind are replaced as they are refreshed.
    rowFactory = std::move (factory);
    updateContent();
}

// The text is kept here as well as in the list, because a difference between the two is how
// changeListenerCallback notices that the list has dropped the search.
void FileListBox_Searchable::setSearchText (const juce::String& text)
{
    searchText = text;
    // Rows are positions and would stand for other files once the listing is filtered. With
    // nothing selected and no file waiting, the change message that follows selects the first row.
    deselectAllRows();
    if (list != nullptr)
        list->setSearchText (text);
}

void FileListBox_Searchable::setDirectoryList (std::shared_ptr<DirectoryList_Searchable> newList)
{
    if (list != nullptr)
        list->removeChangeListener (this);

    // The selected rows are rows of the old list: the listeners hear that nothing is selected now,
    // rather than keep its files as the selection of the new one.
    deselectAllRows();

    list = std::move (newList);
    if (list != nullptr)
    {
        list->addChangeListener (this);
        lastFolder = list->getDirectory();
        // Taken from the list, since a text left over from the old one would look like a dropped
        // search at the next change message and send a false notification.
        searchText = list->getSearchText();
    }
    // The stacked positions belong to folders walked through in the old list.
    scrollStack.clear();
    waitingFile = juce::File();
    updateContent();
    rememberListedFiles();
}

// The state shares the list rather than copying it, which keeps it alive while another one is
// shown. The selection is saved as files too, as rows may have moved by the time restoreViewState
// puts it back.
FileListViewState FileListBox_Searchable::saveViewState() const
{
    FileListViewState state;
    state.list = list;
    state.scrollY = getViewport()->getViewPositionY();
    state.lastSelectedRow = lastSelectedRow;
    state.selectedRows = getSelectedRows();
    std::tie (state.selectedFiles, state.currentFile) = getSelectedListedFiles();
    state.scrollStack = scrollStack;
    state.rowHeight = getRowHeight();
    state.lastFolder = lastFolder;
    state.waitingFile = waitingFile;
    state.searchText = searchText;
    return state;
}

// The order matters: setDirectoryList resets the scroll stack, the waiting file, the last folder
// and the search text, so the saved values go in after it.
void FileListBox_Searchable::restoreViewState (const FileListViewState& state)
{
    setDirectoryList (state.list);
    setRowHeight (state.rowHeight);
    scrollStack = state.scrollStack;
    // If the list has gone to another folder since the state was saved, the next change message
    // sees the difference and treats it as a move.
    lastFolder = state.lastFolder;
    waitingFile = state.waitingFile;
    searchText = state.searchText;
    updateContent();

    // The files that were selected, wherever the folder's changes meanwhile have put their rows;
    // the listeners hear of it, as the selection they knew was another list's.
    keepSelectionOn (state.selectedFiles, state.currentFile);
    // keepSelectionOn sends nothing when no row was selected and none is found, so the message is
    // sent here.
    if (getNumSelectedRows() == 0)
        selectedRowsChanged (-1);
    // Comes last because the viewport limits a position to the height of its content, which
    // depends on the row height and the number of rows set above.
    getViewport()->setViewPosition (0, state.scrollY);
}

// Rows and the background report clicks through here. When the folder has vanished, such as a
// drive that was unmounted, the click is dropped.
void FileListBox_Searchable::sendClick (const juce::File& file, const juce::MouseEvent& e)
{
    // The framework's own senders ask its (unused) contents list whether its folder exists.
    if (list != nullptr && list->getDirectory().isDirectory())
    {
        // A listener may delete this box. The checker then ends the loop before the next listener
        // is called.
        juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileClicked (file, e); });
    }
}

// Also the way the Return key takes, so a listener cannot tell the two apart.
void FileListBox_Searchable::sendDoubleClick (const juce::File& file)
{
    if (list != nullptr && list->getDirectory().isDirectory())
    {
        juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileDoubleClicked (file); });
    }
}

// Typing a character jumps to the first file that starts with it. The list box goes first, so that
// its own keys such as the arrows and Return keep working.
bool FileListBox_Searchable::keyPressed (const juce::KeyPress& key)
{
    if (juce::ListBox::keyPressed (key))
        return true;

    const auto character = key.getTextCharacter();
    // Space and the control characters below it are not searched for. Command combinations are
    // left unused, so that they reach the browser's keyPressed, which refreshes on Command+H.
    if (list != nullptr && character > ' ' && !key.getModifiers().isCommandDown())
    {
        const auto row = list->indexOfFirstFileStartingWith (character);
        if (row >= 0)
        {
            selectRow (row);
            scrollToEnsureRowIsOnscreen (row);
        }
        // The key counts as used even when no file matches, so a typed letter never travels on to
        // the parent.
        return true;
    }
    return false;
}

int FileListBox_Searchable::getNumRows() { return list != nullptr ? list->getNumFiles() : 0; }

// The list box hands over ownership of `existing`: it must be returned for reuse or deleted here,
// and what is returned belongs to the list box.
juce::Component* FileListBox_Searchable::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    DirectoryList_Searchable::FileInfo info;
    const bool hasInfo = list != nullptr && list->getFileInfo (row, info);
    const auto folder = list != nullptr ? list->getDirectory() : juce::File();

    // A factory that returns a row has taken care of `existing`. One that returns null must have
    // left it untouched, as it is used again below.
    if (rowFactory != nullptr)
        if (auto* made = rowFactory (*this, folder, hasInfo ? &info : nullptr, row, selected, existing))
            return made;

    auto* item = dynamic_cast<FileListBoxItem*> (existing);
    // GroupListBoxItem passes the first cast because it derives from FileListBoxItem. The second
    // cast turns it down, so a folder row left by a factory is not reused as a plain file row.
    if (item == nullptr || dynamic_cast<GroupListBoxItem*> (existing) != nullptr)
    {
        delete existing;
        item = new FileListBoxItem (*this);
    }
    item->update (folder, hasInfo ? &info : nullptr, row, selected);
    return item;
}

void FileListBox_Searchable::selectedRowsChanged (int lastRowSelected)
{
    // May be -1 or a row that is unselected again later, which is why getSelectedListedFiles tests
    // it before use.
    lastSelectedRow = lastRowSelected;
    sendSelectionChangeMessage();
}

void FileListBox_Searchable::returnKeyPressed (int row)
{
    if (list != nullptr)
        sendDoubleClick (list->getFile (row));
}

// An empty file tells the listeners that the click hit no row.
void FileListBox_Searchable::backgroundClicked (const juce::MouseEvent& e) { sendClick (juce::File(), e); }

// Brings the rows in line with the list after a new listing, a search or a move to another folder.
// The steps depend on each other: the old selection is read as files, the rows are renewed, a move
// is handled, then the selection and at last the scroll position are put back.
void FileListBox_Searchable::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (list == nullptr)
        return;

    // An empty search text in the list while it is caching does not count as dropped, so nothing
    // is reported until the caching is over.
    if (searchText.isNotEmpty() && list->getSearchText().isEmpty() && !list->isCaching())
    {
        // The list dropped the search (its cache job was aborted or failed).
        searchText.clear();
        if (onNotification != nullptr)
            onNotification (NotificationReason::searchEnded);
    }

    // The list box selects rows by position: the files under them before this change, so that a
    // listing of the same folder that moved them keeps them selected.
    const auto [selectedBefore, currentBefore] = getSelectedListedFiles();

    // Must follow the reading of the selection: updateContent drops selected rows past the new
    // end, and rememberListedFiles replaces the files that the old rows stood for.
    updateContent();
    rememberListedFiles();

    // Optional because 0 is a real position and cannot mean "nothing to restore".
    std::optional<int> restoreScroll;
    const bool sameFolder = list->getDirectory() == lastFolder;
    if (!sameFolder)
    {
        const auto previous = lastFolder;
        // A file awaited in the old folder is given up, so setSelectedFile has no lasting effect
        // for an unlisted file if a change of folder is still to be reported.
        waitingFile = juce::File();
        lastFolder = list->getDirectory();
        deselectAllRows();

        // Going from /m to /m/rock pushes the view position and starts at the top. Going back up
        // to /m pops that position again. A jump to an unrelated folder such as /x empties the
        // stack, as its positions no longer lie on the way up.
        if (lastFolder.isAChildOf (previous))
        {
            scrollStack.push_back (getViewport()->getViewPositionY());
            scrollToTop();
        }
        else if (previous.isAChildOf (lastFolder) && !scrollStack.empty())
        {
            restoreScroll = scrollStack.back();
            scrollStack.pop_back();
        }
        else
        {
            scrollStack.clear();
        }
    }

    // A waiting file takes precedence over the old selection. Setting it also keeps it waiting if
    // this listing still lacks it.
    if (waitingFile != juce::File())
        setSelectedFile (waitingFile);
    else if (sameFolder && !selectedBefore.empty())
        keepSelectionOn (selectedBefore, currentBefore);

    // A listing with rows gets a current file in this way. It is held back while a file is
    // awaited, so that the first row is not reported in its place.
    if (waitingFile == juce::File() && getNumSelectedRows() == 0 && getNumRows() > 0)
        selectRow (0, true, true);

    if (restoreScroll)
        getViewport()->setViewPosition (0, *restoreScroll);
}

// Copies the files in row order. By the time a change message arrives the list already holds the
// new listing and can no longer tell which files the selected rows stood for, so this must run
// after each updateContent that follows a change of the listing.
void FileListBox_Searchable::rememberListedFiles()
{
    listedFiles.clear();
    if (list != nullptr)
        for (int i = 0; i < list->getNumFiles(); ++i)
            listedFiles.push_back (list->getFile (i));
}

// Turns the selected rows into files through the remembered listing, not through the list. The
// second value, the current file, is empty when the row selected last is no longer selected.
std::pair<std::vector<juce::File>, juce::File> FileListBox_Searchable::getSelectedListedFiles() const
{
    std::pair<std::vector<juce::File>, juce::File> selected;
    for (int i = 0; i < getNumSelectedRows(); ++i)
        if (const auto row = getSelectedRow (i); juce::isPositiveAndBelow (row, (int) listedFiles.size()))
            selected.first.push_back (listedFiles[(size_t) row]);
    if (isRowSelected (lastSelectedRow) && juce::isPositiveAndBelow (lastSelectedRow, (int) listedFiles.size()))
        selected.second = listedFiles[(size_t) lastSelectedRow];
    return selected;
}

// Selects the rows that now show `files` and makes `current` the last one selected. Both must be
// files of the old listing, while `listedFiles` must already be the new one. If a file appears
// above the selected row 1, the same file is found at row 2 and the selection follows it.
void FileListBox_Searchable::keepSelectionOn (const std::vector<juce::File>& files, const juce::File& current)
{
    // Looked up by path: a whole large folder may be selected.
    std::unordered_set<juce::String> paths;
    for (const auto& file : files)
        paths.insert (file.getFullPathName());

    juce::SparseSet<int> rows;
    int currentRow = -1;
    for (int i = 0; i < (int) listedFiles.size(); ++i)
    {
        const auto& file = listedFiles[(size_t) i];
        if (paths.count (file.getFullPathName()) == 0)
            continue;
        // Ranges leave out their end, so this adds row i alone.
        rows.addRange ({ i, i + 1 });
        if (file == current)
            currentRow = i;
    }

    if (rows.isEmpty())
    {
        // None of them is listed any more: whatever rows stay selected are what the listeners act on.
        if (getNumSelectedRows() > 0)
            selectedRowsChanged (getLastRowSelected());
        return;
    }

    // Nothing has moved, so no message is sent and a plain refresh does not make listeners load
    // the same file again.
    if (rows == getSelectedRows() && (currentRow < 0 || currentRow == lastSelectedRow))
        return;

    // The current file is gone but others are still listed, so there is no row to put last.
    if (currentRow < 0)
    {
        setSelectedRows (rows, juce::sendNotification);
        return;
    }

    // The current row is selected last, so that it stays the current file and the anchor of a range.
    rows.removeRange ({ currentRow, currentRow + 1 });
    // Set quietly, so that listeners hear of one change and not two. The current row was taken out
    // because selectRow does nothing for a row already selected. With rows 2 and 4 found and 2
    // current, this selects 4 without a message and the next line adds 2 with one.
    setSelectedRows (rows, juce::dontSendNotification);
    selectRow (currentRow, true, false);
}

//==============================================================================
FileListBoxItem::FileListBoxItem (FileListBox_Searchable& ownerList)
    : owner (ownerList)
{
}

juce::String FileListBoxItem::formatDate (juce::Time time) { return time.formatted ("%d %b '%y %H:%M"); }

// Runs at each refresh of the row and repaints only when something shown has changed. With no info
// the file and both texts become empty, so a reused row does not keep showing its former file.
void FileListBoxItem::update (const juce::File& root, const DirectoryList_Searchable::FileInfo* info, int newIndex,
                              bool selected)
{
    if (selected != highlighted || newIndex != index)
    {
        highlighted = selected;
        index = newIndex;
        repaint();
    }

    juce::File newFile;
    juce::String newSize, newDate;
    if (info != nullptr)
    {
        newFile = root.getChildFile (info->filename);
        newSize = juce::File::descriptionOfSizeInBytes (info->fileSize);
        newDate = formatDate (info->modificationTime);
    }

    if (newFile != file || newSize != sizeText || newDate != dateText)
    {
        file = newFile;
        sizeText = newSize;
        dateText = newDate;
        folder = info != nullptr && info->isDirectory;
        repaint();
    }
}

void FileListBoxItem::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    if (auto* app = dynamic_cast<AppLookAndFeel*> (&lf))
        app->drawFileListRow (g, getWidth(), getHeight(), file, file.getFileName(), nullptr, sizeText, dateText, folder,
                              highlighted, index, owner);
    else
        lf.drawFileBrowserRow (g, getWidth(), getHeight(), file, file.getFileName(), nullptr, sizeText, dateText,
                               folder, highlighted, index, owner);
}

namespace BrowserRowsDetail
{
// Shared by the row kinds. A right click on a row that is already selected leaves the selection
// alone, so it applies to all selected files; on another row it selects that row.
void rowMouseDown (FileListBox_Searchable& owner, int index, const juce::File& file, const juce::MouseEvent& e)
{
    // `true` treats the press like a release, so a plain click on one of several selected rows
    // selects it alone at once.
    if (!e.mods.isRightButtonDown())
        owner.selectRowsBasedOnModifierKeys (index, e.mods, true);
    else if (!owner.isRowSelected (index))
        owner.selectRow (index);

    // Sent after the selection is set, so that a handler of the click finds the row selected.
    owner.sendClick (file, e);
}

void paintBottomLine (juce::Component& row, juce::Graphics& g)
{
    g.setColour (ThemeColours::find (row, ThemeColours::surface1));
    g.fillRect (0, row.getHeight() - 1, row.getWidth(), 1);
}
} // namespace BrowserRowsDetail

void FileListBoxItem::mouseDown (const juce::MouseEvent& e) { BrowserRowsDetail::rowMouseDown (owner, index, file, e); }

void FileListBoxItem::mouseDoubleClick (const juce::MouseEvent&) { owner.sendDoubleClick (file); }

//==============================================================================
void GroupListBoxItem::update (const juce::File& root, const DirectoryList_Searchable::FileInfo* info, int newIndex,
                               bool selected)
{
    FileListBoxItem::update (root, info, newIndex, selected);
}

void GroupListBoxItem::paint (juce::Graphics& g)
{
    // Follows whatever background is drawn, as the text colour is derived from it by contrast
    // further down.
    auto reference = ThemeColours::find (*this, ThemeColours::surface1);
    const auto highlight = owner.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId);
    if (highlighted)
    {
        g.fillAll (highlight);
        reference = highlight;
    }
    else if (hover)
    {
        g.fillAll (highlight.withAlpha (0.5f));
        reference = highlight;
    }

    if (!highlighted)
        BrowserRowsDetail::paintBottomLine (*this, g);

    int textX = 0;
    if (auto* image = getLookAndFeel().getDefaultFolderImage())
    {
        // The icon gets a column of 28 pixels starting at 2 and is only ever shrunk, so a small
        // image keeps its size.
        image->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, 28.0f, (float) getHeight() - 4.0f),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // The text starts 8 pixels after the icon column, which ends at 30, or at the right edge
        // in a narrower row. Without an image it starts at 0.
        textX = juce::jmin (getWidth(), 38);
    }

    g.setColour (reference.contrasting (1.0f).withAlpha (0.8f));
    g.setFont (18.0f);
    // In a row 300 pixels wide the text gets 262. In one only 30 wide it starts at 30, and the
    // lower limit of 5 keeps its width from reaching zero.
    g.drawFittedText (file.getFileName(), textX, 0, juce::jmax (5, getWidth() - textX), getHeight(),
                      juce::Justification::centredLeft, 1);
}

void GroupListBoxItem::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void GroupListBoxItem::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

//==============================================================================
PlaylistListBoxItem::PlaylistListBoxItem (FileListBox_Searchable& ownerList, PlaylistsDataModel* model)
    : header (std::make_unique<PlaylistHeader> (false))
    , owner (ownerList)
    , playlists (model)
{
    header->setMargin (4);
    header->setBaseColour (ThemeColours::findCurrent (ThemeColours::surface2));
    // The row paints highlight and hover itself, beneath this child, so the card must let them
    // show through.
    header->setBackgroundColour (juce::Colours::transparentBlack);
    // Clicks on the card have to reach the row, which does the selecting. The card would swallow
    // them otherwise.
    header->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*header);
}

// Defined where PlaylistHeader is a complete type, which its unique_ptr needs in order to delete
// it.
PlaylistListBoxItem::~PlaylistListBoxItem() = default;

void PlaylistListBoxItem::update (const juce::File& root, const DirectoryList_Searchable::FileInfo* info, int newIndex,
                                  bool isSelected)
{
    if (isSelected != selected || newIndex != index)
    {
        selected = isSelected;
        index = newIndex;
        repaint();
    }

    // Without info the card keeps its last playlist. The row factory below does not let this
    // happen, as it makes a folder row in that case.
    if (info == nullptr)
        return;

    const auto newFile = root.getChildFile (info->filename);
    // Asked for at every refresh, even for the same file, so that the card shows the playlist the
    // model has now. It is null without a model or when none could be had, and the header is given
    // that null as well.
    playlist = playlists != nullptr ? playlists->getOrLoadPlaylist (newFile) : nullptr;
    name = playlist != nullptr ? playlist->getName() : juce::String ("<bad playlist>");
    header->setPlaylist (playlist);

    if (newFile != file)
    {
        file = newFile;
        folder = info->isDirectory;
        repaint();
    }
}

void PlaylistListBoxItem::paint (juce::Graphics& g)
{
    const auto highlight = owner.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId);
    if (selected)
        g.fillAll (highlight);
    else if (hover)
        g.fillAll (highlight.withAlpha (0.5f));

    if (!selected)
        BrowserRowsDetail::paintBottomLine (*this, g);
}

void PlaylistListBoxItem::resized() { header->setBounds (getLocalBounds()); }

void PlaylistListBoxItem::mouseDown (const juce::MouseEvent& e)
{
    BrowserRowsDetail::rowMouseDown (owner, index, file, e);
}

void PlaylistListBoxItem::mouseDoubleClick (const juce::MouseEvent&) { owner.sendDoubleClick (file); }

void PlaylistListBoxItem::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PlaylistListBoxItem::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

// The returned function keeps the bare pointer, so the model must outlive each list box that uses
// it. A null model is accepted, and the playlists are then named as bad.
FileListBox_Searchable::RowFactory makePlaylistBrowserRow (PlaylistsDataModel* playlists)
{
    return [playlists] (FileListBox_Searchable& listBox, const juce::File& root,
                        const DirectoryList_Searchable::FileInfo* info, int row, bool selected,
                        juce::Component* existing) -> juce::Component*
    {
        // A row without info counts as a folder, so the model is never asked to load a playlist
        // for it.
        const bool isFolder = info == nullptr || info->isDirectory;
        if (isFolder)
        {
            auto* item = dynamic_cast<GroupListBoxItem*> (existing);
            if (item == nullptr)
            {
                // A row of the other kind cannot be reused, and deleting it is this function's
                // duty once it returns a row of its own. Deleting null does nothing.
                delete existing;
                item = new GroupListBoxItem (listBox);
            }
            item->update (root, info, row, selected);
            return item;
        }

        auto* item = dynamic_cast<PlaylistListBoxItem*> (existing);
        if (item == nullptr)
        {
            delete existing;
            item = new PlaylistListBoxItem (listBox, playlists);
        }
        item->update (root, info, row, selected);
        return item;
    };
}

//==============================================================================
namespace SearchableBrowserDetail
{
// Prefers the pool given. The result is null when there is no application context either.
ProgressMonitoredThreadPool* applicationPool (ProgressMonitoredThreadPool* given)
{
    if (given != nullptr)
        return given;
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}
} // namespace SearchableBrowserDetail

FileBrowserComponent_Searchable::FileBrowserComponent_Searchable (int browserFlags, const std::string& initialFolder,
                                                                  const std::regex& pattern,
                                                                  juce::FilePreviewComponent* previewComp,
                                                                  ProgressMonitoredThreadPool* pool)
    : ProgressMonitorSite ("Scanning directory", "Scanning directories", this,
                           SearchableBrowserDetail::applicationPool (pool))
    , flags (browserFlags)
    , preview (previewComp)
{
    juce::Logger::writeToLog ("FileBrowserComponent_searchable initialDir=" + juce::String (initialFolder));

    juce::String initialName;
    const juce::File initial = juce::File::isAbsolutePath (initialFolder) ? juce::File (initialFolder) : juce::File();
    // There are three cases. An empty, relative or missing path starts in the working directory. A
    // folder becomes the root. A file such as /m/a.lvpl is chosen at once, with /m as root and
    // "a.lvpl" in the name field.
    if (initialFolder.empty() || !initial.exists())
        currentRoot = juce::File::getCurrentWorkingDirectory();
    else if (initial.isDirectory())
        currentRoot = initial;
    else
    {
        chosenFiles.add (initial);
        currentRoot = initial.getParentDirectory();
        initialName = initial.getFileName();
    }

    fileList = std::make_shared<DirectoryList_Searchable> (currentRoot, pattern, pool);

    listBox = std::make_unique<FileListBox_Searchable> (fileList);
    listBox->setOutlineThickness (1);
    listBox->setMultipleSelectionEnabled ((flags & canSelectMultipleItems) != 0);
    addAndMakeVisible (*listBox);
    listBox->addListener (this);

    addAndMakeVisible (pathBox);
    pathBox.setEditableText (true);
    resetRecentPaths();
    // Set after the box has been filled. From here on a picked entry or a typed path changes the
    // root.
    pathBox.onChange = [this] { updateSelectedPath(); };

    filenameBox.setMultiLine (false);
    filenameBox.setSelectAllWhenFocused (true);
    filenameBox.setText (initialName, false);
    // With multiple selection the field shows several names joined by commas, which could not be
    // read back as one name.
    filenameBox.setReadOnly ((flags & (filenameBoxIsReadOnly | canSelectMultipleItems)) != 0);
    addAndMakeVisible (filenameBox);
    fileLabel.attachToComponent (&filenameBox, true);
    addAndMakeVisible (fileLabel);
    if ((flags & hideFilenameBox) != 0)
    {
        filenameBox.setVisible (false);
        fileLabel.setVisible (false);
    }

    goUpButton.reset (getLookAndFeel().createFileBrowserGoUpButton());
    addAndMakeVisible (*goUpButton);
    goUpButton->onClick = [this] { goUp(); };
    goUpButton->setTooltip ("Go up to parent directory");

    if (preview != nullptr)
        addAndMakeVisible (*preview);

    applyColours();
    // The root is the same as before, so no listener is called and no path is added. The call
    // loads the list, fills in the path text and sets the state of the go-up button.
    setRoot (currentRoot);
}

FileBrowserComponent_Searchable::~FileBrowserComponent_Searchable()
{
    // Unregistered first, so that nothing the list box does while it is destroyed calls back into
    // this object.
    listBox->removeListener (this);
    listBox.reset();
    fileList.reset();
    masterReference.clear();
}

// The one way to change the folder: it feeds the list, the path box, the go-up button and the
// listeners. It may be called with the present root to bring them in line again, in which case the
// listeners hear nothing.
void FileBrowserComponent_Searchable::setRoot (const juce::File& newRoot)
{
    // Compared before `currentRoot` is overwritten below.
    const bool changed = newRoot != currentRoot;
    if (changed)
    {
        const auto path = newRoot.getFullPathName().isEmpty() ? juce::String ("/") : newRoot.getFullPathName();
        juce::StringArray names, paths;
        getRoots (names, paths);
        if (!paths.contains (path, true))
        {
            bool present = false;
            for (int i = 0; i < pathBox.getNumItems(); ++i)
                present = present || pathBox.getItemText (i).equalsIgnoreCase (path);
            // The id has to lie past those of the fixed entries. Without mounts getRoots gives 6
            // entries, one of them a separator, so the box has 5 items with ids up to 6 and the
            // new one gets 7. updateSelectedPath then finds index 6 outside the 6 paths and reads
            // the item's text as a path.
            if (!present)
                pathBox.addItem (path, pathBox.getNumItems() + 2);
        }
    }

    currentRoot = newRoot;
    fileList->setDirectory (currentRoot);
    // Silent, because a notification would run updateSelectedPath and set the root a second time.
    pathBox.setText (currentRoot.getFullPathName().isEmpty() ? juce::String ("/") : currentRoot.getFullPathName(),
                     juce::dontSendNotification);
    goUpButton->setEnabled (currentRoot != fileList->getTopDirectory());

    if (changed)
    {
        // Listeners come last, when the browser is fully in the new folder, and one of them may
        // delete it.
        juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.browserRootChanged (newRoot); });
    }
}

void FileBrowserComponent_Searchable::goUp() { setRoot (currentRoot.getParentDirectory()); }

void FileBrowserComponent_Searchable::refresh() { fileList->refresh(); }

// A cache run in progress is left to finish instead of being started over.
void FileBrowserComponent_Searchable::refreshCache()
{
    if (!fileList->isCaching())
        fileList->refreshCache();
}

// Fills two arrays in step: an entry's label and its path share one index. The rest of the code
// relies on that and on the order, as the item ids of the path box are made from it.
void FileBrowserComponent_Searchable::getRoots (juce::StringArray& names, juce::StringArray& paths)
{
    names.add ("/");
    paths.add ("/");

    // Mounted media: removable drives and other mounts under the usual mount folders.
    std::ifstream mounts ("/proc/self/mounts");
    // Files under /proc report a size of 0, so this one is read up to its end instead of by its
    // size. If it cannot be opened the table is empty and no mounts are listed.
    const std::string table { std::istreambuf_iterator<char> (mounts), std::istreambuf_iterator<char>() };
    for (const auto& point : getMediaMountPoints (juce::String::fromUTF8 (table.data(), (int) table.size())))
        if (!paths.contains (point))
        {
            // A drive at /media/usb is labelled "/media/usb [usb]". Such a label is not a path, so
            // it has to be resolved by its index.
            names.add (point + " [" + juce::File (point).getFileName() + "]");
            paths.add (point);
        }

    // An empty pair stands for a separator and keeps both arrays at the same length.
    names.add ({});
    paths.add ({});

    const std::pair<const char*, juce::File::SpecialLocationType> places[] = {
        { "Documents", juce::File::userDocumentsDirectory },
        { "Music", juce::File::userMusicDirectory },
        { "Pictures", juce::File::userPicturesDirectory },
        { "Desktop", juce::File::userDesktopDirectory },
    };
    for (const auto& [name, location] : places)
    {
        names.add (name);
        paths.add (juce::File::getSpecialLocation (location).getFullPathName());
    }
}

// Picks the removable and other mounts out of a mounts table, where each line starts with the
// device and then the mount point. Later fields are not read.
juce::StringArray FileBrowserComponent_Searchable::getMediaMountPoints (const juce::String& mountsTable)
{
    juce::StringArray points;
    for (const auto& line : juce::StringArray::fromLines (mountsTable))
    {
        std::istringstream fields (line.toStdString());
        std::string device, written;
        // Skips a line without two fields, such as an empty one at the end.
        if (!(fields >> device >> written))
            continue;

        // The table writes a space, tab, line end or backslash in a path as a three-digit octal escape.
        std::string path;
        for (size_t i = 0; i < written.size(); ++i)
        {
            // Tests the length too, so that an escape cut off at the end of the path is copied as
            // it stands and not read past the end.
            const auto isOctal = [&] (size_t k)
            { return k < written.size() && written[k] >= '0' && written[k] <= '7'; };
            // For the digits 040 this gives 0, plus 4 shifted left by 3, plus 0, which is 32, a
            // space. "/media/My\040Disk" thus becomes "/media/My Disk".
            if (written[i] == '\\' && isOctal (i + 1) && isOctal (i + 2) && isOctal (i + 3))
            {
                path.push_back (
                    (char) (((written[i + 1] - '0') << 6) | ((written[i + 2] - '0') << 3) | (written[i + 3] - '0')));
                // Together with the loop's own step this passes over the backslash and its three
                // digits.
                i += 3;
            }
            else
            {
                path.push_back (written[i]);
            }
        }

        // Converted only after the escapes are resolved, as these stand for single bytes and not
        // for characters.
        const auto point = juce::String::fromUTF8 (path.data(), (int) path.size());
        // The closing slash in each prefix leaves out the mount folders themselves and lets
        // through what lies below them. A point that is mounted twice is listed once.
        if (point.startsWith ("/media/") || point.startsWith ("/mnt/") || point.startsWith ("/run/media/"))
            points.addIfNotAlreadyThere (point);
    }
    return points;
}

// Rebuilds the path box from the fixed entries, which drops the paths that setRoot has added.
void FileBrowserComponent_Searchable::resetRecentPaths()
{
    pathBox.clear (juce::dontSendNotification);
    juce::StringArray names, paths;
    getRoots (names, paths);
    for (int i = 0; i < names.size(); ++i)
    {
        // Ids start at 1 because a combo box uses 0 for "nothing selected". Separators use up a
        // number too, so id minus 1 is the index in getRoots' arrays.
        if (names[i].isNotEmpty())
            pathBox.addItem (names[i], i + 1);
        else
            pathBox.addSeparator();
    }
    pathBox.addSeparator();
}

// Goes to the entry picked or the path typed in the path box. A fixed entry is resolved by its id,
// anything else by its text.
void FileBrowserComponent_Searchable::updateSelectedPath()
{
    // Accepts a path pasted with quotes around it.
    const auto text = pathBox.getText().trim().unquoted();
    if (text.isEmpty())
        return;

    juce::StringArray names, paths;
    getRoots (names, paths);
    // Text that matches no item has id 0 and so index -1, which fails the test below and is
    // treated as a typed path.
    const auto index = pathBox.getSelectedId() - 1;
    if (juce::isPositiveAndBelow (index, paths.size()) && paths[index].isNotEmpty())
    {
        setRoot (juce::File (paths[index]));
        return;
    }

    if (!juce::File::isAbsolutePath (text))
        return;

    // Climbs to the nearest existing folder: a typed /m/rock/a.lvpl opens /m/rock, and if that is
    // missing too, /m.
    for (auto folder = juce::File (text);; folder = folder.getParentDirectory())
    {
        if (folder.isDirectory())
        {
            setRoot (folder);
            return;
        }
        // The root folder is its own parent, which ends the climb.
        if (folder.getParentDirectory() == folder)
            return;
    }
}

// In save mode the count is 1 even when no file is chosen, and getSelectedFile (0) is empty then.
int FileBrowserComponent_Searchable::getNumSelectedFiles() const noexcept
{
    if (chosenFiles.isEmpty())
        return (flags & saveMode) != 0 ? 1 : 0;
    return chosenFiles.size();
}

juce::File FileBrowserComponent_Searchable::getSelectedFile (int index) const
{
    return juce::isPositiveAndBelow (index, chosenFiles.size()) ? chosenFiles[index] : juce::File();
}

// Gives the file selected last, as long as its row is still selected, and otherwise the first
// chosen one, which may be the initial file that was never selected in the list.
juce::File FileBrowserComponent_Searchable::getCurrentFile() const
{
    const auto row = listBox->getLastSelectedRow();
    if (row >= 0 && listBox->isRowSelected (row))
        return fileList->getFile (row);
    return getSelectedFile (0);
}

// Reads the rows themselves, so unlike getCurrentFile it is not influenced by the chosen files,
// and it takes the topmost of several selected rows.
juce::File FileBrowserComponent_Searchable::getHighlightedFile() const { return listBox->getSelectedFile (0); }

void FileBrowserComponent_Searchable::deselectAllFiles() { listBox->deselectAllFiles(); }

void FileBrowserComponent_Searchable::addListener (juce::FileBrowserListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void FileBrowserComponent_Searchable::removeListener (juce::FileBrowserListener* listener)
{
    listeners.remove (listener);
}

void FileBrowserComponent_Searchable::setRowHeight (int pixels) { listBox->setRowHeight (pixels); }

void FileBrowserComponent_Searchable::setScrollStep (int pixels)
{
    listBox->getViewport()->setSingleStepSizes (0, pixels);
}

void FileBrowserComponent_Searchable::setRowComponentFactory (FileListBox_Searchable::RowFactory factory)
{
    listBox->setRowComponentFactory (std::move (factory));
}

// Swaps in another list, which must not be null. The list box gets it before setRoot runs, so that
// both work on the same list from then on.
void FileBrowserComponent_Searchable::showDirectoryList (std::shared_ptr<DirectoryList_Searchable> list, int row,
                                                         juce::Point<int> scrollPosition)
{
    fileList = std::move (list);
    listBox->setDirectoryList (fileList);
    setRoot (fileList->getDirectory());
    if (row >= 0)
        listBox->selectRow (row, false, false);
    // Set after the row is selected, since selecting it may scroll the view.
    listBox->getViewport()->setViewPosition (scrollPosition);
}

// The state must hold a list. setRoot follows to bring the path box and the go-up button to that
// list's folder, and tells the listeners if it differs from the present root.
void FileBrowserComponent_Searchable::restoreViewState (const FileListViewState& state)
{
    fileList = state.list;
    listBox->restoreViewState (state);
    setRoot (fileList->getDirectory());
}

void FileBrowserComponent_Searchable::setTopDirectory (const juce::File& folder) { fileList->setTopDirectory (folder); }

void FileBrowserComponent_Searchable::resized()
{
    if (auto* app = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        app->layoutFileBrowserComponents (*this, listBox.get(), preview, &pathBox, &filenameBox, goUpButton.get());
    else
    {
        auto area = getLocalBounds();
        auto top = area.removeFromTop (22);
        // At a width of 600 the button lies at 575 to 600 and the path box at 0 to 571, leaving a
        // gap of 4. The list starts at 26, below the top strip of 22 and another gap of 4.
        goUpButton->setBounds (top.removeFromRight (25));
        pathBox.setBounds (top.withTrimmedRight (4));
        listBox->setBounds (area.withTrimmedTop (4));
    }

    if (gauge != nullptr)
    {
        overlay.setBounds (getLocalBounds());
        // A browser 300 wide gets a gauge of 260 and one of 400 or more gets 360. Below 40 the
        // difference turns negative and is held at 0.
        const int width = juce::jmax (0, getWidth() < 400 ? getWidth() - 40 : 360);
        const int height = juce::jmax (0, juce::jmin (getHeight(), 30));
        gauge->setBounds (getLocalBounds().withSizeKeepingCentre (width, height));
    }

    setScrollStep (15);
}

void FileBrowserComponent_Searchable::lookAndFeelChanged() { applyColours(); }

void FileBrowserComponent_Searchable::applyColours()
{
    pathBox.setColour (juce::ComboBox::backgroundColourId,
                       findColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId));
    pathBox.setColour (juce::ComboBox::textColourId, findColour (juce::FileBrowserComponent::currentPathBoxTextColourId));
    pathBox.setColour (juce::ComboBox::arrowColourId,
                       findColour (juce::FileBrowserComponent::currentPathBoxArrowColourId));
    filenameBox.setColour (juce::TextEditor::backgroundColourId,
                           findColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId));
    // Text already in the field keeps the colour it was entered with, so the existing text is
    // recoloured as well.
    filenameBox.applyColourToAllText (findColour (juce::FileBrowserComponent::filenameBoxTextColourId));
}

bool FileBrowserComponent_Searchable::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'H' || key.getKeyCode() == 'h'))
    {
        refresh();
        return true;
    }
    return false;
}

// The pool may be the application's and run other work too, so scans are told apart by a part of
// their name. Whoever renames those tasks has to change this test as well, or their gauge will not
// appear.
bool FileBrowserComponent_Searchable::isScanTask (const ProgressMonitorTask& task)
{
    const auto& name = task.getName();
    return name.find ("Scanning directory") != std::string::npos || name.find ("dir cache") != std::string::npos;
}

void FileBrowserComponent_Searchable::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (!isSiteEnabled() || task == nullptr || !isScanTask (*task))
        return;

    attachGauge (std::make_shared<ProgressGaugeGuiAttachment> (juce::String (title), task, true, false));
}

void FileBrowserComponent_Searchable::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    // Only the gauge's own scan takes it away: the scan of a folder left is dropped from the pool
    // after the scan of the new folder, started from its completion, has put up its gauge.
    if (task != nullptr && gauge != nullptr && gauge->getTask() == task)
        detachGauge (gauge);
}

void FileBrowserComponent_Searchable::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    addAndMakeVisible (overlay);
    overlay.setBounds (getLocalBounds());
    ProgressMonitorSite::attachGauge (newGauge);
    if (gauge != nullptr)
        gauge->setIndeterminate (true);
    // The layout places the gauge only while there is one, so it has to run again now.
    resized();
}

void FileBrowserComponent_Searchable::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    ProgressMonitorSite::detachGauge (oldGauge);
    removeChildComponent (&overlay);
    overlay.setVisible (false);
}

// The preview is updated first, so it already shows the current file when the listeners are
// called.
void FileBrowserComponent_Searchable::sendListenerChangeMessage()
{
    if (auto* filePreview = preview)
        filePreview->selectedFileChanged (getCurrentFile());

    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [] (juce::FileBrowserListener& l) { l.selectionChanged(); });
}

// Replaces the chosen files by the rows selected in the list and writes their names, relative to
// the root, into the name field, such as "a.lvpl, b.lvpl" for two.
void FileBrowserComponent_Searchable::selectionChanged()
{
    juce::StringArray names;
    bool first = true;
    for (int i = 0; i < listBox->getNumSelectedFiles(); ++i)
    {
        const auto file = listBox->getSelectedFile (i);
        if (first)
            chosenFiles.clear();
        first = false;
        chosenFiles.add (file);
        names.add (file.getRelativePathFrom (currentRoot));
    }

    // With nothing selected the chosen files are emptied but the field keeps its text, so a typed
    // name is not lost when the selection goes.
    if (!names.isEmpty())
        filenameBox.setText (names.joinIntoString (", "), false);
    else
        chosenFiles.clear();

    sendListenerChangeMessage();
}

void FileBrowserComponent_Searchable::fileClicked (const juce::File& file, const juce::MouseEvent& e)
{
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileClicked (file, e); });
}

void FileBrowserComponent_Searchable::fileDoubleClicked (const juce::File& file)
{
    juce::Component::BailOutChecker checker (this);
    // A file is the listeners' business. Folders are handled below and normally opened here
    // without a double-click being passed on.
    if (!file.isDirectory())
    {
        listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileDoubleClicked (file); });
        return;
    }

    // A folder with this extension is treated as a song: for /m/Blue.lvsong the listeners get the
    // file Blue.song inside it. If that is not there, the folder is opened like any other.
    if (file.hasFileExtension (".lvsong"))
    {
        const auto song = SongFolderRules::getChildByName (file, file.getFileNameWithoutExtension() + ".song");
        if (song.existsAsFile())
        {
            listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileDoubleClicked (song); });
            return;
        }
    }

    setRoot (file);
    // Where folders can be chosen the field may hold the name of the folder just entered, so it is
    // cleared unless the flag forbids it.
    if ((flags & canSelectDirectories) != 0 && (flags & doNotClearFileNameOnRootChange) == 0)
        filenameBox.setText ({}, true);
}
