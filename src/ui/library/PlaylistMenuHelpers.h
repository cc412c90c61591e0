#pragma once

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

/** Adds one file to a playlist and saves it: a ".song" file as it is; an audio file as the song made
    for it (created and saved first when it has none). Files that do not exist and other kinds are
    skipped. True when a row was added.
*/
bool addFileToPlaylist (const juce::File& file, const std::shared_ptr<Playlist>& playlist);

/** addFileToPlaylist for each file in order; the number of rows added. */
int addFilesToPlaylist (const std::vector<juce::File>& files, const std::shared_ptr<Playlist>& playlist);

/** Asks for a name and a description ("Create New Playlist", proposing a free "playlist" name in the
    folder, or in `rootFolder` without one), writes the new playlist file under a free name made from
    the name, makes it the active playlist and adds the files to it. A file that cannot be written
    ends it without adding anything.
*/
void createNewPlaylist (PlaylistsDataModel& model, const juce::File& rootFolder, const juce::File& folder,
                        const std::vector<juce::File>& files);
} // namespace PlaylistMenuHelpers
