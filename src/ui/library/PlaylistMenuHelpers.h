#pragma once

#include "library/PlaylistAdditionJob.h"
#include "library/PlaylistsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Leaves out of typed or pasted text the characters a file name cannot hold: "#@:<>*^|?\/ */
class FileNameTextFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
    {
        return newInput.removeCharacters (removed);
    }

    static constexpr const char* removed = "\"#@:<>*^|?\\/";
};

/** The name and description of a playlist, edited in a small modal dialog: a single-line name box
    (filtered by FileNameTextFilter) and, unless only the name is asked for, a word-wrapped
    description box. Return presses "Ok", Escape "Cancel".
*/
class PlaylistPropertiesDialog : public juce::Component
{
public:
    PlaylistPropertiesDialog (const juce::String& name, const juce::String& description, bool nameOnly);

    juce::TextEditor& getNameBox() noexcept { return nameBox; }
    juce::TextEditor& getDescriptionBox() noexcept { return descriptionBox; }

private:
    juce::Label nameLabel { {}, TRANS ("Name:") }, descriptionLabel { {}, TRANS ("Description:") };
    juce::TextEditor nameBox, descriptionBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPropertiesDialog)
};

/** What the playlist panel's menus do with files and playlists. Message thread only. */
namespace PlaylistMenuHelpers
{
using PropertiesCallback = std::function<void (int result, const juce::String& name, const juce::String& description)>;

/** Shows the properties dialog over the main window and returns at once; `onClose` gets 1 for "Ok"
    (0 for "Cancel", Escape or closing) and the texts of both boxes. Returns the dialog's window.
*/
juce::Component* showPlaylistPropertiesDialog (const juce::String& title, const juce::String& name,
                                               const juce::String& description, PropertiesCallback onClose,
                                               bool nameOnly);

/** Adds one file or folder to the end of a playlist and saves it. A ".song" file goes in as it is;
    an audio file or a video as the song that belongs to it, made and saved first when it has none;
    with `asStems` a folder of stems as one song over its stems. Any other folder stands for every
    song, audio and video file below it (only the ".song" files with `songsTab`): those are added by
    a job on the job pool (see addFilesToPlaylist). Missing files, files of other kinds and folders
    without stems are skipped. True when a row was added or a folder's addition started.
*/
bool addFileToPlaylist (const juce::File& file, const std::shared_ptr<Playlist>& playlist, bool asStems = false,
                        bool songsTab = false);

/** Adds files in their order, as addFileToPlaylist does. When a folder is among them (and they are
    not taken as stems) the whole list is added by a job on the job pool, whose gauge shows how far
    it is and whose stop button ends it: the task is returned and `onFinished` hears on the message
    thread how many rows were added and whether it was stopped. Otherwise the files are added here,
    `onFinished` is called before this returns and the task is empty.
*/
std::shared_ptr<ProgressMonitorTask> addFilesToPlaylist (const std::vector<juce::File>& files,
                                                         const std::shared_ptr<Playlist>& playlist,
                                                         bool asStems = false, bool songsTab = false,
                                                         PlaylistAdditionJob::Completion onFinished = {});

/** Asks "Add to Playlist" before folders are added: true without asking when no file is a folder. */
bool confirmAddingFolders (const std::vector<juce::File>& files);

/** The question confirmAddingFolders asks for these files; empty when it asks none. */
juce::String getFolderQuestion (const std::vector<juce::File>& files);

/** Lets the user pick any playlist of the playlists folder ("Select Playlist to add file to") and adds
    the files to it.
*/
void selectFromAllPlaylistsAndAdd (PlaylistsDataModel& model, const std::vector<juce::File>& files,
                                   bool asStems = false, bool songsTab = false);

/** Asks for a name and a description ("Create New Playlist", proposing a free "playlist" name in the
    folder, or in `rootFolder` without one), writes the new playlist file under a free name made from
    the name, makes it the active playlist and adds the files to it. A file that cannot be written
    ends it without adding anything.
*/
void createNewPlaylist (PlaylistsDataModel& model, const juce::File& rootFolder, const juce::File& folder,
                        const std::vector<juce::File>& files, bool asStems = false, bool songsTab = false);
} // namespace PlaylistMenuHelpers
