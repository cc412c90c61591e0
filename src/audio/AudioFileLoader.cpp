#include "audio/AudioFileLoader.h"

#include "audio/AudioFormatRegistry.h"
#include "audio/CompressedAudioReader.h"
#include "audio/LoadAudioJob.h"
#include "audio/MP3AudioFormatFast.h"
#include "audio/Mp3Probe.h"
#include "audio/WavHeaderProbe.h"
#include "document/RegularFile.h"
#include "jobs/ProgressMonitorTask.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <limits>
#include <optional>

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

/** The decoded audio a compressed file may plausibly claim, in bytes of 16-bit samples per byte of
    file: well beyond what lossless coding reaches on music (about 2:1) and lossy coding on speech,
    but far below a header that claims hours of audio for a few hundred kilobytes.
*/
constexpr double maxPlausibleExpansion = 64.0;

/** The stream under a compressed file's reader, which notes when the decoder finds the file's bytes
    at their end (it asks whether the stream is exhausted, or reads and gets nothing): the decoder has
    then reached the real end of the audio, and a reader pads whatever it is asked for beyond it with
    silence.
*/
class EndWatchingInputStream final : public juce::InputStream
{
public:
    explicit EndWatchingInputStream (std::unique_ptr<juce::InputStream> sourceToWatch)
        : source (std::move (sourceToWatch))
    {
    }

    bool hasReachedEnd() const noexcept { return reachedEnd; }
    void forgetReachedEnd() noexcept { reachedEnd = false; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool isExhausted() override
    {
        const auto exhausted = source->isExhausted();
        reachedEnd = reachedEnd || exhausted;
        return exhausted;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto count = source->read (destination, maxBytes);
        reachedEnd = reachedEnd || (maxBytes > 0 && count <= 0);
        return count;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool reachedEnd = false;
};

/** Samples read at a time while a compressed file's real length is measured. */
constexpr int measuringBlock = 16384;

/** The most frames one byte of a compressed file can decode to: a FLAC frame of 65,535 silent frames
    takes about eight bytes. A claim beyond this cannot be held by the file whatever its coding.
*/
constexpr juce::int64 maxFramesPerByte = 8192;

/** Decodes a compressed file whose header claims far more audio than its size can hold, up to the
    block in which the decoder found the end of the file's bytes, and returns the length of its audio
    in source samples: up to its last sound in that block, or the block's start when that block is
    silent. The claimed length when the decoder does not reach the end before it; the last sound when
    the decoder gives no sign of the end before the most the file's bytes could hold.
*/
juce::int64 measureDecodedLength (juce::AudioFormatReader& reader, EndWatchingInputStream& input)
{
    const auto claimed = reader.lengthInSamples;
    const auto mostTheBytesHold = input.getTotalLength() * maxFramesPerByte;
    juce::AudioBuffer<float> chunk ((int) reader.numChannels, measuringBlock);

    juce::int64 position = 0, endOfSound = 0;
    while (position < claimed)
    {
        if (position > mostTheBytesHold)
            return endOfSound;

        const auto count = (int) juce::jmin ((juce::int64) measuringBlock, claimed - position);
        chunk.clear();
        if (!reader.read (&chunk, 0, count, position, true, true))
            return position;

        for (int channel = 0; channel < chunk.getNumChannels(); ++channel)
        {
            const auto* samples = chunk.getReadPointer (channel);
            for (int i = count; --i >= 0;)
                if (samples[i] != 0.0f)
                {
                    endOfSound = juce::jmax (endOfSound, position + i + 1);
                    break;
                }
        }

        if (input.hasReachedEnd())
            return juce::jmax (endOfSound, position);
        position += count;
    }
    return claimed;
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
        // The framework's WAV and AIFF readers decode these sizes only; a header of any other (an
        // AIFF's second "COMM" chunk stating none) would leave them dividing by a frame of no bytes.
        if (reader.bitsPerSample != 8 && reader.bitsPerSample != 16 && reader.bitsPerSample != 24 &&
            reader.bitsPerSample != 32)
            return juce::Result::fail ("Unsupported sample size: " + juce::String (reader.bitsPerSample) + " bits");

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

    if (!isRegularFile (file))
        return {};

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
    std::optional<juce::int64> openEndedData;
    if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
    {
        if (!WavHeaderProbe::isSafeToRead (*stream, maxChannels))
            return {};
        openEndedData = WavHeaderProbe::findOpenEndedData (*stream);
    }

    const bool uncompressed = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr ||
                              dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr;
    auto* watched = uncompressed ? nullptr : new audio_file_loader_detail::EndWatchingInputStream (std::move (stream));
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (
        watched != nullptr ? static_cast<juce::InputStream*> (watched) : stream.release(), true));
    if (reader == nullptr)
        return reader;

    // A WAV file written to a pipe states no size for its audio, which runs to the end of the file.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
    if (openEndedData.has_value() && bytesPerFrame > 0)
        reader->lengthInSamples = juce::jmin (
            reader->lengthInSamples, juce::jmax ((juce::int64) 0, (file.getSize() - *openEndedData) / bytesPerFrame));

    // Measured before the checks: a claim that the memory budget refuses may still be a short file.
    if (watched != nullptr && reader->input == watched && reader->numChannels >= 1 &&
        reader->numChannels <= (unsigned int) maxChannels && reader->lengthInSamples > 0 &&
        std::isfinite (reader->sampleRate) && reader->sampleRate >= minSourceRate &&
        reader->sampleRate <= maxSourceRate)
    {
        const auto claimedBytes = (double) reader->lengthInSamples * reader->numChannels * 2.0;
        if (claimedBytes > (double) file.getSize() * audio_file_loader_detail::maxPlausibleExpansion)
        {
            const auto claimed = reader->lengthInSamples;
            watched->forgetReachedEnd();
            const auto measured = audio_file_loader_detail::measureDecodedLength (*reader, *watched);

            // The readers over FFmpeg decode front to back only, whatever start they are given: the
            // audio the measurement decoded is gone from this one, so the load gets a fresh reader.
            if (dynamic_cast<CompressedAudioReader*> (reader.get()) != nullptr)
            {
                auto fresh = file.createInputStream();
                reader.reset (fresh != nullptr ? format->createReaderFor (fresh.release(), true) : nullptr);
                if (reader == nullptr)
                    return reader;
            }

            // Less than a block short is a quiet ending, not a file cut short.
            if (measured < claimed - audio_file_loader_detail::measuringBlock)
            {
                reader->lengthInSamples = measured;
                reader->metadataValues.set (claimedLengthKey, juce::String (claimed));
            }
        }
    }

    if (checkReaderCanBeLoaded (*reader, rate).failed())
        return reader;

    const auto channelSamples = (double) reader->lengthInSamples * rate * reader->numChannels / reader->sampleRate;
    if ((juce::int64) channelSamples > (juce::int64) (rate * audio_file_loader_detail::memoryMappingThresholdSeconds))
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr)
            mapped->lengthInSamples = juce::jmin (mapped->lengthInSamples, reader->lengthInSamples);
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

    if (!isRegularFile (file))
    {
        postReport (std::make_shared<const Callback> (std::move (callback)), nullptr, CallbackStatus::CannotRead, 0,
                    userValue);
        return {};
    }

    auto reader = createReaderFor (file, rate);
    return readAudioFile (reader, rate, std::move (callback), userValue, runInBackground, taskName);
}
