#pragma once

#include "document/ArtworkColourScheme.h"
#include "library/Playlist.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The card that presents a playlist: its name, description, song count and total duration, with the
    playlist's picture at the right, in colours taken from the first song's cover (when
    `useArtworkColours`) or from one base colour. A header under 66 pixels high is compact: smaller
    fonts and no description. Message thread only.
*/
class PlaylistHeader : public juce::Component, private Playlist::Listener
{
public:
    explicit PlaylistHeader (bool useArtworkColours);
    ~PlaylistHeader() override;

    /** Shows a playlist (or none). */
    void setPlaylist (std::shared_ptr<Playlist> playlist);

    /** The colours become those derived from one base colour. */
    void setBaseColour (juce::Colour colour);

    /** The card's background alone (after setBaseColour), transparent for cards drawn over a list. */
    void setBackgroundColour (juce::Colour colour)
    {
        scheme.background = colour;
        repaint();
    }

    /** Inner margin around the cover. */
    void setMargin (int newMargin) { margin = newMargin; }

    void paint (juce::Graphics& g) override;

    /** Edits the playlist's name and description in the "Edit Playlist" dialog; a new name also
        renames the file.
    */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Heights below this draw the compact card. */
    static constexpr int compactHeight = 66;

    /** The footer: the number of songs and the playlist's duration text. */
    juce::String getFooterText() const;

    /** The largest font from `height` down to minimumFooterHeight in which the text fits the width,
        squeezed sideways (to 70% at most) when even the smallest is too wide.
    */
    static juce::Font fitFooterFont (const juce::String& text, float height, float width);

    static constexpr float minimumFooterHeight = 11.0f;

    /** Where the footer was drawn at the last paint, and in which font. */
    juce::Rectangle<int> getFooterBounds() const noexcept { return footerBounds; }
    const juce::Font& getFooterFont() const noexcept { return footerFont; }

private:
    void playlistChanged (int kind, int index) override;
    void songInfoLoaded (std::shared_ptr<MusicTrackInfo> info) override;

    std::shared_ptr<Playlist> playlist;
    juce::Image thumbnail;
    const bool useArtworkColours;
    ColourScheme scheme;
    bool schemeFromBaseColour = false;
    int margin = 0;
    juce::Rectangle<int> footerBounds;
    juce::Font footerFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistHeader)
};
