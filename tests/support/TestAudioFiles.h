#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A test signal: channel c is a sine of (frequencyHz × (c + 1)) at the given peak amplitude, so
    every channel is told apart from the others.
*/
juce::AudioBuffer<float> makeChannelSines (int numChannels, double sampleRate, int numSamples,
                                           double frequencyHz = 441.0, float amplitude = 0.5f);

/** A test signal whose every shift shows: channel c is a linear sine sweep of its own (up from
    200 Hz on the first channel, down from 3000 Hz on the second, and so on), at the given peak.
    The same duration at another rate gives the same sound.
*/
juce::AudioBuffer<float> makeSweepChannels (int numChannels, double sampleRate, int numSamples, float amplitude = 0.5f);

/** Writes the samples in the format the file's extension names: ".wav" (16-bit unless bits says
    otherwise), ".aif"/".aiff" through the framework's writers; ".flac", ".ogg" and ".mp3" by running
    the flac, oggenc and lame programs on a WAV file, ".m4a" (AAC) and ".wma" by running ffmpeg.
    Fails with the reason when the file was not written.
*/
juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                             int bitsPerSample = 16);

/** Runs a program and waits for it; fails with its output when it could not run or did not exit with 0. */
juce::Result runProgram (const juce::StringArray& command, int timeoutMs = 120000);

/** Encodes an audio file into another with the ffmpeg program: the arguments come between the input
    and the output file (codec, bit rate, …). */
juce::Result encodeWithFfmpeg (const juce::File& input, const juce::StringArray& arguments, const juce::File& output);

/** Writes a small video (a test picture) with the audio file as its soundtrack, the soundtrack
    starting the given time after the picture, by running ffmpeg. */
juce::Result writeVideoWithSoundtrack (const juce::File& audio, double soundtrackStartSeconds,
                                       const juce::File& output);

/** Reads everything a reader promises, from its start, into a buffer of its channels. */
juce::AudioBuffer<float> readWholeFile (juce::AudioFormatReader& reader);

/** How a decoded signal lines up with its source. */
struct Alignment
{
    int lag = 0;              ///< samples by which the decoded signal is late (negative: early)
    double correlation = 0.0; ///< normalised correlation at that lag, 1 for identical shapes
};

/** The lag within ±maxLag at which the decoded channel correlates best with a window of the
    reference, the window being the reference's samples [start, start + length). */
Alignment findAlignment (const float* reference, int referenceLength, const float* decoded, int decodedLength,
                         int start, int length, int maxLag);
} // namespace lyrevale::test
