/*
 * Copies the start of an audio reader into memory once, so that voices can later play from the
 * shared buffer without touching the reader, and answers which notes the zone covers.
 */
#include "audio/VrdnSamplerSound.h"

VrdnSamplerSound::VrdnSamplerSound (const juce::String& soundName, juce::AudioFormatReader& source,
                                    const juce::BigInteger& notes, int root, float attackSeconds, float releaseSeconds,
                                    double maxSeconds)
    : name (soundName)
    , sourceSampleRate (source.sampleRate > 0.0 ? source.sampleRate : 44100.0)
    , midiNotes (notes)
    , rootNote (root)
    , data (std::make_shared<juce::AudioBuffer<float>>())
{
    // A 30 second file at 44100 Hz with maxSeconds 10 keeps 441000 samples; a negative length
    // becomes 0 on the next line.
    length = (int) juce::jmin ((juce::int64) (sourceSampleRate * maxSeconds), source.lengthInSamples);
    length = juce::jmax (0, length);

    data->setSize ((int) juce::jmin (2u, source.numChannels), length + 4);
    data->clear();
    source.read (data.get(), 0, length + 4, 0, true, true);

    envelope.attack = attackSeconds;
    envelope.decay = 0.0f;
    envelope.sustain = 1.0f;
    envelope.release = releaseSeconds;
}

bool VrdnSamplerSound::appliesToNote (int midiNoteNumber)
{
    return midiNotes[midiNoteNumber];
}

bool VrdnSamplerSound::appliesToChannel (int)
{
    return true;
}
