#include "audio/AudioFileLoader.h"

#include "audio/AudioFormatRegistry.h"
#include "audio/LoadAudioJob.h"
#include "audio/MP3AudioFormatFast.h"
#include "audio/Mp3Probe.h"
#include "audio/WavHeaderProbe.h"
#include "jobs/ProgressMonitorTask.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <limits>

namespace audio_file_loader_detail
{
/** The most memory one load may claim: half the machine's memory, and never less than 1 GiB. */
double getMemoryBudgetBytes()
{
    const auto megabytes = (double) juce::SystemStats::getMemorySizeInMegabytes();
    return juce::jmax (1024.0, megabytes * 0.5) * 1024.0 * 1024.0;
}

/** Whether the reader stores plain samples, so that its length is bounded by its file's size. */
bool isUncompressedFormat (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

/** The size of the file behind a reader, or -1 when it is not known. */
juce::int64 getSourceSize (const juce::AudioFormatReader& reader)
{
    if (reader.input != nullptr)
        return reader.input->getTotalLength();

    if (auto* mapped = dynamic_cast<const juce::MemoryMappedAudioFormatReader*> (&reader))
        return mapped->getFile().getSize();

    return -1;
}

/** Channel-seconds beyond which a memory-mapped reader is preferred. */
constexpr double memoryMappingThresholdSeconds = 9600.0;
} // namespace audio_file_loader_detail

double AudioFileLoader::resolveTargetRate (double targetSampleRate)
{
    return (std::isfinite (targetSampleRate) && targetSampleRate > 0.0) ? targetSampleRate : workingSampleRate;
}

juce::int64 AudioFileLoader::getOutputLength (const juce::AudioFormatReader& reader, double targetSampleRate)
{
    const auto length = (double) reader.lengthInSamples * targetSampleRate / reader.sampleRate;
    if (!std::isfinite (length) || length <= 0.0)
        return 0;

    return length >= (double) std::numeric_limits<juce::int64>::max() ? std::numeric_limits<juce::int64>::max()
                                                                      : (juce::int64) length;
}

juce::Result AudioFileLoader::checkReaderCanBeLoaded (const juce::AudioFormatReader& reader, double targetSampleRate)
{
    const auto rate = resolveTargetRate (targetSampleRate);

    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) maxChannels)
        return juce::Result::fail ("Unsupported number of channels: " + juce::String (reader.numChannels));

    if (!std::isfinite (reader.sampleRate) || reader.sampleRate < minSourceRate || reader.sampleRate > maxSourceRate)
        return juce::Result::fail ("Unsupported sample rate: " + juce::String (reader.sampleRate));

    if (reader.lengthInSamples < 0)
        return juce::Result::fail ("Negative length");

    const auto outputLength = getOutputLength (reader, rate);
    if (outputLength > std::numeric_limits<int>::max())
        return juce::Result::fail ("Too long to load: " + juce::String (outputLength) + " samples");

    const auto bytes = (double) outputLength * (double) reader.numChannels * sizeof (float);
    if (bytes > audio_file_loader_detail::getMemoryBudgetBytes())
        return juce::Result::fail ("Too large to load: " + juce::String (bytes / (1024.0 * 1024.0), 0) + " MB");

    if (audio_file_loader_detail::isUncompressedFormat (reader))
    {
        const auto fileSize = audio_file_loader_detail::getSourceSize (reader);
        const auto bytesPerSample = (juce::int64) ((reader.bitsPerSample + 7) / 8);
        const auto claimedBytes = (double) reader.lengthInSamples * reader.numChannels * (double) bytesPerSample;

        if (fileSize >= 0 && claimedBytes > (double) fileSize)
            return juce::Result::fail ("The file is shorter than its header says");
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::AudioFormatReader> AudioFileLoader::createReaderFor (const juce::File& file,
                                                                           double targetSampleRate)
{
    const auto rate = resolveTargetRate (targetSampleRate);

    // MP3 goes to the fast reader first, which knows the exact length; what it rejects is tried
    // again with the format registered for the extension.
    const bool isMp3 = file.hasFileExtension (".mp3");
    if (isMp3)
    {
        MP3AudioFormatFast fastMp3;
        if (auto stream = file.createInputStream())
            if (auto* reader = fastMp3.createReaderFor (stream.release(), true))
                return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    auto* format = AudioFormatRegistry::findFormatForFile (AudioFormatRegistry::getSharedManager(), file);
    if (format == nullptr)
        return {};

    if (isMp3 && !Mp3Probe::looksLikeMp3 (file))
        return {};

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};

    // A WAV header stating more than a load holds is refused before the framework's reader acts on it.
    if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr && !WavHeaderProbe::isSafeToRead (*stream, maxChannels))
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
    if (reader == nullptr || checkReaderCanBeLoaded (*reader, rate).failed())
        return reader;

    const auto channelSamples = (double) reader->lengthInSamples * rate * reader->numChannels / reader->sampleRate;
    if ((juce::int64) channelSamples > (juce::int64) (rate * audio_file_loader_detail::memoryMappingThresholdSeconds))
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr && mapped->mapEntireFile())
            reader = std::move (mapped);
    }

    return reader;
}

void AudioFileLoader::postReport (const std::shared_ptr<const Callback>& callback, ReferenceCountedBuffer::Ptr buffer,
                                  CallbackStatus status, int samplesLoaded, int userValue)
{
    juce::MessageManager::callAsync ([callback, buffer = std::move (buffer), status, samplesLoaded, userValue]
                                     { (*callback) (buffer, status, samplesLoaded, userValue); });
}

std::shared_ptr<ProgressMonitorTask> AudioFileLoader::readAudioFile (std::unique_ptr<juce::AudioFormatReader>& reader,
                                                                     double targetSampleRate, Callback callback,
                                                                     int userValue, bool runInBackground,
                                                                     const std::string& taskName)
{
    const auto rate = resolveTargetRate (targetSampleRate);

    if (reader == nullptr || checkReaderCanBeLoaded (*reader, rate).failed())
    {
        reader.reset();
        postReport (std::make_shared<const Callback> (std::move (callback)), nullptr, CallbackStatus::CannotRead, 0,
                    userValue);
        return {};
    }

    auto job = std::make_unique<LoadAudioJob> (juce::String (taskName), std::move (reader), std::move (callback), rate,
                                               userValue);
    return launchJob (std::move (job), runInBackground);
}

std::shared_ptr<ProgressMonitorTask> AudioFileLoader::OpenAudioResource (const juce::String& path, bool runInBackground,
                                                                         Callback callback, double targetSampleRate,
                                                                         int userValue, const std::string& taskName)
{
    const auto rate = resolveTargetRate (targetSampleRate);

    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                        : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (path.isEmpty() || !file.existsAsFile())
    {
        postReport (std::make_shared<const Callback> (std::move (callback)), nullptr, CallbackStatus::FileNotFound, 0,
                    userValue);
        return {};
    }

    auto reader = createReaderFor (file, rate);
    return readAudioFile (reader, rate, std::move (callback), userValue, runInBackground, taskName);
}
