#include "document/ExtractedVideoAudioWriter.h"

#include "analysis/sections/files/FileReplacement.h"
#include "audio/CheckedFileOutputStream.h"
#include "document/UserDialogs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>

namespace detail
{
bool isExtractedAudioRate (double rate)
{
    return std::abs (rate - ExtractedVideoAudioWriter::sampleRate) <= 0.01;
}

/** True when the written file reads back as what was meant to be written. */
bool isValidExtractedAudioFlac (const juce::File& file, juce::int64 expectedLength, juce::Result& result)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (!stream->openedOk())
    {
        result = juce::Result::fail (ExtractedVideoAudioWriter::cannotReopenMessage);
        return false;
    }

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (stream.release(), true));
    if (reader == nullptr || !isExtractedAudioRate (reader->sampleRate) ||
        (int) reader->numChannels != ExtractedVideoAudioWriter::numChannels ||
        (int) reader->bitsPerSample != ExtractedVideoAudioWriter::bitsPerSample ||
        reader->lengthInSamples != expectedLength)
    {
        result = juce::Result::fail (ExtractedVideoAudioWriter::failedValidationMessage);
        return false;
    }
    return true;
}
} // namespace detail

bool ExtractedVideoAudioWriter::isInStoredForm (const ReferenceCountedBuffer::Ptr& audio)
{
    return audio != nullptr && audio->getNumChannels() == numChannels && detail::isExtractedAudioRate (audio->sampleRate);
}

juce::Result ExtractedVideoAudioWriter::write (const ReferenceCountedBuffer::Ptr& audio, const juce::File& target,
                                               UserDialogs& dialogs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isInStoredForm (audio))
        return juce::Result::fail (notStereo44kMessage);

    // Only the samples that arrived are the soundtrack; nothing beyond them is written.
    const int numSamples = audio->getNumSamplesLoaded();
    if (numSamples <= 0)
        return juce::Result::fail (emptyMessage);

    // The checked stream notes a write that a full disk cut short, also among those the FLAC writer
    // makes as it finishes the file: the header it rewrites last still counts every sample, so the
    // read-back below would take the cut file for a whole one.
    // A target that is a link is written where the link points, and stays a link.
    auto fileToReplace = target;
    if (auto found = findFileToReplace (target, fileToReplace); found.failed())
        return found;

    juce::TemporaryFile temporary (fileToReplace, juce::TemporaryFile::putNumbersInBrackets);
    bool writeFailed = false;
    auto stream = std::make_unique<CheckedFileOutputStream> (temporary.getFile(), 32768, writeFailed);
    if (!stream->openedOk())
        return juce::Result::fail (noTemporaryFileMessage);

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail (noWriterMessage);
    stream.release(); // the writer owns it now

    std::atomic<bool> complete { false };
    const auto& samples = audio->audio;
    dialogs.runWithProgressWindow (TRANS (progressTitle),
                                   [&] (const std::function<void (double)>& setProgress)
                                   {
                                       for (int offset = 0; offset < numSamples; offset += blockSize)
                                       {
                                           const int block = juce::jmin (blockSize, numSamples - offset);
                                           if (!writer->writeFromAudioSampleBuffer (samples, offset, block))
                                               return;
                                           setProgress ((double) (offset + block) / numSamples);
                                       }
                                       complete = true;
                                   });

    if (!complete)
        return juce::Result::fail (incompleteMessage);

    writer.reset();
    if (writeFailed)
        return juce::Result::fail (incompleteMessage);

    auto result = juce::Result::ok();
    if (!detail::isValidExtractedAudioFlac (temporary.getFile(), numSamples, result))
        return result;

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (cannotInstallMessage);
    return juce::Result::ok();
}
