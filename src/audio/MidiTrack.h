#pragma once

#include "audio/TrackNoteSource.h"
#include "audio/TrackSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

/** One note track of the note-track player: its note part produces the MIDI of each block, its own
    synthesiser renders it, and the result is mixed into the player's output with the track's volume
    and pan (equal-power: both sides 0.70710677 in the centre).

    setPlayState, prepare and the setters run on the message thread; renderBlock on the audio thread,
    where it allocates nothing and writes no log line. A block longer than the prepared block size is
    rendered in slices of that size. Held by shared pointer by the player and the note layer.
*/
class MidiTrack
{
public:
    using Ptr = std::shared_ptr<MidiTrack>;

    /** Play states. */
    static constexpr int notStarted = 0, playing = 1, stopped = 2;

    explicit MidiTrack (std::unique_ptr<TrackNoteSource> notes = nullptr);
    ~MidiTrack();

    /** Stores the state (the note part plays while it is 1). Stopping (2) first silences every voice
        of the synthesiser at once, without release: all-notes-off on MIDI channels 0 to 15.
    */
    void setPlayState (int state);
    int getPlayState() const noexcept { return playState.load(); }

    /** Stops every voice of the synthesiser at once, without release (all-notes-off on MIDI
        channels 0 to 15); the play state stays. Takes the synthesiser's lock.
    */
    void silence();

    /** Moves the note part to a song time in seconds (after a jump, a loop wrap or a start). */
    void seek (double seconds);

    /** Whether the notes follow the song's transposition (every note group except drums). */
    void setFollowsTransposition (bool shouldFollow);
    bool followsTransposition() const noexcept { return followsTranspose; }

    /** Records the song's transposition in semitones and passes it to the note part, or 0 while the
        track does not follow it.
    */
    void setTransposition (int semitones);
    int getTransposition() const noexcept { return transposition; }

    /** Adopts the device's block size and rate: the note part's rate, the synthesiser (prepared every
        time) and the scratch buffer (2 channels of blockSize, reallocated only when its shape changes).
    */
    void prepare (int blockSize, double sampleRate);

    /** Renders the next block into the span (the player passes the whole buffer from sample 0),
        adding the synthesiser's first channel into output channels 0 and 1 with the pan gains
        (a mono output gets volume × gain). `gain` comes on top of the volume; `speed` is the
        playback speed. Without a synthesiser the note part still advances and the output stays
        untouched. Audio thread.
    */
    void renderBlock (const juce::AudioSourceChannelInfo& info, float gain, double speed);

    /** Replaces the synthesiser (the old one is deleted) and prepares it with the track's block size
        and rate. Not while the track renders: the player installs synthesisers before it lists a track.
    */
    void setSynthesiser (std::unique_ptr<TrackSynthesiser> newSynth);
    TrackSynthesiser* getSynthesiser() const noexcept { return synth.get(); }

    /** Linear gain; a single atomic store. */
    void setVolume (float newVolume) noexcept { volume.store (newVolume); }
    float getVolume() const noexcept { return volume.load(); }

    /** -1 (left) … 1 (right): gains cos and sin of (pan + 1) × π/4, each stored as 0 below 0.0001. */
    void setPan (float pan) noexcept;
    float getPanGainLeft() const noexcept { return panGainLeft.load(); }
    float getPanGainRight() const noexcept { return panGainRight.load(); }

    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    const juce::AudioBuffer<float>& getScratchBuffer() const noexcept { return scratchBuffer; }
    TrackNoteSource* getNotes() const noexcept { return notes.get(); }

    /** MIDI bytes each block may hold before its buffer would grow. */
    static constexpr int midiReserveBytes = 8192;

private:
    std::unique_ptr<TrackNoteSource> notes;
    std::atomic<int> playState { notStarted };
    std::unique_ptr<TrackSynthesiser> synth;
    juce::AudioBuffer<float> scratchBuffer;
    juce::MidiBuffer midiBuffer;
    juce::MidiBuffer sliceMidiBuffer;
    std::atomic<float> volume { 1.0f };
    std::atomic<float> panGainLeft { 0.70710677f };
    std::atomic<float> panGainRight { 0.70710677f };
    int blockSize = 512;
    double sampleRate = 44100.0;
    bool followsTranspose = true;
    int transposition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTrack)
};
