/*
 * Keeps the playlists in use, the active one among them, and plays its rows through the
 * `SongOpener`. Playlists and track records are shared objects cached by path, so that callers
 * work on one object. `playSongAt` is where a row gets opened; the previous, next, random and
 * automatic steps choose an index and end there. `playlistChanged` carries the active index, the
 * played flags and the row snapshot along with each edit. `initialise` connects opener, settings
 * and reader; what the reader finds reaches the cached records through `mergeResults`.
 */
#include "library/PlaylistsDataModel.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/RegularFile.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"

namespace detail
{
constexpr const char* activePlaylistKey = "ActivePlaylist";
} // namespace detail

PlaylistsDataModel::PlaylistsDataModel()
{
    random.setSeedRandomly();
}

// The playlist is shared and may outlive the model, so the model takes itself off its listeners
// first.
PlaylistsDataModel::~PlaylistsDataModel()
{
    if (activePlaylist != nullptr)
        activePlaylist->removeListener (this);
    shutdown();
}

AppSettings* PlaylistsDataModel::findSettings() const
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

juce::File PlaylistsDataModel::getPlaylistFolder() const
{
    const auto* settings = findSettings();
    return settings != nullptr ? settings->getPlaylistDir() : juce::File();
}

juce::File PlaylistsDataModel::getSongFolder() const
{
    const auto* settings = findSettings();
    return settings != nullptr ? settings->getSongDir() : juce::File();
}

// The order matters: flags and the playlist folder come first, then the reader, and last the
// stored playlist, because `getTrackInfo` asks for a read only when a reader is there.
void PlaylistsDataModel::initialise (SongOpener* openerToUse, juce::TimeSliceThread* readerThread)
{
    JUCE_ASSERT_MESSAGE_THREAD

    opener = openerToUse;
    auto* settings = findSettings();

    if (settings != nullptr)
    {
        // A flag is written back and announced only when the stored value differs from the one
        // held. Unset, random play counts as off and automatic advance, below, as on.
        const auto storedRandomize = (bool) settings->appSettings.getProperty (IDs::PLRandomize, false);
        if (storedRandomize != randomize)
        {
            randomize = storedRandomize;
            settings->appSettings.setProperty (IDs::PLRandomize, randomize, nullptr);
            resetPlayedSongs();
            listeners.call ([this] (Listener& l) { l.randomizeChanged (randomize); });
        }

        const auto storedAdvance = (bool) settings->appSettings.getProperty (IDs::PLAutoAdvance, true);
        if (storedAdvance != autoAdvance)
        {
            autoAdvance = storedAdvance;
            settings->appSettings.setProperty (IDs::PLAutoAdvance, autoAdvance, nullptr);
            listeners.call ([this] (Listener& l) { l.autoAdvanceChanged (autoAdvance); });
        }

        const auto folder = getPlaylistFolder();
        if (folder != juce::File() && !folder.isDirectory())
            folder.createDirectory();
    }

    setReader (readerThread != nullptr ? std::make_unique<MusicTrackInfoReader> (*readerThread) : nullptr);

    if (settings != nullptr)
    {
        // A stored path that is not absolute is dropped by activating no playlist, which also
        // stores an empty path; an absolute one whose file does not load ends the same way. With
        // nothing stored, the active playlist is left alone.
        const auto stored = settings->getPropertiesFile().getValue (detail::activePlaylistKey);
        if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
            setActivePlaylist (getOrLoadPlaylist (juce::File (stored)));
        else if (stored.isNotEmpty())
            setActivePlaylist (nullptr);
    }
}

void PlaylistsDataModel::shutdown()
{
    if (reader != nullptr)
    {
        reader->removeChangeListener (this);
        reader.reset();
    }
}

//==============================================================================
bool PlaylistsDataModel::openPlaylist (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file.getFileName().isEmpty())
        return false;
    // When the file does not load, this activates no playlist, so the one open before is closed as
    // well and the result is false.
    setActivePlaylist (getOrLoadPlaylist (file));
    return activePlaylist != nullptr;
}

