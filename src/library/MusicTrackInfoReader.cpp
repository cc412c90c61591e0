/*
 * Reads the tags and cover art of songs on a time-slice thread and hands the outcomes back in
 * batches. A request goes into one locked queue; each slice takes the oldest, reads its tags, then
 * prepares its artwork, puts the outcome into a second locked queue and sends a change message.
 * Whoever reacts to that message collects the outcomes with their completions, which are not
 * called here.
 */
#include "library/MusicTrackInfoReader.h"

#include "document/TrackTagReader.h"
#include "stems/StemsDataModel.h"

#include <iostream>
#include <stdexcept>

MusicTrackInfoReader::MusicTrackInfoReader (juce::TimeSliceThread& threadToUse)
    : thread (threadToUse)
{
}

MusicTrackInfoReader::~MusicTrackInfoReader()
{
    // Waits for a slice in progress to return, so none touches the queues once they are destroyed.
    thread.removeTimeSliceClient (this);
}

void MusicTrackInfoReader::addRequest (const juce::String& path, Completion onLoaded)
{
    bool wasEmpty = false;
    {
        const juce::ScopedLock lock (requestLock);
        wasEmpty = requests.empty();
        requests.push_back ({ path, std::move (onLoaded) });
    }
    // Only the first request into an empty queue has to register the client; later ones are met by
    // the slices already running.
    if (wasEmpty)
        thread.addTimeSliceClient (this, 0);
}

std::vector<MusicTrackInfoReader::Result> MusicTrackInfoReader::takeResults()
{
    // The swap empties the shared list, so each result is handed out once; one change message may
    // stand for several results.
    std::vector<Result> taken;
    const juce::ScopedLock lock (resultLock);
    taken.swap (results);
    return taken;
}

int MusicTrackInfoReader::useTimeSlice()
{
    Request request;
    size_t waiting = 0;
    {
        const juce::ScopedLock lock (requestLock);
        if (requests.empty())
            return -1;
        waiting = requests.size();
        // Taken out before the slow reading, so that addRequest never waits for a file.
        request = std::move (requests.front());
        requests.erase (requests.begin());
    }

    auto info = readTrackInfo (request.path);
    prepareArtwork (*info);

    {
        const juce::ScopedLock lock (resultLock);
        results.push_back ({ std::move (info), std::move (request.onLoaded) });
    }
    sendChangeMessage();
    // Three queued requests return 0, 0 and 500; the slice after that finds nothing and its -1
    // unregisters the client.
    return waiting == 1 ? 500 : 0;
}

juce::String MusicTrackInfoReader::getArtworkKey (const MusicTrackInfo& info)
{
    // The two parts are kept apart, so that "AB" + "C" and "A" + "BC" do not share a cover.
    const auto& tags = info.tags;
    // Without an artist or an album the path is the key, so untagged songs do not share one cover.
    const auto artist = tags.artist.isNotEmpty() ? tags.artist : tags.albumArtist;
    return artist.isNotEmpty() && tags.album.isNotEmpty() ? artist + "\n" + tags.album : info.path;
}

void MusicTrackInfoReader::prepareArtwork (MusicTrackInfo& info)
{
    info.artworkReady = true;
    info.artworkImage = {};
    info.thumbnail = {};
    info.thumbnailInner = {};
    info.colourScheme = {};

    // Songs of one album share one decoded cover and one thumbnail, for as long as the framework's
    // image cache keeps them (it lets go of images nobody else holds).
    const auto key = getArtworkKey (info);
    const auto coverHash = key.hashCode64();
    auto cover = juce::ImageCache::getFromHashCode (coverHash);
    // A cached cover wins over the song's own artwork, and also serves a song of the album that
    // has none.
    if (!cover.isValid() && !info.tags.artwork.isEmpty())
    {
        cover = MusicTrackInfo::decodeCover (info.tags.artwork);
        juce::ImageCache::addImageToCache (cover, coverHash);
    }
    if (!cover.isValid())
        return;

    const auto thumbnailHash = (key + "_Thumbnail" + juce::String (thumbnailHeight)).hashCode64();
    auto thumbnail = juce::ImageCache::getFromHashCode (thumbnailHash);
    if (!thumbnail.isValid())
    {
        const auto width = MusicTrackInfo::getThumbnailWidth (cover.getWidth(), cover.getHeight(), thumbnailHeight);
        thumbnail = cover.rescaled (width, thumbnailHeight, juce::Graphics::ResamplingQuality::highResamplingQuality);
        juce::ImageCache::addImageToCache (thumbnail, thumbnailHash);
    }

    info.artworkImage = cover;
    info.thumbnail = thumbnail;
    // Trims one pixel from each side: 100 x 60 becomes 98 x 58, and a side of 2 or less leaves no
    // inner image.
    const auto inner = juce::Rectangle<int> (1, 1, juce::jmax (0, thumbnail.getWidth() - 2),
                                             juce::jmax (0, thumbnail.getHeight() - 2));
    if (!inner.isEmpty())
        info.thumbnailInner = thumbnail.getClippedImage (inner);

    // A cover with no pixel opaque enough to take colours from has no scheme of its own.
    try
    {
        info.colourScheme = computeArtworkColourScheme (info.thumbnailInner, true);
    }
    catch (const std::runtime_error&)
    {
        info.colourScheme = {};
    }
}

std::shared_ptr<MusicTrackInfo> MusicTrackInfoReader::readTrackInfo (const juce::String& path)
{
    auto info = std::make_shared<MusicTrackInfo> (path);
    auto file = juce::File (path);

    if (file.isDirectory())
    {
        // A folder of stems takes its tags from the first stem found, while info keeps the
        // folder's path.
        const auto stems = StemsDataModel::findStemAudioFiles (file, StemsDataModel::maxStemFiles);
        if (!stems.empty())
            file = stems.front();
    }

    if (!file.existsAsFile())
        return info;

    TrackTags tags;
    try
    {
        if (!readTagMetadata (file.getFullPathName().toStdString(), tags, true, false))
            info->readStatus = MusicTrackInfo::cannotOpen;
    }
    catch (...)
    {
        std::cout << "Failed to get audio file tags." << std::endl;
        // A failed read still goes on below to get a title from the file name and tagsRead set, so
        // only readStatus tells of the failure.
        info->readStatus = MusicTrackInfo::readThrew;
    }

    info->artworkReady = false;
    if (tags.title.isEmpty())
        tags.title = file.getFileNameWithoutExtension();
    info->tags = std::move (tags);
    info->tagsRead = true;
    return info;
}
