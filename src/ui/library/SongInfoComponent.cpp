/*
 * Turns one track record into a column: cover on top, links under it, then an optional duration
 * row and the lyrics. Records from the constructor and from songInfoChanged both pass through
 * showTrackInfo, which picks colours, hands them to the links and then lays out. resized stores
 * the cover's rectangle and the height flag, while the text positions are worked out afresh by
 * helpers that resized and paint share, so child components and painted text line up. Those
 * helpers read the stored values, so a new record or size must go through resized before it is
 * painted.
 */
#include "ui/library/SongInfoComponent.h"

#include "jobs/SongNameNormaliser.h"
#include "library/LyricDataModel.h"
#include "ui/library/KaraokeWindow.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>

namespace SongInfoComponentDetail
{
constexpr int linkHeight = 24;
constexpr int titleStep = 24;
// Smaller than linkHeight, so the album link's box reaches 4 pixels into the artist link's when
// both are shown.
constexpr int linkStep = 20;
constexpr int columnInset = 10;
// 80% of 255. The type matters: withAlpha takes a uint8 as 0 to 255 but a float as 0 to 1.
constexpr juce::uint8 alpha80 = 204;
constexpr juce::uint8 alpha60 = 153;

// The cleaner works on std::string, so the text goes out and back as UTF-8; fromUTF8 keeps
// accented letters intact.
juce::String cleanedForSearch (const juce::String& text)
{
    return juce::String::fromUTF8 (cleanSongTitle (text.toStdString(), false).c_str());
}
} // namespace SongInfoComponentDetail

// The models are kept as plain pointers and must outlive the panel. trackInfo starts as an empty
// record because the other methods dereference it unchecked.
SongInfoComponent::SongInfoComponent (SongInfoDataModel* songInfo, LyricDataModel* lyrics, SectionsDataModel* sections,
                                      const juce::String& webSearchService)
    : model (songInfo)
    , lyricModel (lyrics)
    , trackInfo (std::make_shared<MusicTrackInfo> (juce::String()))
{
    for (auto* link : { &titleLink, &albumLink, &artistLink })
    {
        link->setServiceAddress (webSearchService);
        addAndMakeVisible (*link);
    }

    // Added hidden, like the lyric view below; resized alone decides which of the two shows.
    addChildComponent (downloadButton);
    downloadButton.onClick = [this]
    {
        if (lyricModel != nullptr)
            lyricModel->downloadLyricsForCurrentSong (true, true);
    };

    if (lyricModel != nullptr)
    {
        lyricView = std::make_unique<KaraokeWindow> (*lyricModel, songInfo, sections, "LyTab", std::vector<int> { 16, 24, 36 },
                                                     false, 24, KaraokeWindow::coverArtScheme);
        // Layout depends on hasLyrics, so a change swaps the download button and the lyric view
        // through resized. The panel owns the view, so the captured pointer stays valid for it.
        lyricView->onLyricsAvailabilityChanged = [this] (bool available)
        {
            hasLyrics = available;
            resized();
        };
        // The lyric view reports changes only: a song whose lyrics were loaded before the panel was
        // built shows them at once.
        hasLyrics = lyricModel->getNumLines() > 1;
        addChildComponent (*lyricView);
    }

    if (model != nullptr)
        model->addListener (this);

    // Fetches the record of a song that is already open instead of waiting for the next change.
    showTrackInfo (model != nullptr ? model->getTrackInfo() : nullptr);
}

// Defined here, where KaraokeWindow is a complete type, as the unique_ptr member needs for its
// deletion.
SongInfoComponent::~SongInfoComponent()
{
    if (model != nullptr)
        model->removeListener (this);
}

void SongInfoComponent::songInfoChanged (SongInfoDataModel& changed)
{
    showTrackInfo (changed.getTrackInfo());
}

void SongInfoComponent::showTrackInfo (std::shared_ptr<MusicTrackInfo> info)
{
    // A null record becomes an empty one, so trackInfo is never null.
    trackInfo = info != nullptr ? std::move (info) : std::make_shared<MusicTrackInfo> (juce::String());
    // The order matters: the links take their colours from the scheme just chosen, and the layout
    // reads which links are visible.
    updateColours();
    updateLinks();
    resized();
    repaint();
}

void SongInfoComponent::lookAndFeelChanged()
{
    // The links hold copies of the colours handed to them, so they are set again after the scheme
    // changes.
    updateColours();
    updateLinks();
    repaint();
}

