#pragma once

#include "library/PlaylistsDataModel.h"
#include "remote/OscRemoteAccess.h"

class Lyrevale_OscReceiver;

/** The playlists model as the OSC receiver reaches it: requests go to the model, and the model's
    changes of the active playlist, the active song and the playlist's rows go to the receiver as
    notifications. While it exists the receiver uses it for its playlist requests. Message thread only.
*/
class PlaylistsModelOscAccess : public OscPlaylistAccess, private PlaylistsDataModel::Listener
{
public:
    PlaylistsModelOscAccess (PlaylistsDataModel& model, Lyrevale_OscReceiver& receiver);
    ~PlaylistsModelOscAccess() override;

    juce::File getPlaylistFolder() const override;
    std::optional<PlaylistInfo> getActivePlaylist() const override;
    int getActiveSongIndex() const override;
    std::optional<SongInfo> getSongInfo (int index) const override;
    void playPrevSong (bool autoplay) override;
    void playNextSong (bool autoplay) override;
    void playSongAt (int index, bool autoplay) override;
    void openPlaylist (const juce::File& playlist) override;

private:
    // PlaylistsDataModel::Listener
    void activePlaylistChanged (const std::shared_ptr<Playlist>& playlist) override;
    void activeSongChanged (int index, bool autoplay) override;
    void playlistContentChanged() override;

    PlaylistsDataModel& playlists;
    Lyrevale_OscReceiver& receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistsModelOscAccess)
};
