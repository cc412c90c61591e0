#pragma once

#include "document/SongFolderRules.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class AppSettings;
class UserDialogs;

/** The file side of one save of a song document: where the song's file goes, the questions this
    raises, the atomic write and the tidying afterwards.

    The document drives one session per save, in this order, with its own steps (the models' state
    copied into the song) in between:
    1. migrateToProjectFolder: a loose ".song" file moves into a song folder of its own;
    2. copyAudioIntoSongFolder, when the settings ask for it;
    3. placeNewSong, at the first save of a song that has no place of its own yet;
    4. write;
    5. finish after a successful write, abandon after a cancel or a failure.

    The session never replaces another song's file without asking: a target that exists and is not
    the song's own file is written only after the user confirmed it.
*/
class SongSaveSession
{
public:
    /** A session for a document whose file is `documentFile`. `isNewSong` is the document's new-song
        flag: the song has never been saved to a place of its own. `openedWithoutView` marks an existing
        song that came without a stored view and so counts as new; its file is its own all the same.
    */
    SongSaveSession (const SongFolderRules& rules, UserDialogs& dialogs, const juce::File& documentFile, bool isNewSong,
                     bool openedWithoutView);

    /** The document's file from here on: where the song will be written. */
    const juce::File& getFile() const noexcept { return file; }

    /** The document's file when the session started. */
    const juce::File& getOriginalFile() const noexcept { return originalFile; }

    /** True when migrateToProjectFolder moved the song into a song folder. */
    bool hasMoved() const noexcept { return moved; }

    /** Moves a song file that is not in a ".lvsong" folder into one beside it: the song's file becomes
        that folder / its name + ".song", and "Migrated song file to new .lvsong format: " with the
        folder is logged. The old file stays until finish. Nothing moves when the folder cannot be made,
        or when another file already stands at the new place and the user does not want it replaced.
        Returns whether the song moved.
    */
    bool migrateToProjectFolder();

    /** Copies the song's audio into its song folder under its own name, unless a file of that name is
        there already. Only an existing file with an audio extension is copied: the path comes from the
        song file, which is outside input. Returns whether a copy was made.
    */
    bool copyAudioIntoSongFolder (const juce::File& playbackAudio);

    /** The first save of a new song (nothing for other songs). The target's folder is made. A song
        opened without a stored view, or one whose target lies in the songs folder, keeps its target
        (asking first when another song's file stands there); otherwise the "Save Song" chooser asks.
        Fails with cancelledMessage when the user cancels: nothing has been written, the file is the
        original one again and the folders made for the save are gone.
    */
    juce::Result placeNewSong();

    /** Writes the song to getFile() through a temporary file and an atomic replace. */
    juce::Result write (const juce::ValueTree& songTree, int lineWrapLength);
    juce::Result write (const juce::XmlElement& xml, int lineWrapLength);

    /** After a successful write of a song that moved: deletes the old loose file (when it was this song's
        own, never another song's file that a new song was named after), removes it from the recent files
        and stores the recent lists. Folders made for a place the song did not take go.
    */
    void finish (AppSettings& settings);

    /** After a cancel or a failure: the file is the original one again, the copy of the audio this
        session made is deleted, and the folders this session made are removed while they are empty.
    */
    void abandon();

    /** The "Save Song" chooser, starting at `songFile`, with `warnAboutOverwriting` as the chooser's own
        warning. A chosen name without extension gets ".song"; when that file exists the user is asked
        whether to overwrite it. On a choice `songFile` becomes it. Returns true when the user cancelled.
    */
    static bool askForSongFile (UserDialogs& dialogs, bool warnAboutOverwriting, juce::File& songFile);

    /** The question "File already exists" about a file the song would replace; true for "Overwrite". */
    static bool confirmOverwrite (UserDialogs& dialogs, const juce::File& existingFile);

    /** The text of that question, after translation. */
    static juce::String getOverwriteQuestion (const juce::File& existingFile);

    /** True for the result of a save that the user cancelled. */
    static bool isCancellation (const juce::Result& result);

    static constexpr const char* cancelledMessage = "The song was not saved.";

private:
    bool makeFolder (const juce::File& folder);
    bool mayReplace (const juce::File& target);
    void removeEmptyFoldersMadeFor (const std::function<bool (const juce::File&)>& shouldRemove);

    const SongFolderRules& rules;
    UserDialogs& dialogs;
    const juce::File originalFile;
    juce::File file;
    juce::File confirmedTarget;
    juce::File copiedAudio; ///< the copy copyAudioIntoSongFolder made, if any
    juce::Array<juce::File> madeFolders;
    const bool newSong;
    const bool openedWithoutView;
    bool moved = false;
};