void SongInfoComponent::updateColours()
{
    using namespace SongInfoComponentDetail;
    // Only a cover that is shown brings its colours: picture bytes that do not decode have none, and
    // a picture without a pixel opaque enough to take colours from keeps the record's default scheme.
    if (!trackInfo->tags.artwork.isEmpty() && trackInfo->artworkImage.isValid() && trackInfo->hasCoverColours())
    {
        colours = trackInfo->colourScheme;
        return;
    }

    colours.background = ThemeColours::find (*this, ThemeColours::controlSurface);
    // Full contrast gives black on a light opaque background and white on a dark one.
    const auto text = colours.background.contrasting (1.0f);
    colours.primary = text.withAlpha (alpha80);
    // Moves the text colour a step back towards the background: black is lightened, white is
    // darkened.
    const auto other = text.getBrightness() <= colours.background.getBrightness() ? text.brighter (0.4f)
                                                                                   : text.darker (0.4f);
    colours.secondary = other.withAlpha (alpha80);
    colours.detail = other.withAlpha (alpha60);
    colours.accent = other.withAlpha (alpha60);
}

void SongInfoComponent::updateLinks()
{
    using namespace SongInfoComponentDetail;
    const auto& tags = trackInfo->tags;

    // The model has already put the song's own name, album and artist over the tags.
    auto title = tags.title;
    // An untitled song goes by its file name: "/music/Blue Sky.flac" gives "Blue Sky".
    if (title.isEmpty() && trackInfo->path.isNotEmpty())
        title = juce::File (trackInfo->path).getFileNameWithoutExtension();

    titleLink.setSearch (colours.primary, title, cleanedForSearch (title), tags.artist + " song", 24.0f,
                         juce::Font::plain);
    albumLink.setSearch (colours.secondary, tags.album, cleanedForSearch (tags.album), tags.artist + " album", 18.0f,
                         juce::Font::plain);
    artistLink.setSearch (colours.detail, tags.artist, tags.artist, "band", 18.0f, juce::Font::italic);
}

juce::String SongInfoComponent::formatDuration (double seconds)
{
    // Counted in 64 bits: a length of a few weeks in milliseconds no longer fits an int.
    const auto clamped = juce::jmin (1.0e12, juce::jmax (0.0, seconds));
    // Rounds to milliseconds first, then drops the fraction: 59.9996 s becomes 60000 ms and shows
    // "1:00", while 59.9994 s stays "0:59".
    const auto totalSeconds = (juce::int64) std::llround (clamped * 1000.0) / 1000;
    const auto hours = (long long) (totalSeconds / 3600);
    const auto minutes = (int) ((totalSeconds / 60) % 60);
    const auto secs = (int) (totalSeconds % 60);
    if (hours > 0)
        return juce::String::formatted ("%lld:%02d:%02d", hours, minutes, secs);
    return juce::String::formatted ("%d:%02d", minutes, secs);
}

// Relies on coverArea when there is a picture, so resized must set that first. A 300 by 600 panel
// with a square cover gives x 10, y 310, width 280, height 290.
juce::Rectangle<int> SongInfoComponent::getTextColumn() const
{
    using namespace SongInfoComponentDetail;
    const auto bounds = getLocalBounds();
    const auto restTop = trackInfo->artworkImage.isValid() ? coverArea.getBottom()
                                                            : bounds.getY() + juce::jmin (bounds.getHeight(), bounds.getWidth());
    return { bounds.getX() + columnInset, restTop + columnInset, juce::jmax (0, bounds.getWidth() - 2 * columnInset),
             juce::jmax (0, bounds.getBottom() - restTop - columnInset) };
}

bool SongInfoComponent::showsDuration() const
{
    // paint starts the value 86 pixels into the column, so this width leaves it more than 10. A
    // duration of zero counts as unknown and gets no row.
    return getTextColumn().getWidth() > 96 && trackInfo->tags.durationSeconds != 0.0f;
}

/** The visible links stacked from the column's top: their tops, and where the stack ends. */
std::vector<int> SongInfoComponent::getLinkTops (int& end) const
{
    using namespace SongInfoComponentDetail;
    std::vector<int> tops;
    auto y = getTextColumn().getY();
    const std::pair<const HyperlinkSearchButton*, int> links[] { { &titleLink, titleStep }, { &albumLink, linkStep },
                                                                  { &artistLink, linkStep } };
    for (const auto& [link, step] : links)
    {
        // A hidden link is marked -1 and takes no room. From a column top of 310, three visible
        // links give 310, 334 and 354 with the end at 374; without the title they give -1, 310 and
        // 330, ending at 350.
        tops.push_back (link->isVisible() ? y : -1);
        if (link->isVisible())
            y += step;
    }
    end = y;
    return tops;
}

