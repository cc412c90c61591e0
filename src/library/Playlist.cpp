/*
 * Keeps a playlist's rows in memory and mirrors them to its file, its cover picture and its
 * listeners. Loading takes over the header data first and then adds the rows one by one, each
 * turned into its stored form; writing joins header and rows again, both for a save and for the
 * automatic duration update. Track records come from the owner: a row asks for one, the answer
 * counts the row, and once the count reaches the number of rows the duration is summed again. The
 * count, the rows' counted flags and the count generation belong together and must be changed
 * together.
 */
#include "library/Playlist.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/RegularFile.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "library/PlaylistsDataModel.h"

#include <optional>

namespace detail
{
// Only a leading slash counts, so a row such as "~/a.song" is not absolute here. Callers pass
// paths whose separators are already normalised.
bool isAbsolutePlaylistRow (const juce::String& path)
{
    return path.startsWithChar ('/');
}

// Compares whole folder names: "a..b/c.song" passes, while "a/../c.song" is refused even though it
// would end up inside the folder.
bool climbsOut (const juce::String& path)
{
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (part == "..")
            return true;
    return false;
}
} // namespace detail

Playlist::Playlist (PlaylistsDataModel* ownerToUse, const juce::File& songFolderToUse)
    : owner (ownerToUse)
    , songFolder (songFolderToUse)
{
}

Playlist::~Playlist() = default;

// Depends on both contents.isBundled and file, so the two must be set before any row is resolved
// or stored.
juce::File Playlist::getBaseFolder() const
{
    return contents.isBundled ? file.getParentDirectory() : songFolder;
}

juce::File Playlist::getPictureFile() const
{
    return SongFolderRules::withFileExtensionByName (file, "png");
}

//==============================================================================
bool Playlist::load (const juce::File& fileToLoad)
{
    // The file is read into a separate value first, so a failed read leaves the rows, the name and
    // the counts untouched.
    JUCE_ASSERT_MESSAGE_THREAD

    auto read = PlaylistFile::read (fileToLoad);
    if (!read.has_value())
        return false;

    // File and contents are in place before the first addSong, because makeStoredPath needs the
    // base folder and the bundle flag to judge each row.
    file = fileToLoad;
    infoCount = 0;
    failedSaveTold = false;
    // The rows are taken out of the contents: from here on songs is the only list of rows, and
    // contents.rows stays empty until writeFile fills a copy. A row left behind here would be
    // written twice.
    const auto rows = read->rows;
    read->rows.clear();
    contents = std::move (*read);

    // Rows that addSong refuses are dropped without failing the load. No track information is
    // asked for yet, but listeners hear of each row added.
    songs.clear();
    for (const auto& row : rows)
        addSong (row, -1, false);
    return true;
}

bool Playlist::save()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file == juce::File())
        return false;

    if (writeFile())
        return true;

    // Every edit saves: one notice for a folder that cannot be written, not one for each edit.
    if (!failedSaveTold)
    {
        // Set before the notice is shown, so a save that fails while the notice is being handled
        // stays quiet.
        failedSaveTold = true;
        getUserDialogs().showNotice (
            TRANS ("Playlist not saved"),
            TRANS ("The playlist \"NAME\" could not be saved to:").replace ("NAME", contents.name) + "\n" +
                file.getFullPathName() + "\n\n" +
                TRANS ("The file keeps what it held before; the changes are only in the open playlist."),
            TRANS ("OK"));
    }
    return false;
}

bool Playlist::writeFile()
{
    // Works on a copy, so the rows added for writing do not pile up in contents from one save to
    // the next.
    auto toWrite = contents;
    for (const auto& song : songs)
        toWrite.rows.add (song.path);
    if (!PlaylistFile::write (file, toWrite))
        return false;

    // Any good write, the program's own ones too, ends the failure the user heard of.
    failedSaveTold = false;
    return true;
}

