/*
 * Real folders are written to disk, then scanned, searched and listed through the cache, its
 * pooled job and the searchable list, and the paths that come back are compared with the expected
 * ones. The cache scans either in one go or in slices, and a search runs over an index range of
 * its entries. The list shows one folder's contents, or the matches from below it while a search
 * text is set. Job results and folder changes arrive while messages are pumped, so those tests
 * pump until a condition holds instead of checking at once.
 */
#include "jobs/DirectoryCacheJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/DirectoryCache.h"
#include "library/DirectoryListSearchable.h"
#include "support/BlockingJob.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using lyrevale::test::pumpMessagesUntil;
using lyrevale::test::TemporaryFolder;

namespace
{
// An upper limit in milliseconds, not an expected duration. The tests assert on the condition
// waited for, so a slow disk delays a test without changing its result.
constexpr int waitMs = 20000;

// Keeps the order of its input, so a caller that checks row order can compare the result directly
// and one that checks membership alone sorts it first.
std::vector<juce::String> relativePaths (const std::vector<juce::File>& files, const juce::File& root)
{
    std::vector<juce::String> paths;
    for (const auto& file : files)
        paths.push_back (file.getRelativePathFrom (root));
    return paths;
}

// The trailing slash tells a folder from a file and takes part in the sort: "Music/Rock Classics/"
// comes before "Music/Rock/" because a space sorts before a slash. Sorting hides the scan order,
// which therefore needs a check of its own.
std::vector<juce::String> cachedPaths (const DirectoryCache& cache)
{
    std::vector<juce::String> paths;
    for (const auto& entry : cache.getEntries())
        paths.push_back (entry.file.getRelativePathFrom (cache.getRoot()) + (entry.isDirectory ? "/" : ""));
    std::sort (paths.begin(), paths.end());
    return paths;
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<juce::String> sorted (std::vector<juce::String> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

/** A small song tree: folders, songs, other files and hidden entries. */
struct SongTree
{
    SongTree()
    {
        tree.write ("Music/Rock/Live at Home.song", "");
        tree.write ("Music/Rock/Studio.song", "");
        tree.write ("Music/Rock/notes.txt", "");
        tree.write ("Music/Rock Classics/Old.song", "");
        // Near misses for the pattern. Neither "x.songs" nor "x.SONG" is expected in the cache, so
        // the extension has to match to its end and in its case.
        tree.write ("Music/Live Recordings/x.songs", "");
        tree.write ("Music/Live Recordings/x.SONG", "");
        tree.write ("Music/.hidden.song", "");
        // The name matches but the folder above it is hidden, so this covers that a scan does not
        // descend into hidden folders.
        tree.write ("Music/.cache/secret.song", "");
        tree.write ("Top.song", "");
    }

    TemporaryFolder tree;
};
} // namespace

TEST (DirectoryCache, ScansDepthFirstWithFoldersAndMatchingFilesOnly)
{
    SongTree songs;
    DirectoryCache cache (songs.tree.getFile(), songFilePattern());
    cache.PrepareToProcess();

    // "Music/Live Recordings/" is expected although nothing in it matches: folders are kept
    // whatever they hold, and the pattern applies to files.
    EXPECT_EQ (cachedPaths (cache),
               (std::vector<juce::String> { "Music/", "Music/Live Recordings/", "Music/Rock Classics/",
                                            "Music/Rock Classics/Old.song", "Music/Rock/", "Music/Rock/Live at Home.song",
                                            "Music/Rock/Studio.song", "Top.song" }));

    // Every entry follows its folder's entry, and the entries under a folder are one run.
    const auto& entries = cache.getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto parent = entries[i].file.getParentDirectory();
        // The root has no entry of its own, so an item directly in it has no folder entry to look
        // for.
        if (parent == songs.tree.getFile())
            continue;
        // Looks for the parent among the earlier entries. If it is not there the loop ends with
        // folderIndex equal to i, which the assertion below rejects.
        size_t folderIndex = 0;
        while (folderIndex < i && entries[folderIndex].file != parent)
            ++folderIndex;
        ASSERT_LT (folderIndex, i) << entries[i].file.getFullPathName();
        // Whatever lies between a folder and one of its children must also be below that folder.
        // One foreign entry in between would mean that an index range could no longer describe the
        // folder's contents.
        for (auto j = folderIndex + 1; j < i; ++j)
            EXPECT_TRUE (entries[j].file.isAChildOf (parent)) << entries[j].file.getFullPathName();
    }

    const auto live = std::find_if (entries.begin(), entries.end(),
                                    [] (const auto& e) { return e.file.getFileName() == "Live at Home.song"; });
    ASSERT_NE (live, entries.end());
    // The search name is in lower case and has no extension, which is why searching for "song"
    // finds nothing in this tree.
    EXPECT_EQ (live->searchName, "live at home");
}

// Stopping and resuming a scan must not lose or repeat entries, so a sliced cache is compared with
// one filled in a single call.
TEST (DirectoryCache, SlicedScanGivesTheSameEntriesAsOneScan)
{
    TemporaryFolder tree;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 30; ++j)
            tree.write ("f" + juce::String (i) + "/s" + juce::String (j) + ".song", "");

