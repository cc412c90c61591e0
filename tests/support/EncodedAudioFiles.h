#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A test signal whose every shift shows: channel c is a linear sine sweep of its own (up from
    200 Hz on the first channel, down from 3000 Hz on the second, and so on), at the given peak.
*/
juce::AudioBuffer<float> makeSweepChannels (int numChannels, double sampleRate, int numSamples, float amplitude = 0.5f);

/** Writes the samples as a 16-bit WAV file through the framework's writer. */
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate);

/** Runs a program with an argument list and waits for it; fails with its output when it could not
    run or did not exit with 0. */
juce::Result runProgram (const juce::StringArray& command, int timeoutMs = 120000);

/** Encodes an audio file into another with the ffmpeg program: the arguments come between the input
    and the output file (codec, bit rate, …). */
juce::Result encodeWithFfmpeg (const juce::File& input, const juce::StringArray& arguments, const juce::File& output);

/** Reads everything a reader promises, from its start, into a buffer of its channels. */
juce::AudioBuffer<float> readWholeFile (juce::AudioFormatReader& reader);

/** How a decoded signal lines up with its source. */
struct Alignment
{
    int lag = 0;              ///< samples by which the decoded signal is late (negative: early)
    double correlation = 0.0; ///< normalised correlation at that lag, 1 for identical shapes
};

/** The lag within ±maxLag at which a window of the decoded channel correlates best with the
    reference, the window being the reference's samples [start, start + length). */
Alignment findAlignment (const float* reference, int referenceLength, const float* decoded, int decodedLength,
                         int start, int length, int maxLag);
} // namespace lyrevale::test
