/*
 * Writes one stem's sample buffer to disk as a 16-bit audio file, falling back to WAV when the
 * requested format is missing or makes no writer. The entry function picks a format and a
 * destination, then builds an attempt object that ties a temporary file, its stream and the
 * format's writer together. Samples go straight to that writer when the rates match, otherwise
 * chunk by chunk through a resampler. The writer has to be closed before the outcome is judged,
 * and only then does the temporary file take the destination's place.
 */
#include "audio/StemAudioFileWriter.h"

#include "analysis/sections/files/FileReplacement.h"
#include "audio/CheckedFileOutputStream.h"
#include "audio/LameEncoder.h"
#include "audio/ResamplerState.h"
#include "document/SongFolderRules.h"

#include <memory>

namespace stem_writer_detail
{
// Serves two purposes: the buffer size handed to the file stream, and the number of samples that
// all channels share in one resampled chunk.
constexpr int streamBufferSize = 32768;
constexpr int bitsPerSample = 16;
constexpr int resamplerQuality = 4;

/** One attempt at a writer over a temporary file beside the file it is to replace. */
struct WriterOnTemporary
{
    // A stream that does not open and a format that refuses the settings both end with a null
    // writer, which is the one thing the caller tests.
    WriterOnTemporary (const juce::File& fileToReplace, juce::AudioFormat& format, int sampleRate, int channels,
                       const juce::StringPairArray& metadata, int qualityOptionIndex)
        : temporary (fileToReplace)
    {
        auto stream =
            std::make_unique<CheckedFileOutputStream> (temporary.getFile(), (size_t) streamBufferSize, failed);
        if (!stream->openedOk())
            return;

        // A format that makes no writer leaves the stream with us.
        writer.reset (format.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) channels, bitsPerSample,
                                              metadata, qualityOptionIndex));
        // The writer deletes its stream, so ownership is given up here to avoid a double delete.
        if (writer != nullptr)
            stream.release();
    }

    // Members are destroyed in reverse order: the writer closes its stream first, while the flag
    // given to that stream still exists, and the temporary file is deleted last.
    juce::TemporaryFile temporary;
    bool failed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Alternates between feeding a chunk and writing what came out, first from the buffer and then
// from the silent tail, until a pass yields no output. False means the resampler could not start
// or the writer refused samples.
bool writeResampled (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int sourceRate,
                     int targetRate)
{
    const auto channels = buffer.getNumChannels();
    const auto outputChunk = juce::jmax (1, streamBufferSize / juce::jmax (1, channels));
    // Input that roughly fills one output chunk: with 2 channels the output chunk is 16384 frames,
    // so going from 48000 to 44100 Hz offers 17833 frames at a time.
    const auto inputChunk =
        juce::jmax (1, juce::roundToInt ((double) outputChunk * (double) sourceRate / (double) targetRate));

    ResamplerState resampler;
    if (!resampler.init (channels, (double) sourceRate, (double) targetRate, resamplerQuality))
        return false;

    juce::AudioBuffer<float> output (channels, outputChunk);
    const auto total = buffer.getNumSamples();
    auto position = 0;

    // After the last sample, silence as long as the filter's delay pushes out the end of the stem.
    auto tailLeft = resampler.getInputLatency();

    for (;;)
    {
        const auto draining = position >= total;
        // In and out value: the frames offered before the calls, the frames actually consumed
        // after them.
        auto inputLength =
            (std::uint32_t) (draining ? juce::jmin (inputChunk, tailLeft) : juce::jmin (total - position, inputChunk));
        auto outputLength = (std::uint32_t) outputChunk;

        // Every channel consumes and produces what the one before it did, so all stay in step.
        for (int ch = 0; ch < channels; ++ch)
            resampler.process (ch, draining ? nullptr : buffer.getReadPointer (ch, position), inputLength,
                               output.getWritePointer (ch), outputLength);

        if (outputLength == 0)
            return true;

        if (!writer.writeFromFloatArrays (output.getArrayOfReadPointers(), channels, (int) outputLength))
            return false;

        // Advancing by the consumed count means that frames the resampler did not take are offered
        // again on the next pass.
        if (draining)
            tailLeft -= (int) inputLength;
        else
            position += (int) inputLength;
    }
}

