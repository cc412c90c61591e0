#include "audio/LameEncoderAudioFormat.h"

#include "audio/CheckedFileOutputStream.h"
#include "audio/LameEncoder.h"

#include <memory>

namespace lame_encoder_format_detail
{
constexpr int outputLimit = 4000;
constexpr size_t wavBufferSize = 32768;

/** How often a running encoder is looked at: its file's growth, and whether the encode must stop. */
constexpr int pollIntervalMs = 50;

/** True when the thread finishing the file was asked to stop: a juce::Thread, or the pool job it runs. */
bool encodingShouldStop()
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    // The framework's pool interrupts a running job through the job, not its thread.
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

/** The encoder's options for a quality index: a VBR level, or a constant bit rate. */
juce::StringArray optionsFor (const juce::String& quality)
{
    if (quality.contains ("VBR"))
        return { "--vbr-new", "-V", juce::String (quality.retainCharacters ("0123456789").getIntValue()) };
    if (quality.isNotEmpty())
        return { "--cbr", "-b", juce::String (quality.getIntValue()) };
    return { "--vbr-new", "-V", "4" };
}

void addTag (juce::StringArray& arguments, const juce::StringPairArray& metadata, const char* key, const char* flag)
{
    const auto value = metadata.getValue (key, {});
    if (value.isNotEmpty())
        arguments.addArray ({ flag, value });
}
} // namespace lame_encoder_format_detail

class LameEncoderAudioFormat::Writer : public juce::AudioFormatWriter
{
public:
    Writer (juce::OutputStream* destination, const juce::String& formatName, juce::StringArray commandToUse,
            double rate, unsigned int channels, int bits, int stallLimit)
        : juce::AudioFormatWriter (destination, formatName, rate, channels, (unsigned int) bits)
        , command (std::move (commandToUse))
        , stallLimitMs (stallLimit)
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<CheckedFileOutputStream> (
            temporaryWav.getFile(), lame_encoder_format_detail::wavBufferSize, wavWriteFailed);
        if (stream->openedOk())
        {
            wavWriter.reset (wav.createWriterFor (stream.get(), rate, channels, bits, {}, 0));
            if (wavWriter != nullptr)
                stream.release();
        }

        if (wavWriter == nullptr)
            addEncoderLogLine ("LAME: could not create temp wav writer: " + temporaryWav.getFile().getFullPathName());
    }

    ~Writer() override
    {
        if (wavWriter == nullptr)
            return;

        // Samples the disk had no room for would be missing from the end of the MP3.
        wavWriter.reset();
        if (wavWriteFailed)
        {
            addEncoderLogLine ("LAME: the temp wav could not be written completely (disk full?): " +
                               temporaryWav.getFile().getFullPathName());
            return;
        }

        if (!encode() && !stopped)
            encode();
    }

    bool write (const int** samples, int numSamples) override
    {
        return wavWriter != nullptr && wavWriter->write (samples, numSamples);
    }