    DirectoryCache whole (tree.getFile(), songFilePattern());
    whole.PrepareToProcess();

    DirectoryCache sliced (tree.getFile(), songFilePattern());
    // The object returned by refresh() carries the position of the scan, so the same one goes into
    // each scanDirectory() call until that returns true.
    auto scan = sliced.refresh();
    // Starts at 1 because the call that returns true ends the loop without being counted in it.
    int slices = 1;
    while (!sliced.scanDirectory (*scan, 100))
        ++slices;

    EXPECT_EQ (cachedPaths (sliced), cachedPaths (whole));
    EXPECT_EQ (whole.getEntries().size(), 12u + 12u * 30u);
    // 12 folders and 12 * 30 files make 372 entries. At 100 a slice that takes three full slices
    // and a fourth for the remaining 72.
    EXPECT_GE (slices, 4);
}

TEST (DirectoryCache, FollowsLinksButNeverLoopsThroughALinkCycle)
{
    TemporaryFolder tree;
    tree.write ("a/b/deep.song", "");
    TemporaryFolder outside;
    outside.write ("linked.song", "");
    // An absolute link back to the root from two levels down. Following it would meet a/b/loop
    // again without end, so the link is expected to leave no entry at all.
    ASSERT_EQ (symlink (tree.getFile().getFullPathName().toRawUTF8(), (tree / "a/b/loop").getFullPathName().toRawUTF8()), 0);
    // A relative link is resolved from the folder that holds it, so ".." inside "a" is the root
    // again. This is the same cycle written another way.
    ASSERT_EQ (symlink ("..", (tree / "a/up").getFullPathName().toRawUTF8()), 0);
    // This link leads out of the tree and closes no cycle, so it is followed, and its contents
    // appear under the link's own path instead of the target's.
    ASSERT_EQ (symlink (outside.getFile().getFullPathName().toRawUTF8(), (tree / "elsewhere").getFullPathName().toRawUTF8()),
               0);

    DirectoryCache cache (tree.getFile(), songFilePattern());
    cache.PrepareToProcess();

    EXPECT_EQ (cachedPaths (cache),
               (std::vector<juce::String> { "a/", "a/b/", "a/b/deep.song", "elsewhere/", "elsewhere/linked.song" }));
}

