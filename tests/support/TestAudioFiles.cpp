/*
 * Makes test signals, stores them as audio files and measures how a decoded copy lines up with its
 * source. WAV and AIFF are written directly by JUCE's writers, while the other supported
 * extensions go through an intermediate 16-bit WAV that a command-line encoder, run as a child
 * process, turns into the target file. Each step reports through juce::Result, so a missing
 * encoder or a failed write reaches the test as a message. The functions share no state; a typical
 * round trip makes a signal, writes it, reads it back and passes both channels to the alignment
 * search.
 */
#include "support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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
        // At 44.1 kHz with 441 Hz, channel 0 repeats every 100 samples and channel 1, at 882 Hz,
        // every 50, so a shift by a whole period can't be seen in this signal.
        const auto step = 2.0 * std::numbers::pi * frequencyHz * (ch + 1) / sampleRate;
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            data[i] = amplitude * (float) std::sin (step * i);
    }
    return buffer;
}

juce::AudioBuffer<float> makeSweepChannels (int numChannels, double sampleRate, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const auto seconds = numSamples / sampleRate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Even channels rise and odd ones fall, each over its own range: channel 0 goes from 200
        // to 3000 Hz, channel 1 from 2800 to 300 Hz, channel 2 from 400 to 2600 Hz.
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
            // The phase is the integral of the frequency startHz + rate * t, hence the factor 0.5.
            // On channel 0 over 2 s the rate is 1400 Hz/s, which gives 400 + 2800 = 3200 cycles,
            // the average of 1600 Hz times 2 s.
            samples[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * (startHz * t + 0.5 * rate * t * t));
        }
    }

    return buffer;
}

juce::Result runProgram (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return juce::Result::fail ("Could not start " + command[0]);

    // The output is drained before the wait because a child that fills its pipe would block on
    // writing and never exit.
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
    // A JUCE file output stream appends to an existing file, so an older file has to go first or
    // the new audio would land behind it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return juce::Result::fail ("Cannot create " + file.getFullPathName());

    // The writer gets the raw pointer while `stream` still owns it: if no writer can be made for
    // this rate, channel count or bit depth, the early return below lets `stream` close the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("No writer for " + file.getFullPathName());

    stream.release(); // the writer owns it now
    // The writer is destroyed on return, which completes the header and closes the file, so
    // callers may open it straight away.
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

    // "song.flac" is encoded from "song-source.wav" in the same folder. Targets that differ only
    // in extension share this name, so they must not be written at the same time.
    const auto wavFile = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    juce::WavAudioFormat wav;
    // The encoders are always fed 16-bit samples; bitsPerSample counts only for the WAV and AIFF
    // branches above.
    if (auto result = test_audio_files_detail::writeWithFormat (wav, wavFile, samples, sampleRate, 16); result.failed())
        return result;

    // Removing the old target first means that a failed encode can't leave an earlier result that
    // looks like a new one.
    file.deleteFile();
    const auto in = wavFile.getFullPathName();
    const auto out = file.getFullPathName();
    // This failure stands unless one of the branches below recognises the extension and replaces
    // it.
    juce::Result result = juce::Result::fail ("Unsupported extension " + extension);

    if (extension == ".flac")
        result = runProgram ({ "flac", "--silent", "--force", "-o", out, in });
    else if (extension == ".ogg")
        result = runProgram ({ "oggenc", "--quiet", "-q", "4", "-o", out, in });
    else if (extension == ".mp3")
        result = runProgram ({ "lame", "--quiet", "--noreplaygain", "-b", "128", in, out });
    else if (extension == ".m4a")
        result = encodeWithFfmpeg (wavFile, { "-c:a", "aac", "-b:a", "192k" }, file);
    else if (extension == ".wma")
        result = encodeWithFfmpeg (wavFile, { "-c:a", "wmav2", "-b:a", "192k" }, file);

    wavFile.deleteFile();
    return result;
}

juce::Result encodeWithFfmpeg (const juce::File& input, const juce::StringArray& arguments, const juce::File& output)
{
    // "-nostdin" keeps ffmpeg from reading the terminal and "-y" from asking before it overwrites.
    // The caller's arguments must follow the input, since ffmpeg applies options to the next file
    // named, here the output.
    juce::StringArray command { "ffmpeg", "-nostdin", "-y", "-v", "error", "-i", input.getFullPathName() };
    command.addArray (arguments);
    command.add (output.getFullPathName());
    return runProgram (command);
}

juce::Result writeVideoWithSoundtrack (const juce::File& audio, double soundtrackStartSeconds, const juce::File& output)
{
    // "-itsoffset" delays the input that follows it, so it has to stand between the generated
    // picture (input 0) and the audio file (input 1). The two "-map" options then take the picture
    // from the first and the sound from the second.
    return runProgram ({ "ffmpeg",
                         "-nostdin",
                         "-y",
                         "-v",
                         "error",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc=size=64x64:rate=10:duration=2",
                         "-itsoffset",
                         juce::String (soundtrackStartSeconds),
                         "-i",
                         audio.getFullPathName(),
                         "-map",
                         "0:v",
                         "-map",
                         "1:a",
                         "-c:v",
                         "mpeg4",
                         "-c:a",
                         "aac",
                         output.getFullPathName() });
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
    // Correlations lie between -1 and 1, so the first lag tried always replaces this start value.
    // If either signal is silent throughout, every lag scores 0 and the result is -maxLag with
    // correlation 0.
    Alignment best { 0, -2.0 };
    const auto end = std::min (start + length, referenceLength);

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double product = 0.0, referenceEnergy = 0.0, decodedEnergy = 0.0;
        for (int i = start; i < end; ++i)
        {
            // A positive lag looks later in the decoded signal: if reference[0] turns up at
            // decoded[1105], the lag is 1105. Positions outside the decoded signal count as
            // silence.
            const auto j = i + lag;
            const auto d = j >= 0 && j < decodedLength ? (double) decoded[j] : 0.0;
            product += reference[i] * d;
            referenceEnergy += (double) reference[i] * reference[i];
            decodedEnergy += d * d;
        }

        // Dividing by both energies takes the level out, so a decoded copy at half the volume
        // still scores 1.
        const auto norm = std::sqrt (referenceEnergy * decodedEnergy);
        const auto correlation = norm > 0.0 ? product / norm : 0.0;
        // Only a strictly better score wins, so among equal ones the lowest lag is kept.
        if (correlation > best.correlation)
            best = { lag, correlation };
    }

    return best;
}
} // namespace lyrevale::test
