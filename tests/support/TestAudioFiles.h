#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A test signal: channel c is a sine of (frequencyHz × (c + 1)) at the given peak amplitude, so
    every channel is told apart from the others.
*/
juce::AudioBuffer<float> makeChannelSines (int numChannels, double sampleRate, int numSamples,
                                           double frequencyHz = 441.0, float amplitude = 0.5f);

/** Writes the samples in the format the file's extension names: ".wav" (16-bit unless bits says
    otherwise), ".aif"/".aiff" through the framework's writers; ".flac", ".ogg" and ".mp3" by running
    the flac, oggenc and lame programs on a WAV file. Fails with the reason when the file was not written.
*/
juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                             int bitsPerSample = 16);

/** Runs a program and waits for it; fails with its output when it could not run or did not exit with 0. */
juce::Result runProgram (const juce::StringArray& command, int timeoutMs = 120000);
} // namespace lyrevale::test