// Moves the listener from the old playlist to the new one, then starts the play state afresh: no
// active row, a new random cycle, a new row snapshot. Null is allowed and means no playlist. The
// state is complete before the listeners hear of it, and the choice is stored last.
void PlaylistsDataModel::setActivePlaylist (std::shared_ptr<Playlist> playlist)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (activePlaylist != nullptr)
        activePlaylist->removeListener (this);
    activePlaylist = std::move (playlist);
    if (activePlaylist != nullptr)
    {
        activePlaylist->addListener (this);
        if (activePlaylist->getInfoCount() != activePlaylist->getNumSongs())
        {
            activePlaylist->resetInfoCount();
            for (int i = 0; i < activePlaylist->getNumSongs(); ++i)
                activePlaylist->loadSongInfo (i);
        }
    }

    resetPlayedSongs();
    playingFromPlaylist = false;
    busy = false;
    activeSongIndex = -1;
    // `findMovedRow` needs the rows as they were before an edit, and a rename is told without the
    // old file, so both are remembered here.
    activeRows = getActiveRows();
    activePlaylistFile = activePlaylist != nullptr ? activePlaylist->getFile() : juce::File();

    const auto shown = activePlaylist;
    listeners.call ([&shown] (Listener& l) { l.activePlaylistChanged (shown); });
    listeners.call ([] (Listener& l) { l.activeSongChanged (-1, false); });
    storeActivePlaylist();
}

void PlaylistsDataModel::storeActivePlaylist()
{
    if (auto* settings = findSettings())
    {
        settings->getPropertiesFile().setValue (
            detail::activePlaylistKey, activePlaylist != nullptr ? activePlaylist->getFile().getFullPathName() : "");
        settings->saveRecentLists();
    }
}

// Puts the new file in the old one's place among the recent ones. With A, B, C and B renamed to D,
// the files are added as C, D, A, which reads A, D, C again. Saving is left to the caller:
// `playlistChanged` goes on to `storeActivePlaylist`.
void PlaylistsDataModel::followRenamedPlaylist (const juce::File& oldFile, const juce::File& newFile)
{
    auto* settings = findSettings();
    if (settings == nullptr || oldFile == newFile)
        return;

    auto& recent = settings->recentPlaylists;
    juce::Array<juce::File> files;
    for (int i = 0; i < recent.getNumFiles(); ++i)
        files.add (recent.getFile (i));
    const auto place = files.indexOf (oldFile);
    if (place < 0)
        return;

    // The list puts each file it is given first: given back to front, it keeps its order.
    files.set (place, newFile);
    recent.clear();
    for (int i = files.size(); --i >= 0;)
        recent.addFile (files.getReference (i));
    recentCache.clear();
}

// Looks up the path, then the files the cached playlists have now, and only then reads from disk.
// Null means the file is no regular file or did not load; such a result is not cached, so the next
// call tries again.
std::shared_ptr<Playlist> PlaylistsDataModel::getOrLoadPlaylist (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto key = file.getFullPathName();
    if (const auto found = playlists.find (key); found != playlists.end())
    {
        if (found->second->getFile() == file)
            return found->second;

        // The playlist was renamed since: its old path may name another playlist now.
        playlists.erase (found);
    }

    // A renamed playlist is the one object of its new file, so that no second copy undoes its edits.
    for (auto it = playlists.begin(); it != playlists.end(); ++it)
        if (it->second->getFile() == file)
        {
            auto renamed = it->second;
            playlists.erase (it);
            playlists[key] = renamed;
            return renamed;
        }

    if (!isRegularFile (file))
        return {};

    auto playlist = std::make_shared<Playlist> (this, getSongFolder());
    if (!playlist->load (file))
        return {};

    // The local pointer is a second owner here, so the trimming that follows cannot drop the
    // playlist just loaded.
    playlists[key] = playlist;
    trimCaches();
    return playlist;
}

bool PlaylistsDataModel::createPlaylistFile (const juce::File& file, const juce::String& name,
                                             const juce::String& description)
{
    if (file.exists())
        return false;

    PlaylistFile::Contents contents;
    contents.name = name;
    contents.description = description;
    contents.duration = "0.0";
    // The cache is touched only after the write worked, so a failure leaves the cached playlists
    // as they were.
    if (!PlaylistFile::write (file, contents))
        return false;

    // A playlist read from this path before is of a file that is gone: its rows must not come back
    // into the new one, nor its next save replace it.
    for (auto it = playlists.begin(); it != playlists.end();)
        it = it->first == file.getFullPathName() || it->second->getFile() == file ? playlists.erase (it)
                                                                                  : std::next (it);
    recentCache.clear();
    return true;
}

