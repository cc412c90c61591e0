// The song browser's folder work on big trees, each beside a peer on the same input in the same run:
// the recursive scan of a tree of 100,000 files (1,000 folders of 100 songs and audio files, read
// warm from the page cache) beside `find ROOT` counting its lines; a search over the 100,000 cached
// entries beside a plain case-insensitive substring loop over the same names; the listing and
// natural sort of one folder of 10,000 files beside `ls -1v`.
#include "PeerPrograms.h"
#include "library/DirectoryCache.h"
#include "library/DirectoryListSearchable.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <strings.h>

namespace directory_cache_bench
{
/** The trees, made once per run. */
struct Trees
{
    Trees()
    {
        // TemporaryFile only picks an unused path, so the folder has to be made at it before
        // anything can go inside.
        root.getFile().createDirectory();
        const auto big = root.getFile().getChildFile ("big");
        // Folder 123 becomes "Artist 2/Album 123", so the 1,000 albums sit 50 each under 20
        // artists. The files are empty, and both extensions used here match audioAndSongs().
        for (int f = 0; f < 1000; ++f)
        {
            const auto folder = big.getChildFile ("Artist " + juce::String (f / 50)).getChildFile ("Album " + juce::String (f));
            folder.createDirectory();
            for (int i = 0; i < 100; ++i)
                folder.getChildFile ("Track " + juce::String (i) + (i % 2 == 0 ? ".song" : ".wav")).create();
        }

        const auto flat = root.getFile().getChildFile ("flat");
        flat.createDirectory();
        // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up exactly once,
        // but in scattered order: 0, 7919, 5838, 3757. The files are therefore not created in the
        // order that the sort has to produce.
        for (int i = 0; i < 10000; ++i)
            flat.getChildFile ("take " + juce::String ((i * 7919) % 10000) + ".wav").create();
    }

    // TemporaryFile's own destructor cannot remove a folder that still has contents, so the tree
    // is emptied here, before that member is destroyed.
    ~Trees() { root.getFile().deleteRecursively(); }

    juce::File big() const { return root.getFile().getChildFile ("big"); }
    juce::File flat() const { return root.getFile().getChildFile ("flat"); }

    juce::TemporaryFile root;
};

// Builds the trees on the first call and hands out the same ones afterwards; they are deleted at
// normal program exit. The static caches below call this while being constructed, so they are
// destroyed before the folders go.
const Trees& trees()
{
    static const Trees made;
    return made;
}

/** What `wc -l` does with the peer's output. */
int countLines (const juce::String& text)
{
    int lines = 0;
    // Steps a character pointer because indexing a UTF-8 juce::String walks from its start each
    // time. Only newlines count, so "a\nb" gives 1.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        lines += *p == '\n' ? 1 : 0;
    return lines;
}

const std::regex& audioAndSongs()
{
    static const std::regex pattern ("\\.(?:song|wav|mp3|flac)", std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

void BM_DirectoryCacheScan100k (benchmark::State& state)
{
    DirectoryCache cache (trees().big(), audioAndSongs());
    cache.PrepareToProcess(); // warm the page cache
    for (auto _ : state)
    {
        cache.PrepareToProcess();
        benchmark::DoNotOptimize (cache.getEntries().size());
    }
    state.counters["entries"] = (double) cache.getEntries().size();
}
// Wall-clock time, to be comparable with the find run, whose work happens in another process.
BENCHMARK (BM_DirectoryCacheScan100k)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PeerFindCount100k (benchmark::State& state)
{
    // find prints a line for the root and each folder too: 1 + 20 artists + 1,000 albums + 100,000
    // files = 101,021 lines.
    const auto root = trees().big().getFullPathName();
    int lines = 0;
    for (auto _ : state)
    {
        juce::ChildProcess find;
        if (!find.start (juce::StringArray { "/usr/bin/find", root }))
        {
            state.SkipWithError ("find did not start");
            return;
        }
        // Reads until the child closes its output, so the timing covers the whole run, including
        // process start.
        lines = countLines (find.readAllProcessOutput());
        benchmark::DoNotOptimize (lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK (BM_PeerFindCount100k)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryCacheSearch100k (benchmark::State& state)
{
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the scan is then needed only once.
    static DirectoryCache cache (trees().big(), audioAndSongs());
    if (cache.getEntries().empty())
        cache.PrepareToProcess();
    const auto range = cache.getDirectoryRange (trees().big(), 0);
    size_t found = 0;
    for (auto _ : state)
    {
        // Track numbers stop at 99, so each album has exactly one matching file, "Track 42.song",
        // 1,000 in the whole tree. The lower-case query also exercises case folding.
        found = cache.search ("track 42", range).size();
        benchmark::DoNotOptimize (found);
    }
    state.counters["found"] = (double) found;
}
BENCHMARK (BM_DirectoryCacheSearch100k)->Unit (benchmark::kMillisecond);

void BM_PeerSubstringLoop100k (benchmark::State& state)
{
    static DirectoryCache cache (trees().big(), audioAndSongs());
    if (cache.getEntries().empty())
        cache.PrepareToProcess();
    // The names are converted before the timed loop, so that only the substring search is
    // measured.
    std::vector<std::string> names;
    for (const auto& entry : cache.getEntries())
        names.push_back (entry.file.getFileName().toStdString());

    size_t found = 0;
    for (auto _ : state)
    {
        // Starts again in each iteration, otherwise the counter would grow with the iteration
        // count.
        found = 0;
        for (const auto& name : names)
            found += strcasestr (name.c_str(), "track 42") != nullptr ? 1 : 0;
        benchmark::DoNotOptimize (found);
    }
    state.counters["found"] = (double) found;
}
BENCHMARK (BM_PeerSubstringLoop100k)->Unit (benchmark::kMillisecond);

void BM_ListAndNaturalSort10k (benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state)
    {
        rows = DirectoryList_Searchable::listFolder (trees().flat(), audioAndSongs()).size();
        benchmark::DoNotOptimize (rows);
    }
    state.counters["rows"] = (double) rows;
}
BENCHMARK (BM_ListAndNaturalSort10k)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PeerLsVersionSort10k (benchmark::State& state)
{
    // With -1 each name takes a line, so the flat folder gives 10,000; -v orders digit runs by
    // value, "take 2" before "take 10".
    int lines = 0;
    for (auto _ : state)
    {
        juce::ChildProcess ls;
        if (!ls.start (juce::StringArray { "/bin/ls", "-1v", trees().flat().getFullPathName() }))
        {
            state.SkipWithError ("ls did not start");
            return;
        }
        lines = countLines (ls.readAllProcessOutput());
        benchmark::DoNotOptimize (lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK (BM_PeerLsVersionSort10k)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace directory_cache_bench
