/*
 * Keeps the rows of one browsed folder and draws them from two sources: a direct directory listing
 * when there is no search text, and a recursive cache when there is. refresh() picks the source; a
 * stale cache is first rebuilt by a background job, and cacheJobEnded() then fills the rows. While
 * that job runs the caching flag keeps the list away from the cache, so a new search text is only
 * stored until the job ends. Watcher events arrive on another thread and are posted to the message
 * thread before they touch the list.
 */
#include "library/DirectoryListSearchable.h"

#include "jobs/DirectoryCacheJob.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <sys/stat.h>

DirectoryList_Searchable::DirectoryList_Searchable (const juce::File& rootFolder, const std::regex& fileFilter,
                                                    ProgressMonitoredThreadPool* pool)
    : root (rootFolder)
    , filter (fileFilter)
    , cache (std::make_shared<DirectoryCache> (rootFolder, fileFilter))
    , jobPool (pool)
{
    // Made here, not among the members' initialisers: the weak reference needs the finished object.
    watcher.setCallback ([weak = juce::WeakReference<DirectoryList_Searchable> (this)] (const juce::File& file,
                                                                                      FolderWatcher::Event event)
                         {
                             // A file moved out of the folder is told by its old name alone.
                             if (event == FolderWatcher::Event::fileUpdated)
                                 return;

                             // This runs on the watcher's thread, so the work is posted. The weak
                             // reference is looked up only when the message is delivered, because
                             // the list may have been destroyed in between.
                             juce::MessageManager::callAsync ([weak, file]
                                                              {
                                                                  if (auto* list = weak.get())
                                                                      list->folderChanged (file);
                                                              });
                         });
    // Comes after setCallback(), which may only be called while nothing is watched, because this
    // call starts the watch.
    setDirectory (rootFolder);
}

DirectoryList_Searchable::~DirectoryList_Searchable()
{
    // Joining the watcher's thread first means no new message can be posted; clearing the
    // reference then turns the messages still queued into no-ops.
    watcher.stop();
    masterReference.clear();
}

void DirectoryList_Searchable::setTopDirectory (const juce::File& folder)
{
    if (folder == root)
        return;

    root = folder;
    // Set before setDirectory(), so that no range is looked up in a cache built for the old root
    // and an active search rebuilds it.
    cacheStale = true;
    setDirectory (folder);
}

void DirectoryList_Searchable::setDirectory (const juce::File& folder)
{
    if (folder == current)
        return;

    // The range limits a search to the part of the cache below the folder. It can be taken only
    // from a finished, current cache; otherwise cacheJobEnded() takes it after the build.
    if (searchText.isNotEmpty() && !cacheStale && !caching)
        range = cache->getDirectoryRange (folder, 0);

    const bool hadRows = !files.empty();
    files.clear();
    if (hadRows)
        sendChangeMessage();

    current = folder;
    // Stopping also empties the watcher's folder. For a missing folder it stays empty, and that is
    // how refresh() later sees that a folder which came back needs a new watch.
    watcher.stop();
    if (current.isDirectory())
        watcher.watch (current);

    // Change messages are delivered later and merge while pending, so listeners normally read the
    // rows that refresh() leaves behind.
    sendChangeMessage();
    refresh();
}

void DirectoryList_Searchable::refresh()
{
    files.clear();
    if (!current.isDirectory())
    {
        sendChangeMessage();
        return;
    }

    // The folder came back after it was gone (a drive put back): follow it again.
    if (watcher.getFolder() != current)
        watcher.watch (current);

    // Without a search text neither the cache nor a running job matters, so the folder can be
    // listed even while the cache is being built.
    if (searchText.isEmpty())
    {
        getFilesInCurrentDirectory();
        sendChangeMessage();
        return;
    }

    if (caching)
        return; // the job's end shows the search

    // The cache covers only what lies below its root. With root /songs and the shown folder /usb,
    // a search could find nothing there, so /usb becomes the root and the cache is rebuilt.
    if (current != root && !current.isAChildOf (root))
    {
        root = current;
        cacheStale = true;
    }

    if (cacheStale)
    {
        cache->setDirectory (root, false);
        cacheFilesInBG();
        return;
    }

    // Reached only with a search text, no running job and a cache that is not stale.
    files = cache->search (searchText, range);
    sendChangeMessage();
}

