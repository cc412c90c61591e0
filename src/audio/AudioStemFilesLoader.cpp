/*
 * Opens a set of stem files, loads the wanted ones as separate background jobs and joins them into
 * one MultiMixer that is handed out while the audio is still filling in. OpenStemAudioFiles only
 * creates the overall task and posts the work; prepareAndStart then opens and checks the files,
 * start queues the jobs, and handleFileReport counts their reports until finish posts the final
 * status. The load's state is touched on the message thread alone, so it needs no lock, and an
 * abort from another thread is posted there first. The callback gets Started once the mixer exists
 * and one closing status after it.
 */
#include "audio/AudioStemFilesLoader.h"

#include "audio/AudioFileLoader.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "stems/StemsDataModel.h"

#include <optional>

namespace stem_loader_detail
{
/** The state of one stem load; it keeps itself alive through the callbacks that refer to it until
    the load is over.
*/
class StemAudioFilesLoad : public std::enable_shared_from_this<StemAudioFilesLoad>
{
public:
    StemAudioFilesLoad (std::vector<juce::File> filesToLoad, std::vector<bool> mask, bool useIgnoreFlags, double rate,
                        AudioStemFilesLoader::Callback callbackToCall, std::shared_ptr<ProgressMonitorTask> task)
        : files (std::move (filesToLoad))
        , loadMask (std::move (mask))
        , applyStemIgnoreFlags (useIgnoreFlags)
        , callback (std::move (callbackToCall))
        , overallTask (std::move (task))
        , sampleRate (rate)
    {
    }

    // Ends the load at once without waiting for the jobs to stop. Reports they still send find
    // finished set and are dropped.
    void abortAll()
    {
        for (auto& fileTask : fileTasks)
            abortFileTask (*fileTask);
        finish (AudioLoadStatus::Cancelled);
    }

    // Runs as a posted message, so the caller already holds the task and may have aborted it by
    // now.
    void prepareAndStart()
    {
        if (overallTask->isAborted())
        {
            finish (AudioLoadStatus::Cancelled);
            return;
        }

        // The ignore flags replace the caller's mask only when they can be matched to the whole
        // file set; otherwise the given mask stays in force.
        if (applyStemIgnoreFlags)
            if (auto mask = maskFromIgnoreFlags())
                loadMask = std::move (*mask);

        // Both lists have one entry per file, loaded or not, so a file's index is also its mixer
        // track. Files that are not loaded keep a null source.
        sources.assign (files.size(), nullptr);
        channelsPerFile.assign (files.size(), 0);
        juce::StringArray refused;

        for (size_t j = 0; j < files.size(); ++j)
        {
            // A file is left out only by an explicit false: an empty mask loads all, and with 4
            // files and the mask {true, false}, files 0, 2 and 3 are loaded.
            const auto wanted = loadMask.empty() || j >= loadMask.size() || loadMask[j];
            if (wanted)
                ++toLoadCount;

            // A file counts as opened only when it also passes the checks of a load (a truncated
            // file, a rate or size out of range): one that would be refused later must not hold up
            // the stems that can play.
            auto reader = AudioFileLoader::createReaderFor (files[j], sampleRate);
            const auto check = reader != nullptr ? AudioFileLoader::checkReaderCanBeLoaded (*reader, sampleRate)
                                                 : juce::Result::fail (files[j].existsAsFile()
                                                                           ? "not a readable audio file"
                                                                           : "the file is missing");
            if (check.wasOk())
            {
                // Recorded for readable files outside the mask too, so the mixer learns their
                // channel count although they get no source.
                channelsPerFile[j] = (int) reader->numChannels;
                if (wanted)
                {
                    // The two lists grow together: with file 1 of 4 masked out and the rest
                    // readable, readerFileIndex is {0, 2, 3}.
                    readers.push_back (std::move (reader));
                    readerFileIndex.push_back ((int) j);
                }
            }
            else if (wanted)
            {
                // Only wanted files are reported; one that is masked out may be missing or broken
                // without a message.
                refused.add (files[j].getFileName() + ": " + check.getErrorMessage());
                juce::Logger::writeToLog ("Stem file refused: " + files[j].getFullPathName() + " (" +
                                          check.getErrorMessage() + ")");
            }
        }

        // One notice covers all refused files, and the load goes on with those that passed.
        if (!refused.isEmpty())
            if (auto* context = AppContext::getInstance())
                context->getUserDialogs().showNotice (juce::translate ("Audio Stem Loader"),
                                                      juce::translate ("Unable to read all audio files") + "\n\n" +
                                                          refused.joinIntoString ("\n"),
                                                      juce::translate ("OK"));

        start();
    }

private:
    /** The stems model's ignore flags as a load mask, when every file is one of its tracks. */
    std::optional<std::vector<bool>> maskFromIgnoreFlags() const
    {
        auto* context = AppContext::getInstance();
        auto* stems = context != nullptr ? context->getDataModelStore().tryGet<StemsDataModel>() : nullptr;
        // A differing count means the files are not the model's current stems, so its flags say
        // nothing about them.
        if (stems == nullptr || stems->getNumTracks() != (int) files.size())
            return std::nullopt;

        std::vector<bool> mask (files.size(), true);
        for (size_t j = 0; j < files.size(); ++j)
        {
            // Files and tracks are matched by name without regard to case, since their order may
            // differ. A single file without a track gives up the whole mask instead of applying a
            // partial one.
            const auto name = files[j].getFileNameWithoutExtension();
            auto track = 0;
            while (track < stems->getNumTracks() && !stems->getTrackStemName (track).equalsIgnoreCase (name))
                ++track;

            if (track == stems->getNumTracks())
                return std::nullopt;

            // The meaning flips here: an ignored track becomes false, not to be loaded.
            mask[j] = !stems->getTrackIgnored (track);
        }
        return mask;
    }