TEST (DirectoryCache, RangesHoldWholePathComponentsAndSearchMatchesNames)
{
    SongTree songs;
    DirectoryCache cache (songs.tree.getFile(), songFilePattern());
    cache.PrepareToProcess();

    struct Case
    {
        const char* folder;
        const char* text;
        std::vector<juce::String> expected;
    };
    // An empty text matches everything in the range. A folder is not part of its own range: for
    // "Music" and "s" the name "Music" holds an s but is not expected. "Old.song" is missing there
    // too, since its s is in the extension. "Music/Rock" with "old" finds nothing because "Rock
    // Classics" is a sibling that merely shares the first letters.
    const Case cases[] = {
        { "", "", { "Music", "Music/Live Recordings", "Music/Rock Classics", "Music/Rock Classics/Old.song",
                    "Music/Rock", "Music/Rock/Live at Home.song", "Music/Rock/Studio.song", "Top.song" } },
        { "", "live", { "Music/Live Recordings", "Music/Rock/Live at Home.song" } },
        { "", "LIVE AT", { "Music/Rock/Live at Home.song" } },
        { "Music/Rock", "", { "Music/Rock/Live at Home.song", "Music/Rock/Studio.song" } },
        { "Music/Rock", "old", {} },
        { "Music/Rock Classics", "", { "Music/Rock Classics/Old.song" } },
        { "Music/Live Recordings", "", {} },
        { "Music", "s", { "Music/Live Recordings", "Music/Rock Classics", "Music/Rock/Studio.song" } },
        { "Nowhere", "", {} },
        { "", "song", {} },
    };

    for (const auto& c : cases)
    {
        // An empty folder in the table stands for the root of the tree.
        const auto folder = juce::String (c.folder).isEmpty() ? songs.tree.getFile() : songs.tree / c.folder;
        const auto range = cache.getDirectoryRange (folder, 0);
        // Both sides are sorted, so the table checks which files are found and not their order.
        EXPECT_EQ (sorted (relativePaths (cache.search (c.text, range), songs.tree.getFile())), sorted (c.expected))
            << c.folder << " / " << c.text;
    }
}

TEST (DirectoryCache, SearchIgnoresTheCaseOfAccentedAndOtherNonAsciiLetters)
{
    TemporaryFolder tree;
    // The names go through fromUTF8 because juce::String's constructor from a plain char pointer
    // is meant for ASCII text.
    for (const auto* name : { "\u00C9dith Piaf.song", "\u0416\u0438\u0437\u043D\u044C.song", "caf\u00E9.song",
                              "Plain.song" })
        ASSERT_TRUE (juce::File (tree.getFile().getFullPathName() + "/" + juce::String::fromUTF8 (name)).replaceWithText (""));
    // A name that is not UTF-8 (Latin-1 bytes) is kept and still found by its other letters.
    const std::string latin1 = tree.getFile().getFullPathName().toStdString() + "/Chanson d'\xC9t\xE9.song";
    // Created with the C call so that the raw bytes reach the file system unchanged. Should this
    // fail, the count of five entries below fails as well.
    if (FILE* f = std::fopen (latin1.c_str(), "w"))
        std::fclose (f);

    DirectoryCache cache (tree.getFile(), songFilePattern());
    cache.PrepareToProcess();
    ASSERT_EQ (cache.getEntries().size(), 5u);
    const auto all = cache.getDirectoryRange (tree.getFile(), 0);

    // Gives the hits as sorted names without extensions, so the comparison does not depend on the
    // order of the entries.
    const auto names = [&] (const char* text)
    {
        juce::StringArray found;
        for (const auto& file : cache.search (juce::String::fromUTF8 (text), all))
            found.add (file.getFileNameWithoutExtension());
        found.sort (false);
        return found;
    };
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "\u00E9dith", { juce::String::fromUTF8 ("\u00C9dith Piaf") } },
        { "\u00C9DITH", { juce::String::fromUTF8 ("\u00C9dith Piaf") } },
        { "\u0436\u0418\u0437\u041D\u044C", { juce::String::fromUTF8 ("\u0416\u0438\u0437\u043D\u044C") } },
        { "CAF\u00C9", { juce::String::fromUTF8 ("caf\u00E9") } },
        { "plain", { "Plain" } },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (names (text), expected);
    }
    // The text ends just before the first byte that is not UTF-8, and the number of hits is
    // compared instead of the name.
    EXPECT_EQ (cache.search ("CHANSON D'", all).size(), 1u);
}