// Removes the characters that are left out of file names, then limits the length to 128. The
// result can be empty, or only spaces or dots, which setName checks for.
juce::String Playlist::makeFileName (const juce::String& name)
{
    auto text = name.removeCharacters ("\"#@:<>*^|?\\/");
    const int length = text.length();
    if (length > 128)
    {
        // A dot among the last 11 characters is taken as the start of an extension, which is kept
        // while the text before it is cut. With 140 characters and the dot at 136, the first 124
        // characters and the last 4 make 128.
        const int dot = text.lastIndexOfChar ('.');
        if (dot > length - 12)
            text = text.substring (0, dot - length + 128) + text.substring (dot);
        else
            text = text.substring (0, 128);
    }
    return text;
}

void Playlist::setName (const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newName == contents.name)
        return;

    // Each line break character becomes one space, so the name stays on a single line.
    contents.name = newName.replaceCharacters ("\r\n", "  ").trim();

    // Trimmed again because left-out characters can leave a space at the edge: "Live ?" becomes
    // "Live " and then "Live".
    auto fileName = makeFileName (contents.name).trim();
    // A name made of nothing but left-out characters keeps the file where it is, and so does a name
    // whose file name is the file's own: the file is not "taken" by the playlist it belongs to.
    if (fileName.isNotEmpty() && fileName != "." && fileName != ".." && file != juce::File() &&
        fileName + ".lvpl" != file.getFileName())
    {
        const auto target =
            SongFolderRules::getNonexistentChildByName (file.getParentDirectory(), fileName, ".lvpl", false);
        if (file.moveFileTo (target))
        {
            // The new path is stored before the listeners are called and before the save below, so
            // both work with the moved file and the old name is not created again.
            file = target;
            listeners.call ([] (Listener& l) { l.playlistChanged (fileRenamed, -1); });
        }
    }
    // Runs whether or not the file was moved, since the new name has to reach the file in either
    // case.
    save();
}

//==============================================================================
juce::String Playlist::makeStoredPath (const juce::String& pathToStore) const
{
    auto path = PlaylistFile::normaliseSeparators (pathToStore);
    const auto base = getBaseFolder();

    if (detail::isAbsolutePlaylistRow (path))
    {
        // For a bundle, a full path outside its folder is refused before it is made relative.
        const auto absolute = juce::File (path);
        if (contents.isBundled && !absolute.isAChildOf (base))
            return {};
        path = absolute.getRelativePathFrom (base);
    }
    else
    {
        // A song whose ".song" is gone but whose ".lvsong" folder is there lives in that folder.
        const auto songFile = SongFolderRules::getRelativeChildByPath (base, path);
        if (!songFile.existsAsFile())
        {
            // If "rock/a.song" is missing and the folder "rock/a.lvsong" exists, the row becomes
            // "rock/a.lvsong/a.song". The song file inside is not checked here; followBundledSong
            // does that itself.
            const auto bundle = SongFolderRules::withFileExtensionByName (songFile, "lvsong");
            if (bundle.isDirectory())
                path = SongFolderRules::getChildByName (bundle, songFile.getFileName()).getRelativePathFrom (base);
        }
    }

    // The bundle rule is checked on the finished text, because a relative path given by the caller
    // has not been tested for ".." until now.
    path = PlaylistFile::normaliseSeparators (path);
    if (contents.isBundled && (detail::isAbsolutePlaylistRow (path) || detail::climbsOut (path)))
        return {};
    return path;
}

// Refuses paths with line breaks as well as those that are no song path. The same song may be
// added more than once, as no duplicate is looked for.
bool Playlist::addSong (const juce::String& path, int index, bool loadInfo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!PlaylistFile::isSongPath (path) || path.containsAnyOf ("\r\n"))
        return false;

    const auto stored = makeStoredPath (path);
    if (stored.isEmpty())
        return false;

    // Any index outside the rows appends, not only -1.
    if (index < 0 || index > (int) songs.size())
        index = (int) songs.size();
    songs.insert (songs.begin() + index, SongEntry { stored, {}, false });

    if (loadInfo)
    {
        // The row must already be in songs, as loadSongInfo finds it by index. When the record is
        // ready at once, listeners get songInfoLoaded for it before they get songAdded.
        loadSongInfo (index);
        thumbnailDirty = true;
        thumbnail = {};
    }
    listeners.call ([index] (Listener& l) { l.playlistChanged (songAdded, index); });
    return true;
}

