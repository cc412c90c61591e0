#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The synthesiser a MidiTrack plays its notes through: an audio source (its prepareToPlay also sets
    the synthesiser's playback rate) with a juce::Synthesiser that renders MIDI into a buffer.
*/
class TrackSynthesiser : public juce::AudioSource
{
public:
    virtual juce::Synthesiser& getSynthesiser() = 0;
};
