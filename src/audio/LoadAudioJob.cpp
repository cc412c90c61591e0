#include "audio/LoadAudioJob.h"

#include "audio/ClaimedAudioLength.h"

#include "audio/SoxrResampler.h"

#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace load_audio_job_detail
{
/** Reads a file's blocks on a thread of its own, up to a few blocks ahead of their taker, so that
    decoding and rate conversion run beside each other. Each block is cleared before the reader
    fills it. What the reader throws reaches the taker when it asks for the block that failed,
    after every block read before it.
*/
class BlockPrefetcher
{
public:
    struct Block
    {
        juce::AudioBuffer<float> audio;
        int count = 0;
    };

    BlockPrefetcher (juce::AudioFormatReader& readerToUse, int blockFrames)
        : reader (readerToUse)
    {
        for (auto& block : blocks)
            block.audio.setSize ((int) reader.numChannels, blockFrames);
        thread = std::thread ([this] { readBlocks(); });
    }

    ~BlockPrefetcher()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    /** Hands back the block taken before and waits for the next one: its count is 0 once the file
        has ended. The block stays unchanged until the next call.
    */
    const Block& next()
    {
        std::unique_lock lock (mutex);
        if (holding)
        {
            ++released;
            holding = false;
            changed.notify_all();
        }

        changed.wait (lock, [this] { return filled > released || failure != nullptr || ended; });
        if (filled > released)
        {
            holding = true;
            return blocks[released % blocks.size()];
        }

        if (failure != nullptr)
            std::rethrow_exception (failure);
        return endOfFile;
    }

private:
    void readBlocks()
    {
        juce::int64 position = 0;
        for (;;)
        {
            {
                std::unique_lock lock (mutex);
                changed.wait (lock, [this] { return stopping || filled - released < blocks.size(); });
                if (stopping)
                    return;
            }

            // The slot is neither held by the taker nor waiting for it, so it is this thread's alone.
            auto& block = blocks[filled % blocks.size()];
            const auto count =
                (int) juce::jmin ((juce::int64) block.audio.getNumSamples(), reader.lengthInSamples - position);

            try
            {
                if (count > 0)
                {
                    // A reader that fails leaves its destination as it was: read into silence.
                    block.audio.clear (0, count);
                    reader.read (&block.audio, 0, count, position, true, true);
                }
            }
            catch (...)
            {
                const std::lock_guard lock (mutex);
                failure = std::current_exception();
                changed.notify_all();
                return;
            }

            const std::lock_guard lock (mutex);
            if (count <= 0)
                ended = true;
            else
            {
                block.count = count;
                position += count;
                ++filled;
            }
            changed.notify_all();
            if (ended)
                return;
        }
    }

    juce::AudioFormatReader& reader;
    std::array<Block, 3> blocks;
    const Block endOfFile;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    size_t filled = 0, released = 0;
    bool holding = false, ended = false, stopping = false;
    std::exception_ptr failure;
};

/** Reads a file through a converter to the target rate, filling exact blocks of output samples:
    input is read ahead in blocks of about the matching input length, and what the converter has not
    taken yet waits for the next block. Past the file's end the converter is drained; output it can
    no longer give stays as the caller left it (cleared).
*/
class BlockConverter
{
public:
    BlockConverter (juce::AudioFormatReader& readerToUse, double targetRate, int outputBlock)
        : converter ((int) readerToUse.numChannels, readerToUse.sampleRate, targetRate)
        , inputPointers ((size_t) readerToUse.numChannels)
        , outputPointers ((size_t) readerToUse.numChannels)
    {
        if (converter.isValid())
            blocks = std::make_unique<BlockPrefetcher> (readerToUse,
                                                        (int) std::ceil (outputBlock * converter.getRatio()) + 64);
    }

    bool isValid() const noexcept { return converter.isValid(); }

    void convertInto (juce::AudioBuffer<float>& destination, int start, int count)
    {
        auto produced = 0;
        while (produced < count)
        {
            if (staged == 0 && !inputEnded)
            {
                input = &blocks->next();
                staged = input->count;
                stagedOffset = 0;
                inputEnded = staged == 0;
            }

            for (size_t ch = 0; ch < inputPointers.size(); ++ch)
            {
                inputPointers[ch] = inputEnded ? nullptr : input->audio.getReadPointer ((int) ch, stagedOffset);
                outputPointers[ch] = destination.getWritePointer ((int) ch, start + produced);
            }

            size_t consumed = 0;
            const auto got = converter.process (inputEnded ? nullptr : inputPointers.data(), (size_t) staged,
                                                consumed, outputPointers.data(), (size_t) (count - produced));
            stagedOffset += (int) consumed;
            staged -= (int) consumed;
            produced += (int) got;

            if (inputEnded && got == 0)
                break;
        }
    }

private:
    SoxrResampler converter;
    std::unique_ptr<BlockPrefetcher> blocks;
    const BlockPrefetcher::Block* input = nullptr;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    int staged = 0;
    int stagedOffset = 0;
    bool inputEnded = false;
};
} // namespace load_audio_job_detail

