/*
 * Renders a decaying or steady sine by stepping a phase angle once per sample. angleDelta doubles
 * as the voice's on switch, and tailOff is 0 until a release begins.
 */
#include "audio/SineWaveVoice.h"

#include <cmath>

bool SineWaveVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SineWaveSound*> (sound) != nullptr;
}

void SineWaveVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    currentAngle = 0.0;
    level = velocity * 0.15;
    tailOff = 0.0;

    const auto frequency = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
    // Radians per sample: 440 Hz at 44100 Hz gives about 0.0627. Without a valid rate it is 0 and
    // the voice renders nothing.
    angleDelta = getSampleRate() > 0.0 ? juce::MathConstants<double>::twoPi * frequency / getSampleRate() : 0.0;
}

void SineWaveVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A repeated note-off must not restart a tail already fading.
        if (tailOff == 0.0)
            tailOff = 1.0;
        return;
    }

    clearCurrentNote();
    angleDelta = 0.0;
}

void SineWaveVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (angleDelta == 0.0)
        return;

    while (--numSamples >= 0)
    {
        auto sample = std::sin (currentAngle) * level;
        if (tailOff > 0.0)
            sample *= tailOff;

        for (int channel = outputBuffer.getNumChannels(); --channel >= 0;)
            outputBuffer.addSample (channel, startSample, (float) sample);

        currentAngle += angleDelta;
        ++startSample;

        if (tailOff > 0.0)
        {
            tailOff *= 0.99;
            // Starting from 1.0, the factor 0.99 falls to this limit after 528 samples, about 12
            // ms at 44100 Hz; only then is the voice freed.
            if (tailOff <= 0.005)
            {
                clearCurrentNote();
                angleDelta = 0.0;
                break;
            }
        }
    }
}