    // The progress jumps to its end right away instead of waiting for the job to notice the
    // request.
    static void abortFileTask (ProgressMonitorTask& task)
    {
        task.requestAbort();
        task.setProgress (1.0);
    }

    void start()
    {
        // Asked again because the abort flag can be set from another thread while the files are
        // being opened.
        if (overallTask->isAborted())
        {
            finish (AudioLoadStatus::Cancelled);
            return;
        }

        finishedCount = 0;
        loadedCount = 0;
        numReaders = (int) readers.size();

        // No readers has two causes. If files were wanted but none could be opened, the load fails
        // without a mixer. If the mask excluded all of them, that is a success: a mixer whose
        // sources are all null is delivered, then Finished.
        if (readers.empty())
        {
            if (toLoadCount > 0)
            {
                finish (AudioLoadStatus::CannotRead);
            }
            else
            {
                buildMixer();
                postMixerCreated();
                finish (AudioLoadStatus::Finished);
            }
            return;
        }

        // Reports reach the callback in later messages, so none can arrive before this loop has
        // queued all jobs and numReaders is set.
        for (size_t k = 0; k < readers.size(); ++k)
        {
            const auto fileIndex = readerFileIndex[k];
            // Each job's callback holds a strong reference, which keeps this object alive while
            // reports are outstanding.
            auto self = shared_from_this();
            // Takes the reader out of its slot. The file index travels as the user value and comes
            // back with each report; for index 2 the job is named "Loading Stem 3".
            auto task = AudioFileLoader::readAudioFile (
                readers[k], sampleRate,
                [self] (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status, int, int index)
                { self->handleFileReport (std::move (buffer), status, index); },
                fileIndex, true, ("Loading Stem " + juce::String (fileIndex + 1)).toStdString());

            // No task does not mean no report: a failure still arrives through the callback. Only
            // queued jobs are kept for aborting.
            if (task != nullptr)
            {
                fileTasks.push_back (task);
                if (overallTask->isAborted())
                    abortFileTask (*task);
            }
        }
    }

    void handleFileReport (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status, int fileIndex)
    {
        // After an abort the jobs may go on reporting for a while; this keeps them from changing
        // the counts or building a mixer.
        if (finished)
            return;

        switch (status)
        {
            case AudioLoadStatus::Started:
                if (!overallTask->isAborted() && buffer != nullptr && fileIndex >= 0 &&
                    fileIndex < (int) sources.size())
                {
                    // The source wraps a buffer that is still empty and fills as its job runs.
                    // With 3 readers the third Started builds the mixer, so it is available long
                    // before the files are fully read.
                    sources[(size_t) fileIndex] = std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);
                    if (++loadedCount == numReaders)
                    {
                        buildMixer();
                        postMixerCreated();
                    }
                }
                break;

            case AudioLoadStatus::Finished:
                // Successful, cancelled and failed files all add to the same count, so the load
                // ends when it equals numReaders. An abort that has not been handled yet still
                // turns the result into Cancelled.
                if (++finishedCount == numReaders)
                    finish (overallTask->isAborted() ? AudioLoadStatus::Cancelled : AudioLoadStatus::Finished);
                break;

            case AudioLoadStatus::Cancelled:
                if (++finishedCount == numReaders)
                {
                    juce::Logger::writeToLog ("File load CANCELED for '" + describeFiles() + "'");
                    finish (AudioLoadStatus::Cancelled);
                }
                break;

            case AudioLoadStatus::CannotRead:
            case AudioLoadStatus::FileNotFound:
                if (++finishedCount == numReaders)
                    finish (status);
                break;

            // Progress needs no handling, as the mixer's sources share the buffers being filled.
            case AudioLoadStatus::Progress:
            case AudioLoadStatus::NoAudio:
                break;
        }
    }

