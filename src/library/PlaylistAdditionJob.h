#pragma once

#include "document/SongFolderRules.h"
#include "jobs/JobWithTaskMonitoring.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Adds files and whole folders to a playlist without holding up the message thread.

    On a worker of the job pool the job walks the files in order, a folder standing for every file
    below it (only ".song" files when the folder came from the songs tab), and decides what each
    file becomes: a song file as it is, an audio file or a video as the song file that belongs to it.
    It hands these steps in small batches to the message thread, where `BatchHandler` makes the
    missing songs and adds the rows, and waits for each batch before it goes on, so that its gauge
    tells how far the addition is and its stop button ends it after the batch in hand. At the end
    `Completion` hears, on the message thread, how many rows were added and whether the job was
    stopped; a stopped job adds nothing after the batch it was working on.
*/
class PlaylistAdditionJob : public JobWithTaskMonitoring
{
public:
    enum class Kind
    {
        song,  ///< a ".song" file, added as it is
        audio, ///< an audio file the program reads: its song file, made when missing
        video, ///< a video: its song file, made from the video when missing
    };

    struct Step
    {
        Kind kind = Kind::song;
        juce::File source;   ///< the file that was listed
        juce::File songFile; ///< the song file the row names
    };

    struct Inputs
    {
        std::vector<juce::File> files; ///< files and folders, in the order they are to be added
        bool songsTab = false;         ///< folders yield their ".song" files only
        SongFolderRules rules { SongFolderRules::Folders {} };
    };

    /** Message thread: makes what a batch needs and adds its rows; returns the number of rows added. */
    using BatchHandler = std::function<int (const std::vector<Step>& steps)>;

    /** Message thread: the rows added in all and whether the job was stopped. */
    using Completion = std::function<void (int rowsAdded, bool stopped)>;

    static constexpr const char* jobName = "Adding Songs to Playlist";
    static constexpr size_t batchSize = 16;

    /** The video extensions a playlist turns into songs. */
    static const juce::StringArray& getVideoExtensions();

    PlaylistAdditionJob (Inputs inputs, BatchHandler onBatch, Completion onFinished);
    ~PlaylistAdditionJob() override;

    JobStatus runJob() override;

    /** What one file becomes, or nothing for a file that is missing or of no kind a playlist takes.
        Any thread.
    */
    static std::optional<Step> classify (const juce::File& file, const SongFolderRules& rules);

    /** The files below a folder that an addition takes, sorted by path; links are followed, but never
        round a cycle. Stops early (with what it has) when `shouldStop` says so. Any thread.
    */
    static std::vector<juce::File> listFolder (const juce::File& folder, bool songsTab,
                                               const std::function<bool()>& shouldStop);

private:
    class BatchMessage;

    bool deliverBatch (std::vector<Step> steps);
    void postCompletion (bool stopped);

    const Inputs inputs;
    BatchHandler onBatch;
    Completion onFinished;
    std::shared_ptr<std::atomic<int>> rowsAdded = std::make_shared<std::atomic<int>> (0);
    bool completionPosted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistAdditionJob)
};