juce::Result failure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Unable to write the stem file '" + file.getFullPathName() + "': " + reason);
}
} // namespace stem_writer_detail

StemAudioFileWriteResult writeStemAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                                             int sourceSampleRate, int targetSampleRate,
                                             juce::AudioFormatManager& formats, int qualityOptionIndex,
                                             const juce::StringPairArray& metadata)
{
    using namespace stem_writer_detail;

    const auto channels = buffer.getNumChannels();
    if (channels < 1)
        return { failure (file, "the stem has no channels"), {} };
    // The target rate is a divisor when the chunk size is worked out, so zero must not get past
    // here.
    if (sourceSampleRate < 1 || targetSampleRate < 1)
        return { failure (file, "the sample rate is not positive"), {} };

    auto destination = file;

    // Held for the whole write: the cached encoder format may be released meanwhile.
    const auto encoderFormat = file.hasFileExtension ("mp3") ? getLameEncoderFormat() : nullptr;
    juce::AudioFormat* format = file.hasFileExtension ("mp3")
                                    ? static_cast<juce::AudioFormat*> (encoderFormat.get())
                                    : formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
    {
        destination = SongFolderRules::withFileExtensionByName (file, "wav");
        format = formats.findFormatForFileExtension (".wav");
        if (format == nullptr)
            return { failure (file, "no audio format writes it"), {} };
    }

    const auto folder = destination.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return { failure (destination, "its folder cannot be created"), {} };

    // A stem file that is a link is written where the link points, and stays a link.
    auto fileToReplace = destination;
    if (const auto found = findFileToReplace (destination, fileToReplace); found.failed())
        return { failure (destination, found.getErrorMessage()), {} };

    auto attempt = std::make_unique<WriterOnTemporary> (fileToReplace, *format, targetSampleRate, channels, metadata,
                                                        qualityOptionIndex);
    // Second chance as WAV, with destination and link target worked out afresh because the
    // extension changes.
    if (attempt->writer == nullptr)
    {
        destination = SongFolderRules::withFileExtensionByName (file, "wav");
        auto* wav = formats.findFormatForFileExtension (".wav");
        if (wav == nullptr)
            return { failure (file, "no audio format writes it"), {} };

        fileToReplace = destination;
        if (const auto found = findFileToReplace (destination, fileToReplace); found.failed())
            return { failure (destination, found.getErrorMessage()), {} };

        // The quality index was chosen for the refused format, so WAV gets option 0. Assigning the
        // new attempt destroys the first one along with its temporary file.
        attempt = std::make_unique<WriterOnTemporary> (fileToReplace, *wav, targetSampleRate, channels,
                                                       juce::StringPairArray(), 0);
        if (attempt->writer == nullptr)
            return { failure (destination, "no writer could be made for it"), {} };
    }

    auto written = sourceSampleRate == targetSampleRate
                       ? attempt->writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples())
                       : writeResampled (*attempt->writer, buffer, sourceSampleRate, targetSampleRate);

    // Closing the writer completes the file (an MP3 is encoded only now).
    attempt->writer.reset();
    // The flag is read after the writer has closed because closing can still write; an empty file
    // counts as a failure too.
    written = written && !attempt->failed && attempt->temporary.getFile().getSize() > 0;

    if (!written)
        return { failure (destination, "the samples could not be written"), {} };

    if (!attempt->temporary.overwriteTargetFileWithTemporary())
        return { failure (destination, "the finished file could not replace the old one"), {} };

    // Differs only after a WAV fallback. Deleting comes after the replacement succeeded, so
    // earlier failures keep the old file of the requested name.
    if (destination != file && file.existsAsFile())
        file.deleteFile();

    return { juce::Result::ok(), destination };
}
