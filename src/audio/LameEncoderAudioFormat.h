#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The MP3 format that runs the external encoder program: its writer collects the samples in a
    temporary WAV file and, when it is deleted, runs the program on it (an argument list, no shell)
    and copies the encoded file into the writer's stream.

    A run counts only when the program finished within encoderTimeoutMs with exit code 0 and wrote a
    non-empty file; otherwise nothing reaches the stream (a second run is tried), and the command,
    the exit code and the program's output go to the encoder log (addEncoderLogLine), from which a
    failed export reports them. A temporary file that could not be written completely (a full disk)
    is not encoded at all, and nothing reaches the stream. The writer keeps its own copy of what it needs, so it does not depend
    on the format object once created.
*/
class LameEncoderAudioFormat : public juce::LAMEEncoderAudioFormat
{
public:
    /** How long one run of the program may take before it is killed. */
    static constexpr int encoderTimeoutMs = 10000;

    explicit LameEncoderAudioFormat (const juce::File& encoderProgram);

    const juce::File& getEncoderProgram() const noexcept { return encoder; }

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

private:
    class Writer;

    juce::File encoder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LameEncoderAudioFormat)
};
