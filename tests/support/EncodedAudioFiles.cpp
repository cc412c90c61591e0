/*
 * Makes test audio, passes it through WAV files and the ffmpeg program, and measures how far a
 * decoded signal has shifted. A sweep is written with writeWavFile, encoded from that file, read
 * back through a reader, and compared with the source by findAlignment. Steps that can fail on
 * disk or in a program return a juce::Result with the reason.
 */
#include "support/EncodedAudioFiles.h"

#include <cmath>
#include <numbers>

namespace lyrevale::test
{
juce::AudioBuffer<float> makeSweepChannels (int numChannels, double sampleRate, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const auto seconds = numSamples / sampleRate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Even channels rise and odd ones fall: channel 0 runs from 200 to 3000 Hz, channel 1 from
        // 2800 down to 300 Hz.
        const auto rising = channel % 2 == 0;
        const auto low = 200.0 + 100.0 * channel;
        const auto high = 3000.0 - 200.0 * channel;
        const auto startHz = rising ? low : high;
        const auto endHz = rising ? high : low;
        const auto rate = (endHz - startHz) / seconds;

        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            // The phase is the integral of the frequency, hence the half; without it the sweep
            // would change pitch twice as fast.
            samples[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * (startHz * t + 0.5 * rate * t * t));
        }
    }

    return buffer;
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // A JUCE output stream appends to an existing file, so old contents would stay in front of the
    // new.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 16, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("no WAV writer for " + file.getFullPathName());

    // A created writer owns the stream. Released only after the null check, since a failed
    // creation leaves the stream with this function.
    stream.release();
    if (!writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        return juce::Result::fail ("writing " + file.getFullPathName() + " failed");

    return juce::Result::ok();
}

juce::Result runProgram (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return juce::Result::fail ("cannot start " + command.joinIntoString (" "));

    // Drained before the wait, because a program blocks once its output pipe is full.
    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return juce::Result::fail (command[0] + " did not finish");
    }

    if (process.getExitCode() != 0)
        return juce::Result::fail (command.joinIntoString (" ") + " failed: " + output);

    return juce::Result::ok();
}

juce::Result encodeWithFfmpeg (const juce::File& input, const juce::StringArray& arguments, const juce::File& output)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-y", "-v", "error", "-i", input.getFullPathName() };
    // Placed after the input, where ffmpeg applies options to the output file.
    command.addArray (arguments);
    command.add (output.getFullPathName());
    return runProgram (command);
}

juce::AudioBuffer<float> readWholeFile (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

Alignment findAlignment (const float* reference, int referenceLength, const float* decoded, int decodedLength,
                         int start, int length, int maxLag)
{
    // Below any possible correlation, so the first lag tried replaces it. Ties keep the earlier
    // lag, so silence gives -maxLag with correlation 0.
    Alignment best { 0, -2.0 };
    const auto end = std::min (start + length, referenceLength);

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double product = 0.0, referenceEnergy = 0.0, decodedEnergy = 0.0;
        for (int i = start; i < end; ++i)
        {
            // A positive lag means late: at lag 3, reference sample 100 is compared with decoded
            // sample 103.
            const auto j = i + lag;
            const auto d = j >= 0 && j < decodedLength ? (double) decoded[j] : 0.0;
            product += reference[i] * d;
            referenceEnergy += (double) reference[i] * reference[i];
            decodedEnergy += d * d;
        }

        // Dividing by both energies cancels gain: a copy at half the level still scores 1.
        const auto norm = std::sqrt (referenceEnergy * decodedEnergy);
        const auto correlation = norm > 0.0 ? product / norm : 0.0;
        if (correlation > best.correlation)
            best = { lag, correlation };
    }

    return best;
}
} // namespace lyrevale::test
