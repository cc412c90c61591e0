#pragma once

#include "library/DirectoryCache.h"
#include "library/FolderWatcher.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <regex>
#include <vector>

class ProgressMonitoredThreadPool;

/** The model of one file list: the folder shown, its rows and an optional search text.

    Without a search text the rows are the folder's sub-folders and its files whose extension
    matches the filter, folders first, each group in natural order ignoring case. With a search
    text the rows are the entries of the recursive cache below the folder whose names contain the
    text; the cache is built as the job "dir cache" on the job pool when it is stale (at first,
    after a root change and after refreshCache()).

    The folder shown is watched: a file created, deleted, renamed in it or moved into or out of it
    refreshes the rows while no search is active. Every change of the rows is announced with a change message.
    Message thread only (the cache job fills the cache on a worker meanwhile, and the list does
    not touch the cache until the job has ended).
*/
class DirectoryList_Searchable : public juce::ChangeBroadcaster
{
public:
    /** One row's details. */
    struct FileInfo
    {
        juce::String filename, path; ///< both the full path
        juce::int64 fileSize = 0;    ///< 0 for folders
        juce::Time modificationTime, creationTime;
        bool isDirectory = false;
        bool isReadOnly = false;
    };

    /** The pool runs the cache jobs (the application's when none is given). */
    DirectoryList_Searchable (const juce::File& rootFolder, const std::regex& fileFilter,
                              ProgressMonitoredThreadPool* pool = nullptr);
    ~DirectoryList_Searchable() override;

    /** Makes the folder the root of the cache (marking it stale) and shows it. */
    void setTopDirectory (const juce::File& folder);
    const juce::File& getTopDirectory() const noexcept { return root; }

    /** Shows another folder. A missing folder is shown empty; it is not created. */
    void setDirectory (const juce::File& folder);
    const juce::File& getDirectory() const noexcept { return current; }

    /** Lists the folder again (or searches the cache again). */
    void refresh();

    /** Marks the cache stale; rebuilds it at once while a search is active, else lists the folder. */
    void refreshCache();

    void setSearchText (const juce::String& text);
    const juce::String& getSearchText() const noexcept { return searchText; }

    bool isCaching() const noexcept { return caching; }
    bool isCacheStale() const noexcept { return cacheStale; }

    int getNumFiles() const noexcept { return (int) files.size(); }
    /** The row's file; an empty file out of range. */
    juce::File getFile (int index) const;
    bool getFileInfo (int index, FileInfo& info) const;
    /** The first row whose file name starts with the character (ignoring case), or -1. */
    int indexOfFirstFileStartingWith (juce::juce_wchar character) const;

    const std::regex& getFilter() const noexcept { return filter; }

    /** Starts the cache job. */
    void cacheFilesInBG();

    /** The folder's rows, unsearched: folders then matching files, natural order ignoring case. */
    static std::vector<juce::File> listFolder (const juce::File& folder, const std::regex& filter);

private:
    void getFilesInCurrentDirectory();
    void cacheJobEnded (int status);
    void folderChanged (const juce::File& file);

    juce::File root, current;
    juce::String searchText;
    std::regex filter;
    std::vector<juce::File> files;
    std::shared_ptr<DirectoryCache> cache;
    DirectoryCache::Range range { 0, 0 };
    std::atomic<bool> caching { false }, cacheStale { true };
    ProgressMonitoredThreadPool* jobPool = nullptr;
    FolderWatcher watcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DirectoryList_Searchable)
    JUCE_DECLARE_NON_COPYABLE (DirectoryList_Searchable)
};