void PlaylistsDataModel::addToRecentPlaylists (const juce::File& file)
{
    if (auto* settings = findSettings())
    {
        settings->recentPlaylists.addFile (file);
        settings->saveRecentLists();
    }
    recentCache.clear();
}

// Keeps the order of the recent list and leaves out files that are gone or have another extension.
// An entry can be null when its file exists but does not load.
std::vector<std::shared_ptr<Playlist>> PlaylistsDataModel::getRecentPlaylists()
{
    std::vector<std::shared_ptr<Playlist>> recent;
    if (auto* settings = findSettings())
        for (int i = 0; i < settings->recentPlaylists.getNumFiles(); ++i)
        {
            const auto file = settings->recentPlaylists.getFile (i);
            if (!file.existsAsFile() || !file.hasFileExtension ("lvpl"))
                continue;
            if (activePlaylist != nullptr && activePlaylist->getFile() == file)
                recent.push_back (activePlaylist);
            else
                recent.push_back (getOrLoadPlaylist (file));
        }
    // These extra owners keep the recent playlists out of reach of `trimCaches` until
    // `recentCache` is cleared or replaced.
    recentCache = recent;
    return recent;
}

//==============================================================================
int PlaylistsDataModel::getPlayState() const
{
    return opener != nullptr ? opener->getPlayState() : 0;
}

// Opens the song of a row, or starts it again when it is open already. False comes back for a bad
// index, with no opener, while a song is loading, when opening fails or when the file is missing.
// `fromPlaylist` decides whether `playbackReachedEnd` may go on from this row.
bool PlaylistsDataModel::playSongAt (int index, bool autoplay, bool fromPlaylist)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto playlist = activePlaylist;
    if (playlist == nullptr || !juce::isPositiveAndBelow (index, playlist->getNumSongs()) || opener == nullptr)
        return false;
    if (opener->isLoadingSong())
        return false;

    // Makes `openSongChanged` ignore a change that this call itself causes; the old value returns
    // on each way out.
    const juce::ScopedValueSetter<bool> busyWhileOpening (busy, true);
    auto songFile = playlist->getSongFile (index);
    // A missing file gets a second chance through `followBundledSong`. The snapshot then takes the
    // new file too, or the next move could fail to match the rows in `findMovedRow`.
    if (!isRegularFile (songFile) && playlist->followBundledSong (index))
    {
        songFile = playlist->getSongFile (index);
        if (playlist == activePlaylist && juce::isPositiveAndBelow (index, (int) activeRows.size()))
            activeRows[(size_t) index] = songFile;
    }

    if (isRegularFile (songFile))
    {
        if (opener->getOpenSongFile() == songFile)
        {
            opener->restartOpenSong (autoplay);
            activeSongIndex = index;
            playingFromPlaylist = fromPlaylist;
            return true;
        }

        // A refused opening leaves the active row and `playingFromPlaylist` as they were.
        if (!opener->openSong (songFile, autoplay))
            return false;

        juce::Logger::writeToLog ("Playlist row " + juce::String (index + 1) + " opened: '" +
                                  songFile.getFullPathName() + "'");

        listeners.call ([index, autoplay] (Listener& l) { l.activeSongChanged (index, autoplay); });
        activeSongIndex = index;
        playingFromPlaylist = fromPlaylist;
        return true;
    }

    // The row becomes active although nothing opened, so the next step goes on to the row after it
    // instead of trying the missing song again.
    activeSongIndex = index;
    const auto path = songFile.getFullPathName();
    juce::Logger::writeToLog ("Song file was not found.  Missing song file: " + path);
    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showNotice (TRANS ("Song file was not found"), TRANS ("Missing song file: ") + path,
                                              {});
    listeners.call ([index, autoplay] (Listener& l) { l.activeSongChanged (index, autoplay); });
    return false;
}