TEST (DirectoryCacheJob, FillsTheCacheAndStopsAfterAnAbortWithinASlice)
{
    TemporaryFolder tree;
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 40; ++j)
            tree.write ("f" + juce::String (i) + "/s" + juce::String (j) + ".song", "");

    ProgressMonitoredThreadPool pool;
    auto cache = std::make_shared<DirectoryCache> (tree.getFile(), songFilePattern());
    // Empty until the callback has reported, so has_value() shows that the job has ended whatever
    // the status is.
    std::optional<DirectoryCacheTask::CallbackStatus> status;
    RunDirectoryCacheJob (cache, [&] (auto s) { status = s; }, &pool);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, waitMs));
    EXPECT_EQ (*status, DirectoryCacheTask::finished);
    // 50 folders and 50 * 40 files: 2050 entries.
    EXPECT_EQ (cache->getEntries().size(), 50u + 50u * 40u);

    // Aborted before it runs (held behind a blocker on a one-worker pool): one slice, then it stops.
    ProgressMonitoredThreadPool onePool (1);
    juce::WaitableEvent release;
    // Occupies the single worker until release is signalled, so the abort request below is in
    // place before the cache job can start.
    onePool.addJob (new lyrevale::test::BlockingJob (release), true);
    // Without this the status of the first job would still be set, and the wait below would end at
    // once.
    status.reset();
    auto task = onePool.addJob (new DirectoryCacheJob (cache, [&] (auto s) { status = s; }), true);
    ASSERT_NE (task, nullptr);
    // The request has to come before the signal. The other way round, the job could run for any
    // number of slices before it saw the abort.
    task->requestAbort();
    release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.has_value(); }, waitMs));
    EXPECT_EQ (*status, DirectoryCacheTask::aborted);
    EXPECT_LE (cache->getEntries().size(), (size_t) DirectoryCacheJob::itemsPerSlice);
}

TEST (DirectoryListSearchable, ListsFoldersFirstInNaturalOrderWithTheFilterWhole)
{
    TemporaryFolder tree;
    // "Track9" and "track10" differ in case and in the length of their number. Natural order
    // ignores the case and compares 9 with 10 as numbers, so "Track9" comes first.
    for (const auto* name : { "track10.song", "Track9.song", "x.songs", "x.SONG", "b.song", ".h.song", "notes.txt" })
        tree.write (name, "");
    tree.makeFolder ("Zed");
    tree.makeFolder ("alpha");
    // A folder whose name has an extension of its own is still sorted among the folders, between
    // "alpha" and "Zed".
    tree.makeFolder ("Band.lvsong");

    DirectoryList_Searchable list (tree.getFile(), songFilePattern());
    std::vector<juce::File> rows;
    for (int i = 0; i < list.getNumFiles(); ++i)
        rows.push_back (list.getFile (i));
    EXPECT_EQ (relativePaths (rows, tree.getFile()),
               (std::vector<juce::String> { "alpha", "Band.lvsong", "Zed", "b.song", "Track9.song", "track10.song" }));

    // The letter matches in either case and the first row wins: "Band.lvsong" in row 1 comes
    // before "b.song" in row 3.
    EXPECT_EQ (list.indexOfFirstFileStartingWith ('b'), 1);
    EXPECT_EQ (list.indexOfFirstFileStartingWith ('T'), 4);
    EXPECT_EQ (list.indexOfFirstFileStartingWith ('q'), -1);

    DirectoryList_Searchable::FileInfo info;
    ASSERT_TRUE (list.getFileInfo (3, info));
    EXPECT_EQ (info.path, (tree / "b.song").getFullPathName());
    EXPECT_FALSE (info.isDirectory);
    // The six rows are numbered 0 to 5, so 6 is the first index past the end. getFileInfo() then
    // returns false and getFile() an empty File.
    EXPECT_FALSE (list.getFileInfo (6, info));
    EXPECT_EQ (list.getFile (6), juce::File());
}

TEST (DirectoryListSearchable, ShowsAMissingFolderEmptyWithoutCreatingIt)
{
    TemporaryFolder tree;
    // Two levels are missing, so creating either of them would show up here.
    const auto missing = tree / "not/there";
    DirectoryList_Searchable list (missing, songFilePattern());
    EXPECT_EQ (list.getNumFiles(), 0);
    EXPECT_FALSE (missing.exists());
    list.refresh();
    EXPECT_FALSE (missing.exists());
}

