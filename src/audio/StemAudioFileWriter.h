#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** What writeStemAudioFile did: on success, the file written, whose extension may have become
    ".wav"; on failure, why, with every file on disk as it was before.
*/
struct StemAudioFileWriteResult
{
    juce::Result result = juce::Result::ok();
    juce::File file;
};

/** Writes one stem to an audio file at 16 bits, resampled from the source rate to the target rate
    (speexdsp, quality 4) when they differ.

    The extension chooses the format: ".mp3" the external encoder (getLameEncoderFormat), anything
    else the format that `formats` registers for it. When there is no such format, or it cannot make
    a writer for these settings, the file gets the extension ".wav" and is written as WAV (with no
    metadata and the first quality option in the second case). The samples go to a temporary file
    beside the destination, which replaces the destination only once everything was written; then a
    file of the requested name left behind by a WAV fallback is deleted. A failure leaves the old
    files untouched. A job-pool worker calls this; it touches nothing but its arguments.
*/
StemAudioFileWriteResult writeStemAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                                             int sourceSampleRate, int targetSampleRate,
                                             juce::AudioFormatManager& formats, int qualityOptionIndex,
                                             const juce::StringPairArray& metadata);
