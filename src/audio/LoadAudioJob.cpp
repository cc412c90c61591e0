#include "audio/LoadAudioJob.h"

#include "audio/SpeexResamplingSource.h"

#include <exception>
#include <limits>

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

    std::unique_ptr<juce::AudioSource> chain = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    auto block = AudioFileLoader::blockSize;

    if (sourceRate != targetSampleRate)
    {
        block = (int) (sourceRate * AudioFileLoader::blockSize / targetSampleRate);
        chain = std::make_unique<SpeexResamplingSource> (chain.release(), true, numChannels, sourceRate,
                                                         targetSampleRate, 4);
    }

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

    int position = 0;
    auto stopped = false;

    try
    {
        chain->prepareToPlay (block, targetSampleRate);
        AudioFileLoader::postReport (callback, buffer, Status::Started, 0, userValue);

        while (position < total)
        {
            const auto n = juce::jmin (block, total - position);

            buffer->audio.clear (position, n);
            chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer->audio, position, n));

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

        chain->releaseResources();
    }
    catch (...)
    {
        // A reader that throws, whatever it throws, ends the load like an abort: the samples before it stay valid.
        stopped = true;
    }

    finishTask();
    const auto status = (!stopped && position == total) ? Status::Finished : Status::Cancelled;
    AudioFileLoader::postReport (callback, buffer, status, position, userValue);
}
