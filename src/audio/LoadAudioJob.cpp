#include "audio/LoadAudioJob.h"

#include "audio/SoxrResampler.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace load_audio_job_detail
{
/** Reads a file through a converter to the target rate, filling exact blocks of output samples:
    input is read ahead in blocks of about the matching input length, and what the converter has not
    taken yet waits for the next block. Past the file's end the converter is drained; output it can
    no longer give stays as the caller left it (cleared).
*/
class BlockConverter
{
public:
    BlockConverter (juce::AudioFormatReader& readerToUse, double targetRate, int outputBlock)
        : reader (readerToUse)
        , converter ((int) readerToUse.numChannels, readerToUse.sampleRate, targetRate)
        , input ((int) readerToUse.numChannels, (int) std::ceil (outputBlock * converter.getRatio()) + 64)
        , inputPointers ((size_t) readerToUse.numChannels)
        , outputPointers ((size_t) readerToUse.numChannels)
    {
    }

    bool isValid() const noexcept { return converter.isValid(); }

    void convertInto (juce::AudioBuffer<float>& destination, int start, int count)
    {
        auto produced = 0;
        while (produced < count)
        {
            if (staged == 0 && readPosition < reader.lengthInSamples)
                readAhead();

            const auto ended = staged == 0;
            for (size_t ch = 0; ch < inputPointers.size(); ++ch)
            {
                inputPointers[ch] = input.getReadPointer ((int) ch, stagedOffset);
                outputPointers[ch] = destination.getWritePointer ((int) ch, start + produced);
            }

            size_t consumed = 0;
            const auto got = converter.process (ended ? nullptr : inputPointers.data(), (size_t) staged, consumed,
                                                outputPointers.data(), (size_t) (count - produced));
            stagedOffset += (int) consumed;
            staged -= (int) consumed;
            produced += (int) got;

            if (ended && got == 0)
                break;
        }
    }

private:
    void readAhead()
    {
        const auto count = (int) juce::jmin ((juce::int64) input.getNumSamples(), reader.lengthInSamples - readPosition);

        // A reader that fails leaves its destination as it was: read into silence, never into the
        // previous block's samples.
        input.clear (0, count);
        reader.read (&input, 0, count, readPosition, true, true);
        readPosition += count;
        staged = count;
        stagedOffset = 0;
    }

    juce::AudioFormatReader& reader;
    SoxrResampler converter;
    juce::AudioBuffer<float> input;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    juce::int64 readPosition = 0;
    int staged = 0;
    int stagedOffset = 0;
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