LoadAudioJob::LoadAudioJob (const juce::String& taskName, std::unique_ptr<juce::AudioFormatReader> readerToLoad,
                            AudioFileLoader::Callback callbackToCall, double targetRate, int value)
    : JobWithTaskMonitoring (taskName)
    , reader (std::move (readerToLoad))
    , callback (std::make_shared<const AudioFileLoader::Callback> (std::move (callbackToCall)))
    , targetSampleRate (AudioFileLoader::resolveTargetRate (targetRate))
    , userValue (value)
{
    jassert (reader != nullptr);
}

LoadAudioJob::~LoadAudioJob()
{
    if (!hasRun)
        AudioFileLoader::postReport (callback, nullptr, AudioFileLoader::CallbackStatus::Cancelled, 0, userValue);
}

juce::ThreadPoolJob::JobStatus LoadAudioJob::runJob()
{
    hasRun = true;
    load();
    return jobHasFinished;
}

void LoadAudioJob::load()
{
    using Status = AudioFileLoader::CallbackStatus;

    if (reader == nullptr)
    {
        finishTask();
        AudioFileLoader::postReport (callback, nullptr, Status::CannotRead, 0, userValue);
        return;
    }

    const auto sourceRate = reader->sampleRate;
    const auto numChannels = (int) reader->numChannels;
    const auto total = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                                         AudioFileLoader::getOutputLength (*reader, targetSampleRate));

    const auto resampling = sourceRate != targetSampleRate;

    // Blocks are counted in output samples; a converted block covers as much of the file as a block
    // at the working rate would.
    const auto block = resampling ? (int) (sourceRate * AudioFileLoader::blockSize / targetSampleRate)
                                  : AudioFileLoader::blockSize;

    ReferenceCountedBuffer::Ptr buffer;
    try
    {
        buffer = new ReferenceCountedBuffer ("allAudio", targetSampleRate, numChannels, total, 0);
        if (const auto claimed = reader->metadataValues[AudioFileLoader::claimedLengthKey]; claimed.isNotEmpty())
            noteClaimedLength (*buffer,
                               (juce::int64) ((double) claimed.getLargeIntValue() * targetSampleRate / sourceRate));
    }
    catch (...)
    {
        finishTask();
        AudioFileLoader::postReport (callback, nullptr, Status::CannotRead, 0, userValue);
        return;
    }

    std::unique_ptr<load_audio_job_detail::BlockConverter> converter;
    if (resampling)
    {
        converter = std::make_unique<load_audio_job_detail::BlockConverter> (*reader, targetSampleRate, block);
        if (!converter->isValid())
        {
            finishTask();
            AudioFileLoader::postReport (callback, nullptr, Status::CannotRead, 0, userValue);
            return;
        }
    }

    int position = 0;
    auto stopped = false;

    try
    {
        AudioFileLoader::postReport (callback, buffer, Status::Started, 0, userValue);

        while (position < total)
        {
            const auto n = juce::jmin (block, total - position);

            buffer->audio.clear (position, n);
            if (converter != nullptr)
                converter->convertInto (buffer->audio, position, n);
            else
                reader->read (&buffer->audio, position, n, position, true, true);

            position += n;
            buffer->publishNumSamplesLoaded (position);
            AudioFileLoader::postReport (callback, buffer, Status::Progress, position, userValue);

            if (task != nullptr)
            {
                setProgress (juce::jmin ((double) position / (double) total, 1.0));
                if (task->shouldAbort())
                {
                    stopped = true;
                    break;
                }
            }
        }
    }
    catch (...)
    {
        // A reader that throws, whatever it throws, ends the load like an abort: the samples before it stay valid.
        stopped = true;
    }

    converter.reset();
    reader.reset();

    finishTask();
    const auto status = (!stopped && position == total) ? Status::Finished : Status::Cancelled;
    AudioFileLoader::postReport (callback, buffer, status, position, userValue);
}
