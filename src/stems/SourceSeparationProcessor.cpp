/*
 * Takes a song to named stems in a chain: a path is opened as a reader, the reader is decoded to a
 * stereo buffer, and the buffer's channel pointers go to the backend. Each stage ends early with a
 * status of its own or passes on that of the next. Abort requests are looked for between the
 * stages, not during decoding. Without a backend set beforehand, no run can succeed.
 */
#include "stems/SourceSeparationProcessor.h"

#include "audio/SpeexResamplingSource.h"
#include "jobs/ProgressMonitorTask.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <stdexcept>

namespace detail::separation
{
constexpr double separationRate = 44100.0;
constexpr int decodeBlock = 32768;

// A null task counts as not aborted, which lets processFilePath() run without one.
bool aborted (const std::shared_ptr<ProgressMonitorTask>& task)
{
    return task != nullptr && task->shouldAbort();
}
} // namespace detail::separation

SourceSeparationProcessor::~SourceSeparationProcessor() = default;

void SourceSeparationProcessor::setBackend (std::unique_ptr<SourceSeparation_Backend> newBackend)
{
    backend = std::move (newBackend);
}

int SourceSeparationProcessor::processBuffer (const juce::AudioBuffer<float>& buffer, int, const std::string&,
                                              bool useGpu, const std::string&, juce::AudioFormatManager&,
                                              StemBufferMap& stems, std::shared_ptr<ProgressMonitorTask> task)
{
    using detail::separation::aborted;
    if (aborted (task))
        return cancelled;
    // Also catches the buffer without channels that decodeReader() returns for a null reader or
    // one without a positive sample rate; it has no channel 0 to point to.
    if (backend == nullptr || buffer.getNumChannels() < 1)
        return failed;

    const float* channels[2] = { buffer.getReadPointer (0),
                                 buffer.getReadPointer (buffer.getNumChannels() == 1 ? 0 : 1) };

    bool succeeded = false;
    // Exceptions end here as a logged failure. Those derived from std::runtime_error have their
    // text logged; others, such as std::invalid_argument, reach the second handler and are logged
    // without it.
    try
    {
        succeeded = backend->Process (channels, buffer.getNumSamples(), stems, task, useGpu);
    }
    catch (const std::runtime_error& e)
    {
        juce::Logger::writeToLog ("!!! Exception caught in extracting STEMS: " + juce::String (e.what()));
        return failed;
    }
    catch (...)
    {
        juce::Logger::writeToLog ("!!! Unknown exception caught extracting STEMS");
        return failed;
    }

    // An abort outranks the backend's result: even a run that succeeded is reported as cancelled
    // if the task was asked to stop meanwhile.
    if (aborted (task))
        return cancelled;
    return succeeded ? separated : failed;
}

juce::AudioBuffer<float> SourceSeparationProcessor::decodeReader (std::unique_ptr<juce::AudioFormatReader> reader,
                                                                  double targetRate, double& rateUsed)
{
    using detail::separation::decodeBlock;
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return {};

    // These are read now because the reader is handed to the source below, which leaves this
    // pointer null.
    const auto readerRate = reader->sampleRate;
    const auto readerChannels = (int) reader->numChannels;
    const auto readerLength = reader->lengthInSamples;
    rateUsed = readerRate;

    std::unique_ptr<juce::AudioSource> source =
        std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    if (targetRate != 0.0 && targetRate != readerRate)
    {
        rateUsed = targetRate;
        // release() empties the pointer before the assignment, so the inner source is not
        // destroyed when the resampler takes its place.
        source =
            std::make_unique<SpeexResamplingSource> (source.release(), true, readerChannels, readerRate, targetRate, 4);
    }

    // Rounding up keeps a last partial sample: 100001 samples at 48000 Hz become 91875.92 at 44100
    // Hz, so 91876, fetched below in blocks of 32768, 32768 and 26340.
    const auto length = (int) std::ceil ((double) readerLength * rateUsed / readerRate);
    juce::AudioBuffer<float> buffer (2, std::max (0, length));
    buffer.clear();

    source->prepareToPlay (decodeBlock, rateUsed);
    for (int done = 0; done < length;)
    {
        const int block = std::min (decodeBlock, length - done);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, done, block));
        done += block;
    }
    source->releaseResources();

    // The resampler converts only the reader's channels: a mono song plays on both sides.
    if (readerChannels == 1 && length > 0)
        buffer.copyFrom (1, 0, buffer, 0, 0, length);
    return buffer;
}

int SourceSeparationProcessor::processFile (std::unique_ptr<juce::AudioFormatReader> reader, int stemCount,
                                            const std::string& modelFolder, bool useGpu, const std::string& outputName,
                                            juce::AudioFormatManager& formats, StemBufferMap& stems,
                                            std::shared_ptr<ProgressMonitorTask> task)
{
    using detail::separation::aborted;
    if (aborted (task))
        return cancelled;

    double rate = 0.0;
    const auto buffer = decodeReader (std::move (reader), detail::separation::separationRate, rate);
    if (aborted (task))
        return cancelled;

    // The separation's own outcome is reported, so a failed run never looks like a success.
    const auto status = processBuffer (buffer, stemCount, modelFolder, useGpu, outputName, formats, stems, task);

    // Reached for every status processBuffer() returns, failed and cancelled included, but not on
    // the early returns above.
    if (task != nullptr)
        task->setProgress (1.0); // also ends a remaining-time estimate
    return status;
}

int SourceSeparationProcessor::processFilePath (const juce::String& path, int stemCount, const std::string& modelFolder,
                                                bool useGpu, const std::string& outputName,
                                                juce::AudioFormatManager& formats, StemBufferMap& stems)
{
    juce::AudioFormatManager basicFormats;
    basicFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (basicFormats.createReaderFor (juce::File (path)));

    if (reader == nullptr)
    {
        juce::Logger::writeToLog (" processor: file '" + path + "' is not a recognized file.");
        // The warning runs later on the message thread; the lambda holds copies of the function
        // and the path, so it does not need this object to exist by then.
        if (showWarning)
            juce::MessageManager::callAsync (
                [warn = showWarning, path]
                { warn ("Audio File Error.", "The file format of '" + path + "' is not a recognized audio file."); });
        return unreadable;
    }

    return processFile (std::move (reader), stemCount, modelFolder, useGpu, outputName, formats, stems, nullptr);
}
