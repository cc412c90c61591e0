#pragma once

#include "audio/RealtimeMidiMessageCollector.h"
#include "audio/TrackSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The synthesiser inside SynthBase. Rendering through SynthBase only ever tries its lock, so the
    audio thread never waits for the message thread's sound and voice changes; and taking a voice
    from a sounding note when all are busy allocates nothing (the framework's own version empties
    and regrows a list on every steal), so a dense passage costs no heap work on the audio thread.
*/
class NonBlockingRenderSynthesiser : public juce::Synthesiser
{
public:
    /** The lock that rendering, note handling and sound changes take. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

protected:
    /** The framework's choice, without its list: the oldest voice on the same note; else the
        oldest released voice; else the oldest without a key down; else the oldest; the lowest and
        the highest held notes are taken last (the highest before the lowest).
    */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
};

/** A synthesiser as an audio source: notes come through a RealtimeMidiMessageCollector (an
    on-screen keyboard, MIDI input and notes the owner plays), are placed in each block by their
    time stamps and rendered by the synthesiser; the output is scaled by the product of two gains
    (the owner's volume and the master volume).

    Rendering never waits: when the synthesiser's lock is busy (sounds being changed on the message
    thread) the block stays silent. prepareToPlay must run before the first block.
*/
class SynthBase : public TrackSynthesiser
{
public:
    /** keyboardState may be null and must outlive the synth. With sine voices the synth gets 16
        SineWaveVoices and a SineWaveSound that plays every note.
    */
    SynthBase (juce::MidiKeyboardState* keyboardState, bool withSineVoices);
    ~SynthBase() override;

    /** Stores the rate, resets the collector for it, gives the block's MIDI buffer room for 16384
        bytes and sets the synthesiser's playback rate (which ends every sounding note).
    */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}

    /** Clears the block, fills it from the waiting notes and applies the gains, all within the
        block's span. Audio thread (or one export thread while nothing else renders this synth).
    */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    /** The rate of the last prepareToPlay, 0 before the first. */
    double getSampleRate() const noexcept { return (double) sampleRate.load(); }

    /** The two gains; single atomic stores, read once per block. */
    void setVolume (float newVolume) noexcept { volume.store (newVolume); }
    float getVolume() const noexcept { return volume.load(); }
    void setMasterVolume (float newVolume) noexcept { masterVolume.store (newVolume); }
    float getMasterVolume() const noexcept { return masterVolume.load(); }

    /** Ends the notes of a MIDI channel (0: every channel); takes the synthesiser's lock. */
    void allNotesOff (int midiChannel, bool allowTailOff) { synth.allNotesOff (midiChannel, allowTailOff); }

    juce::Synthesiser& getSynthesiser() noexcept override { return synth; }
    RealtimeMidiMessageCollector& getCollector() noexcept { return collector; }

    /** What an audio device manager calls with an external keyboard's messages. */
    juce::MidiInputCallback& getMidiInputCollector() noexcept { return collector; }

    juce::MidiKeyboardState* getKeyboardState() const noexcept { return keyboardState; }

    /** Bytes the block's MIDI buffer holds without growing. */
    static constexpr int midiBufferBytes = 16384;

protected:
    NonBlockingRenderSynthesiser synth;

private:
    std::atomic<float> volume { 1.0f };
    std::atomic<float> masterVolume { 1.0f };
    std::atomic<int> sampleRate { 0 };
    juce::MidiKeyboardState* keyboardState;
    RealtimeMidiMessageCollector collector;
    juce::MidiBuffer midiBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthBase)
};
