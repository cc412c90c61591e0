#pragma once

#include "audio/TrackNoteSource.h"
#include "transcription/NoteEventList.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The note part of a note track: for each audio block it emits the note-ons and note-offs of its
    note list that fall into the block, on MIDI channel 1, turning song time into output samples
    with the current playback speed so the notes stay in time with the time-stretched song.

    The position counts song time in samples of the output rate and moves on by exactly
    numSamples × speed per block (fractions kept), so notes do not drift at any speed. After a
    jump it finds its place in the list by bisection over the two sorted orders.

    renderMidi runs on the audio thread and never waits: the track's own lock and the list's lock
    are only tried, and a busy list costs a silent block that is counted process-wide. The other
    operations run on the message thread and hold the track's lock only for short updates.
*/
class NoteEventTrackPlayer : public TrackNoteSource
{
public:
    NoteEventTrackPlayer() = default;

    /** Plays a list (may be null) placed `timeOffset` seconds into the song; the next block finds
        its place in it.
    */
    void setNoteEvents (NoteEventList::Ptr list, double timeOffset);
    NoteEventList::Ptr getNoteEvents() const;

    /** Continues from a song time in seconds: the next note-on is the first note that starts at or
        after it; a note that started before and ends after gets its note-off but is not retriggered.
        A seek that meets a block in progress is not lost.
    */
    void seek (double seconds) override;

    /** The output rate; the position keeps its song time across a change of rate. */
    void setSampleRate (double newSampleRate) override;
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** 1 sounds (the transport plays); any other value is silent. */
    void setPlayMode (int mode) override { playMode.store (mode); }
    int getPlayMode() const noexcept { return playMode.load(); }

    /** Semitones added to every note; a change first resets the notes on channel 1. */
    void setTranspose (int semitones) override { transpose.store (semitones); }
    int getTranspose() const noexcept { return transpose.load(); }

    /** Adds the events of the next block of numSamples output samples to `midi` and moves on by
        numSamples × speed song samples. Audio thread.
    */
    void renderMidi (juce::MidiBuffer& midi, int numSamples, float speed) override;

    /** The position in song-time samples of the output rate. */
    double getPlayPosition() const noexcept { return playPosition.load(); }
    int getNoteOnIndex() const noexcept { return noteOnIndex.load(); }
    int getNoteOffIndex() const noexcept { return noteOffIndex.load(); }

    /** Blocks, over all tracks of the process, in which a track's note list was busy. */
    static int getSkippedBlockCount() noexcept { return skippedBlocks.load(); }

    /** Blocks, over all tracks of the process, whose events could not be added. */
    static int getExceptionCount() noexcept { return exceptions.load(); }

private:
    void addDueEvents (NoteEventList& list, juce::MidiBuffer& midi, int numSamples, double position, double blockEnd,
                       float speed);

    /** Releases, at the block's start, the keys this player struck that no note of the list holds
        down at song time t any more (after an edit took their notes away).
    */
    void releaseKeysNoLongerHeld (const NoteEventList& list, juce::MidiBuffer& midi, float t);

    juce::SpinLock lock;
    NoteEventList::Ptr noteEvents;
    std::atomic<int> playMode { 0 };
    std::atomic<double> sampleRate { 0.0 };
    double timeOffset = 0.0;
    std::atomic<int> needsReseek { 1 };
    std::atomic<int> transpose { 0 };
    std::atomic<int> noteOnIndex { 0 };
    std::atomic<int> noteOffIndex { 0 };
    std::atomic<double> playPosition { 0.0 };
    int lastTranspose = 0;
    uint32_t seenListVersion = 0;
    std::array<uint8_t, 128> struckKeys {}; ///< note-ons without their note-off, per sent key (audio thread)
    double secondsBeforeRate = 0.0;

    static std::atomic<int> skippedBlocks;
    static std::atomic<int> exceptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEventTrackPlayer)
};