void Playlist::removeSong (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (index < 0 || index >= (int) songs.size())
        return;

    // Only a row that was counted leaves the count.
    if (songs[(size_t) index].counted)
        --infoCount;
    // The row goes before the duration is summed, or its seconds would still count. When the text
    // changes, recomputeDuration also writes the file, with the remaining rows.
    songs.erase (songs.begin() + index);
    recomputeDuration();
    thumbnail = {};
    thumbnailDirty = true;
    listeners.call ([index] (Listener& l) { l.playlistChanged (songRemoved, index); });
}

void Playlist::moveSong (int from, int to)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (from < 0 || from >= (int) songs.size() || from == to)
        return;

    // The whole entry moves, with its record and counted flag, so neither infoCount nor the
    // duration needs an update.
    auto entry = std::move (songs[(size_t) from]);
    songs.erase (songs.begin() + from);
    // Limited to the size after the erase: with rows A, B, C, moving 0 to 2 gives B, C, A, and
    // moving 0 to 5 gives the same.
    to = juce::jlimit (0, (int) songs.size(), to);
    songs.insert (songs.begin() + to, std::move (entry));
    thumbnail = {};
    thumbnailDirty = true;
    listeners.call ([to] (Listener& l) { l.playlistChanged (songMoved, to); });
}

juce::File Playlist::getSongFile (int index) const
{
    if (index < 0 || index >= (int) songs.size())
        return {};
    const auto& path = songs[(size_t) index].path;
    return detail::isAbsolutePlaylistRow (path) ? juce::File (path)
                                                : SongFolderRules::getRelativeChildByPath (getBaseFolder(), path);
}

int Playlist::indexOfSongFile (const juce::File& songFile) const
{
    for (int i = 0; i < (int) songs.size(); ++i)
        if (getSongFile (i) == songFile)
            return i;
    return -1;
}

juce::String Playlist::getStoredPath (int index) const
{
    return juce::isPositiveAndBelow (index, (int) songs.size()) ? songs[(size_t) index].path : juce::String();
}

// Runs the stored path through makeStoredPath again, which redirects it once the ".song" is gone.
// The row's record and counted flag stay as they are; a row without a record is looked up again by
// the next getSongInfo.
bool Playlist::followBundledSong (int index)
{
    if (!juce::isPositiveAndBelow (index, (int) songs.size()))
        return false;

    auto& entry = songs[(size_t) index];
    if (detail::isAbsolutePlaylistRow (entry.path))
        return false;
    const auto redirected = makeStoredPath (entry.path);
    if (redirected.isEmpty() || redirected == entry.path ||
        !isRegularFile (SongFolderRules::getRelativeChildByPath (getBaseFolder(), redirected)))
        return false;
    entry.path = redirected;
    return true;
}

juce::String Playlist::getSongAudioFile (int index, juce::String* songName, juce::String* album, juce::String* artist,
                                         bool* isVideo, juce::String* fullPath) const
{
    // Set before the early return, so the caller can rely on the flag even when the song file is
    // missing. The text outputs are left untouched in that case.
    if (isVideo != nullptr)
        *isVideo = false;
    const auto songFile = getSongFile (index);
    if (!isRegularFile (songFile))
        return {};
    return SongDocument::readSongFileInfo (songFile, songName, album, artist, isVideo, fullPath);
}

//==============================================================================
std::shared_ptr<MusicTrackInfo> Playlist::getSongInfo (int index)
{
    if (!juce::isPositiveAndBelow (index, (int) songs.size()))
        return {};

    auto& entry = songs[(size_t) index];
    if (entry.info != nullptr || owner == nullptr)
        return entry.info;

    juce::String name, album, artist;
    bool isVideo = false;
    const auto audio = getSongAudioFile (index, &name, &album, &artist, &isVideo);
    if (audio.isNotEmpty())
        entry.info = owner->getTrackInfo (audio, name, album, artist, {});
    else if (isVideo)
        entry.info = PlaylistsDataModel::makeTrackInfoFromSongMeta (getSongFile (index), name, album, artist);
    return entry.info;
}

