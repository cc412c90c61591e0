/*
 * Turns a list of files and folders into playlist steps on a worker thread and hands them to the
 * message thread in batches. Folders are searched and each file is classified first; then each
 * batch is posted and the worker waits until it was handled, so the playlist grows in order and
 * the message thread gets a pause between batches. Batch messages and the job share a row counter
 * and a handshake that outlive either side. The completion is posted last, from the run or from
 * the destructor.
 */
#include "library/PlaylistAdditionJob.h"

#include "audio/AudioFormatRegistry.h"

#include <algorithm>

namespace detail
{
/** What a batch and the worker waiting for it share. */
struct PlaylistBatchHandshake
{
    // Stays signalled until a wait takes it, so a batch handled before the worker begins to wait
    // is not missed.
    juce::WaitableEvent handled;
};
} // namespace detail

class PlaylistAdditionJob::BatchMessage : public juce::MessageManager::MessageBase
{
public:
    // Holds its own copies and shared pointers, because the worker may give up waiting and the job
    // may be gone before the message is delivered.
    BatchMessage (BatchHandler fn, std::vector<Step> stepsToAdd, std::shared_ptr<ProgressMonitorTask> taskToCheck,
                  std::shared_ptr<std::atomic<int>> counter, std::shared_ptr<detail::PlaylistBatchHandshake> shake)
        : function (std::move (fn))
        , steps (std::move (stepsToAdd))
        , task (std::move (taskToCheck))
        , rowsAdded (std::move (counter))
        , handshake (std::move (shake))
    {
    }

    void messageCallback() override
    {
        // A batch that arrives after the stop button was pressed adds nothing.
        if (function != nullptr && (task == nullptr || !task->isAborted()))
            *rowsAdded += function (steps);
        // Signals for a skipped batch too, or the worker would keep waiting for it.
        handshake->handled.signal();
    }

private:
    BatchHandler function;
    std::vector<Step> steps;
    std::shared_ptr<ProgressMonitorTask> task;
    std::shared_ptr<std::atomic<int>> rowsAdded;
    std::shared_ptr<detail::PlaylistBatchHandshake> handshake;
};

// The entries carry the dot because classify compares them with getFileExtension, which includes
// it.
const juce::StringArray& PlaylistAdditionJob::getVideoExtensions()
{
    static const juce::StringArray extensions {
        ".mp4", ".mov", ".m4v", ".avi", ".mkv", ".webm", ".wmv", ".mpeg", ".mpg"
    };
    return extensions;
}

PlaylistAdditionJob::PlaylistAdditionJob (Inputs inputsToUse, BatchHandler batchHandler, Completion completion)
    : JobWithTaskMonitoring (jobName)
    , inputs (std::move (inputsToUse))
    , onBatch (std::move (batchHandler))
    , onFinished (std::move (completion))
{
}

PlaylistAdditionJob::~PlaylistAdditionJob()
{
    // A job taken off the queue before it ran still tells its launcher that it is over.
    if (!completionPosted)
    {
        finishTask();
        postCompletion (true);
    }
}

// The order decides: a ".song" file is its own target, and an extension in the video list counts
// as video even if an audio format would also accept it. Folders and unknown files give nothing.
std::optional<PlaylistAdditionJob::Step> PlaylistAdditionJob::classify (const juce::File& file,
                                                                        const SongFolderRules& rules)
{
    if (!file.existsAsFile())
        return std::nullopt;

    if (file.hasFileExtension (".song"))
        return Step { Kind::song, file, file };

    if (getVideoExtensions().contains (file.getFileExtension(), true))
        return Step { Kind::video, file, rules.getDefaultSongFileFor (file) };

    if (AudioFormatRegistry::findFormatForFile (AudioFormatRegistry::getSharedManager(), file) != nullptr)
        return Step { Kind::audio, file, rules.getDefaultSongFileFor (file) };

    return std::nullopt;
}

std::vector<juce::File> PlaylistAdditionJob::listFolder (const juce::File& folder, bool songsTab,
                                                         const std::function<bool()>& shouldStop)
{
    // If the search is stopped, the files found so far are still sorted and returned; the caller
    // checks for the stop itself.
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, songsTab ? "*.song" : "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        if (shouldStop != nullptr && shouldStop())
            break;
        found.push_back (entry.getFile());
    }

    // The directory search promises no order. Natural comparison puts "2.mp3" before "10.mp3".
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareNatural (b.getFullPathName()) < 0; });
    return found;
}

juce::ThreadPoolJob::JobStatus PlaylistAdditionJob::runJob()
{
    const auto stop = [this] { return shouldAbort(); };

    // Listing a large folder has no known end: the gauge shows that it is busy meanwhile.
    setProgress (-1.0);
    std::vector<Step> steps;
    for (const auto& file : inputs.files)
    {
        if (stop())
            break;

        if (file.isDirectory())
        {
            for (const auto& child : listFolder (file, inputs.songsTab, stop))
                if (auto step = classify (child, inputs.rules))
                    steps.push_back (std::move (*step));
        }
        else if (auto step = classify (file, inputs.rules))
        {
            steps.push_back (std::move (*step));
        }
    }

    // A stop during the search delivers none of the steps collected so far.
    bool stopped = stop();
    for (size_t first = 0; !stopped && first < steps.size(); first += batchSize)
    {
        setProgress ((double) first / (double) steps.size());
        const auto end = std::min (steps.size(), first + batchSize);
        // The last batch may be shorter, as end is limited to the number of steps.
        std::vector<Step> batch (steps.begin() + (std::ptrdiff_t) first, steps.begin() + (std::ptrdiff_t) end);
        stopped = !deliverBatch (std::move (batch)) || stop();
    }

    finishTask();
    postCompletion (stopped || wasAborted());
    return jobHasFinished;
}

bool PlaylistAdditionJob::deliverBatch (std::vector<Step> steps)
{
    // Must run off the message thread, which has to be free to handle the batch.
    auto handshake = std::make_shared<detail::PlaylistBatchHandshake>();
    // The message is handed over to post, also when posting fails, so it is not deleted here.
    if (!(new BatchMessage (onBatch, std::move (steps), task, rowsAdded, handshake))->post())
        return false;

    // The next batch waits until this one is in the playlist, or until the job is stopped.
    while (!handshake->handled.wait (50))
        if (shouldAbort())
            return false;
    return true;
}

void PlaylistAdditionJob::postCompletion (bool stopped)
{
    // Set even without a completion handler, so the destructor does not finish the task a second
    // time.
    completionPosted = true;
    if (onFinished == nullptr)
        return;

    // The posted message reads the count when it is delivered, after every batch handled before it.
    auto counter = rowsAdded;
    // The handler and counter are copied because the job may be destroyed before the message
    // arrives.
    auto finished = onFinished;
    juce::MessageManager::callAsync ([counter, finished, stopped] { finished (counter->load(), stopped); });
}
