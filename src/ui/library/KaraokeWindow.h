#pragma once

#include "document/MusicTrackInfo.h"
#include "document/SongInfoDataModel.h"
#include "library/LyricDataModel.h"
#include "ui/library/LyricComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The content of the "Karaoke Lyrics" window: a header strip with the song's cover, title, album
    and artist, and under it the scrolling lyric view that keeps the current line in the middle.

    A right click offers the font size, the background scheme ("Black", "White", "UI theme", "Cover
    art theme") and the lines' own colours; the choice is stored under the settings key in the
    settings tree "AppSettings" as "scheme,font height,colours flag". Message thread only.
*/
class KaraokeWindow : public juce::Component,
                      private LyricDataModel::Listener,
                      private SongInfoDataModel::Listener,
                      private juce::AsyncUpdater
{
public:
    enum Scheme
    {
        coverArtScheme = 0,
        uiThemeScheme = 1,
        blackScheme = 2,
        whiteScheme = 3
    };

    /** `songInfo` and `sections` may be null. */
    KaraokeWindow (LyricDataModel& lyrics, SongInfoDataModel* songInfo, SectionsDataModel* sections,
                   const juce::String& settingsKey, std::vector<int> fontSizes, bool showHeader,
                   int defaultFontSize, int defaultScheme);
    ~KaraokeWindow() override;

    /** Told, after every rebuild caused by the lyrics, whether the song has more than one line. */
    std::function<void (bool)> onLyricsAvailabilityChanged;

    /** Applies a scheme (values above 3 are ignored) and stores the state when asked. */
    void setBackground (int scheme, bool save);
    int getBackground() const noexcept { return scheme; }

    /** The options menu as a right click shows it, and what choosing an item of it does. */
    juce::PopupMenu createOptionsMenu();
    void handleMenuResult (int result);

    /** The stored state text. */
    juce::String getStateText() const;

    bool isHeaderVisible() const noexcept { return headerVisible; }
    LyricComponent& getLyricView() noexcept { return lyricView; }
    juce::Colour getTitleColour() const noexcept { return titleColour; }

    static constexpr int headerHeight = 80;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void rebuildLines();
    void readState (int& fontSize, bool& useColours);
    void applyTrackInfo (std::shared_ptr<MusicTrackInfo> info);
    void saveState();

    // LyricDataModel::Listener
    void lyricsReplaced (LyricDataModel&, juce::ValueTree&, juce::UndoManager*) override;
    void lyricsChanged (LyricDataModel&, juce::ValueTree&) override;
    void currentLyricChanged (int index) override;

    // SongInfoDataModel::Listener
    void songInfoChanged (SongInfoDataModel& model) override;

    void handleAsyncUpdate() override;

    std::shared_ptr<MusicTrackInfo> trackInfo;
    std::vector<int> fontSizes;
    juce::String settingsKey;
    juce::Colour coverBackground, coverPrimary, coverSecondary, coverDetail, coverAccent;
    LyricDataModel& lyrics;
    SongInfoDataModel* songInfo;
    LyricComponent lyricView;
    juce::String title, album, artist;
    bool showHeader, headerVisible = false;
    int scheme, defaultFontSize, defaultScheme;
    juce::Colour titleColour, albumColour, artistColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KaraokeWindow)
};
