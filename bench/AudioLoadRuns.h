#pragma once

#include <juce_core/juce_core.h>

/** The two ways the loading benchmarks bring a song file into memory at the working rate. */
namespace audio_load_runs
{
/** Loads the file at 44.1 kHz through the audio loader on this thread and delivers its reports;
    returns the samples loaded. */
int loadAtWorkingRate (const juce::File& file);

/** Runs the ffmpeg program decoding the file and converting it to 32-bit float at 44.1 kHz (into
    /dev/null); false when it could not run or failed. */
bool decodeWithFfmpegProgram (const juce::File& file);
} // namespace audio_load_runs