void DirectoryList_Searchable::refreshCache()
{
    // Without a search the mark alone is enough: the next search text makes refresh() start the
    // build.
    cacheStale = true;
    if (searchText.isNotEmpty())
    {
        if (!caching)
        {
            cache->setDirectory (root, false);
            cacheFilesInBG();
        }
    }
    else
    {
        refresh();
    }
}

void DirectoryList_Searchable::setSearchText (const juce::String& text)
{
    if (text == searchText)
        return;

    searchText = text;
    // The running job owns the cache. Its end reads the text stored here, so of several texts
    // typed meanwhile only the last is searched.
    if (caching)
        return;

    // setDirectory() leaves the range alone while there is no search text, so it may still belong
    // to a folder shown earlier.
    if (!cacheStale)
        range = cache->getDirectoryRange (current, 0);
    refresh();
}

void DirectoryList_Searchable::cacheFilesInBG()
{
    if (caching)
        return;

    // Set before the job is started and cleared only in cacheJobEnded(), so that one job at most
    // fills the cache. The weak reference lets the job outlive the list, and the shared pointer
    // keeps the cache alive for it.
    caching = true;
    RunDirectoryCacheJob (cache,
                          [weak = juce::WeakReference<DirectoryList_Searchable> (this)] (DirectoryCacheTask::CallbackStatus s)
                          {
                              if (auto* list = weak.get())
                                  list->cacheJobEnded ((int) s);
                          },
                          jobPool);
}

void DirectoryList_Searchable::cacheJobEnded (int status)
{
    // Cleared first, because the refresh() and cacheFilesInBG() calls below return early while it
    // is set.
    caching = false;

    if (status == DirectoryCacheTask::finished)
    {
        if (cache->getRoot() != root)
        {
            // The root changed while the job ran: what it built is of the old root.
            if (searchText.isNotEmpty())
            {
                cache->setDirectory (root, false);
                cacheFilesInBG();
            }
            return;
        }

        files.clear();
        // The old range was measured in the cache's earlier contents, so it is taken again from
        // the new ones before the search uses it.
        range = cache->getDirectoryRange (current, 0);
        cacheStale = false;
        if (searchText.isEmpty())
        {
            // The search was dropped while the job ran: the folder's own listing.
            refresh();
            return;
        }
        files = cache->search (searchText, range);
        sendChangeMessage();
        return;
    }

    // Any ending other than finished drops the search, so that refresh() lists the folder instead
    // of searching a cache that was not completed. A cache that was stale before stays stale, and
    // the next search builds it again.
    searchText.clear();
    const bool wasStale = cacheStale;
    cacheStale = false;
    refresh();
    cacheStale = wasStale;
    sendChangeMessage();
}

void DirectoryList_Searchable::folderChanged (const juce::File& file)
{
    // The shown folder itself gone (deleted or moved away): its rows name nothing that is there.
    if (file == current)
    {
        watcher.stop(); // its watch ended with the folder
        if (!caching)
            refresh();
        return;
    }

    // Search rows come from the cache, not from the folder, so a change in the folder does not
    // alter them.
    if (caching || !current.isDirectory() || searchText.isNotEmpty())
        return;

    // Events are delivered late, so one from a folder shown earlier can still arrive; its parent
    // differs and it is ignored.
    if (file.getParentDirectory() == current)
        refresh();
}

juce::File DirectoryList_Searchable::getFile (int index) const
{
    return juce::isPositiveAndBelow (index, (int) files.size()) ? files[(size_t) index] : juce::File();
}

// Returns false and leaves info untouched for an index out of range. The creation time and the
// read-only flag are fixed values, not read from the disk.
bool DirectoryList_Searchable::getFileInfo (int index, FileInfo& info) const
{
    if (!juce::isPositiveAndBelow (index, (int) files.size()))
        return false;

    try
    {
        const auto& file = files[(size_t) index];
        info.filename = info.path = file.getFullPathName();
        info.isDirectory = file.isDirectory();
        info.fileSize = info.isDirectory ? 0 : file.getSize();
        info.modificationTime = file.getLastModificationTime();
        info.creationTime = juce::Time();
        info.isReadOnly = false;
        return true;
    }
    catch (...)
    {
        std::cout << "Failed to get file information" << std::endl;
        return false;
    }
}

