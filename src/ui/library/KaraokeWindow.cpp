/*
 * Shows a song's lyric lines in a child view, under an optional header strip with cover, title,
 * album and artist. Two models feed it: lyric callbacks refill the lines and move the current one,
 * while song callbacks go through applyTrackInfo, which derives the cover and header colours that
 * setBackground and paint then use. The colour scheme, font size and lyric-colour switch are kept
 * as one text entry in the application's settings, read once in the constructor and rewritten
 * after a menu choice. Applying a scheme for a new song or theme does not write the settings.
 */
#include "ui/library/KaraokeWindow.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <algorithm>

namespace KaraokeWindowDetail
{
// With no application context or settings the result is an invalid tree: readState then finds an
// empty text and takes the defaults, and saveState writes nothing.
juce::ValueTree findKaraokeSettingsTree()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->appSettings : juce::ValueTree();
}

juce::Colour withBrightness (juce::Colour colour, float brightness)
{
    return colour.withBrightness (brightness);
}

// These ids share one number range with the font sizes, which the options menu uses as their own
// item ids. handleMenuResult therefore takes a result as a size only when it is above menuColours,
// the highest id here.
constexpr int menuColours = 5;
constexpr int menuCoverArt = 1, menuUiTheme = 2, menuBlack = 3, menuWhite = 4;
} // namespace KaraokeWindowDetail

KaraokeWindow::KaraokeWindow (LyricDataModel& lyricModel, SongInfoDataModel* songInfoModel,
                              SectionsDataModel* sections, const juce::String& key, std::vector<int> sizes,
                              bool withHeader, int fontSize, int schemeByDefault)
    : fontSizes (std::move (sizes)), settingsKey (key), lyrics (lyricModel), songInfo (songInfoModel),
      lyricView (lyricModel, sections), showHeader (withHeader), scheme (schemeByDefault),
      defaultFontSize (fontSize), defaultScheme (schemeByDefault)
{
    addAndMakeVisible (lyricView);
    rebuildLines();
    // The index refers to the lines just handed over, so the view has to be filled first.
    lyricView.setCurrentLine (lyrics.getCurrentLineIndex());

    int storedFont = defaultFontSize;
    bool useColours = false;
    readState (storedFont, useColours);
    // Nothing is saved here, as the values have just come from the settings. The song's cover
    // colours are taken further down, where applyTrackInfo applies the cover-art scheme a second
    // time.
    setBackground (scheme, false);
    lyricView.setFont (juce::Font ((float) storedFont));
    lyricView.setUseLyricColours (useColours);

    trackInfo = std::make_shared<MusicTrackInfo> (juce::String());
    if (songInfo != nullptr)
    {
        songInfoChanged (*songInfo);
        songInfo->addListener (this);
    }
    else
    {
        // Null stands for no song: applyTrackInfo puts an empty track info in its place and takes
        // the colours from the theme.
        applyTrackInfo (nullptr);
    }
    lyrics.addListener (this);
}

// Both models keep a pointer to this window as their listener, so they must still exist when it is
// destroyed.
KaraokeWindow::~KaraokeWindow()
{
    cancelPendingUpdate();
    lyrics.removeListener (this);
    if (songInfo != nullptr)
        songInfo->removeListener (this);
}

//==============================================================================
void KaraokeWindow::readState (int& fontSize, bool& useColours)
{
    // The entry reads "scheme,font size,lyric colours", as getStateText writes it: "2,28,1" gives
    // scheme 2, a height of 28 and lyric colours on. A missing entry yields no pieces, hence the
    // default scheme and size with lyric colours off.
    const auto text = KaraokeWindowDetail::findKaraokeSettingsTree().getProperty (settingsKey).toString();
    juce::StringArray pieces;
    pieces.addTokens (text, ",", {});
    pieces.trim();
    pieces.removeEmptyStrings();

    // Out-of-range values are read as the defaults, so that a damaged entry cannot break the window.
    const auto storedScheme = pieces.size() > 0 ? pieces[0].getIntValue() : defaultScheme;
    scheme = juce::isPositiveAndBelow (storedScheme, 4) ? storedScheme : defaultScheme;

    const auto storedFont = pieces.size() > 1 ? pieces[1].getIntValue() : defaultFontSize;
    // Text that is no number is read as 0, which the test for a positive size turns into the
    // default. Sizes from 1 to 999 are accepted.
    fontSize = juce::isPositiveAndBelow (storedFont, 1000) && storedFont > 0 ? storedFont : defaultFontSize;
    useColours = pieces.size() > 2 && pieces[2].getIntValue() != 0;
}

