/*
 * Lets the user pick one playlist file from a searchable browser inside a modal dialog. Selection
 * changes, clicks and double clicks all write the same remembered file, and the closing callback
 * reads it through getSelectedFile. show returns at once; the result and the file reach the caller
 * later.
 */
#include "ui/library/PlaylistSelectDialog.h"

#include "document/AppContext.h"
#include "library/PlaylistsDataModel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace PlaylistSelectDetail
{
constexpr int rowHeight = 60;

/** Playlist files by their whole extension, in small letters as they are written. */
std::regex playlistFileRegex() { return std::regex ("\\.(?:lvpl)", std::regex::ECMAScript); }
} // namespace PlaylistSelectDetail

PlaylistSelectDialog::PlaylistSelectDialog (PlaylistsDataModel& model, const juce::File& folder,
                                            ProgressMonitoredThreadPool* pool)
{
    using Browser = FileBrowserComponent_Searchable;

    list = std::make_shared<DirectoryList_Searchable> (folder, PlaylistSelectDetail::playlistFileRegex(), pool);
    browser = std::make_unique<Browser> (Browser::openMode | Browser::canSelectFiles | Browser::filenameBoxIsReadOnly
                                             | Browser::hideFilenameBox,
                                         folder.getFullPathName().toStdString(), PlaylistSelectDetail::playlistFileRegex(),
                                         nullptr, pool);
    browser->setRowHeight (PlaylistSelectDetail::rowHeight);
    browser->setRowComponentFactory (makePlaylistBrowserRow (&model));
    browser->showDirectoryList (list, -1, {});
    browser->addListener (this);
    addAndMakeVisible (*browser);
}

PlaylistSelectDialog::~PlaylistSelectDialog()
{
    // The body of the destructor runs before the members are destroyed, so the browser is still
    // there to be left.
    browser->removeListener (this);
}

void PlaylistSelectDialog::selectionChanged()
{
    // What "Ok" takes is the row the user sees highlighted, however it was reached.
    const auto file = browser != nullptr ? browser->getCurrentFile() : juce::File();
    // A highlighted folder, or no row at all, clears an earlier choice, so "Ok" cannot return a
    // file that is no longer highlighted.
    selected = file.existsAsFile() ? file : juce::File();
}

void PlaylistSelectDialog::fileClicked (const juce::File& file, const juce::MouseEvent&)
{
    // A folder is entered, not chosen: "Ok" after clicking one gives no playlist.
    selected = file.existsAsFile() ? file : juce::File();
}

void PlaylistSelectDialog::fileDoubleClicked (const juce::File& file)
{
    // The file has to be stored before the click, since pressing the first button closes the
    // dialog and the callback then reads it. Outside such a panel the file is only remembered.
    selected = file;
    if (auto* body = findParentComponentOfClass<DialogPanelWithOkClose>())
        body->getFirstButton().triggerClick();
}

juce::Component* PlaylistSelectDialog::show (PlaylistsDataModel& model, const juce::String& title,
                                             const juce::File& folder, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto chooser = std::make_unique<PlaylistSelectDialog> (model, folder);
    chooser->setSize (400, 500);
    // Taken while the chooser is still at hand; the next statement gives it away to the panel.
    juce::Component::SafePointer<PlaylistSelectDialog> content (chooser.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (chooser), 10, ThemeColours::surface1, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);

    auto* context = AppContext::getInstance();
    return DialogPanelWithOkClose::showModal (std::move (body), title,
                                              context != nullptr ? context->getMainWindowComponent() : nullptr,
                                              [content, onClose = std::move (onClose)] (int result)
                                              {
                                                  // The callback is called even if the chooser has
                                                  // gone, then with an empty file. The same empty file
                                                  // comes with "Ok" when nothing was chosen, so
                                                  // callers must test the file as well as the result.
                                                  if (onClose != nullptr)
                                                      onClose (result, content != nullptr ? content->getSelectedFile()
                                                                                          : juce::File());
                                              });
}