// In random mode going back draws an unplayed row as well and plays it whatever `autoplay` says.
// Otherwise `autoplay` also serves as `fromPlaylist`, so a row opened without playing does not
// lead to an automatic advance.
bool PlaylistsDataModel::playPrevSong (bool autoplay)
{
    if (randomize)
        return playRandomSong();
    if (hasSongs() && activeSongIndex > 0 && getPlayState() != 0)
        return playSongAt (activeSongIndex - 1, autoplay, autoplay);
    return false;
}

bool PlaylistsDataModel::playNextSong (bool autoplay)
{
    if (randomize)
        return playRandomSong();
    // An index of -1 leads to row 0. With 5 rows the last step is from 3 to 4; at 4 the test 4 < 4
    // fails and nothing wraps round.
    if (hasSongs() && activeSongIndex >= -1 && activeSongIndex < activePlaylist->getNumSongs() - 1 &&
        getPlayState() != 0)
        return playSongAt (activeSongIndex + 1, autoplay, autoplay);
    return false;
}

bool PlaylistsDataModel::playFirstSong()
{
    if (hasSongs() && getPlayState() != 0)
        return playSongAt (0, true, true);
    return false;
}

// Draws one row from those whose flag is still false. When none is left it shows a notice, clears
// the flags and returns false, and the next call begins a new cycle.
bool PlaylistsDataModel::playRandomSong()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (activePlaylist == nullptr || getPlayState() == 0)
        return false;

    // The flags follow the rows as they are added, removed and moved (playlistChanged), so a cycle
    // never repeats a row it played, whatever happened to the playlist meanwhile.
    const auto numRows = (size_t) activePlaylist->getNumSongs();
    if (playedFlags.size() != numRows)
    {
        playedFlags.resize (numRows, false);
        playedCount = (int) std::count (playedFlags.begin(), playedFlags.end(), true);
    }

    if (numRows == 0)
        return false;

    if (playedCount < (int) numRows)
    {
        std::vector<int> unplayed;
        for (size_t i = 0; i < numRows; ++i)
            if (!playedFlags[i])
                unplayed.push_back ((int) i);

        // With flags true, false, true, false the candidates are 1 and 3, and a draw of 1 gives
        // row 3. The list is not empty, since `playedCount` is below the number of rows.
        const auto pick = unplayed[(size_t) random.nextInt ((int) unplayed.size())];
        // Marked before playing, so a row whose file is missing counts as done and cannot be drawn
        // again in this cycle.
        playedFlags[(size_t) pick] = true;
        ++playedCount;
        return playSongAt (pick, true, true);
    }

    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showInformation (TRANS ("Playlist: Random Song Playback"),
                                                   TRANS ("All songs have been played!"), {});
    resetPlayedSongs();
    return false;
}

bool PlaylistsDataModel::canPlayPrev() const
{
    if (!hasSongs())
        return false;
    // In random mode the only question is whether an unplayed row is left; row order and play
    // state do not count.
    if (randomize)
        return playedCount != (int) activePlaylist->getNumSongs();
    return activeSongIndex > 0 && getPlayState() != 0;
}

bool PlaylistsDataModel::canPlayNext() const
{
    if (!hasSongs())
        return false;
    if (randomize)
        return playedCount != (int) activePlaylist->getNumSongs();
    const auto index = juce::jmax (0, activeSongIndex);
    return activeSongIndex == -1 ? getPlayState() != 0
                                 : index < activePlaylist->getNumSongs() - 1 && getPlayState() != 0;
}

bool PlaylistsDataModel::hasSongs() const
{
    return activePlaylist != nullptr && activePlaylist->getNumSongs() > 0;
}

void PlaylistsDataModel::setAutoAdvance (bool shouldAutoAdvance)
{
    if (shouldAutoAdvance == autoAdvance)
        return;
    autoAdvance = shouldAutoAdvance;
    if (auto* settings = findSettings())
        settings->appSettings.setProperty (IDs::PLAutoAdvance, autoAdvance, nullptr);
    listeners.call ([this] (Listener& l) { l.autoAdvanceChanged (autoAdvance); });
}