// Both sides are folded by the same function, so the comparison ignores case. In an unsearched
// list folders come first, so a folder wins over a file with the same initial.
int DirectoryList_Searchable::indexOfFirstFileStartingWith (juce::juce_wchar character) const
{
    const auto wanted = toSearchLowerCase (character);
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto name = files[i].getFileName();
        if (name.isNotEmpty() && toSearchLowerCase (name[0]) == wanted)
            return (int) i;
    }
    return -1;
}

std::vector<juce::File> DirectoryList_Searchable::listFolder (const juce::File& folder, const std::regex& filter)
{
    struct Row
    {
        juce::String name;
        juce::File file;
    };
    std::vector<Row> folders, matching;
    // Remembers the filter's answer for each extension, so the regex runs once per distinct
    // spelling; ".TXT" and ".txt" are asked separately.
    std::vector<std::pair<std::string, bool>> verdicts;

    const auto base = folder.getFullPathName().toStdString();
    auto* dir = base.empty() ? nullptr : opendir (base.c_str());
    if (dir == nullptr)
        return {};

    try
    {
        // Avoids a double slash when the folder is "/" itself.
        const auto prefix = base.back() == '/' ? base : base + "/";
        while (auto* item = readdir (dir))
        {
            const char* name = item->d_name;
            // Skips "." and ".." as well as hidden entries.
            if (name[0] == '.')
                continue;

            const auto fullPath = prefix + name;
            bool isDirectory = item->d_type == DT_DIR;
            bool isFile = item->d_type == DT_REG;
            // Some file systems report no type, and a link's own type does not tell what it points
            // to. stat() follows the link, so a link to a folder is listed as a folder, and a
            // broken link fails here and is left out.
            if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN)
            {
                struct stat info {};
                if (::stat (fullPath.c_str(), &info) != 0)
                    continue;
                isDirectory = S_ISDIR (info.st_mode);
                isFile = S_ISREG (info.st_mode);
            }

            const auto displayName = juce::String::fromUTF8 (name);
            if (isDirectory)
            {
                folders.push_back ({ displayName, juce::File (juce::String::fromUTF8 (fullPath.c_str())) });
                continue;
            }
            if (!isFile)
                continue;

            const auto length = std::strlen (name);
            // The extension runs from the last point and includes it: "a.tar.gz" gives ".gz", and
            // a name without a point gives an empty text. The filter has to match the whole of it.
            const char* point = std::strrchr (name, '.');
            std::string extension = point != nullptr ? std::string (point) : std::string();
            (void) length;

            auto known = std::find_if (verdicts.begin(), verdicts.end(),
                                       [&] (const auto& v) { return v.first == extension; });
            if (known == verdicts.end())
                known = verdicts.insert (verdicts.end(), { extension, std::regex_match (extension, filter) });

            if (known->second)
                matching.push_back ({ displayName, juce::File (juce::String::fromUTF8 (fullPath.c_str())) });
        }
    }
    catch (...)
    {
        // The rows gathered before the exception are kept, and the directory is still closed
        // below.
        std::cout << "getFilesInCurrentDirectory: Error caught in directory iteration" << std::endl;
    }
    closedir (dir);

    // Natural order compares runs of digits as numbers, so "Song 2" comes before "Song 10".
    const auto byName = [] (const Row& a, const Row& b) { return a.name.compareNatural (b.name, false) < 0; };
    std::sort (folders.begin(), folders.end(), byName);
    std::sort (matching.begin(), matching.end(), byName);

    std::vector<juce::File> rows;
    rows.reserve (folders.size() + matching.size());
    for (auto& row : folders)
        rows.push_back (std::move (row.file));
    for (auto& row : matching)
        rows.push_back (std::move (row.file));
    return rows;
}

void DirectoryList_Searchable::getFilesInCurrentDirectory()
{
    // A missing folder is shown empty: listing never creates folders.
    files = listFolder (current, filter);
}
