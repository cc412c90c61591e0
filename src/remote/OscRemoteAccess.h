#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace juce
{
class OSCMessage;
}

/** The stem mixer as the OSC receiver reads and sets it; tracks are counted from 0. */
class OscStemAccess
{
public:
    virtual ~OscStemAccess() = default;

    struct TrackInfo
    {
        juce::String displayName;
        float volume = 0.0f;
        float pan = 0.0f;
        bool mute = false;
        bool solo = false;
    };

    virtual int getNumTracks() const = 0;

    /** Nothing for a track that does not exist. */
    virtual std::optional<TrackInfo> getTrackInfo (int track) const = 0;

    /** Stores the volume (already limited) and tells the mixer's listeners. */
    virtual void setTrackVolume (int track, float volume) = 0;
    virtual void setTrackPan (int track, float pan) = 0;
    virtual void setTrackMute (int track, bool mute) = 0;

    /** Solos one track, or none for -1. */
    virtual void setSoloTrack (int track) = 0;
};

/** The playlists as the OSC receiver lists, reports and plays them. */
class OscPlaylistAccess
{
public:
    virtual ~OscPlaylistAccess() = default;

    struct PlaylistInfo
    {
        juce::File file;
        juce::String name, description, durationText;
        int numSongs = 0;
    };

    struct SongInfo
    {
        juce::String title, artist, albumArtist, album;
        juce::File file;
    };

    /** The folder whose ".lvpl" files are the user's playlists. */
    virtual juce::File getPlaylistFolder() const = 0;

    /** Nothing when no playlist is active. */
    virtual std::optional<PlaylistInfo> getActivePlaylist() const = 0;

    /** The active song's index in the active playlist, -1 for none. */
    virtual int getActiveSongIndex() const = 0;

    /** Nothing when the active playlist has no song at the index. */
    virtual std::optional<SongInfo> getSongInfo (int index) const = 0;

    virtual void playPrevSong (bool autoplay) = 0;
    virtual void playNextSong (bool autoplay) = 0;
    virtual void playSongAt (int index, bool autoplay) = 0;

    /** Opens a playlist file that the receiver has checked lies in the playlist folder. */
    virtual void openPlaylist (const juce::File& playlist) = 0;
};

/** Where the remote control's replies, notifications and state messages go. */
class OscStateOutput
{
public:
    virtual ~OscStateOutput() = default;

    /** Sends to every state output. Outputs on this machine get `localForm`, outputs on other hosts
        `remoteForm`, which names files without their folders.
    */
    virtual void sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm) = 0;

    void sendStateMessage (const juce::OSCMessage& message) { sendStateMessage (message, message); }
};
