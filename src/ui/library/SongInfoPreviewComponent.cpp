/*
 * Turns a file browser selection into a track record and draws that record later, in two separate
 * steps. A selection is resolved from folder to file and from song file to the audio file it
 * names, and the record for that path is requested from the playlists model. The pointer to the
 * record and the folder flag are the state that painting reads. The model's callback triggers
 * another paint, so tags that arrive late appear without a new selection.
 */
#include "ui/library/SongInfoPreviewComponent.h"

#include "audio/AudioFormatRegistry.h"
#include "document/ArtworkColourScheme.h"
#include "document/RegularFile.h"
#include "document/SongDocument.h"
#include "library/PlaylistsDataModel.h"
#include "ui/library/SongInfoComponent.h"
#include "ui/lookandfeel/ThemeColours.h"

SongInfoPreviewComponent::SongInfoPreviewComponent (PlaylistsDataModel& playlistsModel)
    : playlists (playlistsModel)
{
}

SongInfoPreviewComponent::~SongInfoPreviewComponent() = default;

juce::File SongInfoPreviewComponent::findSongInFolder (const juce::File& folder)
{
    // The search does not descend into subfolders, and entries come in the order the iterator
    // yields them, which is not sorted by name.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        // Only regular files: a pipe named like a song would hold the browser up until someone writes to it.
        const auto& file = entry.getFile();
        if (!isRegularFile (file))
            continue;
        if (file.hasFileExtension (".song")
            || AudioFormatRegistry::findFormatForFile (AudioFormatRegistry::getSharedManager(), file) != nullptr)
            return file;
    }
    return folder;
}

juce::String SongInfoPreviewComponent::makeDetailLine (const TrackTags& tags)
{
    const auto duration = tags.durationSeconds != 0.0f ? SongInfoComponent::formatDuration (tags.durationSeconds)
                                                       : juce::String();
    // getIntValue() reads the leading digits, so "1999-05-01" gives 1999, while empty or
    // non-numeric text gives 0 and is hidden by the 1900 limit.
    const auto year = tags.year.getIntValue();
    const bool showYear = year >= 1900;

    auto line = tags.genre.isEmpty() && !showYear ? "Duration: " + duration : duration;
    if (tags.genre.isNotEmpty())
        line << " - " << tags.genre;
    if (showYear)
        line << " - " << juce::String (year);
    return line;
}

void SongInfoPreviewComponent::selectedFileChanged (const juce::File& newSelectedFile)
{
    if (newSelectedFile == selected)
        return;

    // Dropped before the lookup, so a selection that yields no record does not keep the previous
    // song on screen.
    trackInfo.reset();
    selected = newSelectedFile;
    isFolder = selected.isDirectory();

    auto file = isFolder ? findSongInFolder (selected) : selected;
    juce::String songName, album, artist;
    if (file.hasFileExtension (".song"))
    {
        // The names saved in the song file travel with the lookup, which goes by the audio path.
        // An empty path becomes an empty File, which fails the test below and leaves the preview
        // blank.
        const auto audioPath = SongDocument::readSongFileInfo (file, &songName, &album, &artist);
        file = audioPath.isNotEmpty() ? juce::File (audioPath) : juce::File();
    }

    if (file.existsAsFile() && !file.hasFileExtension (".lvpl"))
    {
        // The tags may arrive after the component is gone, so the callback holds a weak pointer.
        // It ignores the record it is given and just repaints, so a late reply for an earlier
        // selection cannot replace the current one.
        juce::Component::SafePointer<SongInfoPreviewComponent> self (this);
        trackInfo = playlists.getTrackInfo (file.getFullPathName(), songName, album, artist,
                                            [self] (std::shared_ptr<MusicTrackInfo>)
                                            {
                                                if (self != nullptr)
                                                    self->repaint();
                                            });
    }
    repaint();
}

void SongInfoPreviewComponent::paint (juce::Graphics& g)
{
    if (trackInfo == nullptr)
    {
        g.fillAll (ThemeColours::find (*this, ThemeColours::controlSurface));
        return;
    }

    // A song without a cover stands on the theme's surface, its texts in the surface's contrasting
    // colour; the record's own scheme belongs to its cover, unless the cover had no pixel opaque
    // enough to take colours from (the record keeps the default scheme then).
    const bool coverColours = trackInfo->thumbnailInner.isValid() && trackInfo->hasCoverColours();
    const auto colours = coverColours
                             ? trackInfo->colourScheme
                             : defaultSchemeFromColour (ThemeColours::find (*this, ThemeColours::controlSurface));
    g.fillAll (colours.background);

    auto area = getLocalBounds();
    if (const auto& thumb = trackInfo->thumbnailInner; thumb.isValid())
    {
        // A cover wider than the component is centred and cropped on both sides: 100 pixels in a
        // width of 80 start at 40 - 50 = -10.
        const auto strip = area.removeFromRight (juce::jmin (area.getWidth(), thumb.getWidth()));
        g.drawImageAt (thumb, strip.getCentreX() - thumb.getWidth() / 2, strip.getCentreY() - thumb.getHeight() / 2);
    }
    else
    {
        const auto strip = area.removeFromRight (juce::jmin (area.getWidth(), 100));
        const auto box = strip.reduced (2);
        g.setColour (colours.background.contrasting (1.0f).withAlpha (0.1f));
        g.drawRoundedRectangle (box.toFloat(), 4.0f, 2.0f);
        // As in the playlist header: the faint outline's colour would leave the words unreadable.
        g.setColour (colours.background.contrasting (1.0f).withAlpha (0.5f));
        g.drawText (TRANS ("No Cover"), box, juce::Justification::centred);
    }

    if (getWidth() <= 190)
        return;

    const auto& tags = trackInfo->tags;
    // Without a cover, a 400 pixel wide preview leaves an area of 300, so the texts get 300 - 5 -
    // 20 = 275 pixels.
    const int width = juce::jmax (0, area.getWidth() - juce::jmin (area.getWidth(), 5) - 20);
    int y = 10;
    const auto line = [&] (juce::Colour colour, const juce::Font& font, const juce::String& text, int step)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, 10, y, width, 30, juce::Justification::centredLeft);
        y += step;
    };

    // Skipping the title for a folder also skips its step: album, artist and detail line then
    // start at y 10, 28 and 46 instead of 30, 48 and 66.
    if (!isFolder)
        line (colours.primary, juce::Font (18.0f), tags.title, 20);
    line (colours.secondary, juce::Font (isFolder ? 18.0f : 16.0f), tags.album, 18);
    line (colours.detail, juce::Font (isFolder ? 18.0f : 16.0f, juce::Font::italic), tags.artist, 18);
    line (colours.accent, juce::Font (14.0f), makeDetailLine (tags), 0);
}
