/*
 * Builds and hands out one shared record of the open song's title, artist, album and cover. The
 * audio model, once connected, reports a new file; that drops the old record and starts a load,
 * which reads the tags, lays the song's own texts over them, passes the result to the shown song,
 * sets the marker palette and last tells the listeners. Tags are read once per record, so a later
 * load of the same file reuses them for as long as the record lives.
 */
#include "document/SongInfoDataModel.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/TrackTagReader.h"
#include "document/UserDialogs.h"

#include <stdexcept>

namespace detail
{
SongDocument* findShownSongForSongInfo()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr || context->isShuttingDown())
        return nullptr;
    return context->getShownSongDocument();
}

/** The cover's tags read for the open song; a read that throws leaves the record's tags empty. */
void readSongTags (MusicTrackInfo& info, const juce::File& file)
{
    TrackTags tags;
    try
    {
        info.readStatus = readTagMetadata (file.getFullPathName().toStdString(), tags, true, false)
                              ? MusicTrackInfo::readOk
                              : MusicTrackInfo::cannotOpen;
    }
    catch (const std::exception&)
    {
        juce::Logger::writeToLog ("Failed to get audio file tags.");
        info.readStatus = MusicTrackInfo::readThrew;
    }
    info.tags = tags;
    // Set after a failed read too, so that a later load of the same file does not try again;
    // readStatus tells how the read went.
    info.tagsRead = true;
}
} // namespace detail

SongInfoDataModel::SongInfoDataModel()
    : state (IDs::SongInfo)
{
    state.addListener (this);
}

SongInfoDataModel::~SongInfoDataModel()
{
    // The weak reference is null when the audio model was destroyed first; there is then no
    // listener to remove.
    if (auto* audio = audioModel.get())
        audio->removeListener (this);
    state.removeListener (this);
}

void SongInfoDataModel::connectModels()
{
    if (audioModel != nullptr)
        return;

    auto& audio = getDataModelStore().get<AudioDataModel>();
    audio.addListener (this);
    audioModel = &audio;
}

void SongInfoDataModel::primaryAudioFileChanged (const juce::String& newFileName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Stem sets are named by their folder; a name that is no path stands for no file.
    const auto file = juce::File::isAbsolutePath (newFileName) ? juce::File (newFileName) : juce::File();
    // The empty file counts as a value here: on a new model a stem set's name also gives the empty
    // file, so nothing is loaded and no listener is told.
    if (file == currentFile)
        return;

    // Without this the load would find tagsRead set and keep the previous file's tags and cover.
    trackInfo.reset();
    currentFile = file;
    loadSongInfo();
}

void SongInfoDataModel::loadSongInfo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!currentFile.existsAsFile())
    {
        trackInfo.reset();
        notifyListeners();
        return;
    }

    // The playlists' tag cache is consulted first once the application has playlists.
    if (trackInfo == nullptr || !trackInfo->tagsRead)
    {
        // A new record instead of a refilled one: whoever still holds the old shared pointer keeps
        // the old file's data unchanged.
        trackInfo = std::make_shared<MusicTrackInfo> (currentFile.getFullPathName());
        detail::readSongTags (*trackInfo, currentFile);
        trackInfo->deriveArtwork (thumbnailHeight);
    }

    if (auto* document = detail::findShownSongForSongInfo())
    {
        const auto title = document->getSongName();
        // A song name equal to the file's base name does not count as a title: with both "demo", a
        // tag title "Blue" stays.
        if (title.isNotEmpty() && title != document->getFileBaseName())
            trackInfo->tags.title = title;

        const auto& song = document->getSongTree();
        if (const auto album = song.getProperty (IDs::albumNameMeta).toString(); album.isNotEmpty())
            trackInfo->tags.album = album;
        if (const auto artist = song.getProperty (IDs::artistNameMeta).toString(); artist.isNotEmpty())
            trackInfo->tags.artist = artist;

        document->handleSongInfoChanged (trackInfo->tags.title, trackInfo->tags.artist, trackInfo->tags.album);
    }

    // The palette is installed before the listeners are told, so one that redraws at once already
    // finds the new colours.
    deriveArtworkColours();
    notifyListeners();
}

// Changes the shared record in place, so holders of the pointer see the new texts. The cover
// stays, hence no new palette. Without a record the texts are dropped, yet the listeners are still
// told.
void SongInfoDataModel::setSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (trackInfo != nullptr)
    {
        trackInfo->tags.title = title;
        trackInfo->tags.album = album;
        trackInfo->tags.artist = artist;
    }
    notifyListeners();
}

void SongInfoDataModel::deriveArtworkColours()
{
    if (trackInfo == nullptr)
        return;

    if (auto* context = AppContext::getInstance())
        context->setMarkerColourPalette (makeArtworkPalette (trackInfo->thumbnailInner));
}

std::vector<juce::Colour> SongInfoDataModel::makeArtworkPalette (const juce::Image& thumbnail)
{
    PixelTriples dominant;
    try
    {
        dominant = extractDominantColours (thumbnail, maxPaletteColours);
    }
    catch (const std::runtime_error&)
    {
        // A cover too transparent to take colours from gives no palette.
        return {};
    }

    std::vector<juce::Colour> palette;
    // The list is flat, three values a colour, and an incomplete last group is skipped: 7 values
    // give the colours at 0 and 3, since 6 + 2 is not below 7.
    for (size_t i = 0; i + 2 < dominant.size(); i += 3)
    {
        // The values come in the order blue, green, red: 10, 20, 200 becomes red 200, green 20,
        // blue 10.
        const juce::Colour colour (dominant[i + 2], dominant[i + 1], dominant[i]);
        // Near white means all three channels above 0.91: 240, 240, 240 (0.94 each) is darkened,
        // while 240, 240, 200 stays as it is because its blue is only 0.78.
        if (relativeLuminance (colour) < 0.35f)
            palette.push_back (colour.brighter (0.4f));
        else if (colour.getFloatRed() > 0.91f && colour.getFloatGreen() > 0.91f && colour.getFloatBlue() > 0.91f)
            palette.push_back (colour.darker (0.4f));
        else
            palette.push_back (colour);
    }
    return palette;
}

void SongInfoDataModel::ShowSongInfoDialog (
    std::function<void (int, const juce::String&, const juce::String&, const juce::String&)> onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* document = detail::findShownSongForSongInfo();
    if (document == nullptr)
        return;

    const auto& song = document->getSongTree();
    getUserDialogs().editSongInfo (
        TRANS ("Song Information"), document->getSongName(), song.getProperty (IDs::albumNameMeta).toString(),
        song.getProperty (IDs::artistNameMeta).toString(),
        [opened = juce::WeakReference<SongDocument> (document), onClose = std::move (onClose)] (
            int result, const juce::String& title, const juce::String& album, const juce::String& artist)
        {
            // The texts belong to the song they were typed for. Another song may be shown by the time
            // the dialog closes (playlist playback moves on when a song ends): it keeps its own texts.
            if (result == 1)
            {
                auto* shown = detail::findShownSongForSongInfo();
                // The null test matters when the edited song is gone and none is shown: both
                // pointers would then be null and compare equal.
                if (shown != nullptr && shown == opened.get())
                    shown->fillSongInfo (title, album, artist, false);
                else
                    getUserDialogs().showNotice (
                        TRANS ("Song Information"),
                        TRANS ("The song shown changed while its information was being edited; the title, album "
                               "and artist were not stored."),
                        TRANS ("OK"));
            }

            if (onClose != nullptr)
                onClose (result, title, album, artist);
        });
}

void SongInfoDataModel::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.songInfoChanged (*this); });
}
