// The track information of a 1,000-row playlist arriving from the tag reader: merging the reader's
// 1,000 results into the kept records with the playlist's completions (counting the rows, the total
// duration and the save once the last has arrived; the target is under 2 ms). Beside it, the least
// such a merge must do: copying the same results into 1,000 records.
#include "library/PlaylistsDataModel.h"

#include <benchmark/benchmark.h>

namespace playlist_merge_bench
{
constexpr int numRows = 1000;

/** Keeps the requests it is given instead of reading files. */
struct KeepingReader : MusicTrackInfoReader
{
    explicit KeepingReader (juce::TimeSliceThread& thread)
        : MusicTrackInfoReader (thread)
    {
    }

    void addRequest (const juce::String& path, Completion onLoaded) override
    {
        requests.push_back ({ path, std::move (onLoaded) });
    }

    std::vector<Request> requests;
};

/** A bundled playlist of 1,000 songs, each with an audio file of its own, in a temporary folder. */
struct PlaylistFolder
{
    PlaylistFolder()
    {
        folder.getFile().createDirectory();
        juce::String text = "# Lyrevale Playlist v1.00\r\n# Name=Long\r\n# IsBundled=1 \r\n";
        for (int i = 0; i < numRows; ++i)
        {
            const auto name = "Song " + juce::String (i);
            const auto audio = folder.getFile().getChildFile (name + ".wav");
            audio.replaceWithText ("audio");
            folder.getFile()
                .getChildFile (name + ".song")
                .replaceWithText ("<SongData songName=\"" + name + "\" audioFilename=\"" + audio.getFullPathName() +
                                  "\"/>");
            text << name << ".song\r\n";
        }
        playlist.replaceWithText (text);
    }

    ~PlaylistFolder() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    juce::File playlist = folder.getFile().getChildFile ("Long.lvpl");
};

const PlaylistFolder& getFolder()
{
    static const PlaylistFolder files;
    return files;
}

/** What the reader hands back for each request: a record of three minutes. */
std::vector<MusicTrackInfoReader::Result> makeResults (std::vector<MusicTrackInfoReader::Request> requests)
{
    std::vector<MusicTrackInfoReader::Result> results;
    for (auto& request : requests)
    {
        auto info = std::make_shared<MusicTrackInfo> (request.path);
        info->tags.filePath = request.path;
        info->tags.title = "Title";
        info->tags.artist = "Artist";
        info->tags.durationSeconds = 180.0f;
        info->artworkReady = true;
        results.push_back ({ std::move (info), std::move (request.onLoaded) });
    }
    return results;
}
} // namespace playlist_merge_bench

static void BM_PlaylistMergeOfAThousandRows (benchmark::State& state)
{
    using namespace playlist_merge_bench;
    const auto& files = getFolder();
    juce::TimeSliceThread thread ("unused");

    for (auto _ : state)
    {
        state.PauseTiming();
        PlaylistsDataModel model;
        auto reader = std::make_unique<KeepingReader> (thread);
        auto* requests = reader.get();
        model.setReader (std::move (reader));
        if (!model.openPlaylist (files.playlist) || requests->requests.size() != (size_t) numRows)
        {
            state.SkipWithError ("the playlist did not ask for its rows");
            break;
        }
        auto results = makeResults (std::move (requests->requests));
        state.ResumeTiming();

        model.mergeResults (std::move (results));

        state.PauseTiming();
        if (model.getActivePlaylist()->getInfoCount() != numRows ||
            model.getActivePlaylist()->getDuration() != "50 hrs 0 mins")
            state.SkipWithError ("the merge did not count every row");
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PlaylistMergeOfAThousandRows)->Unit (benchmark::kMillisecond);

static void BM_PlaylistMergePeerCopyingTheRecords (benchmark::State& state)
{
    using namespace playlist_merge_bench;
    std::vector<MusicTrackInfoReader::Request> requests;
    for (int i = 0; i < numRows; ++i)
        requests.push_back ({ "/music/Song " + juce::String (i) + ".wav", {} });

    for (auto _ : state)
    {
        state.PauseTiming();
        auto results = makeResults (requests);
        std::vector<std::shared_ptr<MusicTrackInfo>> kept;
        for (const auto& request : requests)
            kept.push_back (std::make_shared<MusicTrackInfo> (request.path));
        state.ResumeTiming();

        for (size_t i = 0; i < results.size(); ++i)
        {
            kept[i]->tags = results[i].info->tags;
            kept[i]->artworkReady = results[i].info->artworkReady;
        }
        benchmark::DoNotOptimize (kept.data());
    }
}
BENCHMARK (BM_PlaylistMergePeerCopyingTheRecords)->Unit (benchmark::kMillisecond);