TEST (DirectoryListSearchable, SearchesBelowTheFolderThroughTheCacheJob)
{
    SongTree songs;
    ProgressMonitoredThreadPool pool;
    DirectoryList_Searchable list (songs.tree.getFile(), songFilePattern(), &pool);
    list.setDirectory (songs.tree / "Music");
    const auto rows = [&]
    {
        std::vector<juce::File> files;
        for (int i = 0; i < list.getNumFiles(); ++i)
            files.push_back (list.getFile (i));
        return sorted (relativePaths (files, songs.tree.getFile()));
    };

    // Setting a text starts the cache job and returns before it is done. The rows are read after
    // isCaching() has turned false.
    list.setSearchText ("live");
    EXPECT_TRUE (list.isCaching());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !list.isCaching(); }, waitMs));
    EXPECT_FALSE (list.isCacheStale());
    EXPECT_EQ (rows(), (std::vector<juce::String> { "Music/Live Recordings", "Music/Rock/Live at Home.song" }));

    // The same search again gives the same rows; a sub-folder narrows it to that folder.
    list.refresh();
    EXPECT_EQ (rows(), (std::vector<juce::String> { "Music/Live Recordings", "Music/Rock/Live at Home.song" }));
    // The search text stays "live" when the folder changes. The cache already covers this folder,
    // so no new job starts, and its one song, "Old", does not match.
    list.setDirectory (songs.tree / "Music/Rock Classics");
    EXPECT_FALSE (list.isCaching());
    EXPECT_EQ (rows(), std::vector<juce::String>());
    list.setSearchText ("o");
    EXPECT_EQ (rows(), (std::vector<juce::String> { "Music/Rock Classics/Old.song" }));

    // Without the search the folder is listed again.
    list.setSearchText ("");
    EXPECT_EQ (rows(), (std::vector<juce::String> { "Music/Rock Classics/Old.song" }));
}

TEST (DirectoryListSearchable, AListDestroyedWhileItsCacheJobRunsIsLeftAlone)
{
    TemporaryFolder tree;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            tree.write ("f" + juce::String (i) + "/s" + juce::String (j) + ".song", "");

    // The list is given a pointer to this pool, so the pool is declared first and outlives it.
    ProgressMonitoredThreadPool pool;
    auto list = std::make_unique<DirectoryList_Searchable> (tree.getFile(), songFilePattern(), &pool);
    list->setSearchText ("s1");
    // Makes sure that a job is under way, since otherwise destroying the list would test nothing.
    ASSERT_TRUE (list->isCaching());
    list.reset();
    // Delivers messages posted before the list went away. The second drain, after the pool has run
    // empty, covers those the job posted while it was ending.
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }, waitMs));
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
}

TEST (DirectoryListSearchable, RefreshesWhenAFileAppearsOrIsRenamedInTheShownFolder)
{
    TemporaryFolder tree;
    tree.write ("first.song", "");
    DirectoryList_Searchable list (tree.getFile(), songFilePattern());
    ASSERT_EQ (list.getNumFiles(), 1);

    tree.write ("second.song", "");
    // No refresh() is called here, so the new row has to come from the list noticing the change by
    // itself.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 2; }, waitMs));

    ASSERT_TRUE ((tree / "second.song").moveFileTo (tree / "renamed.song"));
    // A rename leaves the count at 2, so the name is compared instead. "renamed" sorts after
    // "first", which puts it in row 1.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getFile (1).getFileName() == "renamed.song"; }, waitMs));

    // A new file in a sub-folder is not a change of the shown folder's rows.
    tree.write ("sub/third.song", "");
    // Writing the file also creates "sub", and that folder is the third row, at the top because
    // folders come first. The song inside it gets no row.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 3 && list.getFile (0).getFileName() == "sub"; },
                                    waitMs));
}

TEST (DirectoryListSearchable, AFileMovedOutOfTheShownFolderLeavesItsRows)
{
    TemporaryFolder tree;
    tree.write ("first.song", "");
    tree.write ("second.song", "");
    DirectoryList_Searchable list (tree.getFile(), songFilePattern());
    ASSERT_EQ (list.getNumFiles(), 2);

    // Only the folder it leaves is watched: the move is its one event.
    tree.makeFolder ("Elsewhere");
    // Waiting for the third row matters: the list had two rows before the folder was made, so
    // without this the later check for two could pass before anything was noticed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 3; }, waitMs));
    ASSERT_TRUE ((tree / "first.song").moveFileTo (tree / "Elsewhere/first.song"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 2; }, waitMs));
    // Row 0 is the folder "Elsewhere", so the remaining song is in row 1.
    EXPECT_EQ (list.getFile (1).getFileName(), "second.song");
}

