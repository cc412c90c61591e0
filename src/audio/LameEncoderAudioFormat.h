#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The MP3 format that runs the external encoder program: its writer collects the samples in a
    temporary WAV file and, when it is deleted, runs the program on it (an argument list, no shell)
    and copies the encoded file into the writer's stream.

    The program may take as long as the audio needs (a long recording on a busy machine takes far
    longer than any fixed limit); it is killed when its MP3 file has not grown for the stall limit
    (encoderTimeoutMs unless the format was given another), or when the thread that finishes the file
    is asked to stop (a juce::Thread or a pool job asked to exit), in which case no second run is
    tried. A run counts only when the program finished with exit code 0 and wrote a non-empty file;
    otherwise nothing reaches the stream (a second run is tried), and the command,
    the exit code and the program's output go to the encoder log (addEncoderLogLine), from which a
    failed export reports them. A temporary file that could not be written completely (a full disk)
    is not encoded at all, and nothing reaches the stream. The writer keeps its own copy of what it
    needs, so it does not depend on the format object once created.
*/
class LameEncoderAudioFormat : public juce::LAMEEncoderAudioFormat
{
public:
    /** How long a run of the program may go without its MP3 file growing before it is killed. */
    static constexpr int encoderTimeoutMs = 10000;

    /** stallLimitMs: how long a run may go without writing before it is taken for stuck. */
    explicit LameEncoderAudioFormat (const juce::File& encoderProgram, int stallLimitMs = encoderTimeoutMs);

    const juce::File& getEncoderProgram() const noexcept { return encoder; }

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

private:
    class Writer;

    juce::File encoder;
    int stallLimitMs = encoderTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LameEncoderAudioFormat)
};
