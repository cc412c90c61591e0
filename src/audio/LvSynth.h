#pragma once

#include "audio/MidiNoteQueue.h"
#include "audio/TrackSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>

/** The synthesiser of the on-screen piano and of note tracks: an audio source that plays the
    notes of an on-screen keyboard, of an external MIDI keyboard and of time-stamped messages queued
    by the models, with a volume and a master volume set from outside; a note track renders its own
    MIDI through getSynthesiser().

    Every note sounds as a sine tone (16 voices; level 0.15 × velocity; a short exponential
    release) over the note range of the instrument it was given.

    Notes arrive three ways: from the keyboard state it was built with (only while the synthesiser
    is active, that is while the keyboard plays it), from the MIDI input collector that an audio
    device manager calls on its MIDI thread, and from the audio queue, which one other thread fills
    (the message thread, or an export thread that also renders). Each way has a queue or state of
    its own, so every queue keeps a single producer. Rendering never waits: it only tries the
    synthesiser's lock and gives a silent block when that is busy.

    The display queue carries the same notes for the keyboard display; the message thread drains it
    in an asynchronous update and then calls onDisplayChanged.
*/
class LvSynth : public TrackSynthesiser, private juce::AsyncUpdater
{
public:
    /** keyboardState may be null (a synthesiser that only plays queued notes); it must outlive this. */
    explicit LvSynth (juce::MidiKeyboardState* keyboardState);
    ~LvSynth() override;

    /** The notes of an instrument's sound: "drums" 36 to 51, everything else 21 to 121 (end exclusive). */
    static juce::Range<int> getInstrumentRange (const juce::String& instrumentName);

    /** Gives the synthesiser the sound of an instrument over a note range (message thread). */
    void setInstrument (const juce::String& instrumentName, juce::Range<int> noteRange);
    juce::String getInstrumentName() const { return instrumentName; }
    juce::Range<int> getNoteRange() const noexcept { return noteRange; }

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    /** Renders into the block (the audio or the export thread): keyboard notes, external notes and
        the audio queue's messages, each queued message at the offset its time stamp gives within
        the block (clamped to the block), then the volume × master volume.
    */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    /** The synthesiser a note track renders its MIDI through (its rendering takes the lock). */
    juce::Synthesiser& getSynthesiser() override;

    /** The rate of the last prepareToPlay, 0 before the first. */
    double getSampleRate() const noexcept { return currentSampleRate.load(); }

    //==============================================================================
    void setVolume (float newVolume) noexcept { volume.store (newVolume); }
    float getVolume() const noexcept { return volume.load(); }
    void setMasterVolume (float newVolume) noexcept { masterVolume.store (newVolume); }
    float getMasterVolume() const noexcept { return masterVolume.load(); }

    /** Ends the notes of a MIDI channel (1..16; 0 means every channel); takes the synthesiser's lock. */
    void allNotesOff (int midiChannel, bool allowTailOff);

    /** Whether the keyboard state plays this synthesiser. */
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive); }
    bool isActive() const noexcept { return active.load(); }

    /** What an audio device manager calls with an external keyboard's messages. */
    juce::MidiInputCallback& getMidiInputCollector() noexcept { return externalInput; }

    MidiNoteQueue& getAudioQueue() noexcept { return audioQueue; }
    MidiNoteQueue& getDisplayQueue() noexcept { return displayQueue; }

    /** Empties the queues and clears their overflow flags; only while nothing renders this synthesiser. */
    void resetQueues() noexcept;

    //==============================================================================
    /** Asks for the display queue to be drained on the message thread. */
    void triggerDisplayUpdate() { triggerAsyncUpdate(); }
    void cancelDisplayUpdate() { cancelPendingUpdate(); }

    /** Drains the display queue now (message thread); true when a shown note changed. */
    bool updateDisplayNow();

    /** Whether the display queue last showed the note as sounding. */
    bool isNoteDisplayed (int note) const noexcept;

    /** Called on the message thread after the shown notes changed. */
    std::function<void()> onDisplayChanged;

    /** Counts the blocks rendered silent because the synthesiser's lock was busy. */
    int getNumSkippedBlocks() const noexcept { return skippedBlocks.load(); }

private:
    class Synthesiser;
    class Voice;
    class Sound;

    struct ExternalInput : public juce::MidiInputCallback
    {
        explicit ExternalInput (MidiNoteQueue& q)
            : queue (q)
        {
        }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            queue.push (message);
        }

        MidiNoteQueue& queue;
    };

    void handleAsyncUpdate() override;
    void addQueuedMessages (MidiNoteQueue& queue, int startSample, int numSamples) noexcept;

    juce::MidiKeyboardState* keyboardState;
    std::unique_ptr<Synthesiser> synth;
    juce::MidiBuffer midiBuffer;

    MidiNoteQueue audioQueue;
    MidiNoteQueue displayQueue;
    MidiNoteQueue externalQueue;
    ExternalInput externalInput { externalQueue };

    std::atomic<double> currentSampleRate { 0.0 };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> masterVolume { 1.0f };
    std::atomic<bool> active { false };
    std::atomic<int> skippedBlocks { 0 };

    juce::String instrumentName;
    juce::Range<int> noteRange;
    std::array<bool, 128> displayedNotes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LvSynth)
};
