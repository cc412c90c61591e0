/*
 * Synthesises a sine into a WAV file and returns a sample row that points at it. The row holds
 * just the path, so the file must outlast any loading from it.
 */
#include "support/SineSampleRows.h"

#include "support/TestAudioFiles.h"
#include "support/TestSignals.h"

#include <cmath>

namespace lyrevale::test
{
SynthSampleRow makeSineSampleRow (const juce::File& folder, const SineZone& zone)
{
    constexpr double rate = 44100.0;
    const auto file = folder.getChildFile (zone.name + ".wav");
    const auto length = (int) (zone.seconds * rate);
    // Phase advance per sample in radians: root note 69 is 440 Hz, which gives about 0.0627.
    const auto step = juce::MathConstants<double>::twoPi * midiNoteToHz (zone.rootNote, 440.0) / rate;

    juce::AudioBuffer<float> samples (zone.channels, length);
    for (int c = 0; c < zone.channels; ++c)
        for (int i = 0; i < length; ++i)
            samples.setSample (c, i, zone.amplitude * (float) std::sin (step * i));

    // The write stays outside the jassert, which is compiled out of release builds.
    const auto written = writeAudioFile (file, samples, rate);
    jassert (written.wasOk());
    juce::ignoreUnused (written);

    SynthSampleRow row;
    row.name = zone.name;
    row.filePath = file.getFullPathName();
    row.rootNote = zone.rootNote;
    row.lowestNote = zone.lowestNote;
    row.highestNote = zone.highestNote;
    row.releaseSeconds = zone.releaseSeconds;
    return row;
}
} // namespace lyrevale::test