// Starts a new count. Answers still on their way carry the old generation, so they no longer raise
// infoCount, though listeners are still told of them.
void Playlist::resetInfoCount()
{
    infoCount = 0;
    ++countGeneration;
    for (auto& song : songs)
        song.counted = false;
}

void Playlist::loadSongInfo (int index)
{
    if (!juce::isPositiveAndBelow (index, (int) songs.size()))
        return;

    auto& entry = songs[(size_t) index];
    // Goes through the counted flag so that asking twice for one row raises infoCount once.
    auto countRow = [this] (SongEntry& row)
    {
        if (!row.counted)
        {
            row.counted = true;
            ++infoCount;
        }
    };

    // A row that holds a record is counted without a second request; without an owner there is
    // nothing to wait for.
    if (entry.info != nullptr || owner == nullptr)
    {
        countRow (entry);
        return;
    }

    juce::String name, album, artist;
    bool isVideo = false;
    const auto audio = getSongAudioFile (index, &name, &album, &artist, &isVideo);
    if (audio.isEmpty())
    {
        if (isVideo)
            entry.info = PlaylistsDataModel::makeTrackInfoFromSongMeta (getSongFile (index), name, album, artist);
        countRow (entry);
        return;
    }

    // A record that is read already answers before getTrackInfo returns, when the row does not hold
    // it yet: that answer is taken once the row does.
    std::weak_ptr<Playlist> weakThis = weak_from_this();
    // The weak pointer lets the playlist be destroyed while a read is running, and the generation
    // tells whether the answer still belongs to the current count.
    const auto generation = countGeneration;
    // Has three states: empty while getTrackInfo is running, true when the completion came during
    // that call, and false once later answers may go straight to onTrackInfoLoaded.
    auto answeredAtOnce = std::make_shared<std::optional<bool>>();
    entry.info = owner->getTrackInfo (audio, name, album, artist,
                                      [weakThis, generation, answeredAtOnce] (std::shared_ptr<MusicTrackInfo> info)
                                      {
                                          if (!answeredAtOnce->has_value())
                                          {
                                              *answeredAtOnce = true;
                                              return;
                                          }
                                          if (auto self = weakThis.lock())
                                              self->onTrackInfoLoaded (generation, std::move (info));
                                      });
    // A missing audio file has no information and counts as arrived.
    if (entry.info == nullptr)
        countRow (entry);
    else if (answeredAtOnce->has_value())
        onTrackInfoLoaded (generation, entry.info);
    else
        *answeredAtOnce = false;
}

// Each request brings its own answer and counts one row. If two rows share a record, the first
// answer counts the first row and the second answer the other.
void Playlist::onTrackInfoLoaded (int generation, std::shared_ptr<MusicTrackInfo> info)
{
    if (generation == countGeneration)
    {
        // The first row not counted yet that holds the record (rows of one audio file share it).
        for (auto& song : songs)
            if (song.info == info && !song.counted)
            {
                song.counted = true;
                ++infoCount;
                break;
            }
    }

    // The duration waits for the last row, so the text loaded from the file is not replaced by a
    // partial sum while reads are arriving.
    if (infoCount >= (int) songs.size())
        recomputeDuration();
    thumbnailDirty = true;
    listeners.call ([&info] (Listener& l) { l.songInfoLoaded (info); });
}

// Fractions are cut off, and seconds are left out from one hour up: 200 gives "3 mins 20 secs",
// 3930 gives "1 hrs 5 mins".
juce::String Playlist::formatDuration (float seconds)
{
    auto sum = seconds;
    const auto hours = (int) (sum * (1.0f / 3600.0f));
    sum -= (float) hours * 3600.0f;
    const auto minutes = (int) (sum * (1.0f / 60.0f));
    sum -= (float) minutes * 60.0f;
    const auto secs = (int) sum;

    if (hours != 0)
        return juce::String (hours) + " hrs " + juce::String (minutes) + " mins";
    return juce::String (minutes) + " mins " + juce::String (secs) + " secs";
}

