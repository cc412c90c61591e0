#pragma once

#include "document/MusicTrackInfo.h"
#include "library/PlaylistFile.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

class PlaylistsDataModel;

/** One ".lvpl" playlist in memory: its songs in order, each a ".song" file named by a path relative
    to the base folder (the song folder, or the playlist's own folder for a bundle that travels with
    its songs), with the songs' track information, a total-duration text and a cover picture.

    Rows are stored with "/" between folders. A bundle takes no row that is absolute or climbs out of
    its folder with "..": such rows are refused when read or added. A row whose song file is missing
    (or is no regular file) stays in the list and has no information.

    Edits stay in memory until save(); every editor saves after each edit. The picture beside the file
    (the playlist's path with ".png") is written only where no file lies yet, or over the picture this
    playlist wrote itself. Owned through std::shared_ptr by the playlists model. Message thread only.
*/
class Playlist : public std::enable_shared_from_this<Playlist>
{
public:
    /** What changed in playlistChanged. */
    enum ChangeKind
    {
        songAdded = 0,
        songRemoved = 1,
        songMoved = 2,
        fileRenamed = 3 ///< a new name moved the playlist's file (the index is -1)
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A row was added at `index`, removed from `index`, or moved to `index`; or the file was
            renamed. */
        virtual void playlistChanged (int kind, int index) { juce::ignoreUnused (kind, index); }

        /** The background read of one row's track information has finished. */
        virtual void songInfoLoaded (std::shared_ptr<MusicTrackInfo> info) { juce::ignoreUnused (info); }
    };

    /** An empty playlist; `owner` (may be null) provides the track information, `songFolder` is the
        base folder of a playlist that is not a bundle.
    */
    Playlist (PlaylistsDataModel* owner, const juce::File& songFolder);
    ~Playlist();

    /** Reads a playlist file into this fresh object; false (the object unchanged) when it is no
        playlist file.
    */
    bool load (const juce::File& file);

    /** Writes the whole file through a temporary file; false when the write failed (the old file stays).
        The user is told of the first failure since the playlist was loaded or last written (by a save
        or by the program keeping the duration up to date); the ones after it, until a write succeeds,
        only give false. A playlist without a file gives false.
    */
    bool save();

    /** Renames the playlist and moves its file to a free name made from it (a name that cannot be
        used as a file name loses the characters "#@:<>*^|?\/ and is cut to 128 characters), then
        saves. When the move fails the file keeps its name and the new name is saved into it.
    */
    void setName (const juce::String& newName);

    /** Inserts a row for a song file at `index` (-1 appends). A full path is stored relative to the
        base folder; a path whose ".song" is missing but whose ".lvsong" folder exists is redirected
        into that folder. Returns false for paths that are not ".song" files or that a bundle refuses.
        Does not save.
    */
    bool addSong (const juce::String& path, int index, bool loadInfo);

    /** Removes a row (nothing for an index outside the rows) and recomputes the duration. Does not save. */
    void removeSong (int index);

    /** Moves a row; `to` counts after the row was taken out. Does not save. */
    void moveSong (int from, int to);

    /** The row's song file; an empty file for an index outside the rows. */
    juce::File getSongFile (int index) const;

    /** The first row naming that song file, or -1. */
    int indexOfSongFile (const juce::File& songFile) const;

    /** The row's stored path ("/" between folders). */
    juce::String getStoredPath (int index) const;

    /** Points a row whose ".song" is gone at the one in its ".lvsong" folder, when that is there
        (the song was packed after the playlist was read). Not saved; true when the row changed.
    */
    bool followBundledSong (int index);

    /** The row's track information, asked for on first use (it fills in the background); null for a
        row whose song or audio file is missing.
    */
    std::shared_ptr<MusicTrackInfo> getSongInfo (int index);

    /** Asks for the row's information and counts the row once it has arrived (see getInfoCount). */
    void loadSongInfo (int index);

    /** Reads the header of the row's song file: its audio (or video) file name, empty when the song
        file is missing; the optional outputs get the song's name, album, artist, video flag and the
        full path of the file it plays.
    */
    juce::String getSongAudioFile (int index, juce::String* songName = nullptr, juce::String* album = nullptr,
                                   juce::String* artist = nullptr, bool* isVideo = nullptr,
                                   juce::String* fullPath = nullptr) const;

    /** The duration text: "3 mins 20 secs", "1 hrs 5 mins", or what the file held until every row's
        information has arrived.
    */
    const juce::String& getDuration() const noexcept { return contents.duration; }

    /** The picture: the file beside the playlist, else a collage of up to four covers (one cover
        when fewer differ), null while covers are still loading or when there are none.
    */
    juce::Image getThumbnail();
    void clearThumbnail() { thumbnail = {}; }

    const juce::String& getName() const noexcept { return contents.name; }
    const juce::String& getDescription() const noexcept { return contents.description; }
    void setDescription (const juce::String& text) { contents.description = text; }
    const juce::File& getFile() const noexcept { return file; }
    bool isBundled() const noexcept { return contents.isBundled; }
    int getNumSongs() const noexcept { return (int) songs.size(); }

    /** Rows whose information has arrived (rows with missing files count as arrived). */
    int getInfoCount() const noexcept { return infoCount; }
    void resetInfoCount();

    /** The folder rows are relative to. */
    juce::File getBaseFolder() const;

    /** The picture file beside the playlist file. */
    juce::File getPictureFile() const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** A file name made from a playlist name, without extension (see setName). */
    static juce::String makeFileName (const juce::String& name);

    /** The duration text of a number of seconds. */
    static juce::String formatDuration (float seconds);

    /** Size of the collage, and of each cover in it. */
    static constexpr int collageSize = 200;

private:
    struct SongEntry
    {
        juce::String path;
        std::shared_ptr<MusicTrackInfo> info;
        bool counted = false;
    };

    juce::String makeStoredPath (const juce::String& path) const;
    void onTrackInfoLoaded (int generationOfRow, std::shared_ptr<MusicTrackInfo> info);
    void recomputeDuration();
    bool writeFile();
    void writePicture (const juce::Image& image);

    PlaylistsDataModel* owner = nullptr;
    juce::File songFolder;
    int infoCount = 0;
    juce::File file;
    PlaylistFile::Contents contents;
    juce::Image thumbnail;
    bool thumbnailDirty = false;
    bool thumbnailFileTried = false;
    juce::int64 writtenPictureHash = 0; ///< hash of the picture bytes this playlist wrote, 0 for none
    bool failedSaveTold = false;        ///< the user has heard of a failed save since the last good write
    std::vector<SongEntry> songs;
    int countGeneration = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Playlist)
};
