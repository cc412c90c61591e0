#pragma once

#include "audio/MidiNoteQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** The MIDI front end of a synthesiser. Gathers note messages from three producers (an on-screen
    keyboard's state, MIDI input and notes the owning model plays itself) into lock-free queues,
    hands them to the synthesiser block by block on the audio thread at sample positions taken from
    their time stamps, and mirrors MIDI-input and owner-played notes back onto the keyboard state
    on the message thread so the keyboard shows them.

    Four single-producer single-consumer queues of 512 messages each: played notes for the synth
    (keyboard and owner, both on the message thread), MIDI input for the synth (the MIDI thread),
    played notes for the display (owner) and MIDI input for the display (the MIDI thread). The
    audio thread drains the synth queues, the message thread the display queues. A full synth queue
    makes the next block start with all-notes-off on all 16 channels instead of leaving notes
    hanging; a full display queue turns every key off on the keyboard.

    Time stamps are seconds on the high-resolution millisecond clock (see MidiNoteQueue::now).
*/
class RealtimeMidiMessageCollector : public juce::MidiInputCallback,
                                     public juce::MidiKeyboardState::Listener,
                                     private juce::AsyncUpdater
{
public:
    /** Messages each queue holds before it overflows. */
    static constexpr int queueCapacity = 512;

    /** keyboardState may be null; it must outlive the collector. The keyboard link starts off. */
    explicit RealtimeMidiMessageCollector (juce::MidiKeyboardState* keyboardState);
    ~RealtimeMidiMessageCollector() override;

    /** MIDI input: messages of 1 to 3 bytes go to the synth; note-ons, note-offs and
        all-notes-off also go to the keyboard display. One producer thread (a MIDI device callback).
    */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Keyboard clicks reach the synth only while the keyboard link is on (message thread). */
    void handleNoteOn (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    /** A note the owner plays itself: to the synth and, for note-ons, note-offs and all-notes-off,
        to the keyboard display. Message thread (or, while nothing renders, the one thread that
        also renders). Returns false when the synth queue was full (the next block resets the notes).
    */
    bool playMessage (const juce::MidiMessage& message);

    /** When on, keyboard notes reach the synth and MIDI-input notes reach the keyboard display. */
    void setKeyboardLink (bool shouldLink) noexcept { keyboardLink.store (shouldLink); }
    bool isKeyboardLinked() const noexcept { return keyboardLink.load(); }

    /** Stores the rate, makes now the last block time, empties all four queues and clears the
        overflow flags. Only while nothing renders (prepareToPlay).
    */
    void reset (double sampleRate);

    /** Empties the four queues, clears their overflow flags, drops a pending display update and
        makes now the last block time; for an owner that switches which synth a keyboard plays.
        Only while nothing renders this collector.
    */
    void discardQueues();

    /** Fills the MIDI buffer of one audio block of numSamples: an overflow reset, or every waiting
        synth message at the offset its time stamp gives. Audio thread; never allocates (the buffer
        must have room) and never waits. The second form takes the current time (milliseconds on
        the high-resolution counter) from the caller and places the block at firstSample of the
        buffer (events land at firstSample … firstSample + numSamples - 1).
    */
    void removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples);
    void removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples, double nowMilliseconds,
                                    int firstSample = 0);

    /** Makes the given time (milliseconds on the high-resolution counter) the last block time. */
    void setLastBlockTime (double milliseconds) noexcept { lastBlockTime = milliseconds; }

    /** Applies the waiting display messages to the keyboard now, as the async update does. */
    void updateKeyboardNow();

    /** Asks for the display queues to be applied on the message thread. */
    void triggerKeyboardUpdate() { triggerAsyncUpdate(); }

    /** Drops a pending display update (the waiting display messages stay). */
    void cancelKeyboardUpdate() { cancelPendingUpdate(); }

    MidiNoteQueue& getPlayedNotesSynthQueue() noexcept { return playedSynthQueue; }
    MidiNoteQueue& getPlayedNotesDisplayQueue() noexcept { return playedDisplayQueue; }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    void handleAsyncUpdate() override;
    void playKeyboardNote (const juce::MidiMessage& message);
    void pushToSynth (MidiNoteQueue& queue, const MidiNoteQueue::Entry& entry) noexcept;
    void pushToDisplay (MidiNoteQueue& queue, const MidiNoteQueue::Entry& entry) noexcept;
    void discardDisplayQueues() noexcept;
    void applyDisplayQueue (MidiNoteQueue& queue);
    void addBlockMessages (MidiNoteQueue& queue, juce::MidiBuffer& destination, int numSamples, int elapsedSamples,
                           double timeBase, int firstSample);

    static bool makeEntry (const juce::MidiMessage& message, MidiNoteQueue::Entry& entry) noexcept;
    static bool isDisplayMessage (const juce::MidiMessage& message) noexcept;

    juce::MidiKeyboardState* keyboardState;

    MidiNoteQueue playedSynthQueue { queueCapacity };
    MidiNoteQueue inputSynthQueue { queueCapacity };
    MidiNoteQueue playedDisplayQueue { queueCapacity };
    MidiNoteQueue inputDisplayQueue { queueCapacity };

    std::atomic<bool> keyboardLink { false };
    double sampleRate = 44100.0;
    double lastBlockTime = 0.0;
    bool updatingKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeMidiMessageCollector)
};
