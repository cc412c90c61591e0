#include "audio/LoadAudioJob.h"

#include "audio/ClaimedAudioLength.h"
#include "audio/FiniteSamples.h"

#include "audio/SoxrResampler.h"

#include <algorithm>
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
/** A damaged file of float samples may hold values that are not numbers: they would reach the device
    through the time stretcher, which spreads them far beyond their place, and every analysis of the
    song. They are heard as silence.
*/
void silenceNonFiniteSamples (juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        silenceNonFinite (audio.getWritePointer (channel, start), (size_t) count);
}

/** Reads a file's blocks on a thread of its own, up to a few blocks ahead of their takers, so that
    decoding and rate conversion run beside each other. Every taker sees every block, in order; a
    slot is filled again once each taker has let go of it. Each block is cleared before the reader
    fills it. What the reader throws reaches a taker when it asks for the block that failed, after
    every block read before it.
*/
class BlockPrefetcher
{
public:
    struct Block
    {
        juce::AudioBuffer<float> audio;
        int count = 0;
    };

    BlockPrefetcher (juce::AudioFormatReader& readerToUse, int blockFrames, int numTakers)
        : reader (readerToUse)
        , released ((size_t) juce::jmax (1, numTakers), 0)
        , holding ((size_t) juce::jmax (1, numTakers), false)
    {
        for (auto& block : blocks)
            block.audio.setSize ((int) reader.numChannels, blockFrames);
        thread = std::thread ([this] { readBlocks(); });
    }

    ~BlockPrefetcher()
    {
        stop();
        thread.join();
    }

    /** Wakes every taker that waits and ends the reading; takers get the end of the file from then on. */
    void stop()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        changed.notify_all();
    }

    /** Hands back the block this taker took before and waits for its next one: its count is 0 once
        the file has ended (or the reading was stopped). The block stays unchanged until this taker's
        next call.
    */
    const Block& next (int taker)
    {
        const auto t = (size_t) taker;
        std::unique_lock lock (mutex);
        if (holding[t])
        {
            ++released[t];
            holding[t] = false;
            changed.notify_all();
        }

        changed.wait (lock, [this, t] { return filled > released[t] || failure != nullptr || ended || stopping; });
        if (filled > released[t] && !stopping)
        {
            holding[t] = true;
            return blocks[released[t] % blocks.size()];
        }

        if (failure != nullptr && !stopping)
            std::rethrow_exception (failure);
        return endOfFile;
    }

