#pragma once

#include "app/FileKinds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

class AudioDataModelInterface;
class ReferenceTrackHost;
class SongDocument;

/** Every way of opening something (a drop on the main window, the file choosers, the recent-files
    menu, the command line and the last song at start-up) ends here: a file is taken for what its
    kind says (see FileKinds), songs are opened or made from audio files and stem folders, and each
    ready song document is handed to the main window's song switch.

    Videos become songs once their soundtrack has been extracted in the background (the host starts
    that). Annotation files (chord and section labels, beats lists) are shown beside the open song as
    reference lanes. Kinds whose import the program does not have yet are refused with a notice
    saying so. Questions and notices go through the user dialogs of the application context.
    Message thread only.
*/
class FileOpener
{
public:
    /** What openFile did. */
    enum class Outcome
    {
        nothing = 0,    ///< nothing was opened (or the kind's action reports no song)
        songOpened = 1, ///< a song was opened or created
        playlistOpened = 2
    };

    /** What opening needs of the application around it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Hands a ready song to the main window's song switch; false when the switch was refused
            (or there is no main window). `afterLoad` runs once the song is installed.
        */
        virtual bool editDocument (std::shared_ptr<SongDocument> song,
                                   std::function<void (SongDocument*)> afterLoad) = 0;

        /** Gives the keyboard focus back to the main window's content after an opening. */
        virtual void focusMainContent() {}

        /** Starts extracting a video's soundtrack in the background for a new song made from it;
            false when no import was started (there is no main window, for instance).
        */
        virtual bool startVideoImport (const juce::File& video) = 0;

        /** Where annotation files of the open song are shown as reference lanes (none: they cannot
            be opened).
        */
        virtual ReferenceTrackHost* getReferenceTracks() { return nullptr; }

        /** Makes the playlist in the file the active one; false when it is no playlist file (or the
            application keeps no playlists).
        */
        virtual bool openPlaylist (const juce::File& file) { juce::ignoreUnused (file); return false; }

        /** Told what each openFile did, after it did it (the side panel may turn to a page for it). */
        virtual void fileOpened (Outcome outcome) { juce::ignoreUnused (outcome); }
    };

    FileOpener (Host& host, AudioDataModelInterface& audioModel, juce::AudioFormatManager& formats);

    /** Opens whatever the path names: a file by its kind; a ".lvsong" folder as its song; any other
        folder (or a path that names nothing) as a new song on the audio files it holds directly, when
        there are 1 to 20 of them. `lookForExistingSong` opens the song already made for an audio file
        or folder instead of making a new one.
    */
    Outcome openFile (const juce::String& path, bool lookForExistingSong);

    /** As above, looking for the existing song unless the Shift key is held. */
    Outcome openFile (const juce::String& path) { return openFile (path, !isShiftHeld()); }

    /** True while the Shift key is held (the framework's current modifier state). */
    static bool isShiftHeld();

    /** Opens a ".song" file (or the song of a ".lvsong" folder) as the shown song; null when the file
        is not a song file, while a metronome count-in runs, or when the main window refused the switch. A `startMode`
       of 3 takes the start-playing mode from the settings.
    */
    std::shared_ptr<SongDocument> loadSongDocument (const juce::File& file, int startMode);

    /** The start mode that takes the start-playing mode from the settings. */
    static constexpr int startModeFromSettings = 3;

    /** Makes a new song for an audio file (or opens the song already made for it); false when the file
        is not readable audio or the switch was refused. Audio whose samples cannot be read (a corrupt
        file) is refused with the "Unable to load Audio file" notice, and the open song stays as it was.
    */
    bool createFromAudioFile (const juce::File& file, bool lookForExistingSong);

    /** True when the loader can read the file's audio: a reader for it exists and its header asks
        for nothing a load cannot hold.
    */
    static bool canLoadAudio (const juce::File& file);

    /** Makes a new song from a video (its soundtrack is extracted in the background), or opens the
        song already made for it; false when the file is not a video, no import was started or the
        existing song was not opened.
    */
    bool createFromVideo (const juce::File& video, bool lookForExistingSong);

    /** Makes a new song on a set of audio files as its stems, named after the folder of the first
        (or opens the song already made for that folder); false for an empty list or a refused switch.
    */
    bool createFromAudioFiles (const std::vector<juce::File>& files, bool lookForExistingSong);

    /** The "Select Song..." chooser; the chosen song is opened. */
    void selectSongFile();

    /** The "Select an audio or video file..." chooser; the chosen file is opened by its kind. */
    void selectMediaFile();

    /** The first id of the recent-files menu entries: entry i of the recent-files list has id 256 + i. */
    static constexpr int firstRecentFileItemId = 256;

    /** Opens an entry of the recent-files menu; ids that stand for no entry do nothing. */
    void openRecentFile (int itemId);

    /** The folders the two choosers start in next time (empty: the settings' song or audio folder). */
    const juce::File& getLastSongFolder() const noexcept { return lastSongFolder; }
    const juce::File& getLastMediaFolder() const noexcept { return lastMediaFolder; }

    /** The side panel page an opening turns to, or an empty name to stay on the page shown: only
        while the side panel is open and not on "Playlist". A song turns it to "Song Info" when
        "OnAudioSongLoadedShowTab" (default on) asks for that and the song's tags hold a cover picture;
        a playlist turns it to "Playlist" when "OnPlaylistLoadedShowTab" (default on) does.
    */
    static juce::String getSidePanelPageAfterOpen (Outcome opened, bool sidePanelOpen, const juce::String& currentPage,
                                                   const juce::ValueTree& appSettings, bool songHasCover);

    /** The name users see for a kind whose import is not available ("playlist", "MIDI" ...). */
    static juce::String describeKind (FileKinds::Kind kind);

private:
    Outcome openExistingFile (const juce::File& file, bool lookForExistingSong);
    Outcome openFolder (const juce::File& folder, bool lookForExistingSong);
    void openLabelColourSchemes (const juce::File& file);
    void reportNotAvailable (FileKinds::Kind kind, const juce::File& file);
    void importLyrics (const juce::File& file);
    void importAnnotations (FileKinds::Kind kind, const juce::File& file);
    void importMidi (const juce::File& file);
    void reportUnrecognised (const juce::File& file);
    std::shared_ptr<SongDocument> openExistingSongFor (const juce::File& audioFileOrFolder);
    int getNewSongStartMode() const;
    int getSongStartModeFromSettings() const;

    Host& host;
    AudioDataModelInterface& audioModel;
    juce::AudioFormatManager& formats;
    juce::File lastSongFolder, lastMediaFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileOpener)
};