private:
    bool encode()
    {
        using lame_encoder_format_detail::outputLimit;

        const juce::TemporaryFile temporaryMp3 (".mp3");
        auto arguments = command;
        arguments.addArray ({ temporaryWav.getFile().getFullPathName(), temporaryMp3.getFile().getFullPathName() });

        juce::ChildProcess process;
        if (!process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            addEncoderLogLine ("LAME cmd: " + arguments.joinIntoString (" "));
            addEncoderLogLine ("LAME: ChildProcess::start() failed (exe missing, or blocked from being spawned)");
            return false;
        }

        const auto finished = waitForEncoder (process, temporaryMp3.getFile());
        if (!finished)
            process.kill();

        const auto printed = process.readAllProcessOutput();
        const auto exitCode = finished ? (int) process.getExitCode() : -1;
        const auto mp3Size = temporaryMp3.getFile().getSize();

        if (!finished || exitCode != 0 || mp3Size <= 0)
        {
            addEncoderLogLine ("LAME cmd: " + arguments.joinIntoString (" "));
            addEncoderLogLine ("LAME finished: " + juce::String (finished ? 1 : 0) + ", exit code: " +
                               juce::String (exitCode) + ", temp wav size: " +
                               juce::String (temporaryWav.getFile().getSize()) +
                               ", temp mp3 size: " + juce::String (mp3Size));
            addEncoderLogLine ("LAME output: " + printed.substring (0, outputLimit));
            return false;
        }

        juce::FileInputStream encoded (temporaryMp3.getFile());
        if (encoded.openedOk() && output->writeFromInputStream (encoded, -1) > 0)
        {
            output->flush();
            return true;
        }

        addEncoderLogLine ("LAME: copying temp mp3 to destination failed (openedOk=" +
                           juce::String (encoded.openedOk() ? 1 : 0) + ")");
        return false;
    }

    // Any fixed limit fails a long song on a slow machine, so the encoder has as long as it goes on
    // writing its file. False when it stalled for stallLimitMs, or the encode was asked to stop.
    bool waitForEncoder (juce::ChildProcess& process, const juce::File& mp3)
    {
        auto writtenSize = mp3.getSize();
        auto lastGrowthMs = juce::Time::getMillisecondCounterHiRes();

        while (!process.waitForProcessToFinish (lame_encoder_format_detail::pollIntervalMs))
        {
            if (lame_encoder_format_detail::encodingShouldStop())
            {
                stopped = true;
                addEncoderLogLine ("LAME: the encode was stopped");
                return false;
            }

            const auto nowMs = juce::Time::getMillisecondCounterHiRes();
            if (const auto size = mp3.getSize(); size != writtenSize)
            {
                writtenSize = size;
                lastGrowthMs = nowMs;
            }
            else if (nowMs - lastGrowthMs >= stallLimitMs)
            {
                addEncoderLogLine ("LAME: the encoder wrote nothing for " + juce::String (stallLimitMs) +
                                   " ms and was stopped");
                return false;
            }
        }

        return true;
    }

    juce::StringArray command;
    int stallLimitMs = encoderTimeoutMs;
    bool stopped = false; ///< the encode was asked to stop: no second run
    juce::TemporaryFile temporaryWav { ".wav" };
    bool wavWriteFailed = false; ///< set by the temporary file's stream, which the writer below owns
    std::unique_ptr<juce::AudioFormatWriter> wavWriter;
};

LameEncoderAudioFormat::LameEncoderAudioFormat (const juce::File& encoderProgram, int stallLimit)
    : juce::LAMEEncoderAudioFormat (encoderProgram)
    , encoder (encoderProgram)
    , stallLimitMs (stallLimit)
{
}

juce::AudioFormatWriter* LameEncoderAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo,
                                                                  double sampleRateToUse,
                                                                  unsigned int numberOfChannels, int bitsPerSample,
                                                                  const juce::StringPairArray& metadataValues,
                                                                  int qualityOptionIndex)
{
    using namespace lame_encoder_format_detail;

    if (streamToWriteTo == nullptr)
        return nullptr;

    // The encoder reads its arguments in the locale's encoding, and the tags are UTF-8: under a
    // locale that is not, "Café" would be written as "Caf".
    juce::StringArray command { "/usr/bin/env", "LC_ALL=C.UTF-8", encoder.getFullPathName(), "--quiet" };
    command.addArray (optionsFor (getQualityOptions()[qualityOptionIndex]));
    addTag (command, metadataValues, "id3title", "--tt");
    addTag (command, metadataValues, "id3artist", "--ta");
    addTag (command, metadataValues, "id3album", "--tl");
    addTag (command, metadataValues, "id3comment", "--tc");
    addTag (command, metadataValues, "id3date", "--ty");
    addTag (command, metadataValues, "id3genre", "--tg");
    addTag (command, metadataValues, "id3trackNumber", "--tn");

    return new Writer (streamToWriteTo, getFormatName(), std::move (command), sampleRateToUse, numberOfChannels,
                       bitsPerSample, stallLimitMs);
}
