#pragma once

#include "library/PlaylistsDataModel.h"
#include "ui/library/PlaylistHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The modal chooser of a playlist file: the playlists (".lvpl", written in small letters) of one
    folder, each shown as its header card, with "Ok" and "Cancel". A click selects a playlist, a
    double-click chooses it. Message thread only.
*/
class PlaylistSelectDialog : public juce::Component, private juce::ListBoxModel
{
public:
    using Callback = std::function<void (int result, const juce::File& chosen)>;

    PlaylistSelectDialog (PlaylistsDataModel& model, const juce::File& folder);
    ~PlaylistSelectDialog() override;

    /** Shows the chooser over the main window and returns at once; `onClose` gets 1 and the playlist
        clicked last for "Ok" (an empty file when none was clicked), 0 for "Cancel" or closing.
    */
    static juce::Component* show (PlaylistsDataModel& model, const juce::String& title, const juce::File& folder,
                                  Callback onClose);

    const juce::File& getSelectedFile() const noexcept { return selected; }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    juce::ListBox& getList() noexcept { return list; }

    void resized() override { list.setBounds (getLocalBounds()); }

private:
    int getNumRows() override { return files.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    PlaylistsDataModel& model;
    juce::Array<juce::File> files;
    juce::File selected;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistSelectDialog)
};
