#pragma once

#include "audio/SynthSamples.h"

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** What a sample zone of sine tones looks like. */
struct SineZone
{
    juce::String name;
    int rootNote = 60;
    int lowestNote = 0;
    int highestNote = 127;
    float releaseSeconds = 0.0f;
    double seconds = 2.0;
    int channels = 2;
    float amplitude = 0.5f;
};

/** A sample-table row whose sample is a sine at the root note's pitch (A4 = 440 Hz), written as a
    44.1 kHz WAV file named after the zone into the folder. A sine transposed is still a sine, so
    every note the zone plays is a pure tone of that note's pitch, of the zone's amplitude.
*/
SynthSampleRow makeSineSampleRow (const juce::File& folder, const SineZone& zone);
} // namespace lyrevale::test
