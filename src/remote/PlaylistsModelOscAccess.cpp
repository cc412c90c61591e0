/*
 * Links the playlists model and the OSC receiver in both directions. Requests from the receiver
 * are forwarded to the model or answered with values copied out of it, and the model's listener
 * callbacks are passed on to the receiver. The constructor registers with both and the destructor
 * withdraws from both, so the model and the receiver must outlive this object.
 */
#include "remote/PlaylistsModelOscAccess.h"

#include "remote/Lyrevale_OscReceiver.h"

PlaylistsModelOscAccess::PlaylistsModelOscAccess (PlaylistsDataModel& model, Lyrevale_OscReceiver& receiverToUse)
    : playlists (model)
    , receiver (receiverToUse)
{
    playlists.addListener (this);
    receiver.setPlaylists (this);
}

PlaylistsModelOscAccess::~PlaylistsModelOscAccess()
{
    // Undoes the constructor's steps in reverse, so the receiver has let go of this object before
    // it stops following the model.
    receiver.setPlaylists (nullptr);
    playlists.removeListener (this);
}

juce::File PlaylistsModelOscAccess::getPlaylistFolder() const
{
    return playlists.getPlaylistFolder();
}

std::optional<OscPlaylistAccess::PlaylistInfo> PlaylistsModelOscAccess::getActivePlaylist() const
{
    const auto& playlist = playlists.getActivePlaylist();
    if (playlist == nullptr)
        return std::nullopt;

    // Filled with copies, so the result stays usable after another playlist becomes active.
    PlaylistInfo info;
    info.file = playlist->getFile();
    info.name = playlist->getName();
    info.description = playlist->getDescription();
    info.durationText = playlist->getDuration();
    info.numSongs = playlist->getNumSongs();
    return info;
}

int PlaylistsModelOscAccess::getActiveSongIndex() const
{
    return playlists.getActiveSongIndex();
}

std::optional<OscPlaylistAccess::SongInfo> PlaylistsModelOscAccess::getSongInfo (int index) const
{
    const auto& playlist = playlists.getActivePlaylist();
    if (playlist == nullptr)
        return std::nullopt;

    // A row whose song or audio file is missing has no information.
    const auto info = playlist->getSongInfo (index);
    if (info == nullptr)
        return std::nullopt;

    SongInfo song;
    song.title = info->tags.title;
    song.artist = info->tags.artist;
    song.albumArtist = info->tags.albumArtist;
    song.album = info->tags.album;
    // The file comes from the playlist's row, while the texts above come from the song's tags.
    song.file = playlist->getSongFile (index);
    return song;
}

void PlaylistsModelOscAccess::playPrevSong (bool autoplay)
{
    playlists.playPrevSong (autoplay);
}

void PlaylistsModelOscAccess::playNextSong (bool autoplay)
{
    playlists.playNextSong (autoplay);
}

void PlaylistsModelOscAccess::playSongAt (int index, bool autoplay)
{
    playlists.playSongAt (index, autoplay, true);
}

void PlaylistsModelOscAccess::openPlaylist (const juce::File& playlist)
{
    playlists.openPlaylist (playlist);
}

void PlaylistsModelOscAccess::activePlaylistChanged (const std::shared_ptr<Playlist>&)
{
    receiver.activePlaylistChanged();
}

// The autoplay flag is dropped: the receiver learns only which song is active.
void PlaylistsModelOscAccess::activeSongChanged (int index, bool)
{
    receiver.activeSongChanged (index);
}

void PlaylistsModelOscAccess::playlistContentChanged()
{
    receiver.playlistContentChanged();
}
