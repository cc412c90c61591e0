#pragma once

#include "audio/SynthSamples.h"
#include "audio/VrdnSamplerSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The process-wide cache of decoded sample zones: each sample is read once per process and
    shared by every synthesiser that plays it. Embedded samples are keyed "bin_" and the decimal
    address of their data, file samples by their path. Thread-safe (one critical section).
*/
class SynthSampleCache
{
public:
    /** Seconds of audio a sample keeps at most. */
    static constexpr double maxSampleSeconds = 10.0;

    /** The row's sound, decoded on first use: embedded data through the format manager's reader
        lookup for streams, a file through the WAV format. Null when no reader can be made.
    */
    static VrdnSamplerSound::Ptr getSound (const SynthSampleRow& row, juce::AudioFormatManager& formatManager);

    /** Drops every cached sound that no synthesiser holds any more (at shut-down). */
    static void purge();

    /** How many sounds are cached. */
    static int getNumCachedSounds();

    static juce::String getKey (const SynthSampleRow& row);
};
