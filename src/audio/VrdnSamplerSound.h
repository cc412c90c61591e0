#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One sample zone: up to 10 seconds of audio (at most two channels) read once from a reader, the
    notes it plays, the note at which it sounds at its own pitch and its envelope. It plays on every
    MIDI channel. Shared between synthesisers through its reference count (see SynthSampleCache).
*/
class VrdnSamplerSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VrdnSamplerSound>;

    /** Reads min (maxSeconds × the source rate, the reader's length) samples from the start of
        the reader; the data holds 4 more (silent) samples so interpolation never reads past it.
        Decay is 0 and sustain 1.
    */
    VrdnSamplerSound (const juce::String& name, juce::AudioFormatReader& source, const juce::BigInteger& notes,
                      int rootNote, float attackSeconds, float releaseSeconds, double maxSeconds);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    const juce::String& getName() const noexcept { return name; }
    double getSourceSampleRate() const noexcept { return sourceSampleRate; }
    int getRootNote() const noexcept { return rootNote; }

    /** Samples of audio, without the 4 guard samples. */
    int getLength() const noexcept { return length; }

    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept { return envelope; }
    const juce::AudioBuffer<float>& getAudioData() const noexcept { return *data; }

private:
    juce::String name;
    double sourceSampleRate = 44100.0;
    juce::BigInteger midiNotes;
    int length = 0;
    int rootNote = 60;
    juce::ADSR::Parameters envelope { 0.0f, 0.0f, 1.0f, 0.1f };
    std::shared_ptr<juce::AudioBuffer<float>> data;

    // No leak detector: the process-wide cache may still hold sounds when static objects go.
    JUCE_DECLARE_NON_COPYABLE (VrdnSamplerSound)
};