private:
    size_t getSlowestTaker() const { return *std::min_element (released.begin(), released.end()); }

    void readBlocks()
    {
        juce::int64 position = 0;
        for (;;)
        {
            {
                std::unique_lock lock (mutex);
                changed.wait (lock, [this] { return stopping || filled - getSlowestTaker() < blocks.size(); });
                if (stopping)
                    return;
            }

            // The slot is neither held by a taker nor waiting for one, so it is this thread's alone.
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
                    if (reader.usesFloatingPointData)
                        silenceNonFiniteSamples (block.audio, 0, count);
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
    std::array<Block, 4> blocks;
    const Block endOfFile;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    size_t filled = 0;
    std::vector<size_t> released;
    std::vector<bool> holding;
    bool ended = false, stopping = false;
    std::exception_ptr failure;
};

/** Some of a file's channels brought through a converter of their own to the target rate, filling
    exact blocks of output samples: input is taken from the prefetcher's blocks, and what the
    converter has not taken yet waits for the next block. Past the file's end the converter is
    drained; output it can no longer give stays as the caller left it (cleared). The converter
    treats each channel on its own, so a channel's samples do not depend on which others share it.
*/
class ChannelLane
{
public:
    ChannelLane (std::vector<int> channelsToConvert, double sourceRate, double targetRate, int takerIndex)
        : converter ((int) channelsToConvert.size(), sourceRate, targetRate)
        , channels (std::move (channelsToConvert))
        , taker (takerIndex)
        , inputPointers (channels.size())
        , outputPointers (channels.size())
    {
    }

    bool isValid() const noexcept { return converter.isValid(); }
    double getRatio() const noexcept { return converter.getRatio(); }

    /** Clears and fills frames [start, start + count) of this lane's channels of `destination`. */
    void convertInto (float* const* destination, int start, int count, BlockPrefetcher& blocks)
    {
        for (const auto ch : channels)
            juce::FloatVectorOperations::clear (destination[ch] + start, count);

        auto produced = 0;
        while (produced < count)
        {
            if (staged == 0 && !inputEnded)
            {
                input = &blocks.next (taker);
                staged = input->count;
                stagedOffset = 0;
                inputEnded = staged == 0;
            }

            for (size_t i = 0; i < channels.size(); ++i)
            {
                inputPointers[i] = inputEnded ? nullptr : input->audio.getReadPointer (channels[i], stagedOffset);
                outputPointers[i] = destination[channels[i]] + start + produced;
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
    std::vector<int> channels;
    int taker = 0;
    const BlockPrefetcher::Block* input = nullptr;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    int staged = 0;
    int stagedOffset = 0;
    bool inputEnded = false;
};

/** Converts a whole file to the target rate into a buffer, block by block as the caller asks,
    with the channels split into lanes that convert beside each other: the caller's thread converts
    the first lane and each other lane runs ahead on a thread of its own (as far as the prefetcher's
    blocks let it), so that a stereo file takes about half as long as one converter for both
    channels. Each channel's samples are the same as one converter for all channels would give.
*/
class BlockConverter
{
public:
    static constexpr int maxLanes = 4;

    BlockConverter (juce::AudioFormatReader& reader, double targetRate, int outputBlock, int totalFrames,
                    float* const* destinationChannels)
        : destination (destinationChannels, destinationChannels + reader.numChannels)
        , block (outputBlock)
        , total (totalFrames)
    {
        const auto numChannels = (int) reader.numChannels;
        const auto numLanes = juce::jlimit (1, maxLanes, numChannels);
        for (int lane = 0; lane < numLanes; ++lane)
        {
            std::vector<int> channels;
            for (int ch = lane; ch < numChannels; ch += numLanes)
                channels.push_back (ch);
            lanes.push_back (std::make_unique<ChannelLane> (std::move (channels), reader.sampleRate, targetRate, lane));
            if (!lanes.back()->isValid())
                return;
        }

        valid = true;
        progress.assign (lanes.size(), 0);
        failures.assign (lanes.size(), nullptr);
        blocks = std::make_unique<BlockPrefetcher> (
            reader, (int) std::ceil (outputBlock * lanes.front()->getRatio()) + 64, (int) lanes.size());

        for (size_t lane = 1; lane < lanes.size(); ++lane)
            helpers.emplace_back ([this, lane] { runLane (lane); });
    }

    ~BlockConverter()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        laneDone.notify_all();
        if (blocks != nullptr)
            blocks->stop();
        for (auto& helper : helpers)
            helper.join();
    }

    bool isValid() const noexcept { return valid; }

    /** Fills frames [start, start + count) of every channel; the blocks must be asked for in order,
        in the steps given at construction. Rethrows what a lane's reading threw.
    */
    void convertInto (int start, int count)
    {
        lanes.front()->convertInto (destination.data(), start, count, *blocks);

        // Each lane either fills these frames or fails before it can; a lane that failed further on
        // has filled them, so its failure waits for the block it belongs to.
        const auto end = start + count;
        std::unique_lock lock (mutex);
        laneDone.wait (lock,
                       [this, end]
                       {
                           for (size_t lane = 1; lane < lanes.size(); ++lane)
                               if (progress[lane] < end && failures[lane] == nullptr)
                                   return false;
                           return true;
                       });

        for (size_t lane = 1; lane < lanes.size(); ++lane)
            if (progress[lane] < end)
                std::rethrow_exception (failures[lane]);
    }

private:
    void runLane (size_t lane)
    {
        try
        {
            for (int position = 0; position < total;)
            {
                {
                    const std::lock_guard lock (mutex);
                    if (stopping)
                        return;
                }

                const auto n = juce::jmin (block, total - position);
                lanes[lane]->convertInto (destination.data(), position, n, *blocks);
                position += n;

                const std::lock_guard lock (mutex);
                progress[lane] = position;
                laneDone.notify_all();
            }
        }
        catch (...)
        {
            const std::lock_guard lock (mutex);
            failures[lane] = std::current_exception();
            laneDone.notify_all();
        }
    }

    std::vector<float*> destination;
    const int block;
    const int total;
    bool valid = false;
    std::vector<std::unique_ptr<ChannelLane>> lanes;
    std::unique_ptr<BlockPrefetcher> blocks;
    std::vector<std::thread> helpers;
    std::mutex mutex;
    std::condition_variable laneDone;
    std::vector<int> progress;
    std::vector<std::exception_ptr> failures;
    bool stopping = false;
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
        // The lanes write straight into the buffer's channels, each its own: the pointers are taken
        // here, once, so that no thread touches the buffer object while they run.
        converter = std::make_unique<load_audio_job_detail::BlockConverter> (
            *reader, targetSampleRate, block, total, buffer->audio.getArrayOfWritePointers());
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

            if (converter != nullptr)
            {
                converter->convertInto (position, n);
            }
            else
            {
                buffer->audio.clear (position, n);
                reader->read (&buffer->audio, position, n, position, true, true);
                if (reader->usesFloatingPointData)
                    load_audio_job_detail::silenceNonFiniteSamples (buffer->audio, position, n);
            }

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