juce::String KaraokeWindow::getStateText() const
{
    // The pieces must stay in this order, since readState finds them by position.
    return juce::String (scheme) + "," + juce::String ((int) lyricView.getFont().getHeight()) + "," +
           (lyricView.getUseLyricColours() ? "1" : "0");
}

void KaraokeWindow::saveState()
{
    auto tree = KaraokeWindowDetail::findKaraokeSettingsTree();
    if (tree.isValid() && settingsKey.isNotEmpty())
        tree.setProperty (settingsKey, getStateText(), nullptr);
}

void KaraokeWindow::setBackground (int newScheme, bool save)
{
    // Schemes run from 0 to 3. Any other number leaves the present scheme, colours and settings as
    // they are.
    if (!juce::isPositiveAndBelow (newScheme, 4))
        return;

    scheme = newScheme;

    switch (scheme)
    {
        case coverArtScheme:
        {
            auto a = coverPrimary, b = coverSecondary;
            const auto backBrightness = coverBackground.getBrightness();
            if (backBrightness >= 0.5f)
            {
                // On a bright cover background the dimmer of the two colours goes to the current
                // line, as it contrasts more; the brighter one goes to the other lines. With
                // brightnesses of 0.3 and 0.6 the current line gets the 0.3 colour.
                const auto aDimmer = a.getBrightness() <= b.getBrightness();
                lyricView.setTextColours (aDimmer ? a : b, aDimmer ? b : a);
            }
            else
            {
                if (a.getBrightness() < b.getBrightness())
                    std::swap (a, b);
                const auto current = a.getBrightness() >= backBrightness + 0.2f
                                         ? a
                                         : KaraokeWindowDetail::withBrightness (a, 0.3f);
                lyricView.setTextColours (current, b);
            }
            lyricView.setBackgroundColour (coverBackground);
            break;
        }
        case uiThemeScheme:
        {
            // The other lines fade towards the background, so that the current line stands out in
            // light themes as well as in dark ones (darkening them would do the opposite on light).
            const auto text = ThemeColours::find (*this, ThemeColours::onSurface);
            const auto back = ThemeColours::find (*this, ThemeColours::surface2);
            // The other lines go 55% of the way from the text colour to the background: a text
            // channel of 255 over a background of 20 becomes about 126.
            lyricView.setTextColours (text, text.interpolatedWith (back, 0.55f));
            lyricView.setBackgroundColour (back);
            break;
        }
        case blackScheme:
            lyricView.setTextColours (juce::Colours::white.darker (0.05f), juce::Colour (0xff808080));
            lyricView.setBackgroundColour (juce::Colour (0xff111111));
            break;
        case whiteScheme:
            lyricView.setTextColours (juce::Colour (0xff000000), juce::Colours::black.brighter (0.9f));
            lyricView.setBackgroundColour (juce::Colours::white.darker (0.1f));
            break;
        default:
            break;
    }

    if (save)
        saveState();
}

//==============================================================================
void KaraokeWindow::rebuildLines()
{
    // One entry per lyric line, so that the view's index is the model's line index even when a
    // line's text holds a line break of its own.
    juce::StringArray texts;
    for (const auto& line : lyrics.getLyricTree())
        texts.add (line.getProperty (IDs::markerText).toString());

    lyricView.setLines (texts, lyrics.getLineColours());
}

void KaraokeWindow::lyricsReplaced (LyricDataModel&, juce::ValueTree&, juce::UndoManager*)
{
    // The lines are rebuilt right here, so a rebuild still waiting from lyricsChanged would only
    // repeat the work.
    cancelPendingUpdate();
    rebuildLines();
    lyricView.setCurrentLine (0);
    // Lyrics count as available from two lines on; a single line is reported as none.
    if (onLyricsAvailabilityChanged != nullptr)
        onLyricsAvailabilityChanged (lyrics.getNumLines() > 1);
}

void KaraokeWindow::lyricsChanged (LyricDataModel&, juce::ValueTree&)
{
    // Several edits in a row are gathered into one rebuild, which runs later on the message
    // thread. Unlike lyricsReplaced, that rebuild does not send the view back to the first line.
    triggerAsyncUpdate();
}

void KaraokeWindow::handleAsyncUpdate()
{
    rebuildLines();
    if (onLyricsAvailabilityChanged != nullptr)
        onLyricsAvailabilityChanged (lyrics.getNumLines() > 1);
}

