/*
 * Draws a playlist's card and keeps it current by listening to the playlist it shows. setPlaylist
 * moves the listener registration from one playlist to the next, and the listener callbacks drop
 * the held picture and ask for a repaint. paint then fetches picture and colours again, gives the
 * cover its place at the right first, and stacks the texts in what is left. A double click edits
 * the playlist through a dialog whose callback runs later and may find the header or the playlist
 * gone.
 */
#include "ui/library/PlaylistHeader.h"

#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/lookandfeel/ThemeColours.h"

PlaylistHeader::PlaylistHeader (bool useArtworkColoursToUse)
    : useArtworkColours (useArtworkColoursToUse)
{
    setName ("PlaylistHeader");
}

PlaylistHeader::~PlaylistHeader()
{
    // The playlist is shared and can outlive this header, so it must not keep a listener that is
    // being destroyed.
    if (playlist != nullptr)
        playlist->removeListener (this);
}

void PlaylistHeader::setPlaylist (std::shared_ptr<Playlist> newPlaylist)
{
    // The old playlist is left before the pointer changes, since nothing here could reach it
    // afterwards.
    if (playlist != nullptr)
        playlist->removeListener (this);
    playlist = std::move (newPlaylist);
    if (playlist != nullptr)
        playlist->addListener (this);
    // paint fetches a picture only for a playlist with songs, so without this an empty playlist
    // would show the cover of the one before.
    thumbnail = {};
    repaint();
}

void PlaylistHeader::setBaseColour (juce::Colour colour)
{
    scheme = defaultSchemeFromColour (colour);
    // From now on paint no longer rebuilds the scheme from the theme. That is also why
    // setBackgroundColour lasts only after this call: before it, the next paint would overwrite
    // the background.
    schemeFromBaseColour = true;
    repaint();
}

void PlaylistHeader::mouseDoubleClick (const juce::MouseEvent&)
{
    if (playlist == nullptr)
        return;

    // The dialog's callback runs after this method has returned. The weak pointer ties the edit to
    // the playlist shown at the double click, even if setPlaylist has put in another one since.
    juce::Component::SafePointer<PlaylistHeader> self (this);
    std::weak_ptr<Playlist> edited = playlist;
    PlaylistMenuHelpers::showPlaylistPropertiesDialog (
        TRANS ("Edit Playlist"), playlist->getName(), playlist->getDescription(),
        [self, edited] (int result, const juce::String& name, const juce::String& description)
        {
            auto target = edited.lock();
            if (result != 1 || target == nullptr)
                return;
            // The description goes in ahead of both branches, so the playlist already has it when
            // setName or save runs.
            target->setDescription (description);
            if (name != target->getName())
                target->setName (name);
            else
                target->save();
            // The edit itself does not need the header: if the card has gone in the meantime, only
            // the repaint is left out.
            if (self != nullptr)
                self->repaint();
        },
        false);
}

void PlaylistHeader::playlistChanged (int, int)
{
    if (playlist != nullptr)
        playlist->clearThumbnail();
    thumbnail = {};
    repaint();
}

void PlaylistHeader::songInfoLoaded (std::shared_ptr<MusicTrackInfo>)
{
    thumbnail = {};
    repaint();
}

