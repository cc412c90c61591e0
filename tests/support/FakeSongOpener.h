#pragma once

#include "library/PlaylistsDataModel.h"

#include <vector>

namespace lyrevale::test
{
/** Opens songs for the playlists model by remembering them; the transport has audio (stopped)
    unless told otherwise.
*/
struct FakeSongOpener : PlaylistsDataModel::SongOpener
{
    bool isLoadingSong() override { return loading; }
    juce::File getOpenSongFile() override { return shownSong; }
    bool openSong (const juce::File& songFile, bool play) override
    {
        if (refuse)
            return false;
        opened.push_back (songFile);
        shownSong = songFile;
        playing = play;
        return true;
    }
    int getPlayState() override { return playState; }
    void restartOpenSong (bool play) override
    {
        ++restarts;
        playing = play;
    }

    bool loading = false, refuse = false, playing = false;
    int playState = 2, restarts = 0;
    juce::File shownSong;
    std::vector<juce::File> opened;
};
} // namespace lyrevale::test