void KaraokeWindow::currentLyricChanged (int index)
{
    // A rebuild may still be waiting after an edit. It has to run first, or the index would be
    // limited against the old lines and could mark the wrong one.
    handleUpdateNowIfNeeded();
    // The index is held within the lines shown: with 10 lines, 12 becomes 9 and -1 becomes 0. With
    // no lines both limits are 0, so the view is given 0.
    lyricView.setCurrentLine (juce::jlimit (0, juce::jmax (0, (int) lyricView.getLines().size() - 1), index));
}

void KaraokeWindow::songInfoChanged (SongInfoDataModel& model)
{
    applyTrackInfo (model.getTrackInfo());
}

void KaraokeWindow::applyTrackInfo (std::shared_ptr<MusicTrackInfo> info)
{
    // The window shares ownership of the info, and a null one is replaced by an empty one, so the
    // code below can read it without further checks.
    trackInfo = std::move (info);
    if (trackInfo == nullptr)
        trackInfo = std::make_shared<MusicTrackInfo> (juce::String());

    // A cover without a pixel opaque enough to take colours from brings none: its song is shown as one
    // without a cover.
    if (!trackInfo->artworkImage.isValid() || !trackInfo->hasCoverColours())
    {
        // Without a cover the lines stand on the theme's own surface: light text on a dark one,
        // dark text on a light one.
        coverBackground = ThemeColours::find (*this, ThemeColours::controlSurface);
        const auto lightSurface = coverBackground.getPerceivedBrightness() >= 0.5f;
        coverPrimary = lightSurface ? juce::Colours::black.brighter (0.1f) : juce::Colours::white.darker (0.05f);
        coverSecondary = coverDetail = coverAccent = lightSurface ? juce::Colour (0xff606060) : juce::Colour (0xff808080);
    }
    else
    {
        const auto& colours = trackInfo->colourScheme;
        coverBackground = colours.background;
        coverPrimary = colours.primary;
        coverSecondary = colours.secondary;
        coverDetail = colours.detail;
        coverAccent = colours.accent;
    }

    titleColour = coverPrimary;
    albumColour = coverSecondary;
    artistColour = coverDetail;

    const auto headerBrightness = ThemeColours::find (*this, ThemeColours::surface1).getBrightness();
    // Each header colour too close to the strip's brightness is moved one step away from it. On a
    // strip of 0.9 the limit is 0.45, so a colour of 0.8 is darkened to about 0.5; on a strip of
    // 0.15 the limit is 0.6, so a colour of 0.5 is brightened to about 0.69.
    for (auto* colour : { &titleColour, &albumColour, &artistColour })
    {
        if (headerBrightness >= 0.5f)
        {
            if (colour->getBrightness() > headerBrightness * 0.5f)
                *colour = colour->darker (0.6f);
        }
        else if (colour->getBrightness() < headerBrightness * 4.0f)
        {
            *colour = colour->brighter (0.6f);
        }
    }

    // A file without tags is named by its file name, so that the header never stands empty.
    title = trackInfo->tags.title.isNotEmpty() || trackInfo->path.isEmpty()
                ? trackInfo->tags.title
                : juce::File::createFileWithoutCheckingPath (trackInfo->path).getFileNameWithoutExtension();
    album = trackInfo->tags.album;
    artist = trackInfo->tags.artist;

    // Only this scheme draws on the cover colours, so the others need no new setting when the song
    // changes.
    if (scheme == coverArtScheme)
        setBackground (coverArtScheme, false);
    repaint();
}

//==============================================================================
void KaraokeWindow::resized()
{
    // The header gives way in a low window: it shows only while the height is more than three
    // times its own, and otherwise the lyrics take the whole area. paint relies on this flag, so
    // the strip is drawn only where room was left for it.
    headerVisible = showHeader && getHeight() > 3 * headerHeight;
    lyricView.setBounds (headerVisible ? getLocalBounds().withTrimmedTop (headerHeight) : getLocalBounds());
}

