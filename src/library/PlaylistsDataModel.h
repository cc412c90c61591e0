#pragma once

#include "audio/SongAudioPlayer.h"
#include "document/AudioDataModelInterface.h"
#include "document/MusicTrackInfo.h"
#include "library/MusicTrackInfoReader.h"
#include "library/Playlist.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

/** The application's playlists ("Playlists" in the data-model store): it loads playlist files and
    keeps them for the run, holds the active playlist (remembered in the settings as "ActivePlaylist"),
    and plays it: a row by index, the previous and next rows, from the top, in random order without
    repeats, and on to the next row when a song ends (auto-advance, "PLAutoAdvance"; random order is
    "PLRandomize"). When a song is opened by other means the active row follows it.

    It keeps the track information of the playlists' songs, read on the time-slice thread.

    Songs are opened through a SongOpener, which the application supplies (tests supply a fake).
    The playlist commands, the playlist panel and the remote control act through the public
    operations here. Message thread only.
*/
class AppSettings;

class PlaylistsDataModel : private juce::ChangeListener,
                           private Playlist::Listener,
                           public AudioDataModelInterface::Listener,
                           public SongAudioPlayer::Listener
{
public:
    static constexpr const char* storeName = "Playlists";

    /** How songs are opened and the transport is read; the application's song switch in the program. */
    class SongOpener
    {
    public:
        virtual ~SongOpener() = default;

        /** True while a song is still being loaded: no other is opened meanwhile. */
        virtual bool isLoadingSong() = 0;

        /** The song file of the open song, or an empty file without one. */
        virtual juce::File getOpenSongFile() = 0;

        /** Opens a song file, playing it from the start once loaded when `play` is set; false when
            it could not be opened.
        */
        virtual bool openSong (const juce::File& songFile, bool play) = 0;

        /** The transport's play state: 0 no audio, 1 playing, 2 stopped or paused, 3 no device. */
        virtual int getPlayState() = 0;

        /** Stops the open song, moves it to its start and, with `play`, starts it again. */
        virtual void restartOpenSong (bool play) = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void activePlaylistChanged (const std::shared_ptr<Playlist>& playlist)
        {
            juce::ignoreUnused (playlist);
        }
        virtual void activeSongChanged (int index, bool autoplay) { juce::ignoreUnused (index, autoplay); }
        virtual void playlistContentChanged() {}
        virtual void randomizeChanged (bool randomize) { juce::ignoreUnused (randomize); }
        virtual void autoAdvanceChanged (bool autoAdvance) { juce::ignoreUnused (autoAdvance); }
    };

    PlaylistsDataModel();
    ~PlaylistsDataModel() override;

    /** Reads the settings, makes the playlist folder, starts the track-information reader on
        `readerThread` (may be null: nothing is read) and reopens the active playlist of the last run.
    */
    void initialise (SongOpener* opener, juce::TimeSliceThread* readerThread);

    /** Stops the reader; before the time-slice thread stops. */
    void shutdown();

    //==============================================================================
    // Playlists

    /** Makes the playlist in the file the active one; false (no playlist active) when it does not load. */
    bool openPlaylist (const juce::File& file);

    /** Makes a playlist (or none) the active one; resets the random cycle and the active row. */
    void setActivePlaylist (std::shared_ptr<Playlist> playlist);
    const std::shared_ptr<Playlist>& getActivePlaylist() const noexcept { return activePlaylist; }

    /** The playlist of a file, loaded once and kept; null when the file does not load. */
    std::shared_ptr<Playlist> getOrLoadPlaylist (const juce::File& file);

    /** Writes a new, empty playlist file and forgets any playlist read from that path before (its
        file is gone); false when the file exists or the write failed.
    */
    bool createPlaylistFile (const juce::File& file, const juce::String& name, const juce::String& description);

    /** Adds a file to the settings' recent playlists. */
    void addToRecentPlaylists (const juce::File& file);

    /** The recent playlists that still exist (entries that do not load are null). */
    std::vector<std::shared_ptr<Playlist>> getRecentPlaylists();

    /** The playlist folder ("PlaylistDir") and the song folder rows are relative to ("SongDir"). */
    juce::File getPlaylistFolder() const;
    juce::File getSongFolder() const;

    //==============================================================================
    // Playback

    /** Opens row `index` of the active playlist (plays it with `autoplay`); `fromPlaylist` lets
        auto-advance go on after it. True when the song is open.
    */
    bool playSongAt (int index, bool autoplay, bool fromPlaylist);
    bool playPrevSong (bool autoplay);
    bool playNextSong (bool autoplay);
    bool playFirstSong();
    bool playRandomSong();

    bool canPlayPrev() const;
    bool canPlayNext() const;
    bool hasSongs() const;

    /** The song file of the open song (through the song opener), empty without one. */
    juce::File getOpenSongFile() const { return opener != nullptr ? opener->getOpenSongFile() : juce::File(); }

    /** The row played last, -1 for none (or without an active playlist). */
    int getActiveSongIndex() const noexcept { return activePlaylist != nullptr ? activeSongIndex : -1; }

    bool getAutoAdvance() const noexcept { return autoAdvance; }
    bool getRandomize() const noexcept { return randomize; }
    void setAutoAdvance (bool shouldAutoAdvance);
    void setRandomize (bool shouldRandomize);
    void setPlayingFromPlaylist (bool fromPlaylist) { playingFromPlaylist = fromPlaylist; }
    bool isPlayingFromPlaylist() const noexcept { return playingFromPlaylist; }

    /** Starts a new random cycle. */
    void resetPlayedSongs();

    /** The rows played in the current random cycle. */
    int getNumPlayedSongs() const noexcept { return playedCount; }

    /** Seeds the random order (the program seeds it from the clock). */
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    /** A song reached its end during playback (also the player's songEndReached). */
    void playbackReachedEnd();

    /** The open song changed: the active row follows it (also primaryAudioFileChanged). */
    void openSongChanged (const juce::String& audioPath);

    //==============================================================================
    // Track information

    /** The shared record of an audio file, read in the background (`onLoaded` runs once it has been,
        at once for a record already kept); the song's own texts win over the tags. Null when the
        file does not exist.
    */
    std::shared_ptr<MusicTrackInfo> getTrackInfo (const juce::String& audioPath, const juce::String& songName,
                                                  const juce::String& album, const juce::String& artist,
                                                  std::function<void (std::shared_ptr<MusicTrackInfo>)> onLoaded);

    /** The record kept for a path, without reading anything; null when none is kept. */
    std::shared_ptr<MusicTrackInfo> findTrackInfo (const juce::String& path) const;

    /** A record made at once from a song's own texts (for songs without an audio file to read). */
    static std::shared_ptr<MusicTrackInfo> makeTrackInfoFromSongMeta (const juce::File& songFile,
                                                                      const juce::String& songName,
                                                                      const juce::String& album,
                                                                      const juce::String& artist);

    /** Takes the reader's finished records into the kept ones and runs their completions (the
        reader's change message does this).
    */
    void mergeReaderResults();

    /** Takes finished records into the kept ones: each result's tags, images and colours replace the
        kept record's, except the song's own texts, and its completion runs. Results for paths that
        are not kept are dropped.
    */
    void mergeResults (std::vector<MusicTrackInfoReader::Result> results);

    /** Replaces the reader that getTrackInfo hands its requests to (initialise makes one on the
        time-slice thread); null reads nothing.
    */
    void setReader (std::unique_ptr<MusicTrackInfoReader> newReader);

    /** At most this many records and playlists are kept; beyond it, those nothing else holds are dropped. */
    static constexpr size_t maxTrackInfos = 4096;
    static constexpr size_t maxPlaylists = 256;

    /** Where the row now at `to` was before a move of one row turned `before` into `after`; -1 when
        no single move does that.
    */
    static int findMovedRow (const std::vector<juce::File>& before, const std::vector<juce::File>& after, int to);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // AudioDataModelInterface::Listener, SongAudioPlayer::Listener
    void primaryAudioFileChanged (const juce::String& newFileName) override { openSongChanged (newFileName); }
    void songEndReached() override { playbackReachedEnd(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { mergeReaderResults(); }
    void playlistChanged (int kind, int index) override;
    std::vector<juce::File> getActiveRows() const;

    int getPlayState() const;
    void storeActivePlaylist();
    void followRenamedPlaylist (const juce::File& oldFile, const juce::File& newFile);
    void trimCaches();
    AppSettings* findSettings() const;

    SongOpener* opener = nullptr;
    std::vector<bool> playedFlags;
    int playedCount = 0;
    std::shared_ptr<Playlist> activePlaylist;
    juce::File activePlaylistFile; ///< the active playlist's file as its last rename left it
    std::vector<std::shared_ptr<Playlist>> recentCache;
    std::unique_ptr<MusicTrackInfoReader> reader;
    std::unordered_map<juce::String, std::shared_ptr<Playlist>> playlists;
    std::unordered_map<juce::String, std::shared_ptr<MusicTrackInfo>> trackInfos;
    bool autoAdvance = false;
    bool randomize = false;
    bool playingFromPlaylist = false;
    bool busy = false;
    int activeSongIndex = -1;
    std::vector<juce::File> activeRows; ///< the active playlist's song files as its last change left them
    juce::Random random;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlaylistsDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistsDataModel)
};
