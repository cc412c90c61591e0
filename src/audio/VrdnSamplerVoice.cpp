/*
 * Renders one sampler note by stepping a fractional position through the sound's buffer and adding
 * the result to the output. startNote sets the sound, pitch step, gain and envelope;
 * renderNextBlock uses them until the position passes the sample's end or stopNote cuts the note.
 * playingSound switches between the two states: while it is null, rendering and pitch updates
 * return at once.
 */
#include "audio/VrdnSamplerVoice.h"

#include <cmath>

bool VrdnSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<VrdnSamplerSound*> (sound) != nullptr;
}

void VrdnSamplerVoice::updatePitchRatio (int midiNoteNumber)
{
    if (playingSound == nullptr)
        return;

    const auto playbackRate = getSampleRate() > 0.0 ? getSampleRate() : playingSound->getSourceSampleRate();
    // The wheel rests at 8192 and 4096 steps make a semitone: wheel 12288 on note 62 with root 60
    // gives 1 + 2 = 3 semitones.
    const auto semitones = (lastPitchWheel - 8192) / 4096.0 + (midiNoteNumber - playingSound->getRootNote());
    // The rate quotient keeps the pitch when the two rates differ: an octave up from a 44100 Hz
    // sample at 48000 Hz steps 2 x 0.91875 = 1.8375 source samples per output sample.
    pitchRatio = (float) (std::pow (2.0, semitones / 12.0) * playingSound->getSourceSampleRate() / playbackRate);
}

void VrdnSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                                  int currentPitchWheelPosition)
{
    auto* samplerSound = dynamic_cast<VrdnSamplerSound*> (sound);
    if (samplerSound == nullptr || samplerSound->getAudioData().getNumChannels() == 0)
    {
        // The synthesiser marked this voice busy before asking it: free it again.
        clearCurrentNote();
        return;
    }

    playingSound = samplerSound;
    lastPitchWheel = currentPitchWheelPosition;
    updatePitchRatio (midiNoteNumber);

    sourceSamplePosition = 0.0;
    leftGain = velocity * velocity;
    rightGain = leftGain;

    // The envelope advances once per rendered sample, so it counts time at the playback rate:
    // at the sample's own rate its attack and release would stretch or shrink with the device rate.
    envelope.setSampleRate (getSampleRate() > 0.0 ? getSampleRate() : samplerSound->getSourceSampleRate());
    envelope.setParameters (samplerSound->getEnvelopeParameters());
    envelope.noteOn();
}

void VrdnSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        if (drumMode.load())
            return;

        // A release of 0 silences the envelope; the voice then runs on silently to the sample end.
        envelope.noteOff();
        return;
    }

    // Clearing the note lets the synthesiser reuse the voice and gives up its hold on the sound,
    // so the plain pointer must go too.
    playingSound = nullptr;
    clearCurrentNote();
    envelope.reset();
}

void VrdnSamplerVoice::pitchWheelMoved (int newPitchWheelValue)
{
    lastPitchWheel = newPitchWheelValue;
    updatePitchRatio (getCurrentlyPlayingNote());
}

void VrdnSamplerVoice::controllerMoved (int, int) {}

void VrdnSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (playingSound == nullptr || outputBuffer.getNumChannels() == 0)
        return;

    const auto& data = playingSound->getAudioData();
    const auto* inLeft = data.getReadPointer (0);
    const auto* inRight = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;
    const auto length = (double) playingSound->getLength();

    auto* outLeft = outputBuffer.getWritePointer (0, startSample);
    auto* outRight = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    while (--numSamples >= 0)
    {
        // The position may equal length here, so index + 1 can reach length + 1, which the guard
        // samples cover. At position 10.25 the output is 0.75 of sample 10 plus 0.25 of sample 11.
        const auto index = (int) sourceSamplePosition;
        const auto alpha = (float) (sourceSamplePosition - index);
        const auto invAlpha = 1.0f - alpha;

        auto left = inLeft[index] * invAlpha + inLeft[index + 1] * alpha;
        auto right = inRight != nullptr ? inRight[index] * invAlpha + inRight[index + 1] * alpha : left;

        const auto level = envelope.getNextSample();
        left *= leftGain * level;
        right *= rightGain * level;

        if (outRight != nullptr)
        {
            *outLeft++ += left;
            *outRight++ += right;
        }
        else
        {
            *outLeft++ += (left + right) * 0.5f;
        }

        sourceSamplePosition += pitchRatio;

        if (sourceSamplePosition > length)
        {
            stopNote (0.0f, false);
            break;
        }
    }
}
