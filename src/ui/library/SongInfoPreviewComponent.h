#pragma once

#include "document/MusicTrackInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PlaylistsDataModel;

/** The preview beside the file browser's list: for a selected song file, song folder or audio file
    it shows the song's cover, title, album, artist, duration, genre and year in the cover's colours.
    The record comes from the playlists model's tag cache, filled in the background; the preview
    repaints when it is ready. A playlist, a missing file or a folder without a song or audio file
    shows an empty preview. Message thread only.
*/
class SongInfoPreviewComponent : public juce::FilePreviewComponent
{
public:
    explicit SongInfoPreviewComponent (PlaylistsDataModel& playlists);
    ~SongInfoPreviewComponent() override;

    void selectedFileChanged (const juce::File& newSelectedFile) override;

    /** The record shown (null when nothing is). */
    std::shared_ptr<MusicTrackInfo> getTrackInfo() const noexcept { return trackInfo; }
    bool isFolderSelected() const noexcept { return isFolder; }

    /** The line under the texts: the duration (preceded by "Duration: " when there is neither genre
        nor year), then " - " and the genre, and " - " and the year from 1900 on.
    */
    static juce::String makeDetailLine (const TrackTags& tags);

    /** The file a song folder stands for: its first ".song" or audio file that is a regular file,
        else the folder.
    */
    static juce::File findSongInFolder (const juce::File& folder);

    void paint (juce::Graphics& g) override;

private:
    PlaylistsDataModel& playlists;
    juce::File selected;
    std::shared_ptr<MusicTrackInfo> trackInfo;
    bool isFolder = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongInfoPreviewComponent)
};
