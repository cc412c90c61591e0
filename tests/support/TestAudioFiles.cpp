#include "support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>

namespace lyrevale::test
{
juce::AudioBuffer<float> makeChannelSines (int numChannels, double sampleRate, int numSamples, double frequencyHz,
                                           float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto step = 2.0 * std::numbers::pi * frequencyHz * (ch + 1) / sampleRate;
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            data[i] = amplitude * (float) std::sin (step * i);
    }
    return buffer;
}

juce::Result runProgram (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return juce::Result::fail ("Could not start " + command[0]);

    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish (timeoutMs))
        return juce::Result::fail (command[0] + " did not finish");

    if (process.getExitCode() != 0)
        return juce::Result::fail (command[0] + " failed: " + output);

    return juce::Result::ok();
}

namespace test_audio_files_detail
{
juce::Result writeWithFormat (juce::AudioFormat& format, const juce::File& file,
                              const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return juce::Result::fail ("Cannot create " + file.getFullPathName());

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("No writer for " + file.getFullPathName());

    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        return juce::Result::fail ("Writing failed: " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace test_audio_files_detail

juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                             int bitsPerSample)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav")
    {
        juce::WavAudioFormat wav;
        return test_audio_files_detail::writeWithFormat (wav, file, samples, sampleRate, bitsPerSample);
    }

    if (extension == ".aif" || extension == ".aiff")
    {
        juce::AiffAudioFormat aiff;
        return test_audio_files_detail::writeWithFormat (aiff, file, samples, sampleRate, bitsPerSample);
    }

    const auto wavFile = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    juce::WavAudioFormat wav;
    if (auto result = test_audio_files_detail::writeWithFormat (wav, wavFile, samples, sampleRate, 16); result.failed())
        return result;

    file.deleteFile();
    const auto in = wavFile.getFullPathName();
    const auto out = file.getFullPathName();
    juce::Result result = juce::Result::fail ("Unsupported extension " + extension);

    if (extension == ".flac")
        result = runProgram ({ "flac", "--silent", "--force", "-o", out, in });
    else if (extension == ".ogg")
        result = runProgram ({ "oggenc", "--quiet", "-q", "4", "-o", out, in });
    else if (extension == ".mp3")
        result = runProgram ({ "lame", "--quiet", "--noreplaygain", "-b", "128", in, out });

    wavFile.deleteFile();
    return result;
}
} // namespace lyrevale::test