void PlaylistsDataModel::setRandomize (bool shouldRandomize)
{
    if (shouldRandomize == randomize)
        return;
    // Switching either way begins a new cycle, so flags from an earlier random run do not carry
    // over.
    resetPlayedSongs();
    randomize = shouldRandomize;
    if (auto* settings = findSettings())
        settings->appSettings.setProperty (IDs::PLRandomize, randomize, nullptr);
    listeners.call ([this] (Listener& l) { l.randomizeChanged (randomize); });
}

// Gives the flags one entry per row, which `playlistChanged` relies on to insert and erase by row
// index.
void PlaylistsDataModel::resetPlayedSongs()
{
    playedFlags.assign (activePlaylist != nullptr ? (size_t) activePlaylist->getNumSongs() : 0, false);
    playedCount = 0;
}

// Goes on only from a row that was started as part of the playlist. An active index of -1, as left
// when the active row is removed, ends the run here.
void PlaylistsDataModel::playbackReachedEnd()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!autoAdvance || !playingFromPlaylist || activePlaylist == nullptr || activeSongIndex < 0)
        return;

    if (randomize)
    {
        playRandomSong();
        return;
    }

    if (hasSongs() && activeSongIndex < activePlaylist->getNumSongs() - 1 && getPlayState() != 0)
        playSongAt (activeSongIndex + 1, true, true);
}

// Follows a song opened from elsewhere. Automatic advance ends, and the active row becomes the one
// `indexOfSongFile` gives for the song; listeners hear of it only when the index differs. The path
// is merely tested for being empty; the song itself is asked of the opener.
void PlaylistsDataModel::openSongChanged (const juce::String& audioPath)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (busy)
        return;
    if (activePlaylist == nullptr)
    {
        playingFromPlaylist = false;
        return;
    }
    if (audioPath.isEmpty() || opener == nullptr)
        return;

    const auto songFile = opener->getOpenSongFile();
    if (songFile == juce::File() || songFile == activePlaylist->getSongFile (activeSongIndex))
        return;

    playingFromPlaylist = false;
    const auto row = activePlaylist->indexOfSongFile (songFile);
    if (row != activeSongIndex)
    {
        activeSongIndex = row;
        listeners.call ([row] (Listener& l) { l.activeSongChanged (row, false); });
    }
}

std::vector<juce::File> PlaylistsDataModel::getActiveRows() const
{
    std::vector<juce::File> rows;
    if (activePlaylist != nullptr)
        for (int i = 0; i < activePlaylist->getNumSongs(); ++i)
            rows.push_back (activePlaylist->getSongFile (i));
    return rows;
}

// Finds the old index of the row that now stands at `to`, or -1 when no single move turns `before`
// into `after`. For A B C D and A C D B with `to` 3 the lists differ from 1 to 3; `to` is not the
// first of these, so 1 is tried: without B the rest is A C D, and B put in at 3 gives `after`.
int PlaylistsDataModel::findMovedRow (const std::vector<juce::File>& before, const std::vector<juce::File>& after,
                                      int to)
{
    const auto count = (int) before.size();
    if ((int) after.size() != count || !juce::isPositiveAndBelow (to, count))
        return -1;

    const auto movesInto = [&] (int from)
    {
        auto moved = before;
        const auto file = moved[(size_t) from];
        moved.erase (moved.begin() + from);
        moved.insert (moved.begin() + to, file);
        return moved == after;
    };

    // The rows between the two places are the ones that differ; with the same song in several rows,
    // any place the rows allow will do.
    int first = 0, last = count - 1;
    while (first < count && before[(size_t) first] == after[(size_t) first])
        ++first;
    // Equal lists mean that nothing visible moved; the caller sees `from` equal to the index and
    // shifts nothing.
    if (first == count)
        return to;
    // Needs no bounds check: the lists differ at `first`, so it stops there at the latest.
    while (before[(size_t) last] == after[(size_t) last])
        --last;

    for (const auto from : { to == first ? last : first, first, last })
        if (movesInto (from))
            return from;
    // Each try copies the whole list, so the likely places come first and this search is the last
    // resort.
    for (int from = 0; from < count; ++from)
        if (movesInto (from))
            return from;
    return -1;
}

