#pragma once

#include "ui/library/SearchableFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PlaylistsDataModel;
class ProgressMonitoredThreadPool;

/** The modal chooser of a playlist file: the searchable file browser on one folder, listing its
    sub-folders and its playlists (".lvpl", written in small letters), each playlist shown as its
    header card, with "Ok" and "Cancel". A click or the arrow keys select a playlist, a double-click
    or Return chooses it.
    Message thread only.
*/
class PlaylistSelectDialog : public juce::Component, private juce::FileBrowserListener
{
public:
    using Callback = std::function<void (int result, const juce::File& chosen)>;

    /** The pool runs the folder searches (the application's when none is given). */
    PlaylistSelectDialog (PlaylistsDataModel& model, const juce::File& folder, ProgressMonitoredThreadPool* pool = nullptr);
    ~PlaylistSelectDialog() override;

    /** Shows the chooser over the main window and returns at once; `onClose` gets 1 and the playlist
        highlighted for "Ok" (an empty file when none is, or a folder is), 0 for "Cancel" or closing.
    */
    static juce::Component* show (PlaylistsDataModel& model, const juce::String& title, const juce::File& folder,
                                  Callback onClose);

    const juce::File& getSelectedFile() const noexcept { return selected; }
    FileBrowserComponent_Searchable& getBrowser() noexcept { return *browser; }
    DirectoryList_Searchable& getDirectoryList() noexcept { return *list; }

    void resized() override { browser->setBounds (getLocalBounds()); }

private:
    void selectionChanged() override;
    void fileClicked (const juce::File& file, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File& file) override;
    void browserRootChanged (const juce::File&) override {}

    juce::File selected;
    std::shared_ptr<DirectoryList_Searchable> list;
    std::unique_ptr<FileBrowserComponent_Searchable> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistSelectDialog)
};