void Playlist::recomputeDuration()
{
    // Rows without a record, or whose record has no file path in its tags, add nothing.
    float sum = 0.0f;
    for (int i = 0; i < (int) songs.size(); ++i)
        if (const auto& info = songs[(size_t) i].info; info != nullptr && info->tags.filePath.isNotEmpty())
            sum += info->tags.durationSeconds;

    const auto text = formatDuration (sum);
    // Compares the shown text, not the seconds, so a change too small to be seen causes no write.
    if (text != contents.duration)
    {
        // Kept up to date by the program, not by the user: a playlist on a disk that cannot be written
        // is still shown without a word, and the next edit's save says why it is not kept; a write
        // that works here makes a later failure worth telling again.
        contents.duration = text;
        if (file != juce::File())
            writeFile();
    }
}

//==============================================================================
juce::Image Playlist::getThumbnail()
{
    if (!thumbnailFileTried)
    {
        // The picture file is tried once per object, whether or not it can be read; afterwards the
        // covers decide. Files of 16 MB or more are not loaded.
        thumbnailFileTried = true;
        const auto picture = getPictureFile();
        juce::MemoryBlock bytes;
        if (isRegularFile (picture) && picture.getSize() < 16 * 1024 * 1024 && picture.loadFileAsData (bytes))
            if (auto image = MusicTrackInfo::decodeCover (bytes); image.isValid())
                return thumbnail = image;
    }

    if (!thumbnailDirty || thumbnail.isValid() || songs.empty())
        return thumbnail;

    // Takes the first four different covers in row order. A row still loading is passed over but
    // remembered in pending, so a single cover is not settled on too early.
    std::vector<juce::Image> covers;
    bool pending = false;
    for (int i = 0; i < (int) songs.size() && covers.size() < 4; ++i)
    {
        const auto info = getSongInfo (i);
        if (info == nullptr)
            continue;
        if (!info->artworkReady)
        {
            pending = true;
            continue;
        }
        if (!info->thumbnail.isValid())
            continue;
        // Compares the shared pixel data, not the picture content: songs that share one thumbnail
        // image count once.
        const auto same = [&info] (const juce::Image& taken)
        { return taken.getPixelData() == info->thumbnail.getPixelData(); };
        if (std::none_of (covers.begin(), covers.end(), same))
            covers.push_back (info->thumbnail);
    }

    if (covers.size() == 4)
    {
        juce::Image collage (juce::Image::ARGB, collageSize, collageSize, true);
        juce::Graphics g (collage);
        // With a collage of 200 a cell is 100 wide; cover 3 goes to column 1, row 1, at (100,
        // 100). Each cover is stretched to the square cell.
        const int cell = collageSize / 2;
        for (int i = 0; i < 4; ++i)
            g.drawImage (covers[(size_t) i], (i % 2) * cell, (i / 2) * cell, cell, cell, 0, 0,
                         covers[(size_t) i].getWidth(), covers[(size_t) i].getHeight());
        thumbnail = collage;
    }
    else if (!covers.empty() && !pending)
        thumbnail = covers.front();
    else
        thumbnail = {};

    // Stays set while covers are loading, so the next call tries again.
    thumbnailDirty = pending;
    if (thumbnail.isValid())
        writePicture (thumbnail);
    return thumbnail;
}

void Playlist::writePicture (const juce::Image& image)
{
    // Existing bytes must match the hash of the last picture written. The hash lives only in this
    // object, so a picture from an earlier session is kept as the user's.
    const auto picture = getPictureFile();
    if (file == juce::File())
        return;

    // Only a picture this playlist wrote may be replaced; any other file there is the user's.
    if (picture.exists())
    {
        juce::MemoryBlock existing;
        if (writtenPictureHash == 0 || !isRegularFile (picture) || !picture.loadFileAsData (existing) ||
            juce::String::toHexString (existing.getData(), (int) existing.getSize(), 0).hashCode64() !=
                writtenPictureHash)
            return;
    }

    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream (image, bytes))
        return;

    // The hash changes only after a successful write; after a failed one it still describes the
    // older picture.
    if (replaceFileWithBytes (picture, bytes.getData(), bytes.getDataSize(), juce::TemporaryFile::useHiddenFile))
        writtenPictureHash = juce::String::toHexString (bytes.getData(), (int) bytes.getDataSize(), 0).hashCode64();
}