// `index` is the row added or removed, or the new place of a row moved. The order of steps counts:
// a move is worked out while `activeRows` still shows the rows before the edit, and the listeners
// are called last.
void PlaylistsDataModel::playlistChanged (int kind, int index)
{
    // The active playlist is reopened at the next start from the file it has now, and is offered
    // among the recent playlists by that file.
    if (kind == Playlist::fileRenamed && activePlaylist != nullptr)
    {
        followRenamedPlaylist (activePlaylistFile, activePlaylist->getFile());
        activePlaylistFile = activePlaylist->getFile();
        storeActivePlaylist();
    }

    // The random cycle's flags follow the rows.
    if (kind == Playlist::songAdded && juce::isPositiveAndNotGreaterThan (index, (int) playedFlags.size()))
        playedFlags.insert (playedFlags.begin() + index, false);
    else if (kind == Playlist::songRemoved && juce::isPositiveAndBelow (index, (int) playedFlags.size()))
    {
        // With row 3 active, removing row 1 makes it row 2, and removing row 3 itself leaves no
        // active row.
        playedFlags.erase (playedFlags.begin() + index);
        if (activeSongIndex == index)
            activeSongIndex = -1;
        else if (activeSongIndex > index)
            --activeSongIndex;
    }

    // The active row follows its song, so that the next row played is the one after it.
    if (kind == Playlist::songAdded && activeSongIndex >= 0 && index >= 0 && index <= activeSongIndex)
        ++activeSongIndex;

    // A move is told by the row's new place alone: where it came from is read off the rows before it.
    // Rows added or removed one at a time (thousands, from a folder) are mirrored one at a time.
    if (kind == Playlist::songAdded && activePlaylist != nullptr &&
        juce::isPositiveAndNotGreaterThan (index, (int) activeRows.size()) &&
        (int) activeRows.size() + 1 == activePlaylist->getNumSongs())
        activeRows.insert (activeRows.begin() + index, activePlaylist->getSongFile (index));
    else if (kind == Playlist::songRemoved && juce::isPositiveAndBelow (index, (int) activeRows.size()) &&
             activePlaylist != nullptr && (int) activeRows.size() - 1 == activePlaylist->getNumSongs())
        activeRows.erase (activeRows.begin() + index);
    else if (kind != Playlist::fileRenamed)
    {
        auto rows = getActiveRows();
        const auto from = kind == Playlist::songMoved ? findMovedRow (activeRows, rows, index) : -1;
        if (from >= 0 && from != index)
        {
            if (juce::isPositiveAndBelow (juce::jmax (from, index), (int) playedFlags.size()))
            {
                // Copied as a plain bool, as `auto` would hold a reference into the
                // `std::vector<bool>` that the next lines change.
                const bool played = playedFlags[(size_t) from];
                playedFlags.erase (playedFlags.begin() + from);
                playedFlags.insert (playedFlags.begin() + index, played);
            }

            // The rows between the two places shift by one. A move from 1 to 3 takes an active row
            // 2 to 1; a move from 3 to 1 takes it to 3.
            if (activeSongIndex == from)
                activeSongIndex = index;
            else if (from < activeSongIndex && activeSongIndex <= index)
                --activeSongIndex;
            else if (index <= activeSongIndex && activeSongIndex < from)
                ++activeSongIndex;
        }
        activeRows = std::move (rows);
    }
    // Counted anew, because a removed row may have been a played one.
    playedCount = (int) std::count (playedFlags.begin(), playedFlags.end(), true);

    listeners.call ([] (Listener& l) { l.playlistContentChanged(); });
}

//==============================================================================
std::shared_ptr<MusicTrackInfo>
PlaylistsDataModel::getTrackInfo (const juce::String& audioPath, const juce::String& songName,
                                  const juce::String& album, const juce::String& artist,
                                  std::function<void (std::shared_ptr<MusicTrackInfo>)> onLoaded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto found = trackInfos.find (audioPath); found != trackInfos.end())
    {
        // The texts go into the shared record itself, so its other holders see them too; empty
        // ones change nothing. When the record is ready or there is no reader, `onLoaded` runs
        // before this call returns.
        auto info = found->second;
        if (songName.isNotEmpty())
            info->tags.title = songName;
        if (album.isNotEmpty())
            info->tags.album = album;
        if (artist.isNotEmpty())
            info->tags.artist = artist;
        // A record still being read for someone else answers when the read arrives.
        if (onLoaded && !info->artworkReady && reader != nullptr)
            reader->addRequest (audioPath, std::move (onLoaded));
        else if (onLoaded)
            onLoaded (info);
        return info;
    }

    const juce::File file (audioPath);
    if (audioPath.isEmpty() || !juce::File::isAbsolutePath (audioPath) || !file.exists())
        return {};

    auto info = std::make_shared<MusicTrackInfo> (audioPath);
    info->tags.title = songName;
    info->tags.album = album;
    info->tags.artist = artist;
    // Entered before the read is asked for, as `mergeResults` only fills records it finds here.
    trackInfos[audioPath] = info;
    trimCaches();

    if (reader != nullptr)
        reader->addRequest (audioPath, std::move (onLoaded));
    return info;
}

