#include "library/MusicTrackInfoReader.h"

#include "document/TrackTagReader.h"
#include "stems/StemsDataModel.h"

#include <iostream>

MusicTrackInfoReader::MusicTrackInfoReader (juce::TimeSliceThread& threadToUse)
    : thread (threadToUse)
{
}

MusicTrackInfoReader::~MusicTrackInfoReader()
{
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
    if (wasEmpty)
        thread.addTimeSliceClient (this, 0);
}

std::vector<MusicTrackInfoReader::Result> MusicTrackInfoReader::takeResults()
{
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
        request = std::move (requests.front());
        requests.erase (requests.begin());
    }

    auto info = readTrackInfo (request.path);
    info->deriveArtwork (thumbnailHeight);
    info->artworkReady = true;

    {
        const juce::ScopedLock lock (resultLock);
        results.push_back ({ std::move (info), std::move (request.onLoaded) });
    }
    sendChangeMessage();
    return waiting == 1 ? 500 : 0;
}

std::shared_ptr<MusicTrackInfo> MusicTrackInfoReader::readTrackInfo (const juce::String& path)
{
    auto info = std::make_shared<MusicTrackInfo> (path);
    auto file = juce::File (path);

    if (file.isDirectory())
    {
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
        info->readStatus = MusicTrackInfo::readThrew;
    }

    info->artworkReady = false;
    if (tags.title.isEmpty())
        tags.title = file.getFileNameWithoutExtension();
    info->tags = std::move (tags);
    info->tagsRead = true;
    return info;
}