TEST (DirectoryListSearchable, TheShownFolderRenamedOrDeletedLeavesNoRows)
{
    // The list is tied to the path and does not follow a renamed folder to its new name, so both
    // ways end with no rows.
    for (const bool rename : { true, false })
    {
        SCOPED_TRACE (rename ? "renamed" : "deleted");
        TemporaryFolder tree;
        tree.write ("Rock/One.song", "");
        DirectoryList_Searchable list (tree / "Rock", songFilePattern());
        ASSERT_EQ (list.getNumFiles(), 1);

        if (rename)
            ASSERT_TRUE ((tree / "Rock").moveFileTo (tree / "Rock Classics"));
        else
            ASSERT_TRUE ((tree / "Rock").deleteRecursively());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 0; }, waitMs));
    }
}

TEST (DirectoryListSearchable, AFileWhoseNameStartsWithATildeAppearsInTheShownFolder)
{
    TemporaryFolder tree;
    tree.write ("first.song", "");
    DirectoryList_Searchable list (tree.getFile(), songFilePattern());
    ASSERT_EQ (list.getNumFiles(), 1);

    // Moved in from elsewhere, its name is the one event the folder sees. A leading '~' is part of
    // the name, not a home folder.
    TemporaryFolder elsewhere;
    // Joined as one full path because juce::File takes a relative name with a leading '~' for a
    // home path.
    const juce::File outside (elsewhere.getFile().getFullPathName() + "/~Live.song");
    ASSERT_TRUE (outside.replaceWithText (""));
    const juce::File inside (tree.getFile().getFullPathName() + "/~Live.song");
    ASSERT_TRUE (outside.moveFileTo (inside));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 2; }, waitMs));
    // Either row is accepted, as the place of '~' in the sort order is not what is tested.
    EXPECT_TRUE (list.getFile (0) == inside || list.getFile (1) == inside);
}

TEST (DirectoryListSearchable, AShownFolderThatComesBackIsFollowedAgainOnceListedAgain)
{
    TemporaryFolder tree;
    tree.write ("Rock/One.song", "");
    DirectoryList_Searchable list (tree / "Rock", songFilePattern());
    ASSERT_EQ (list.getNumFiles(), 1);

    // A drive taken away and put back: the folder is gone a while, then there again.
    ASSERT_TRUE ((tree / "Rock").deleteRecursively());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 0; }, waitMs));
    tree.write ("Rock/One.song", "");
    // The test asks for the new listing explicitly, and the row count is checked straight
    // afterwards without pumping, so refresh() has to list before it returns.
    list.refresh();
    ASSERT_EQ (list.getNumFiles(), 1);

    tree.write ("Rock/Two.song", "");
    // This row arrives without a refresh(), which shows that the folder is being watched again
    // after its return.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumFiles() == 2; }, waitMs));
}

TEST (DirectoryListSearchable, TypingALetterFindsANameThatStartsWithItInEitherCase)
{
    TemporaryFolder tree;
    for (const auto* name : { "Bravo.song", "\u00C9dith Piaf.song", "\u00E5lesund.song", "echo.song" })
        ASSERT_TRUE (juce::File (tree.getFile().getFullPathName() + "/" + juce::String::fromUTF8 (name)).replaceWithText (""));
    DirectoryList_Searchable list (tree.getFile(), songFilePattern());
    ASSERT_EQ (list.getNumFiles(), 4);

    // Turns the row into a name, and -1 into an empty string, so the cases below do not depend on
    // the row order.
    const auto firstNamed = [&] (juce::juce_wchar letter)
    {
        const auto row = list.indexOfFirstFileStartingWith (letter);
        return row < 0 ? juce::String() : list.getFile (row).getFileNameWithoutExtension();
    };
    EXPECT_EQ (firstNamed ('b'), "Bravo");
    EXPECT_EQ (firstNamed ('E'), "echo");
    EXPECT_EQ (firstNamed (0xE9), juce::String::fromUTF8 ("\u00C9dith Piaf")); // é
    EXPECT_EQ (firstNamed (0xC5), juce::String::fromUTF8 ("\u00E5lesund"));    // Å
    EXPECT_EQ (firstNamed ('z'), juce::String());
}