    juce::String describeFiles() const
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFullPathName());
        return names.joinIntoString ("', '");
    }

    // Builds at most once. Sources, channel counts and names are all indexed by file, so track i
    // stands for files[i] even when that file was not loaded.
    void buildMixer()
    {
        if (mixer != nullptr)
            return;

        mixer = std::make_shared<MultiMixer> (sampleRate);
        mixer->setTrackBuffers (sources, channelsPerFile);
        for (size_t i = 0; i < files.size(); ++i)
            mixer->setTrackName ((int) i, files[i].getFileNameWithoutExtension());
    }

    // Posted rather than called, and messages run in order, so Started reaches the callback before
    // the closing status that finish posts later.
    void postMixerCreated()
    {
        juce::MessageManager::callAsync ([self = shared_from_this(), m = mixer]
                                         { self->callback (m, AudioLoadStatus::Started, 0, 0); });
    }

    // The first call wins and later ones do nothing, which gives exactly one closing status.
    // Anything other than the three failure states is passed on as Finished.
    void finish (AudioLoadStatus status)
    {
        if (finished)
            return;

        finished = true;
        if (status != AudioLoadStatus::Cancelled && status != AudioLoadStatus::CannotRead &&
            status != AudioLoadStatus::FileNotFound)
            status = AudioLoadStatus::Finished;

        juce::MessageManager::callAsync (
            [self = shared_from_this(), m = mixer, status]
            {
                // The abort hook is removed before the callback runs, so an abort requested after
                // the end has no effect on this load.
                self->overallTask->setOnAbort ({});
                self->overallTask->setProgress (1.0);
                self->callback (m, status, 0, 0);
            });
    }

    const std::vector<juce::File> files;
    // May be shorter than files or empty; missing entries mean load.
    std::vector<bool> loadMask;
    const bool applyStemIgnoreFlags;
    AudioStemFilesLoader::Callback callback;
    std::shared_ptr<ProgressMonitorTask> overallTask;
    const double sampleRate;

    std::shared_ptr<MultiMixer> mixer;
    std::vector<MultiMixer::SourcePtr> sources;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    // File index for each entry of readers, which holds only the files to be loaded.
    std::vector<int> readerFileIndex;
    std::vector<std::shared_ptr<ProgressMonitorTask>> fileTasks;
    std::vector<int> channelsPerFile;
    // finishedCount counts files that have ended in whatever way, loadedCount those whose buffer
    // exists; both run up to numReaders. toLoadCount also includes wanted files that could not be
    // opened.
    int numReaders = 0, finishedCount = 0, loadedCount = 0, toLoadCount = 0;
    bool finished = false;
};
} // namespace stem_loader_detail

// Returns before any file is touched, so even a load that fails at once reports through the
// callback later, not during this call.
std::shared_ptr<ProgressMonitorTask> AudioStemFilesLoader::OpenStemAudioFiles (const std::vector<juce::File>& files,
                                                                               Callback callback, double sampleRate,
                                                                               std::vector<bool> loadMask,
                                                                               bool applyStemIgnoreFlags)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto rate = AudioFileLoader::resolveTargetRate (sampleRate);

    std::shared_ptr<ProgressMonitorTask> overallTask;
    if (auto* context = AppContext::getInstance())
        if (auto* pool = context->getJobPool())
            overallTask = pool->createTask (taskName);
    // Without an application context or pool a free-standing task takes its place, so the caller
    // gets a task that can be aborted in either case.
    if (overallTask == nullptr)
        overallTask = std::make_shared<ProgressMonitorTask> (taskName);

    auto load = std::make_shared<stem_loader_detail::StemAudioFilesLoad> (
        files, std::move (loadMask), applyStemIgnoreFlags, rate, std::move (callback), overallTask);

    // The hook runs on the thread that asks for the abort; the load's state belongs to the message thread.
    overallTask->setOnAbort (
        [weak = std::weak_ptr<stem_loader_detail::StemAudioFilesLoad> (load)]
        {
            juce::MessageManager::callAsync (
                [weak]
                {
                    if (auto l = weak.lock())
                        l->abortAll();
                });
        });

    // This message holds the only lasting strong reference until the jobs have their own. The hook
    // above holds a weak one, because the load owns the task and a strong one would form a cycle.
    juce::MessageManager::callAsync ([load] { load->prepareAndStart(); });
    return overallTask;
}