void KaraokeWindow::paint (juce::Graphics& g)
{
    if (!headerVisible || trackInfo == nullptr)
        return;

    g.setColour (ThemeColours::find (*this, ThemeColours::surface1));
    g.fillRect (0, 0, getWidth(), headerHeight);

    auto x = 30;
    const auto y = 10;
    const auto textHeight = juce::jmax (0, headerHeight - 20);
    auto textWidth = juce::jmax (0, getWidth() - 60);

    if (trackInfo->artworkImage.isValid())
    {
        const juce::Rectangle<int> cover (x, y, juce::jmin (textWidth, headerHeight - 20), textHeight);
        g.drawImageWithin (trackInfo->artworkImage, cover.getX(), cover.getY(), cover.getWidth(), cover.getHeight(),
                           juce::RectanglePlacement::centred);
        g.setColour (coverSecondary);
        g.drawRoundedRectangle (cover.expanded (2).toFloat(), 4.0f, 2.0f);
        // The gap shrinks before the text width can turn negative. With a header 100 high and a
        // window 400 wide, the cover takes 80 of the 340 available, the gap 25, and the text gets
        // 235 from x = 135; at a width of 100 the cover takes 40 and both gap and text get 0.
        const auto gap = juce::jmin (textWidth - cover.getWidth(), 25);
        x += cover.getWidth() + gap;
        textWidth -= cover.getWidth() + gap;
    }

    textWidth = juce::jmax (0, textWidth);
    g.setFont (juce::Font (24.0f));
    g.setColour (titleColour);
    g.drawText (title, x, y, textWidth, 26, juce::Justification::topLeft, true);
    g.setFont (juce::Font (18.0f, juce::Font::italic));
    g.setColour (albumColour);
    g.drawText (album, x, y + 26, textWidth, 20, juce::Justification::topLeft, true);
    g.setFont (juce::Font (18.0f));
    g.setColour (artistColour);
    g.drawText (artist, x, y + 46, textWidth, 20, juce::Justification::topLeft, true);
}

void KaraokeWindow::lookAndFeelChanged()
{
    // The header's text colours are made to stand out from the theme's header strip, and a song
    // without a cover takes its colours from the theme: both follow a new theme (this also applies
    // the cover-art scheme again), as does the "UI theme" scheme.
    applyTrackInfo (trackInfo);
    if (scheme == uiThemeScheme)
        setBackground (uiThemeScheme, false);
}

//==============================================================================
juce::PopupMenu KaraokeWindow::createOptionsMenu()
{
    using namespace KaraokeWindowDetail;

    juce::PopupMenu sizes;
    // Each size is its own item id, so the result of the menu is the font height itself.
    for (const auto size : fontSizes)
        sizes.addItem (size, juce::String (size));

    juce::PopupMenu backgrounds;
    backgrounds.addItem (menuBlack, "Black", true, scheme == blackScheme);
    backgrounds.addItem (menuWhite, "White", true, scheme == whiteScheme);
    backgrounds.addItem (menuUiTheme, "UI theme", true, scheme == uiThemeScheme);
    backgrounds.addItem (menuCoverArt, "Cover art theme", true, scheme == coverArtScheme);

    juce::PopupMenu menu;
    menu.addSubMenu ("Change font size", sizes);
    menu.addSubMenu ("Change background", backgrounds);
    menu.addItem (menuColours, "Use Lyric Colors", true, lyricView.getUseLyricColours());
    return menu;
}

void KaraokeWindow::handleMenuResult (int result)
{
    using namespace KaraokeWindowDetail;

    // A menu closed without a choice gives 0.
    if (result == 0)
        return;

    if (std::find (fontSizes.begin(), fontSizes.end(), result) != fontSizes.end() && result > menuColours)
    {
        lyricView.setFont (juce::Font ((float) result));
        saveState();
        return;
    }

    switch (result)
    {
        case menuBlack: setBackground (blackScheme, true); break;
        case menuWhite: setBackground (whiteScheme, true); break;
        case menuUiTheme: setBackground (uiThemeScheme, true); break;
        case menuCoverArt:
            // Lyric colours are switched off first because setBackground then saves the whole
            // state, this switch included.
            lyricView.setUseLyricColours (false);
            setBackground (coverArtScheme, true);
            break;
        case menuColours:
            lyricView.setUseLyricColours (!lyricView.getUseLyricColours());
            saveState();
            break;
        default: break;
    }
}

void KaraokeWindow::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled() || !event.mods.isRightButtonDown())
        return;

    // The menu returns at once and answers later, by which time the window may have been deleted;
    // the pointer is null then and the choice is dropped.
    juce::Component::SafePointer<KaraokeWindow> self (this);
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                       [self] (int result)
                                       {
                                           if (self != nullptr)
                                               self->handleMenuResult (result);
                                       });
}
