#pragma once

#include "document/SongInfoDataModel.h"
#include "ui/library/HyperlinkSearchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KaraokeWindow;
class LyricDataModel;
class SectionsDataModel;

/** The side panel's "Song Info" page: the open song's cover, its name, album and artist as links that
    look them up in the encyclopedia, its duration and, below, its lyrics (with a "Download Lyrics"
    button when it has none). Colours come from the cover's scheme, or from the theme without a cover.
    Follows the song-information model. Message thread only.
*/
class SongInfoComponent : public juce::Component, private SongInfoDataModel::Listener
{
public:
    /** Each model may be null (no lyrics without `lyrics`); `webSearchService` is the encyclopedia's origin. */
    SongInfoComponent (SongInfoDataModel* songInfo, LyricDataModel* lyrics, SectionsDataModel* sections,
                       const juce::String& webSearchService);
    ~SongInfoComponent() override;

    /** Shows a record (null: an empty one) with its colours, links and layout. */
    void showTrackInfo (std::shared_ptr<MusicTrackInfo> info);

    /** "m:ss", or "h:mm:ss" from an hour on, of a duration rounded to whole milliseconds. */
    static juce::String formatDuration (double seconds);

    /** The panel's colours: the record's scheme with a cover, else ones made from the theme. */
    const ColourScheme& getColours() const noexcept { return colours; }

    HyperlinkSearchButton& getTitleLink() noexcept { return titleLink; }
    HyperlinkSearchButton& getAlbumLink() noexcept { return albumLink; }
    HyperlinkSearchButton& getArtistLink() noexcept { return artistLink; }
    juce::TextButton& getDownloadButton() noexcept { return downloadButton; }
    juce::Rectangle<int> getCoverArea() const noexcept { return coverArea; }
    bool isTallEnough() const noexcept { return tallEnough; }
    bool showsDuration() const;

    static constexpr int minTallHeight = 191;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void songInfoChanged (SongInfoDataModel& model) override;
    void updateColours();
    void updateLinks();
    std::vector<int> getLinkTops (int& end) const;
    int getTextBlockBottom() const;
    juce::Rectangle<int> getTextColumn() const;

    SongInfoDataModel* model;
    LyricDataModel* lyricModel;
    std::shared_ptr<MusicTrackInfo> trackInfo;
    bool tallEnough = false;
    bool hasLyrics = false;
    ColourScheme colours;

    HyperlinkSearchButton titleLink, albumLink, artistLink;
    juce::TextButton downloadButton { "Download Lyrics" };
    std::unique_ptr<KaraokeWindow> lyricView;
    juce::Rectangle<int> coverArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongInfoComponent)
};
