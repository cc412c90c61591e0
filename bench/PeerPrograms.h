#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What the benchmarks need to time a peer program beside the program's own code: the input as a
    32-bit float WAV file, and one run of the program to its end.
*/
namespace peer_programs
{
/** Writes the buffer's first numSamples samples (all when negative) as a 32-bit float WAV file. */
inline bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                           int numSamples = -1)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                             (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    return writer != nullptr
           && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples < 0 ? buffer.getNumSamples() : numSamples);
}

/** Runs the command and waits for it; false when it could not start, did not finish within the time
    or failed. */
inline bool runToEnd (const juce::StringArray& command, int timeoutMilliseconds)
{
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (timeoutMilliseconds)
           && process.getExitCode() == 0;
}
} // namespace peer_programs
