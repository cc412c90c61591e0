#pragma once

#include "audio/VrdnSamplerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Plays one note of a VrdnSamplerSound: the sample transposed from its root note by linear
    interpolation, with a pitch-wheel range of ±2 semitones, a level of velocity² and the sound's
    envelope. The envelope runs at the playback rate, so its times are the same at every device
    rate.

    In drum mode a note-off that allows a tail-off is ignored: a drum sample always plays to its end.
*/
class VrdnSamplerVoice : public juce::SynthesiserVoice
{
public:
    VrdnSamplerVoice() = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;

    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    /** Written on the message thread, read on the audio thread. */
    void setDrumMode (bool isDrumMode) noexcept { drumMode.store (isDrumMode); }
    bool isDrumMode() const noexcept { return drumMode.load(); }

    /** The playback step per output sample, pitch wheel included (1 plays the sample as recorded
        at the playback rate).
    */
    float getPitchRatio() const noexcept { return pitchRatio; }

    /** The envelope's current stage, for tests and meters. */
    bool isEnvelopeActive() const noexcept { return envelope.isActive(); }

private:
    void updatePitchRatio (int midiNoteNumber);

    double sourceSamplePosition = 0.0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    juce::ADSR envelope;
    VrdnSamplerSound* playingSound = nullptr;
    float pitchRatio = 1.0f;
    int lastPitchWheel = 8192;
    std::atomic<bool> drumMode { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrdnSamplerVoice)
};