std::shared_ptr<MusicTrackInfo> PlaylistsDataModel::findTrackInfo (const juce::String& path) const
{
    const auto found = trackInfos.find (path);
    return found != trackInfos.end() ? found->second : nullptr;
}

// Builds a record outside the cache, with no audio path. It is marked ready from the start, as
// there is no audio file to read; without a song name, "Blue.song" gives the title "Blue".
std::shared_ptr<MusicTrackInfo> PlaylistsDataModel::makeTrackInfoFromSongMeta (const juce::File& songFile,
                                                                               const juce::String& songName,
                                                                               const juce::String& album,
                                                                               const juce::String& artist)
{
    auto info = std::make_shared<MusicTrackInfo> (juce::String());
    info->tags.title = songName.isNotEmpty() ? songName : songFile.getFileNameWithoutExtension();
    info->tags.album = album;
    info->tags.artist = artist;
    info->artworkReady = true;
    return info;
}

// The old reader goes first, and results not yet taken from it are lost with it. Null leaves the
// model without a reader.
void PlaylistsDataModel::setReader (std::unique_ptr<MusicTrackInfoReader> newReader)
{
    shutdown();
    reader = std::move (newReader);
    if (reader != nullptr)
        reader->addChangeListener (this);
}

void PlaylistsDataModel::mergeReaderResults()
{
    if (reader != nullptr)
        mergeResults (reader->takeResults());
}

// Copies each result into the cached record instead of replacing the record, so pointers handed
// out earlier show the new data. A result whose record has left the cache is dropped, its callback
// included.
void PlaylistsDataModel::mergeResults (std::vector<MusicTrackInfoReader::Result> results)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& result : results)
    {
        const auto found = trackInfos.find (result.info->path);
        if (found == trackInfos.end())
            continue;

        auto& kept = *found->second;
        // Copies made before the tags are overwritten, so the texts can be put back below.
        const auto title = kept.tags.title, album = kept.tags.album, artist = kept.tags.artist;
        kept.readStatus = result.info->readStatus;
        kept.tagsRead = result.info->tagsRead;
        kept.artworkReady = result.info->artworkReady;
        kept.tags = std::move (result.info->tags);
        kept.artworkImage = result.info->artworkImage;
        kept.thumbnail = result.info->thumbnail;
        kept.thumbnailInner = result.info->thumbnailInner;
        kept.colourScheme = result.info->colourScheme;
        kept.note = result.info->note;
        // The song's own texts win over the audio file's tags.
        if (title.isNotEmpty())
            kept.tags.title = title;
        if (album.isNotEmpty())
            kept.tags.album = album;
        if (artist.isNotEmpty())
            kept.tags.artist = artist;

        if (result.onLoaded)
            result.onLoaded (found->second);
    }
}

// Does nothing up to the limits. Above one, it drops each entry with a use count of 1, not just
// the surplus, while entries held elsewhere stay, so a cache may remain above its limit.
void PlaylistsDataModel::trimCaches()
{
    // Records and playlists that nothing but the cache holds can be read again when needed.
    if (trackInfos.size() > maxTrackInfos)
        for (auto it = trackInfos.begin(); it != trackInfos.end();)
            it = it->second.use_count() == 1 ? trackInfos.erase (it) : std::next (it);

    if (playlists.size() > maxPlaylists)
        for (auto it = playlists.begin(); it != playlists.end();)
            it = it->second.use_count() == 1 ? playlists.erase (it) : std::next (it);
}