int SongInfoComponent::getTextBlockBottom() const
{
    if (!tallEnough)
        return getTextColumn().getY();
    int linesEnd = 0;
    getLinkTops (linesEnd);
    // Leaves room for the separator and, if shown, the duration row: an end of 374 gives 409 with
    // a duration and 391 without.
    return linesEnd + (showsDuration() ? 35 : 17);
}

void SongInfoComponent::resized()
{
    const auto bounds = getLocalBounds();
    // Set before getTextBlockBottom is called below, which reads it.
    tallEnough = bounds.getHeight() >= minTallHeight;

    // The picture fills the width and keeps its proportions up to the panel's height: 500 by 250
    // in a 300 wide panel takes 150 pixels.
    if (const auto& image = trackInfo->artworkImage; image.isValid())
        coverArea = { bounds.getX(), bounds.getY(), bounds.getWidth(),
                      juce::jmin (bounds.getHeight(), (int) ((double) bounds.getWidth() * image.getHeight() / image.getWidth())) };
    else
        coverArea = { bounds.getX() + 2, bounds.getY() + 2, juce::jmax (0, bounds.getWidth() - 4),
                      juce::jmax (0, juce::jmin (bounds.getHeight(), bounds.getWidth()) - 4) };

    {
        int linesEnd = 0;
        const auto tops = getLinkTops (linesEnd);
        const auto column = getTextColumn();
        HyperlinkSearchButton* links[] { &titleLink, &albumLink, &artistLink };
        // A short panel gives the links empty bounds rather than hiding them, because getLinkTops
        // takes their visible flag to mean that the link belongs in the stack.
        for (size_t i = 0; i < 3; ++i)
            links[i]->setBounds (tallEnough && tops[i] >= 0
                                     ? juce::Rectangle<int> (column.getX(), tops[i], column.getWidth(),
                                                             SongInfoComponentDetail::linkHeight)
                                     : juce::Rectangle<int>());
    }

    const auto column = getTextColumn();
    const auto textBottom = getTextBlockBottom();
    downloadButton.setBounds (70, textBottom + 12, 100, 16);
    downloadButton.setVisible (tallEnough && lyricView != nullptr && !hasLyrics);

    if (lyricView != nullptr)
    {
        // Starts below the "Lyrics:" heading that paint draws from 5 to 29 pixels under the text
        // block.
        const auto top = textBottom + 31;
        lyricView->setBounds (column.getX(), top, column.getWidth(), juce::jmax (0, bounds.getBottom() - 5 - top));
        lyricView->setVisible (tallEnough && hasLyrics);
    }
}

void SongInfoComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);

    if (const auto& image = trackInfo->artworkImage; image.isValid())
    {
        // When the panel's height has cut coverArea short, the picture is scaled down and centred,
        // not cropped.
        g.drawImageWithin (image, coverArea.getX(), coverArea.getY(), coverArea.getWidth(), coverArea.getHeight(),
                           juce::RectanglePlacement::centred);
        g.setColour (colours.primary);
        g.drawRect (coverArea, 1);
    }
    else
    {
        g.setColour (colours.background.contrasting (1.0f).withAlpha (0.1f));
        g.drawRoundedRectangle (coverArea.toFloat(), 4.0f, 2.0f);
        // The faint outline's colour would leave the words unreadable; they are drawn as the
        // playlist header draws them.
        g.setColour (colours.background.contrasting (1.0f).withAlpha (0.5f));
        g.drawText (TRANS ("No Cover"), coverArea, juce::Justification::centred);
    }

    // A short panel shows the cover alone.
    if (!tallEnough)
        return;

    const auto column = getTextColumn();
    int linesEnd = 0;
    getLinkTops (linesEnd);
    g.setColour (colours.primary.withAlpha (0.5f));
    g.drawHorizontalLine (linesEnd + 12, (float) column.getX(), (float) column.getRight());

    if (showsDuration())
    {
        g.setColour (colours.accent);
        g.setFont (16.0f);
        const auto rowTop = linesEnd + 17;
        // The label stops at x 86 and the value starts 86 pixels into the column, which leaves a
        // gap as wide as the inset.
        g.drawText (TRANS ("Duration:"), column.getX(), rowTop, juce::jmax (0, 86 - column.getX()), 30,
                    juce::Justification::centredLeft);
        g.drawText (formatDuration (trackInfo->tags.durationSeconds), column.getX() + 86, rowTop,
                    juce::jmax (0, column.getWidth() - 86), 30, juce::Justification::centredLeft);
    }

    if (lyricView != nullptr)
    {
        g.setColour (colours.primary);
        g.setFont (20.0f);
        g.drawText (TRANS ("Lyrics:"), column.getX(), getTextBlockBottom() + 5, column.getWidth(), 24,
                    juce::Justification::centredLeft);
    }
}
