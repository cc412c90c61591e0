#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The note part of a MidiTrack: what turns a track's notes into MIDI events for each audio block,
    in step with the time-stretched song.
*/
class TrackNoteSource
{
public:
    virtual ~TrackNoteSource() = default;

    /** 1 plays (events are produced), any other value is silent. Message thread. */
    virtual void setPlayMode (int mode) = 0;

    /** The output rate with which note times in seconds become sample positions. Message thread. */
    virtual void setSampleRate (double sampleRate) = 0;

    /** Adds the events of the next block of `numSamples` output samples to `midi` (offsets within the
        block) and moves on by numSamples × speed song samples. Audio thread: never allocates beyond
        the buffer's reserve, never waits.
    */
    virtual void renderMidi (juce::MidiBuffer& midi, int numSamples, float speed) = 0;

    /** Moves to a song time in seconds, so the next block continues from there. Message thread. */
    virtual void seek (double) {}

    /** Semitones added to every note number from the next block on. Message thread. */
    virtual void setTranspose (int) {}
};