void PlaylistHeader::paint (juce::Graphics& g)
{
    // The theme colour is looked up at each paint, which also drops artwork colours taken over by
    // an earlier paint.
    if (!schemeFromBaseColour)
        scheme = defaultSchemeFromColour (ThemeColours::find (*this, ThemeColours::controlSurface));

    if (playlist != nullptr && playlist->getNumSongs() > 0)
    {
        thumbnail = playlist->getThumbnail();
        // A cover without a pixel opaque enough to take colours from leaves its record the default
        // scheme, whose text colours are transparent: the card keeps its own then.
        if (useArtworkColours)
            if (const auto info = playlist->getSongInfo (0);
                info != nullptr && info->thumbnailInner.isValid() && info->hasCoverColours())
                scheme = info->colourScheme;
    }

    auto area = getLocalBounds();
    const bool compact = area.getHeight() < compactHeight;
    g.fillAll (scheme.background);
    // A card drawn over a list has no background of its own: its text colour stands in.
    const auto contrast = scheme.background.isTransparent() ? scheme.primary : scheme.background.contrasting (1.0f);

    if (playlist == nullptr)
    {
        g.setColour (contrast);
        const juce::Font font (16.0f);
        g.setFont (font);
        // The y passed is the baseline of the first line, so the ascent keeps that line from being
        // drawn above the top edge.
        g.drawMultiLineText (TRANS ("\nNo playlist file.\n\nOpen a playlist from the Browser tab's Playlist dir."), 0,
                             (int) font.getAscent(), area.getWidth(), juce::Justification::centred);
        return;
    }

    if (!playlist->getFile().existsAsFile())
    {
        g.setColour (scheme.detail);
        g.drawText (TRANS ("Playlist file not found!"), area, juce::Justification::centred);
        return;
    }

    if (area.getWidth() > 190)
    {
        if (thumbnail.isValid())
        {
            // The cover takes the full height less its margins and a width in proportion. In a
            // card 100 high with margin 10, a 300 x 200 picture gets 80 * 300 / 200 + 20 = 140
            // pixels, and reducing by the margin leaves 120 x 80.
            const auto width = juce::jmin (area.getWidth(), (area.getHeight() - 2 * margin) * thumbnail.getWidth() /
                                                                    juce::jmax (1, thumbnail.getHeight()) +
                                                                2 * margin);
            const auto cover = area.removeFromRight (width).reduced (margin);
            g.drawImage (thumbnail, cover.toFloat(), juce::RectanglePlacement::centred);
        }
        else
        {
            const auto cover = area.removeFromRight (juce::jmin (area.getHeight(), area.getWidth())).reduced (margin);
            g.setColour (contrast.withAlpha (0.1f));
            g.drawRoundedRectangle (cover.toFloat().reduced (1.0f), 4.0f, 2.0f);
            g.setColour (contrast.withAlpha (0.5f));
            g.setFont (12.0f);
            g.drawText (TRANS ("No Cover"), cover, juce::Justification::centred);
        }
        area.removeFromRight (5);
    }

    // The area is measured after the cover was taken off. A card 300 wide and 100 high with a
    // square cover keeps 300 - 100 - 5 = 195 pixels and shows the description; one 250 wide keeps
    // 145 and does not.
    const bool showDescription =
        !compact && playlist->getDescription().isNotEmpty() && area.getHeight() > 60 && area.getWidth() > 150;

    auto text = area.reduced (4, 0);
    text.removeFromTop (compact ? 9 : 4);
    const float nameHeight = compact ? 22.0f : 26.0f;

    g.setColour (scheme.primary);
    g.setFont (juce::Font (nameHeight, juce::Font::bold));
    g.drawFittedText (playlist->getName(), text.withHeight ((int) nameHeight), juce::Justification::centredLeft, 1);
    text.removeFromTop (juce::jmin (text.getHeight(), (int) nameHeight + 4));

    if (showDescription)
    {
        juce::AttributedString description;
        description.append (playlist->getDescription(), juce::Font (14.0f), scheme.detail);
        description.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (description, (float) text.getWidth());
        // A long description is limited so that 14 pixels stay below it: in a card 100 high, 100 -
        // 4 - 30 - 14 leaves it at most 52.
        const auto height = juce::jmin ((int) layout.getHeight(), text.getHeight() - 14);
        // Past 100 characters the description is drawn 6 pixels higher, while the space taken from
        // the text area stays the same, so the footer does not move with it.
        const auto lift = playlist->getDescription().length() > 100 ? 6 : 0;
        layout.draw (g, text.withHeight (height).translated (0, -lift).toFloat());
        text.removeFromTop (juce::jmax (0, height));
    }
    else if (!compact)
        text.removeFromTop (juce::jmin (text.getHeight(), (int) nameHeight + 4));

    // The side panel is narrow: the footer gets smaller rather than cut short.
    const auto footer = getFooterText();
    // Bounds and font are kept for the getters. The early returns above leave both as the last
    // complete paint set them.
    footerBounds = text.withTrimmedTop (4).withHeight (compact ? 18 : 22);
    footerFont = fitFooterFont (footer, compact ? 16.0f : 18.0f, (float) footerBounds.getWidth());
    g.setColour (scheme.accent);
    g.setFont (footerFont);
    g.drawText (footer, footerBounds, juce::Justification::centredLeft, true);
}

juce::String PlaylistHeader::getFooterText() const
{
    if (playlist == nullptr)
        return {};
    return juce::String (playlist->getNumSongs()) + TRANS (" songs - ") + playlist->getDuration();
}

// Shrinks the font a pixel at a time, from 18 to 17 and so on, and stops at the minimum even if
// the text is still too wide. The squeeze then takes over: text 200 wide in 160 pixels is scaled
// to 0.8, while 320 wide would need 0.5 and gets 0.7, which leaves paint's drawText to shorten it.
// A starting height under the minimum is kept.
juce::Font PlaylistHeader::fitFooterFont (const juce::String& text, float height, float width)
{
    juce::Font font (height);
    while (font.getHeight() > minimumFooterHeight && font.getStringWidthFloat (text) > width)
        font.setHeight (juce::jmax (minimumFooterHeight, font.getHeight() - 1.0f));

    // Below the smallest height the text is squeezed, up to a point.
    if (const auto needed = font.getStringWidthFloat (text); needed > width && needed > 0.0f)
        font.setHorizontalScale (juce::jmax (0.7f, width / needed));
    return font;
}
